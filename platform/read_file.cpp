/*
 * Opens a path only when it names a regular file, then reads it whole up to a byte limit, turns a
 * failed read into one line of text, or wraps it in a stdio stream. open_regular is the shared
 * first step: it opens without blocking, checks the file type with fstat on the same descriptor,
 * then turns blocking back on. read_regular_file checks the size before and during the read,
 * because the file can grow in between.
 */
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace qnd {
namespace {

// O_NONBLOCK keeps open() from waiting for a FIFO's writer; it is cleared
// again once the file is known to be regular.
UniqueFd open_regular(const std::filesystem::path& path, int flags, ReadStatus& status, int& error) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        error = errno;
        // ENOTDIR means a part of the path is not a folder, so the file is reported as missing
        // rather than as a failure.
        status = error == ENOENT || error == ENOTDIR ? ReadStatus::NotFound : ReadStatus::Failed;
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errno;
        status = ReadStatus::Failed;
        return UniqueFd();
    }
    // The type is checked on the open descriptor, not on the path, so the file checked is the one
    // that gets read.
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        status = ReadStatus::NotRegular;
        return UniqueFd();
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) (void)::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    status = ReadStatus::Ok;
    return fd;
}

}  // namespace

ReadResult read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    ReadResult r;
    UniqueFd fd = open_regular(path, O_RDONLY, r.status, r.error);
    if (!fd) return r;
    struct stat st {};
    // If fstat fails here, the read goes ahead anyway; the loop below still enforces the limit.
    if (::fstat(fd.get(), &st) == 0 && static_cast<unsigned long long>(st.st_size) > max_bytes) {
        r.status = ReadStatus::TooLarge;
        return r;
    }
    // The file may grow while it is read: read at most one byte past the limit.
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = errno;
            r.status = ReadStatus::Failed;
            r.bytes.clear();
            return r;
        }
        if (n == 0) break;
        // The check runs once per block. With max_bytes 100000, the first block brings 65536 bytes
        // and the second brings 131072, so the read stops as TooLarge and the partial bytes are
        // dropped.
        if (r.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            r.status = ReadStatus::TooLarge;
            r.bytes.clear();
            return r;
        }
        r.bytes.append(block, static_cast<std::size_t>(n));
    }
    r.status = ReadStatus::Ok;
    return r;
}

std::string read_failure_text(const std::filesystem::path& path, const ReadResult& r, std::size_t max_bytes) {
    std::string why;
    switch (r.status) {
        case ReadStatus::Ok: why = "read"; break;
        case ReadStatus::TooLarge: why = "larger than " + std::to_string(max_bytes) + " bytes"; break;
        case ReadStatus::NotRegular: {
            std::error_code ec;
            why = std::filesystem::is_directory(path, ec) ? std::strerror(EISDIR) : "not a regular file";
            break;
        }
        case ReadStatus::NotFound:
        // An error of 0 is reported as EIO, so the text never reads as a success.
        case ReadStatus::Failed: why = std::strerror(r.error != 0 ? r.error : EIO); break;
    }
    return "cannot read " + path.string() + ": " + why;
}

FileHandle open_regular_file(const std::filesystem::path& path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    ReadStatus status{};
    int error = 0;
    UniqueFd fd = open_regular(path, update ? O_RDWR : O_RDONLY, status, error);
    if (!fd) {
        // errno is restored here because the caller learns from it why the open failed; a file
        // that is not regular gives EINVAL.
        errno = error;
        return FileHandle();
    }
    std::FILE* f = ::fdopen(fd.get(), mode);
    if (f == nullptr) return FileHandle();
    (void)fd.release();
    return FileHandle(f);
}

}  // namespace qnd
