#pragma once
// Clears key material through a volatile pointer, so the compiler cannot
// drop the stores as dead because the buffer is not read again.
#include <cstddef>
#include <cstdint>

namespace qnd::crypto {

inline void secure_zero(void* p, std::size_t n) {
    volatile auto* bytes = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
}

}  // namespace qnd::crypto
