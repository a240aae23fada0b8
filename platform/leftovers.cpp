#include "platform/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process_info.hpp"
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
struct LookedAtFolder {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t birth_seconds;
    std::uint32_t birth_nanoseconds;
    std::array<char, 16> family;
    bool operator==(const LookedAtFolder&) const = default;
};

// Kept in static storage with nothing to free: the libraries this code is
// linked into are loaded and unloaded by name, and a write may come while
// the process ends. Past the last place, every folder is looked at again.
constexpr std::size_t kRememberedFolders = 64;
struct LookedAt {
    std::mutex mutex;
    std::array<LookedAtFolder, kRememberedFolders> folders{};
    std::size_t count = 0;
};
LookedAt g_looked_at;

// True the first time `folder` is seen for `family` in this process.
bool first_look(const LookedAtFolder& folder) {
    const std::lock_guard<std::mutex> hold(g_looked_at.mutex);
    const auto seen = g_looked_at.folders.begin() + static_cast<std::ptrdiff_t>(g_looked_at.count);
    if (std::find(g_looked_at.folders.begin(), seen, folder) != seen) return false;
    if (g_looked_at.count < kRememberedFolders) g_looked_at.folders[g_looked_at.count++] = folder;
    return true;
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
    LookedAtFolder seen{(std::uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor,
                        st.stx_ino,
                        born ? st.stx_btime.tv_sec : 0,
                        born ? st.stx_btime.tv_nsec : 0,
                        {}};
    family.copy(seen.family.data(), std::min(family.size(), seen.family.size() - 1));
    if (!first_look(seen)) return 0;
    return remove_abandoned(folder, pattern, kind);
}

}  // namespace qnd
