#pragma once
// What the fuzz targets over files share: a place of their own, in memory
// when there is /dev/shm (they spend their time on files), and the input
// written there.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_handle.hpp"

namespace qnd::fuzz {

// "/dev/shm/qnd_fuzz_<name>_<pid>" (under /tmp without /dev/shm): the stem
// of the target's files, or its folder.
inline std::string scratch_base(std::string_view name) {
    return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qnd_fuzz_" + std::string(name) +
           "_" + std::to_string(::getpid());
}

// The file at `path` becomes exactly `size` bytes of `data`; false when it
// cannot be written.
inline bool write_input(const std::string& path, const void* data, std::size_t size) {
    FileHandle f = open_file(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f.get()) == size;
    return close_checked(f) && written;
}

}  // namespace qnd::fuzz
