#pragma once
// For tests that must plant something where every process of the user looks
// for its shared state (/dev/shm, the user's home, /run/user/<uid>), or take
// it away: the body runs in a child process with a mount namespace of its
// own, where /dev/shm, the home folder and /run are fresh, empty memory
// folders that nothing outside sees; other tests running beside it keep
// theirs. The home may be made read-only and /run/user/<uid> present or
// not. Needs the right to make mounts (root, as CI runs the suite). The
// body's failures are printed by GoogleTest in the child and reported by
// the answer.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/user_database.hpp"

namespace qnd::testing {

struct PrivateSharedMemoryOptions {
    bool home_writable = true;  // false: a read-only home, as service accounts may have
    bool run_user = false;      // /run/user/<uid> made, the user's, 0700
};

// The mounts, prepared before a fork; enter() makes them in the child with
// system calls alone, so it may run between fork and exec of a program with
// threads (a ChildSetup's `before`).
class PrivateSharedMemory {
public:
    explicit PrivateSharedMemory(PrivateSharedMemoryOptions options = {})
        : options_(options),
          home_(qnd::user_home_from_database().value_or(std::filesystem::path()).string()),
          run_user_("/run/user/" + std::to_string(::getuid())) {}

    [[nodiscard]] bool enter() const noexcept {
        const unsigned long home_flags = MS_NOSUID | MS_NODEV | (options_.home_writable ? 0 : MS_RDONLY);
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0 && !home_.empty() &&
               ::mount("tmpfs", home_.c_str(), "tmpfs", home_flags, "mode=0700") == 0 &&
               ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0 &&
               ::mkdir("/run/user", 0755) == 0 &&
               (!options_.run_user ||
                (::mkdir(run_user_.c_str(), 0700) == 0 && ::chown(run_user_.c_str(), ::getuid(), ::getgid()) == 0));
    }

private:
    PrivateSharedMemoryOptions options_;
    std::string home_;
    std::string run_user_;
};

// True when the body ran and no expectation of it failed.
[[nodiscard]] inline bool in_private_shared_memory(const std::function<void()>& body,
                                                   PrivateSharedMemoryOptions options = {}) {
    const PrivateSharedMemory isolation(options);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (!isolation.enter()) {
            std::perror("a mount namespace of the test's own");
            ::_exit(3);
        }
        body();
        std::fflush(nullptr);
        // No exit handlers: the parent's objects are the parent's.
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qnd::testing
