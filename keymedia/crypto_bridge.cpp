/*
 * Adapts the key medium's crypto API to qnd::crypto. Each function forwards to one crypto routine,
 * converting uint32_t lengths to int. The stream cipher instead drives a ModeEngine through its
 * init, cont and end sequence. Return values pass through unchanged, except that check_redundancy
 * copies the bit count out only for a valid block.
 */
#include "keymedia/crypto_bridge.hpp"

#include "keymedia/crypto/digest.hpp"
#include "keymedia/crypto/mode_engine.hpp"
#include "keymedia/crypto/keygen.hpp"
#include "keymedia/crypto/rsa.hpp"

namespace qnd::keymedia {

void stream_cipher(const std::uint8_t key[8], std::uint8_t* data, std::size_t length, bool decipher) {
    // A fresh engine per call: every use in the kit starts the stream afresh,
    // and no state outlives the call.
    crypto::ModeEngine engine;
    // decipher selects direction 1. The stream mode uses the same key schedule either way, but the
    // engine still needs the direction to choose the feedback.
    engine.init_encrypt(crypto::kModeStream, key, decipher ? 1 : 0);
    // data serves as both input and output, so the buffer is transformed in place.
    engine.cont_encrypt(data, data, static_cast<std::uint32_t>(length));
    engine.end_encrypt();
}

// Writes a 16-byte digest into out. A type outside the three enumerators matches no case and
// leaves out unwritten.
void digest(DigestType type, const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    switch (type) {
        case DigestType::Md5: crypto::md5(data, length, out); break;
        case DigestType::Mdc2: crypto::mdc2(data, length, out); break;
        case DigestType::KitHash: crypto::kit_hash(data, length, out); break;
    }
}

// Returns the crypto result unchanged: 0 when done, non-zero for an unsupported size.
int rsa_public(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* modulus, std::uint32_t length,
               const std::uint8_t* exponent, std::uint32_t exponent_length) {
    return crypto::rsa_public_operation(in, out, modulus, static_cast<int>(length), exponent,
                                        static_cast<int>(exponent_length));
}

// primes holds p then q, each length/2 bytes, as the key generation produces them.
int rsa_private(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* primes, std::uint32_t length,
                const std::uint8_t* exponent, std::uint32_t exponent_length) {
    return crypto::rsa_private_operation(in, out, primes, static_cast<int>(length), exponent,
                                         static_cast<int>(exponent_length));
}

bool add_redundancy(std::uint32_t message_bits, std::uint32_t block_length, const std::uint8_t* message,
                    std::uint8_t* block) {
    return crypto::add_redundancy(static_cast<int>(message_bits), static_cast<int>(block_length), message, block);
}

int check_redundancy(std::uint32_t* message_bits, std::uint32_t block_length, const std::uint8_t* block,
                     std::uint8_t* message) {
    // A local receives the count, so *message_bits is written only when the block is valid. On 0
    // the caller's value is left as it was.
    int bits = 0;
    const int valid = crypto::check_redundancy(&bits, static_cast<int>(block_length), block, message);
    if (valid == 1) *message_bits = static_cast<std::uint32_t>(bits);
    return valid;
}

int generate_primes(std::uint8_t* key, std::uint32_t length, const std::uint8_t* exponent,
                    std::uint32_t exponent_length) {
    // key carries length seed bytes in and p then q out.
    return crypto::generate_rsa_primes(key, static_cast<int>(length), exponent, static_cast<int>(exponent_length));
}

int modulus_of(const std::uint8_t* key, std::uint8_t* modulus, std::uint32_t length) {
    // Derives the length-byte modulus from the p then q key.
    return crypto::rsa_modulus(key, modulus, static_cast<int>(length));
}

}  // namespace qnd::keymedia
