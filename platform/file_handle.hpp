#pragma once
// An owned C stream, closed when the owner goes. A stream whose close result
// matters (one that was written) is closed with close_checked() instead.
#include <cstdio>
#include <memory>

namespace qnd {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept {
        if (f != nullptr) std::fclose(f);
    }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with fopen's `mode`; empty on failure (errno tells why).
[[nodiscard]] inline FileHandle open_file(const char* path, const char* mode) {
    return FileHandle(std::fopen(path, mode));
}

// Flushes and closes a written stream; false when any of it failed, so a
// short final write is not taken for success.
[[nodiscard]] inline bool close_checked(FileHandle& f) {
    if (!f) return false;
    const bool ok = std::ferror(f.get()) == 0 && std::fflush(f.get()) == 0;
    return std::fclose(f.release()) == 0 && ok;
}

}  // namespace qnd
