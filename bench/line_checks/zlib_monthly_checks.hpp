#pragma once
// Every control value of a monthly declaration proved with zlib, as the
// monthly validator's benchmark's same-work anchor, written as lean as the
// work allows: the file read in blocks, the lines (CR LF) split; the
// header's control value over the file's name and the header's text; each
// later line's ten-digit control value against zlib's crc32 of its text;
// the file's running CRC, through the declaration trailer, over each line's
// text and control value, where the text's part is joined on from the CRC
// just taken (zlib's crc32_combine_op, its operator made once per line
// length) rather than read again; that value against the one the header
// declares; the receipt lines continuing it, and the receipt trailer's
// total against it. The copy holds each line's text through the declaration
// trailer, with CR LF, as the validator writes it. The checks of a record's
// fields are the validator's own and not here.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qnd::bench {

struct MonthlyChecks {
    std::string_view name;                 // the file's name as the header's control value covers it
    std::size_t column = 101;              // where the header's text declares the file's control value
    std::string_view trailer = "T9";       // the declaration trailer's mark
    std::string_view receipt_mark = "R9";  // the receipt trailer's mark
    std::size_t block = std::size_t{1} << 20;  // bytes read at a time
};

// The first check that failed, or none.
enum class MonthlyFailure { None, Unread, Header, Line, File, ReceiptTrailer, Receipt, Truncated };

struct MonthlyResult {
    MonthlyFailure failure = MonthlyFailure::Unread;
    std::uint64_t lines = 0;           // read up to the failure or the receipt trailer
    std::uint32_t file_control = 0;    // the running CRC through the declaration trailer
    std::uint32_t receipt_total = 0;   // the same, continued through the receipt lines
    [[nodiscard]] bool accepted() const noexcept { return failure == MonthlyFailure::None; }
};

// Reads the declaration at `path` and writes the copy to `copy` (left as
// far as it got when a check fails).
[[nodiscard]] MonthlyResult zlib_monthly_checks(const char* path, const char* copy, const MonthlyChecks& how);

[[nodiscard]] const char* failure_name(MonthlyFailure f) noexcept;

}  // namespace qnd::bench
