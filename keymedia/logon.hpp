#pragma once
// Passwords: password keys, the verifier test with the attempt counter,
// expiry, installing a new password, loading the private key at logon.
#include <cstdint>

#include "keymedia/masking.hpp"
#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {

// Calling-function numbers: they choose the caption when the kit must ask.
namespace calling {
inline constexpr std::uint32_t kLogon = 1;
inline constexpr std::uint32_t kUpdateUser = 2;
inline constexpr std::uint32_t kUpdateSud = 3;
inline constexpr std::uint32_t kReadSud = 4;
inline constexpr std::uint32_t kExpiration = 6;
inline constexpr std::uint32_t kDecrypt = 7;
inline constexpr std::uint32_t kSign = 8;
inline constexpr std::uint32_t kZin68 = 9;
inline constexpr std::uint32_t kChangeKeys = 10;
inline constexpr std::uint32_t kMinLength = 11;
}  // namespace calling

// MDC-2 of the password cut to 16 characters, a..z made upper case, padded
// with zero bytes.
void password_key_of(const char* password, std::uint8_t out[16]);

// The entry's current password key, unmasked for one operation.
void current_password_key(std::uint32_t h, Secret<16>& out);
void store_password_key(std::uint32_t h, const std::uint8_t key[16]);

// The logon check of every protected export.
std::uint32_t check_password(std::uint32_t h, const char* password, std::uint32_t calling_function);

// Verifier test with the attempt counter; kind 3 logon check, 2 the current
// password before a change.
std::uint32_t password_check(std::uint32_t h, std::uint32_t kind, const char* password);

// Steps after the current password is known: take the new one (argument or
// typed), re-encipher the protected records, renew the expiry.
std::uint32_t install_new_password(std::uint32_t h, const char* new_password);

// Reads the private-key record under the current password key into the
// entry (masked); nothing when the user has no keys.
std::uint32_t load_private_key(std::uint32_t h);

bool password_given(const char* password);

// Expiry date `days` from now, as written to the expiration record.
[[nodiscard]] std::uint32_t renew_expiry(std::uint32_t h);

}  // namespace qnd::keymedia
