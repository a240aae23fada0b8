#pragma once
// The work every line of a declaration gets from the outside validator
// stand-in, done with zlib, as its benchmark's same-work anchor: the file
// read in blocks, the validated copy written as it is read, the lines
// (CR LF) split, each line's ten-digit control value compared with zlib's
// crc32 of the text before it. The checks of a record's fields are the
// validator's own and not here. The monthly validator's anchor, with its
// chain of control values, is zlib_monthly_checks.hpp.
#include <cstddef>
#include <cstdint>

namespace qnd::bench {

struct LineChecks {
    std::size_t block = 64 * 1024;  // bytes read at a time
    // Write over an earlier copy and cut it to length at the end, rather
    // than truncate it first (as the outside validator stand-in does).
    bool overwrite_copy = false;
};

struct LineCheckResult {
    bool ok = false;               // read and copied
    std::uint64_t lines = 0;
    std::uint64_t mismatches = 0;  // lines whose control value is not their CRC's
};

// Reads `path`, writes its bytes to `copy`; lines longer than the block
// are not expected (the generated declarations have none).
LineCheckResult zlib_line_checks(const char* path, const char* copy, const LineChecks& how);

}  // namespace qnd::bench
