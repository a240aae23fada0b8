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
#include <functional>
#include <string>

#include "platform/user_database.hpp"

namespace qnd::testing {

struct PrivateSharedMemoryOptions {
    bool home_writable = true;  // false: a read-only home, as service accounts may have
    bool run_user = false;      // /run/user/<uid> made, the user's, 0700
};

// True when the body ran and no expectation of it failed.
[[nodiscard]] inline bool in_private_shared_memory(const std::function<void()>& body,
                                                   PrivateSharedMemoryOptions options = {}) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const auto home = qnd::user_home_from_database();
        const std::string run_user = "/run/user/" + std::to_string(::getuid());
        const unsigned long home_flags = MS_NOSUID | MS_NODEV | (options.home_writable ? 0 : MS_RDONLY);
        const bool isolated = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                              ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0 &&
                              home.has_value() &&
                              ::mount("tmpfs", home->c_str(), "tmpfs", home_flags, "mode=0700") == 0 &&
                              ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0 &&
                              ::mkdir("/run/user", 0755) == 0 &&
                              (!options.run_user || (::mkdir(run_user.c_str(), 0700) == 0 &&
                                                     ::chown(run_user.c_str(), ::getuid(), ::getgid()) == 0));
        if (!isolated) {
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
