#pragma once
// Secrets held in the shared section are kept masked; they are unmasked into a
// local buffer for one operation, and the buffer wipes itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qnd::keymedia {

void mask(std::uint8_t* data, std::size_t length);
void unmask(std::uint8_t* data, std::size_t length);

void wipe(void* data, std::size_t length);

template <std::size_t N>
class Secret {
public:
    Secret() { std::memset(bytes, 0, N); }
    ~Secret() { wipe(bytes, N); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    std::uint8_t bytes[N];
    std::uint8_t* data() { return bytes; }
    static constexpr std::size_t size() { return N; }
};

}  // namespace qnd::keymedia
