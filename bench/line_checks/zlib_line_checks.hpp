#pragma once
// The work every line of a declaration gets from a validator, done with
// zlib, as the validators' benchmarks' same-work anchor: the file read in
// blocks, the validated copy written as it is read (the file's bytes, or
// each line's record without its control value), the lines (CR LF) split,
// each line's ten-digit control value compared with zlib's crc32 of the
// text before it, and, for the monthly validator, the file's running CRC
// fed with every line's text and control value. The checks of a record's
// fields are a validator's own and not here.
#include <cstddef>
#include <cstdint>

namespace qnd::bench {

struct LineChecks {
    std::size_t block = 64 * 1024;  // bytes read at a time
    bool running_crc = false;       // chain the file's CRC over every line
    // Write over an earlier copy and cut it to length at the end, rather
    // than truncate it first (as the outside validator stand-in does).
    bool overwrite_copy = false;
    // The copy holds each line's text before its control value, with its
    // CR LF (as the monthly validator writes it), rather than the file.
    bool copy_records = false;
};

struct LineCheckResult {
    bool ok = false;               // read and copied
    std::uint64_t lines = 0;
    std::uint64_t mismatches = 0;  // lines whose control value is not their CRC's
    std::uint32_t running = 0;
};

// Reads `path`, writes its bytes to `copy`; lines longer than the block
// are not expected (the generated declarations have none).
LineCheckResult zlib_line_checks(const char* path, const char* copy, const LineChecks& how);

}  // namespace qnd::bench
