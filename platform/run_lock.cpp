#include "platform/run_lock.hpp"

#include "platform/leftovers.hpp"
#include "platform/paths.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace qnd {

namespace {

bool plain_word(std::string_view s) {
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Attempts at a name that keeps changing hands under us; each retry means
// some other process took and left the lock meanwhile.
constexpr int kAttempts = 1000;

// The pause between two tries of a bounded wait.
constexpr std::chrono::milliseconds kRetryStep{10};

}  // namespace

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

std::filesystem::path run_lock_path(std::string_view name) {
    const char* env = std::getenv("QND_SHM_PREFIX");
    const std::string_view prefix = env != nullptr ? env : "";
    if (name.empty() || name.size() > 200 || prefix.size() > 100 || !plain_word(name) || !plain_word(prefix))
        return {};
    const std::filesystem::path state = paths::shared_state_dir();
    if (state.empty()) return {};
    return state / ("qnd-lock-" + std::string(prefix) + std::string(name));
}

UniqueFd open_private_lock_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fd;
    // Another user must not be able to hand us a lock file.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return UniqueFd();
    return fd;
}

RunLock RunLock::try_take(const std::filesystem::path& path) {
    if (path.empty()) return RunLock(Outcome::Failed, UniqueFd(), {});
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        UniqueFd fd = open_private_lock_file(path);
        if (!fd) return RunLock(Outcome::Failed, UniqueFd(), {});
        if (flock_retrying(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return RunLock(errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed, UniqueFd(), {});
        if (still_named(path, fd.get())) return RunLock(Outcome::Held, std::move(fd), path);
    }
    return RunLock(Outcome::Busy, UniqueFd(), {});
}

RunLock RunLock::take_within(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        RunLock lock = try_take(path);
        if (lock.outcome() != Outcome::Busy || std::chrono::steady_clock::now() >= deadline) return lock;
        std::this_thread::sleep_for(kRetryStep);
    }
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        outcome_ = other.outcome_;
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        other.outcome_ = Outcome::Failed;
    }
    return *this;
}

void RunLock::release() {
    if (outcome_ != Outcome::Held) return;
    // The name goes while the lock is still held: whoever opened it before
    // then finds its lock on a nameless file and opens the name again.
    ::unlink(path_.c_str());
    fd_.reset();
    outcome_ = Outcome::Failed;
}

}  // namespace qnd
