#include "keymedia/masking.hpp"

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
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace qnd::keymedia
