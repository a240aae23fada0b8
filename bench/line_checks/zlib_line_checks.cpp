/*
 * Checks a file's CR LF lines against their trailing control values while copying it byte for
 * byte. zlib_line_checks reads fixed blocks and writes each block to the copy as it is read. It
 * hands every complete line to check_line, which takes zlib's crc32 of the text before the last
 * ten bytes and lets control_matches compare it with those ten digits. The unfinished tail of each
 * block is moved to the buffer's front so that the next read completes it.
 */
#include "bench/line_checks/zlib_line_checks.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace qnd::bench {
namespace {

// Reads exactly ten bytes as a decimal number, so "0000000042" matches a CRC of 42. A byte below
// '0' wraps to a large unsigned value and fails the d > 9 test like any other non-digit.
bool control_matches(const unsigned char* text, uLong crc) {
    std::uint64_t value = 0;
    for (int k = 0; k < 10; ++k) {
        const unsigned d = text[k] - static_cast<unsigned>('0');
        if (d > 9) return false;
        value = value * 10 + d;
    }
    return value == crc;
}

void check_line(const unsigned char* p, std::size_t n, LineCheckResult& r) {
    ++r.lines;
    // A line too short to hold a control value counts as a mismatch.
    if (n < 10) {
        ++r.mismatches;
        return;
    }
    const std::size_t body = n - 10;
    const uLong crc = ::crc32(0L, p, static_cast<uInt>(body));
    if (!control_matches(p + body, crc)) ++r.mismatches;
}

}  // namespace

LineCheckResult zlib_line_checks(const char* path, const char* copy, const LineChecks& how) {
    LineCheckResult r;
    std::FILE* in = std::fopen(path, "rb");
    std::FILE* out = nullptr;
    if (how.overwrite_copy) {
        // Without O_TRUNC an earlier copy is written over in place and is cut to length by the
        // ftruncate at the end.
        const int fd = ::open(copy, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && (out = ::fdopen(fd, "wb")) == nullptr) ::close(fd);
    } else {
        out = std::fopen(copy, "wb");
    }
    if (in == nullptr || out == nullptr) {
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
        return r;
    }
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[how.block]);
    unsigned char* const b = buffer.get();
    std::size_t kept = 0;  // the start of a line the last block did not end
    bool copied = true;
    for (;;) {
        const std::size_t n = std::fread(b + kept, 1, how.block - kept, in);
        if (n == 0) break;
        copied = copied && std::fwrite(b + kept, 1, n, out) == n;
        const std::size_t end = kept + n;
        std::size_t from = 0;
        std::size_t scan = 0;
        while (scan < end) {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(b + scan, '\n', end - scan));
            if (lf == nullptr) break;
            const auto at = static_cast<std::size_t>(lf - b);
            // An LF without a CR before it does not end a line: scanning goes on past it and the
            // line keeps it.
            if (at > from && b[at - 1] == '\r') {
                check_line(b + from, at - 1 - from, r);
                from = at + 1;
            }
            scan = at + 1;
        }
        kept = end - from;
        std::memmove(b, b + from, kept);
    }
    // Bytes after the last CR LF are checked as one more line.
    if (kept > 0) check_line(b, kept, r);
    r.ok = std::ferror(in) == 0 && copied;
    if (how.overwrite_copy) {
        r.ok = r.ok && std::fflush(out) == 0 && ::ftruncate(::fileno(out), std::ftell(out)) == 0;
    }
    std::fclose(in);
    r.ok = std::fclose(out) == 0 && r.ok;
    return r;
}

}  // namespace qnd::bench
