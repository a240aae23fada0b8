#include "platform/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace qnd {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool holds_exactly(int fd, std::string_view content) {
    std::string seen(content.size() + 1, '\0');
    std::size_t done = 0;
    while (done < seen.size()) {
        const ssize_t n = ::read(fd, seen.data() + done, seen.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done == content.size() && std::string_view(seen.data(), done) == content;
}

// Removes one entry when it is provably abandoned; true when it did.
bool remove_if_abandoned(const fs::path& path, LeftoverKind kind, std::optional<std::string_view> content) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return false;
    const bool folder = S_ISDIR(named.st_mode);
    const bool kind_fits = folder ? kind != LeftoverKind::Files && !content
                                  : S_ISREG(named.st_mode) && kind != LeftoverKind::Folders;
    if (!kind_fits) return false;
    // Never follows a link, never waits on a pipe put in the entry's place.
    const int flags = folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
    const UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !same_file(named, opened) || opened.st_uid != ::geteuid()) return false;
    if (content && !holds_exactly(fd.get(), *content)) return false;
    if (!hold_while_alive(fd.get()) || !still_named(path, fd.get())) return false;
    // Held by nobody else, and ours until the descriptor closes.
    std::error_code ec;
    if (folder) return fs::remove_all(path, ec) > 0 && !ec;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace

bool hold_while_alive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool still_named(const fs::path& path, int fd) {
    struct stat named {};
    struct stat opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && same_file(named, opened);
}

std::size_t remove_abandoned(const fs::path& folder, const std::function<bool(std::string_view name)>& ours,
                             LeftoverKind kind, std::optional<std::string_view> content) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ours(name)) candidates.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const fs::path& p : candidates) removed += remove_if_abandoned(p, kind, content) ? 1 : 0;
    return removed;
}

}  // namespace qnd
