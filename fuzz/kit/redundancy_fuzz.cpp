// Signature blocks as a verifier receives them: any block that passes the
// redundancy check must be exactly what the extracted message rebuilds to,
// and the check must never touch the block or read beyond it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keymedia/crypto/rsa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 128) return 0;
    const int length = static_cast<int>(size & ~std::size_t{1});
    const std::vector<std::uint8_t> block(data, data + length);
    std::vector<std::uint8_t> message(static_cast<std::size_t>(length / 2));
    int bits = 0;
    if (qnd::crypto::check_redundancy(&bits, length, block.data(), message.data()) != 1) return 0;
    if (bits <= 0 || bits > 4 * length) std::abort();
    std::vector<std::uint8_t> rebuilt(static_cast<std::size_t>(length));
    if (!qnd::crypto::add_redundancy(bits, length, message.data(), rebuilt.data())) std::abort();
    if (std::memcmp(rebuilt.data(), data, static_cast<std::size_t>(length)) != 0) std::abort();
    return 0;
}
