#include "platform/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace qnd {

namespace {

// How long a writer waits for its folder's birth lock: a cleaner holds the
// folder for a few checks only, so a longer hold is someone else's (another
// user's process on a shared folder), which must not stop our writers.
constexpr auto kBirthWait = std::chrono::seconds(1);
// How long a cleaner tries the folder before it takes it for busy: a
// writer holds it for a few calls, unless it is stopped or the machine is
// loaded.
constexpr auto kCleanerWait = std::chrono::milliseconds(100);
constexpr auto kPause = std::chrono::milliseconds(1);

enum class Lock { Held, Busy, Refused };

// One flock without waiting, tried again when a signal cuts it short.
Lock try_flock(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Lock::Busy : Lock::Refused;
    }
    return Lock::Held;
}

UniqueFd open_folder(const fs::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Takes the folder on `fd` as a cleaner does; Busy after a few short tries.
Lock hold_for_cleaning(int fd) {
    const auto until = std::chrono::steady_clock::now() + kCleanerWait;
    for (;;) {
        const Lock lock = try_flock(fd, LOCK_EX);
        if (lock != Lock::Busy || std::chrono::steady_clock::now() >= until) return lock;
        std::this_thread::sleep_for(kPause);
    }
}

// The folder held shared while a writer makes its entry and locks it; let
// go when the object goes. Holds nothing when it could not be had in time.
class BirthLock {
public:
    explicit BirthLock(const fs::path& folder) : fd_(open_folder(folder)) {
        if (!fd_) return;
        const auto until = std::chrono::steady_clock::now() + kBirthWait;
        for (;;) {
            const Lock lock = try_flock(fd_.get(), LOCK_SH);
            if (lock == Lock::Held) return;
            if (lock == Lock::Refused || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(kPause);
        }
        fd_.reset();
    }

private:
    UniqueFd fd_;
};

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

// The entry at `path`, held by this process, when it is of `kind`, owned
// by this user, of `content` when given, and nobody else holds it.
UniqueFd take_if_unheld(const fs::path& path, LeftoverKind kind, std::optional<std::string_view> content) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return {};
    const bool folder = S_ISDIR(named.st_mode);
    const bool kind_fits = folder ? kind != LeftoverKind::Files && !content
                                  : S_ISREG(named.st_mode) && kind != LeftoverKind::Folders;
    if (!kind_fits) return {};
    // Never follows a link, never waits on a pipe put in the entry's place.
    const int flags = folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
    UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return {};
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !same_file(named, opened) || opened.st_uid != ::geteuid()) return {};
    if (content && !holds_exactly(fd.get(), *content)) return {};
    // A lock refused (a file system without them) proves nothing either.
    if (try_flock(fd.get(), LOCK_EX) != Lock::Held || !still_named(path, fd.get())) return {};
    return fd;
}

