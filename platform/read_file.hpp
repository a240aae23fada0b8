#pragma once
// Reading files that come from outside: only regular files are opened (a
// named pipe or a device never blocks or streams forever), and a whole-file
// read stops at a limit the caller's format sets.
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/file_handle.hpp"

namespace qnd {

enum class ReadStatus { Ok, NotFound, NotRegular, TooLarge, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    int error = 0;       // errno of a NotFound or Failed read
    std::string bytes;   // the whole file when status is Ok
    [[nodiscard]] bool ok() const noexcept { return status == ReadStatus::Ok; }
};

// The whole of a regular file of at most `max_bytes` bytes.
[[nodiscard]] ReadResult read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Why `r`, a failed read of `path` limited to `max_bytes`, holds no file, as
// one line a tool prints: "cannot read PATH: " and the system's reason (a
// missing file, no permission, a folder, an I/O error), "not a regular file"
// or the limit passed. A caller says "wrong" only of a file that was read.
[[nodiscard]] std::string read_failure_text(const std::filesystem::path& path, const ReadResult& r,
                                            std::size_t max_bytes);

// A stream over a regular file, opened without waiting on a pipe's writer;
// empty when the path is missing, not a regular file (errno EINVAL) or cannot
// be opened (errno tells why). `mode` is fopen's, "rb" or "r+b".
[[nodiscard]] FileHandle open_regular_file(const std::filesystem::path& path, const char* mode = "rb");

}  // namespace qnd
