// Reading the sealed file's trailer: its length field says where the header
// text starts, counted back from the end of the file; it is trusted only
// when it fits the caller's buffer and the file. The whole trailer is taken
// with one read of the file's tail.
#include "platform/text/crc32.hpp"
#include "packaging/sealed/engine.hpp"
#include "platform/read_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qnd::sealed {
namespace {

// The longest trailer: the header text and its CRC text, their length and
// the byte count.
constexpr std::size_t kLongestTrailer = kRecordBuffer - 1 + 10 + 4 + 8;

std::uint64_t little_endian(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

// The last `want` bytes of an open file (all of a shorter one), with one
// positioned read; false when they cannot be read.
bool read_tail(const FileHandle& f, std::size_t want, std::string& tail) {
    const int fd = ::fileno(f.get());
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < want) want = static_cast<std::size_t>(size);
    tail.resize(want);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, tail.data() + got, want - got, static_cast<off_t>(size - want + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or a file cut short meanwhile
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The header text from a file's last bytes (the whole file when shorter).
int parse_header(const std::string& tail, char* out) {
    const auto* end = reinterpret_cast<const unsigned char*>(tail.data()) + tail.size();
    if (tail.size() < 12) return kTrailerNotFound;
    const auto k = static_cast<std::uint32_t>(little_endian(end - 12, 4));
    // The text is k - 10 characters and a terminator in the caller's buffer.
    if (k < 10 || k - 10 + 1 > kRecordBuffer || tail.size() < std::size_t{k} + 12) return kTrailerNotFound;
    const char* text = tail.data() + (tail.size() - 12 - k);
    const std::size_t m = k - 10;
    std::memcpy(out, text, m);
    out[m] = '\0';
    char expected[11];
    crc_text(crc32_of(text, m), expected);
    return std::memcmp(expected, text + m, 10) == 0 ? kOk : kHeaderCrcMismatch;
}

}  // namespace

FileHandle open_to_read(const char* path) {
    if (path == nullptr) return FileHandle();
    return open_regular_file(path);
}

int read_header(const char* sealed_path, char* out) {
    std::uint64_t ignored = 0;
    return read_header_and_size(sealed_path, out, ignored);
}

int read_header_and_size(const char* sealed_path, char* out, std::uint64_t& size) {
    if (out != nullptr) out[0] = '\0';
    if (sealed_path == nullptr || out == nullptr) return kCannotOpen;
    const FileHandle f = open_to_read(sealed_path);
    if (!f) return kCannotOpen;
    std::string tail;
    if (!read_tail(f, kLongestTrailer, tail)) return kTrailerNotFound;
    const int r = parse_header(tail, out);
    if (r != kOk) return r;
    size = little_endian(reinterpret_cast<const unsigned char*>(tail.data()) + tail.size() - 8, 8);
    return kOk;
}

int read_size(const char* sealed_path, std::uint64_t& size) {
    const FileHandle f = open_to_read(sealed_path);
    if (!f) return kCannotOpen;
    std::string tail;
    if (!read_tail(f, 8, tail) || tail.size() != 8) return kCannotSeek;
    size = little_endian(reinterpret_cast<const unsigned char*>(tail.data()), 8);
    return kOk;
}

}  // namespace qnd::sealed
