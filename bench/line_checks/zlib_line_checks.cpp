#include "bench/line_checks/zlib_line_checks.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace qnd::bench {
namespace {

bool control_matches(const unsigned char* text, uLong crc) {
    std::uint64_t value = 0;
    for (int k = 0; k < 10; ++k) {
        const unsigned d = text[k] - static_cast<unsigned>('0');
        if (d > 9) return false;
        value = value * 10 + d;
    }
    return value == crc;
}

// The records' copy, gathered into large writes.
class RecordCopy {
public:
    RecordCopy(std::FILE* out, std::size_t size) : out_(out), buffer_(new unsigned char[size]), size_(size) {}
    void add(const unsigned char* p, std::size_t n) {
        if (used_ + n + 2 > size_ && !flush()) return;
        if (n + 2 > size_) {
            ok_ = std::fwrite(p, 1, n, out_) == n && std::fwrite("\r\n", 1, 2, out_) == 2 && ok_;
            return;
        }
        std::memcpy(buffer_.get() + used_, p, n);
        std::memcpy(buffer_.get() + used_ + n, "\r\n", 2);
        used_ += n + 2;
    }
    bool flush() {
        ok_ = std::fwrite(buffer_.get(), 1, used_, out_) == used_ && ok_;
        used_ = 0;
        return ok_;
    }

private:
    std::FILE* out_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

void check_line(const unsigned char* p, std::size_t n, const LineChecks& how, LineCheckResult& r,
                RecordCopy* records) {
    ++r.lines;
    if (n < 10) {
        ++r.mismatches;
        return;
    }
    const std::size_t body = n - 10;
    if (records != nullptr) records->add(p, body);
    const uLong crc = ::crc32(0L, p, static_cast<uInt>(body));
    if (!control_matches(p + body, crc)) ++r.mismatches;
    if (how.running_crc) r.running = static_cast<std::uint32_t>(::crc32(r.running, p, static_cast<uInt>(n)));
}

}  // namespace

LineCheckResult zlib_line_checks(const char* path, const char* copy, const LineChecks& how) {
    LineCheckResult r;
    std::FILE* in = std::fopen(path, "rb");
    std::FILE* out = nullptr;
    if (how.overwrite_copy) {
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
    std::unique_ptr<RecordCopy> records;
    if (how.copy_records) records = std::make_unique<RecordCopy>(out, how.block);
    std::size_t kept = 0;  // the start of a line the last block did not end
    bool copied = true;
    for (;;) {
        const std::size_t n = std::fread(b + kept, 1, how.block - kept, in);
        if (n == 0) break;
        if (!records) copied = copied && std::fwrite(b + kept, 1, n, out) == n;
        const std::size_t end = kept + n;
        std::size_t from = 0;
        std::size_t scan = 0;
        while (scan < end) {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(b + scan, '\n', end - scan));
            if (lf == nullptr) break;
            const auto at = static_cast<std::size_t>(lf - b);
            if (at > from && b[at - 1] == '\r') {
                check_line(b + from, at - 1 - from, how, r, records.get());
                from = at + 1;
            }
            scan = at + 1;
        }
        kept = end - from;
        std::memmove(b, b + from, kept);
    }
    if (kept > 0) check_line(b, kept, how, r, records.get());
    if (records) copied = records->flush() && copied;
    r.ok = std::ferror(in) == 0 && copied;
    if (how.overwrite_copy) {
        r.ok = r.ok && std::fflush(out) == 0 && ::ftruncate(::fileno(out), std::ftell(out)) == 0;
    }
    std::fclose(in);
    r.ok = std::fclose(out) == 0 && r.ok;
    return r;
}

}  // namespace qnd::bench
