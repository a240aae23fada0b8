#include "platform/leftovers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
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
bool remove_if_abandoned(const fs::path& path, pid_t creator, LeftoverKind kind,
                         std::optional<std::string_view> content) {
    // Its maker still runs: it may be between making the entry and locking
    // it, which no lock can tell.
    if (creator != 0 && process_runs(creator)) return false;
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

// The folders each family of writers of this process has looked at already,
// by device and inode, so that every name of a folder counts as one, and by
// birth where the file system tells it, so that a folder made anew on a
// removed one's inode is looked at again.
struct LookedAt {
    std::mutex mutex;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::uint32_t, std::string>> folders;
};

LookedAt& looked_at() {
    // Never destroyed: a library's last writes may run during exit.
    static auto* seen = new LookedAt;
    return *seen;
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

bool process_runs(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // The state follows the last ')' of the command's name, which may hold
    // blanks and parentheses of its own.
    std::string text(1024, '\0');
    std::size_t got = 0;
    if (const UniqueFd fd(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC)); fd) {
        ssize_t n = 0;
        while (got < text.size() && ((n = ::read(fd.get(), text.data() + got, text.size() - got)) > 0 ||
                                     (n < 0 && errno == EINTR)))
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    text.resize(got);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;  // no /proc: kill(2) alone tells
    const char state = text[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

std::size_t remove_abandoned(const fs::path& folder, const LeftoverPattern& pattern, LeftoverKind kind,
                             std::optional<std::string_view> content) {
    std::vector<std::pair<fs::path, pid_t>> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const LeftoverName seen = pattern(name); seen.ours) candidates.emplace_back(it->path(), seen.creator);
    }
    std::size_t removed = 0;
    for (const auto& [p, creator] : candidates) removed += remove_if_abandoned(p, creator, kind, content) ? 1 : 0;
    return removed;
}

std::size_t remove_abandoned(const fs::path& folder, const std::function<bool(std::string_view name)>& ours,
                             LeftoverKind kind, std::optional<std::string_view> content) {
    return remove_abandoned(
        folder, [&](std::string_view name) { return LeftoverName{ours(name), 0}; }, kind, content);
}

std::size_t remove_abandoned_once(const fs::path& folder, std::string_view family, const LeftoverPattern& pattern,
                                  LeftoverKind kind) {
    struct statx st {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return 0;
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    const auto device = (std::uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
    {
        LookedAt& seen = looked_at();
        const std::lock_guard<std::mutex> hold(seen.mutex);
        if (!seen.folders
                 .emplace(device, st.stx_ino, born ? st.stx_btime.tv_sec : 0, born ? st.stx_btime.tv_nsec : 0,
                          std::string(family))
                 .second)
            return 0;
    }
    return remove_abandoned(folder, pattern, kind);
}

}  // namespace qnd
