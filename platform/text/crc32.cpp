#include "platform/text/crc32.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace qnd {

namespace {
// zlib's chaining value is the finished CRC of what came before, which is what
// the running value holds, so the edge rules below are all that is ours.
std::uint32_t zlib_crc(std::uint32_t previous, const unsigned char* p, std::size_t n) {
    uLong c = previous;
    while (n > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = ::crc32(c, p, piece);
        p += piece;
        n -= piece;
    }
    return static_cast<std::uint32_t>(c);
}
}  // namespace

std::uint32_t crc32(const void* data, std::uint32_t length, std::uint32_t* running) {
    if (length == 0) return 0;
    const std::uint32_t previous = running ? *running : 0;
    if (data == nullptr) return previous;
    const std::uint32_t c = zlib_crc(previous, static_cast<const unsigned char*>(data), length);
    if (running) *running = c;
    return c;
}

std::uint32_t crc32_of(const void* data, std::size_t length) {
    if (length == 0 || data == nullptr) return 0;
    return zlib_crc(0, static_cast<const unsigned char*>(data), length);
}

std::optional<std::uint32_t> crc32_of_stream(std::FILE* stream) {
    std::uint32_t crc = 0;
    unsigned char block[4095];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, stream)) > 0) crc32(block, static_cast<std::uint32_t>(n), &crc);
    if (std::ferror(stream) != 0) return std::nullopt;
    return crc;
}

void crc_text(std::uint32_t crc, char out[11]) {
    std::snprintf(out, 11, "%010u", static_cast<unsigned>(crc));
}

std::string crc_text(std::uint32_t crc) {
    char buf[11];
    crc_text(crc, buf);
    return std::string(buf, 10);
}

}  // namespace qnd
