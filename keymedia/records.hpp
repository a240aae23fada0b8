#pragma once
// The on-file forms of the key file's records.
#include <cstdint>

#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {

// User details: five tagged fields, at most 100 bytes.
[[nodiscard]] std::uint32_t read_user_details(std::uint32_t h, user_details* out);
[[nodiscard]] std::uint32_t write_user_details(std::uint32_t h, const user_details& in);

// Public key: u16 length, modulus, u16 length, exponent; at most 136 bytes.
[[nodiscard]] std::uint32_t read_public_key(std::uint32_t h, rsa_public_key* out);
[[nodiscard]] std::uint32_t write_public_key(std::uint32_t h, const rsa_public_key& key);

// The private-key record, enciphered under the first 8 bytes of `key`.
struct PrivateKey {
    std::uint32_t exponent_length;
    std::uint8_t exponent[4];
    std::uint32_t length;        // key size: both primes
    std::uint8_t primes[128];
};
[[nodiscard]] std::uint32_t read_private_key(std::uint32_t h, const std::uint8_t key[8], PrivateKey* out);
[[nodiscard]] std::uint32_t write_private_key(std::uint32_t h, const std::uint8_t key[8], const PrivateKey& in);
// Zeroes the whole record area (no key).
[[nodiscard]] std::uint32_t clear_private_key(std::uint32_t h);
[[nodiscard]] std::uint32_t clear_public_key(std::uint32_t h);

[[nodiscard]] std::uint32_t read_certificate(std::uint32_t h, certificate* out);
[[nodiscard]] std::uint32_t write_certificate(std::uint32_t h, const certificate& in);

// The slot at 2304: expiration (6 bytes), 2 zero bytes, password information.
struct PasswordSlot {
    std::uint32_t validity_days;
    std::uint8_t expiry_year;   // year - 1900
    std::uint8_t expiry_month;
    std::uint8_t expiry_day;
    std::uint8_t force_change;
    std::uint32_t half_limit;
    std::uint32_t min_length;
    std::uint32_t third;        // written as 7
};
[[nodiscard]] std::uint32_t read_password_slot(std::uint32_t h, PasswordSlot* out);
[[nodiscard]] std::uint32_t write_password_slot(std::uint32_t h, const PasswordSlot& in);

[[nodiscard]] std::uint32_t read_attempts(std::uint32_t h, std::uint32_t* out);
[[nodiscard]] std::uint32_t write_attempts(std::uint32_t h, std::uint32_t value);

// Protection of the special-user-data file (descriptor 134): 0 plain,
// 1 enciphered, 2 checked slot.
[[nodiscard]] std::uint32_t read_sud_protection(std::uint32_t h, std::uint8_t* out);

// 6-byte date forms: year-1900, month, day, hour, minute, second.
void put_date6(std::uint8_t* p, const qx_date& d);
qx_date get_date6(const std::uint8_t* p);

}  // namespace qnd::keymedia
