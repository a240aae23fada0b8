// Reading the sealed file's trailer: its length field says where the header
// text starts, counted back from the end of the file; it is trusted only
// when it fits the caller's buffer and the file.
#include "platform/text/crc32.hpp"
#include "packaging/sealed/engine.hpp"
#include "platform/read_file.hpp"

#include <cstring>

namespace qnd::sealed {

FileHandle open_to_read(const char* path) {
    if (path == nullptr) return FileHandle();
    return open_regular_file(path);
}

int read_header(const char* sealed_path, char* out) {
    if (out != nullptr) out[0] = '\0';
    if (sealed_path == nullptr || out == nullptr) return kCannotOpen;
    const FileHandle f = open_to_read(sealed_path);
    if (!f) return kCannotOpen;
    unsigned char field[4];
    if (std::fseek(f.get(), -12, SEEK_END) != 0 || std::fread(field, 1, 4, f.get()) != 4) return kTrailerNotFound;
    const std::uint32_t k = field[0] | (field[1] << 8) | (field[2] << 16) | (std::uint32_t{field[3]} << 24);
    // The text is k - 10 characters and a terminator in the caller's buffer.
    if (k < 10 || k - 10 + 1 > kRecordBuffer) return kTrailerNotFound;
    if (std::fseek(f.get(), -static_cast<long>(k + 12), SEEK_END) != 0) return kTrailerNotFound;
    char text[kRecordBuffer + 10];
    if (std::fread(text, 1, k, f.get()) != k) return kTrailerNotFound;
    const std::size_t m = k - 10;
    std::memcpy(out, text, m);
    out[m] = '\0';
    char expected[11];
    crc_text(crc32_of(text, m), expected);
    return std::memcmp(expected, text + m, 10) == 0 ? kOk : kHeaderCrcMismatch;
}

}  // namespace qnd::sealed
