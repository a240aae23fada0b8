#pragma once
// The few crypto operations the key medium needs, over the kit's own
// arithmetic, DES and digests (keymedia/crypto).
#include <cstddef>
#include <cstdint>

namespace qnd::keymedia {

// DES feedback stream mode from a fresh state, in place.
void stream_cipher(const std::uint8_t key[8], std::uint8_t* data, std::size_t length, bool decipher);

enum class DigestType : std::uint32_t { Md5 = 1, Mdc2 = 2, KitHash = 4 };
void digest(DigestType type, const std::uint8_t* data, std::size_t length, std::uint8_t out[16]);

// Return 0 when done, non-zero when the size is not supported (nothing written).
int rsa_public(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* modulus, std::uint32_t length,
               const std::uint8_t* exponent, std::uint32_t exponent_length);
int rsa_private(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* primes, std::uint32_t length,
                const std::uint8_t* exponent, std::uint32_t exponent_length);

// false, writing nothing, when the message does not fit.
bool add_redundancy(std::uint32_t message_bits, std::uint32_t block_length, const std::uint8_t* message,
                    std::uint8_t* block);
// 1 valid, 0 invalid.
int check_redundancy(std::uint32_t* message_bits, std::uint32_t block_length, const std::uint8_t* block,
                     std::uint8_t* message);

// key: L seed bytes in, p then q out. 0 done.
int generate_primes(std::uint8_t* key, std::uint32_t length, const std::uint8_t* exponent,
                    std::uint32_t exponent_length);
int modulus_of(const std::uint8_t* key, std::uint8_t* modulus, std::uint32_t length);

}  // namespace qnd::keymedia
