/*
 * Masks and unmasks shared-section secrets in place with stream_cipher under the shared mask key;
 * the last flag chooses the direction. wipe zeroes memory through secure_zero.
 */
#include "keymedia/masking.hpp"

#include "keymedia/crypto/secure_zero.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/kit_state.hpp"

namespace qnd::keymedia {

void mask(std::uint8_t* data, std::size_t length) {
    stream_cipher(shared().mask_key, data, length, false);
}

void unmask(std::uint8_t* data, std::size_t length) {
    stream_cipher(shared().mask_key, data, length, true);
}

void wipe(void* data, std::size_t length) {
    crypto::secure_zero(data, length);
}

}  // namespace qnd::keymedia