// Removes the entry `held` (this process's lock on it) stands for.
bool remove_held(const fs::path& path, const UniqueFd& held) {
    struct stat st {};
    if (::fstat(held.get(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    std::error_code ec;
    return fs::remove_all(path, ec) > 0 && !ec;
}

struct Pass {
    std::size_t removed = 0;
    bool complete = true;  // false: some entry could not be looked at (the folder was busy)
};

Pass remove_abandoned_pass(const fs::path& folder, const LeftoverPattern& ours, LeftoverKind kind,
                           std::optional<std::string_view> content) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (ours(it->path().filename().string())) candidates.push_back(it->path());
    }
    Pass pass;
    if (candidates.empty()) return pass;
    const UniqueFd parent = open_folder(folder);
    if (!parent) return pass;
    for (const fs::path& path : candidates) {
        const Lock lock = hold_for_cleaning(parent.get());
        if (lock == Lock::Refused) break;  // nothing here can be proven abandoned
        if (lock == Lock::Busy) {
            // A writer is being born here: its fresh entry cannot be told
            // from a killed one's until it is held.
            pass.complete = false;
            break;
        }
        const UniqueFd held = take_if_unheld(path, kind, content);
        ::flock(parent.get(), LOCK_UN);
        // Held by this process now: no writer makes or takes it meanwhile,
        // and the folder is free for the others while it goes.
        if (held && remove_held(path, held)) ++pass.removed;
    }
    return pass;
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

// How many times a folder found busy is looked at in all: one held for long
// (a server holding its store) must not cost a listing at every write.
constexpr int kBusyLooks = 3;

struct Remembered {
    LookedAtFolder folder;
    int looks = 0;
    bool settled = false;  // looked at in full, being looked at, or looked at often enough
};

// Kept in static storage with nothing to free: the libraries this code is
// linked into are loaded and unloaded by name, and a write may come while
// the process ends. Past the last place, every folder is looked at again.
constexpr std::size_t kRememberedFolders = 64;
struct LookedAt {
    std::mutex mutex;
    std::array<Remembered, kRememberedFolders> folders{};
    std::size_t count = 0;
};
LookedAt g_looked_at;

Remembered* remembered(const LookedAtFolder& folder) {
    const auto end = g_looked_at.folders.begin() + static_cast<std::ptrdiff_t>(g_looked_at.count);
    const auto at = std::find_if(g_looked_at.folders.begin(), end, [&](const Remembered& r) { return r.folder == folder; });
    return at == end ? nullptr : &*at;
}

// True when `folder` is to be looked at now for its family in this
// process; it is then taken until looked() tells how it went.
bool to_look_at(const LookedAtFolder& folder) {
    const std::lock_guard<std::mutex> hold(g_looked_at.mutex);
    Remembered* seen = remembered(folder);
    if (seen == nullptr) {
        if (g_looked_at.count == kRememberedFolders) return true;
        seen = &g_looked_at.folders[g_looked_at.count++];
        seen->folder = folder;
    } else if (seen->settled) {
        return false;
    }
    ++seen->looks;
    seen->settled = true;
    return true;
}

void looked(const LookedAtFolder& folder, bool complete) {
    const std::lock_guard<std::mutex> hold(g_looked_at.mutex);
    if (Remembered* seen = remembered(folder)) seen->settled = complete || seen->looks >= kBusyLooks;
}

}  // namespace

// Shared: a folder held so is also the folder its writer's own writers are
// born in, and their birth lock (shared too) must not wait for it. A
// cleaner takes it exclusively.
bool hold_while_alive(int fd) { return try_flock(fd, LOCK_SH) == Lock::Held; }

bool still_named(const fs::path& path, int fd) {
    struct stat named {};
    struct stat opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && same_file(named, opened);
}

HeldEntry make_held(const fs::path& folder, NewEntry what, mode_t mode, const std::function<std::string()>& next_name) {
    const BirthLock birth(folder);
    HeldEntry made;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path path = folder / next_name();
        UniqueFd fd;
        if (what == NewEntry::File) {
            fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd && errno == EEXIST) continue;
        } else if (::mkdir(path.c_str(), mode) == 0) {
            fd.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Gone already: a cleaner that could not have the birth lock
            // either took it. Another name is tried.
            if (!fd && errno == ENOENT) continue;
            if (!fd) {
                made.error = errno;
                ::rmdir(path.c_str());
                return made;
            }
        } else if (errno == EEXIST) {
            continue;
        }
        if (!fd) {
            made.error = errno;
            return made;
        }
        // Busy: a cleaner holds it and removes it (it could only have found
        // it without the birth lock). Refused: the file system keeps no such
        // locks, and no cleaner can prove it abandoned either.
        if (try_flock(fd.get(), LOCK_SH) == Lock::Busy || !still_named(path, fd.get())) continue;
        made.fd = std::move(fd);
        made.path = path;
        return made;
    }
    made.error = EEXIST;
    return made;
}

std::string random_name_part(std::size_t length) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string part(length, '\0');
    for (char& c : part) c = kLetters[pick(rd)];
    return part;
}

std::size_t remove_abandoned(const fs::path& folder, const LeftoverPattern& ours, LeftoverKind kind,
                             std::optional<std::string_view> content) {
    return remove_abandoned_pass(folder, ours, kind, content).removed;
}

std::size_t remove_abandoned_once(const fs::path& folder, std::string_view family, const LeftoverPattern& ours,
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
    if (!to_look_at(seen)) return 0;
    const Pass pass = remove_abandoned_pass(folder, ours, kind, std::nullopt);
    looked(seen, pass.complete);
    return pass.removed;
}

UniqueFd hold_folder_for_cleaning(const fs::path& folder) {
    UniqueFd fd = open_folder(folder);
    if (fd && hold_for_cleaning(fd.get()) != Lock::Held) fd.reset();
    return fd;
}

bool remove_if_unheld(const fs::path& path, LeftoverKind kind) {
    const UniqueFd held = take_if_unheld(path, kind, std::nullopt);
    return held && remove_held(path, held);
}

}  // namespace qnd
