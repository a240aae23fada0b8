/*
 * Proves every control value of a monthly declaration and writes the copy of its checked lines.
 * zlib_monthly_checks splits each block read into CR LF lines and feeds them to a Checker. The
 * Checker moves through header, data and receipt stages and adds each copied line to a Copy, which
 * gathers them into block-sized writes. It stops wanting lines once the receipt trailer passes or
 * a check fails, keeping that first failure; the reader afterwards can only replace it with
 * Truncated or Unread.
 */
#include "bench/line_checks/zlib_monthly_checks.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qnd::bench {
namespace {

constexpr std::size_t kControl = 10;

struct CloseFile {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Ten digits naming `crc`.
bool names(const unsigned char* text, uLong crc) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < kControl; ++k) {
        const unsigned d = text[k] - static_cast<unsigned>('0');
        if (d > 9) return false;
        value = value * 10 + d;
    }
    return value == crc;
}

// n is the whole line, control value included; a line shorter than the mark never matches.
bool starts(const unsigned char* p, std::size_t n, std::string_view mark) {
    return n >= mark.size() && std::memcmp(p, mark.data(), mark.size()) == 0;
}

// The copy's lines gathered into large writes.
class Copy {
public:
    Copy(std::FILE* out, std::size_t size) : out_(out), buffer_(new unsigned char[size]), size_(size) {}
    void add(const unsigned char* p, std::size_t n) {
        // Flushes before a line that would not fit, counting its CR LF. A line always fits an
        // empty buffer, since it came from a block of the same size together with its CR LF and
        // control value.
        if (used_ + n + 2 > size_) flush();
        std::memcpy(buffer_.get() + used_, p, n);
        std::memcpy(buffer_.get() + used_ + n, "\r\n", 2);
        used_ += n + 2;
    }
    void flush() {
        // ok_ stays false after any short write, so later writes cannot hide it.
        ok_ = std::fwrite(buffer_.get(), 1, used_, out_) == used_ && ok_;
        used_ = 0;
    }
    [[nodiscard]] bool ok() const noexcept { return ok_; }

private:
    std::FILE* out_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

class Checker {
public:
    Checker(const MonthlyChecks& how, Copy& copy) : how_(how), copy_(copy) {
        // Seeding the header's crc32 with this value makes its control value the CRC of the name
        // followed by the header text.
        name_crc_ = ::crc32(0L, reinterpret_cast<const Bytef*>(how.name.data()), static_cast<uInt>(how.name.size()));
    }

    // False once the receipt trailer is met or a check fails: no more lines wanted.
    bool line(const unsigned char* p, std::size_t n) {
        ++r_.lines;
        // Too short for a control value; the stage decides which failure is named.
        if (n < kControl) return fail(stage_ == Stage::Header ? MonthlyFailure::Header : MonthlyFailure::Line);
        const std::size_t text = n - kControl;
        const unsigned char* control = p + text;
        switch (stage_) {
            case Stage::Header: {
                if (!names(control, ::crc32(name_crc_, p, static_cast<uInt>(text)))) return fail(MonthlyFailure::Header);
                copy_.add(p, text);
                // Blanks where the header does not reach the column: no control value names them.
                std::memset(declared_, ' ', kControl);
                // With column 101 the header text must reach 111 bytes; otherwise the blanks stay,
                // names() rejects them and the trailer's file check fails.
                if (text >= how_.column + kControl) std::memcpy(declared_, p + how_.column, kControl);
                stage_ = Stage::Data;
                return true;
            }
            case Stage::Data: {
                const uLong crc = ::crc32(0L, p, static_cast<uInt>(text));
                if (!names(control, crc)) return fail(MonthlyFailure::Line);
                copy_.add(p, text);
                // The trailer line is chained before it is recognized, so the file control covers
                // the trailer too.
                chain(crc, text, control);
                if (!starts(p, n, how_.trailer)) return true;
                r_.file_control = static_cast<std::uint32_t>(running_);
                if (!names(declared_, running_)) return fail(MonthlyFailure::File);
                stage_ = Stage::Receipt;
                return true;
            }
            case Stage::Receipt: {
                // The mark only picks which failure a bad control value names.
                const bool last = starts(p, n, how_.receipt_mark);
                const uLong crc = ::crc32(0L, p, static_cast<uInt>(text));
                if (!names(control, crc)) return fail(last ? MonthlyFailure::ReceiptTrailer : MonthlyFailure::Line);
                // Receipt lines other than the trailer continue the running CRC but are never
                // added to the copy.
                if (!last) {
                    chain(crc, text, control);
                    return true;
                }
                r_.receipt_total = static_cast<std::uint32_t>(running_);
                // The receipt's total is the last ten bytes of the trailer's text, just before its
                // own control value; a text shorter than ten fails.
                if (text < kControl || !names(p + text - kControl, running_)) return fail(MonthlyFailure::Receipt);
                r_.failure = MonthlyFailure::None;
                stage_ = Stage::Done;
                // Success also returns false, which ends the reading.
                return false;
            }
            case Stage::Done: return false;
        }
        return false;
    }

