#include "keymedia/crypto_bridge.hpp"

#include "keymedia/crypto/digest.hpp"
#include "keymedia/crypto/mode_engine.hpp"

namespace qnd::keymedia {

void stream_cipher(const std::uint8_t key[8], std::uint8_t* data, std::size_t length, bool decipher) {
    // A fresh engine per call: every use in the kit starts the stream afresh,
    // and no state outlives the call.
    crypto::ModeEngine engine;
    engine.init_encrypt(crypto::kModeStream, key, decipher ? 1 : 0);
    engine.cont_encrypt(data, data, static_cast<std::uint32_t>(length));
    engine.end_encrypt();
}

void digest(DigestType type, const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    switch (type) {
        case DigestType::Md5: crypto::md5(data, length, out); break;
        case DigestType::Mdc2: crypto::mdc2(data, length, out); break;
        case DigestType::KitHash: crypto::kit_hash(data, length, out); break;
    }
}

int rsa_public(const std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::uint32_t, const std::uint8_t*,
               std::uint32_t) {
    return 1;
}

int rsa_private(const std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::uint32_t, const std::uint8_t*,
                std::uint32_t) {
    return 1;
}

void add_redundancy(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint8_t*) {}

int check_redundancy(std::uint32_t*, std::uint32_t, const std::uint8_t*, std::uint8_t*) { return 0; }

int generate_primes(std::uint8_t*, std::uint32_t, const std::uint8_t*, std::uint32_t) { return 1; }

int modulus_of(const std::uint8_t*, std::uint8_t*, std::uint32_t) { return 1; }

}  // namespace qnd::keymedia
