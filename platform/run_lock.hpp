#pragma once
// Advisory locks that every process of the user takes by name: lock files
// in the user's shared-state folder, each a regular file of the user's own that no one
// else may read or write. A holder may remove the name before it lets go,
// so nothing is left behind; whoever then finds its lock on a file that has
// lost its name opens the name again, so two processes never each hold a
// lock of their own under one name.
#include <chrono>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/unique_fd.hpp"

namespace qnd {

// The lock file of `name` (a short word) in the user's shared-state folder
// (paths::shared_state_dir(), the same whatever the environment), with the
// environment's QND_SHM_PREFIX before it, as the shared sections name
// theirs; empty when the name or the prefix is not a plain word, or when
// no place can hold the user's shared state (platform/shared_state.hpp
// says why). A lock of an empty path fails.
std::filesystem::path run_lock_path(std::string_view name);

// Opens `path`, creating it 0600 and never through a link; an invalid
// descriptor unless it is a regular file of this user closed to everyone else.
UniqueFd open_private_lock_file(const std::filesystem::path& path);

// flock(2), tried again when a signal cuts it short.
int flock_retrying(int fd, int operation);

// One exclusive lock taken without waiting; it lets go, removing its file,
// when it goes.
class RunLock {
public:
    enum class Outcome { Held, Busy, Failed };

    // One try: held, busy (another process or descriptor holds it) or failed
    // (the file cannot be opened, or is not private to the user).
    [[nodiscard]] static RunLock try_take(const std::filesystem::path& path);

    // Tries until the lock is held or `wait` has passed, a short pause
    // between tries: Held, Busy (held elsewhere all that time) or Failed.
    [[nodiscard]] static RunLock take_within(const std::filesystem::path& path, std::chrono::milliseconds wait);

    // Nothing held.
    RunLock() = default;
    RunLock(RunLock&& other) noexcept
        : outcome_(std::exchange(other.outcome_, Outcome::Failed)), fd_(std::move(other.fd_)), path_(std::move(other.path_)) {}
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { release(); }

    [[nodiscard]] Outcome outcome() const { return outcome_; }
    [[nodiscard]] bool held() const { return outcome_ == Outcome::Held; }
    void release();

private:
    RunLock(Outcome outcome, UniqueFd fd, std::filesystem::path path)
        : outcome_(outcome), fd_(std::move(fd)), path_(std::move(path)) {}
    Outcome outcome_ = Outcome::Failed;
    UniqueFd fd_;
    std::filesystem::path path_;
};

}  // namespace qnd