    [[nodiscard]] MonthlyResult result() const { return r_; }
    [[nodiscard]] bool done() const noexcept { return stage_ == Stage::Done; }

private:
    enum class Stage { Header, Data, Receipt, Done };

    // The running CRC after a line: its text's CRC joined on, then its control value read.
    void chain(uLong crc, std::size_t text, const unsigned char* control) {
        if (text >= made_.size()) {
            made_.resize(text + 1, false);
            operators_.resize(text + 1, 0);
        }
        if (!made_[text]) {
            // The operator depends only on the appended length, so one is made per distinct text
            // length and reused.
            operators_[text] = ::crc32_combine_gen(static_cast<z_off_t>(text));
            made_[text] = true;
        }
        // crc32_combine_op yields the CRC of everything so far followed by this text without
        // reading the text again; crc32 then continues over the ten control digits.
        running_ = ::crc32(::crc32_combine_op(running_, crc, operators_[text]), control, kControl);
    }

    bool fail(MonthlyFailure f) {
        r_.failure = f;
        stage_ = Stage::Done;
        return false;
    }

    const MonthlyChecks& how_;
    Copy& copy_;
    MonthlyResult r_;
    Stage stage_ = Stage::Header;
    uLong name_crc_ = 0;
    uLong running_ = 0;
    unsigned char declared_[kControl] = {};
    std::vector<bool> made_;
    std::vector<uLong> operators_;
};

}  // namespace

MonthlyResult zlib_monthly_checks(const char* path, const char* copy, const MonthlyChecks& how) {
    const File in(std::fopen(path, "rb"));
    const File out(std::fopen(copy, "wb"));
    // The empty result's failure is Unread by default.
    if (!in || !out) return {};
    std::setvbuf(out.get(), nullptr, _IONBF, 0);  // the copy's own blocks go straight to the file
    Copy lines(out.get(), how.block);
    Checker checker(how, lines);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[how.block]);
    unsigned char* const b = buffer.get();
    std::size_t kept = 0;  // the start of a line the last block did not end
    bool wanted = true;
    while (wanted) {
        // A full buffer with no line end stops reading; the checker is not done, so Truncated is
        // reported.
        if (kept == how.block) break;  // a line longer than a block
        const std::size_t n = std::fread(b + kept, 1, how.block - kept, in.get());
        if (n == 0) break;
        const std::size_t end = kept + n;
        std::size_t from = 0;
        std::size_t scan = 0;
        while (wanted && scan < end) {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(b + scan, '\n', end - scan));
            if (lf == nullptr) break;
            const auto at = static_cast<std::size_t>(lf - b);
            if (at > from && b[at - 1] == '\r') {
                wanted = checker.line(b + from, at - 1 - from);
                from = at + 1;
            }
            scan = at + 1;
        }
        kept = end - from;
        std::memmove(b, b + from, kept);
    }
    // The last gathered lines are written before the copy's status is read.
    lines.flush();
    MonthlyResult r = checker.result();
    if (!checker.done()) r.failure = MonthlyFailure::Truncated;
    // Set last, so a read or write error outweighs any check's result, acceptance included.
    if (std::ferror(in.get()) != 0 || !lines.ok()) r.failure = MonthlyFailure::Unread;
    return r;
}

const char* failure_name(MonthlyFailure f) noexcept {
    switch (f) {
        case MonthlyFailure::None: return "none";
        case MonthlyFailure::Unread: return "not read or not copied";
        case MonthlyFailure::Header: return "the header's control value";
        case MonthlyFailure::Line: return "a line's control value";
        case MonthlyFailure::File: return "the file's control value";
        case MonthlyFailure::ReceiptTrailer: return "the receipt trailer's control value";
        case MonthlyFailure::Receipt: return "the receipt's total";
        case MonthlyFailure::Truncated: return "no receipt trailer";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

}  // namespace qnd::bench
