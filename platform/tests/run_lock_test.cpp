/*
 * Tests RunLock, a lock held through a named file. One holder gets it and another take reports
 * Busy; moving a lock keeps it held, and release removes the file. Symlinks, files writable by
 * others and an empty path are refused as Failed and left as they were. Two forked processes that
 * keep taking and releasing the lock in shared memory never count an overlap.
 */
#include "platform/run_lock.hpp"
#include "platform/tests/test_env.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

namespace {
namespace fs = std::filesystem;
using qnd::RunLock;

TEST(RunLock, HeldByOneAtATimeAndGoneOnceLetGo) {
    const fs::path path = qnd::test::scratch_dir() / "lock";
    RunLock first = RunLock::try_take(path);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(RunLock::try_take(path).outcome(), RunLock::Outcome::Busy);
    // The moved-from lock reports not held, but a new take still sees Busy, so the move handed the
    // lock over rather than dropping it.
    RunLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_EQ(RunLock::try_take(path).outcome(), RunLock::Outcome::Busy) << "a move does not let go";
    moved.release();
    // Release removes the lock file itself, which is why a later take on the same path can
    // succeed.
    EXPECT_FALSE(fs::exists(path)) << "nothing is left behind";
    EXPECT_TRUE(RunLock::try_take(path).held());
}

TEST(RunLock, RefusesALockFileOthersCouldHandUs) {
    const fs::path dir = qnd::test::scratch_dir();
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "link-to-folder");
    std::ofstream(dir / "file") << "someone's";
    fs::create_symlink(dir / "file", dir / "link-to-file");
    std::ofstream(dir / "open") << "";
    // Mode 0602: writable by others, so another user could have planted or altered it.
    fs::permissions(dir / "open", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    for (const char* name : {"link-to-folder", "link-to-file", "open"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunLock::try_take(dir / name).outcome(), RunLock::Outcome::Failed);
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << "what was there stays";
    }
    std::ifstream planted(dir / "file");
    std::string contents;
    std::getline(planted, contents);
    EXPECT_EQ(contents, "someone's");
    // An empty path is refused as Failed, not treated as some default location.
    EXPECT_EQ(RunLock::try_take({}).outcome(), RunLock::Outcome::Failed);
}

TEST(RunLock, TwoProcessesNeverHoldItTogether) {
    // Each holder removes the name before letting go, so the other keeps
    // finding its lock on a file without a name: the exclusion must hold
    // all the same.
    const fs::path path = qnd::test::scratch_dir() / "lock";
    struct Shared {
        std::uint32_t inside;
        std::uint32_t overlaps;
        std::uint32_t rounds;
    };
    // The mapping is anonymous and MAP_SHARED and is made before the fork, so parent and child
    // update the same counters; the placement new starts them at zero.
    void* map = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* shared = new (map) Shared{};
    constexpr int kRounds = 3000;
    auto run = [&] {
        for (int done = 0; done < kRounds;) {
            RunLock lock = RunLock::try_take(path);
            // A failed take just retries; done counts only rounds where the lock was held, so each
            // process does exactly 3000 held rounds.
            if (!lock.held()) continue;
            // An increment that gives anything but 1 means the other process was inside at the
            // same moment.
            if (__atomic_add_fetch(&shared->inside, 1, __ATOMIC_SEQ_CST) != 1)
                __atomic_add_fetch(&shared->overlaps, 1, __ATOMIC_SEQ_CST);
            // Every 16th round sleeps 10 µs while holding, to widen the window an overlap would
            // need.
            if (done % 16 == 0) usleep(10);
            __atomic_sub_fetch(&shared->inside, 1, __ATOMIC_SEQ_CST);
            __atomic_add_fetch(&shared->rounds, 1, __ATOMIC_SEQ_CST);
            ++done;
        }
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        run();
        _exit(0);
    }
    run();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shared->overlaps, 0u);
    // Both processes each finish 3000 rounds, so 6000 in all.
    EXPECT_EQ(shared->rounds, 2u * kRounds);
    EXPECT_FALSE(fs::exists(path));
    munmap(map, sizeof(Shared));
}

}  // namespace
