#pragma once
// For tests that must plant something where every process of the user looks
// for its shared state (/dev/shm, and the user's home, its fallback), or
// take it away: the body runs in a child process with a mount namespace of
// its own, where both are fresh, empty memory folders that nothing outside
// sees; other tests running beside it keep theirs. Needs the right to make
// mounts (root, as CI runs the suite). The body's failures are printed by
// GoogleTest in the child and reported by the answer.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace qnd::testing {

// True when the body ran and no expectation of it failed.
[[nodiscard]] inline bool in_private_shared_memory(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const passwd* user = ::getpwuid(::getuid());
        const bool isolated = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                              ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0 &&
                              user != nullptr &&
                              ::mount("tmpfs", user->pw_dir, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") == 0;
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
