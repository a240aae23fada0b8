#include "platform/shared_section.hpp"
#include "platform/paths.hpp"
#include "platform/run_lock.hpp"
#include "platform/shared_state.hpp"
#include "platform/testing/private_shared_memory.hpp"
#include "platform/tests/test_env.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using qnd::SharedSection;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kLayout = 7;

struct Counter {
    std::uint64_t value;
    std::uint64_t ready;
};

std::unique_ptr<SharedSection> open_section(const std::string& name, std::size_t size,
                                            std::uint32_t layout = kLayout) {
    return SharedSection::attach(name, layout, size, 5s).section;
}

// Waits for a child and tells whether it ended with status 0.
bool ended_well(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every test gets segments and state files of its own.
class SharedSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::make_unique<qnd::test::ScopedEnv>(
            "QND_SHM_PREFIX", std::string("t") + std::to_string(getpid()) + "-" + info->name() + "-");
    }
    // This test's segments of `name` in /dev/shm.
    static std::vector<std::string> segments(const std::string& name, std::uint32_t layout = kLayout) {
        const std::string stem = qnd::shared_section_names(name, layout).segment_stem.substr(1);
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator("/dev/shm")) {
            if (e.path().filename().string().starts_with(stem)) found.push_back(e.path().filename().string());
        }
        return found;
    }
    // This test's files left in the user's shared-state folder.
    static std::vector<std::string> state_files_left() {
        std::vector<std::string> left;
        const std::string mine = std::string("qnd-section-") + std::getenv("QND_SHM_PREFIX");
        for (const auto& e : fs::directory_iterator(qnd::paths::shared_state_dir())) {
            if (e.path().filename().string().starts_with(mine)) left.push_back(e.path().filename().string());
        }
        return left;
    }
    std::unique_ptr<qnd::test::ScopedEnv> prefix_;
};

bool all_zero(const SharedSection& s) {
    const auto* p = static_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (p[i] != 0) return false;
    return true;
}

constexpr int kRounds = 20000;

void count_up(SharedSection& s) {
    auto* c = static_cast<Counter*>(s.data());
    // Both processes start together, so their rounds really interleave.
    __atomic_add_fetch(&c->ready, 1, __ATOMIC_SEQ_CST);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (__atomic_load_n(&c->ready, __ATOMIC_SEQ_CST) < 2 && std::chrono::steady_clock::now() < give_up)
        sched_yield();
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(s.lock_within(20s));
        ASSERT_TRUE(s.lock_within(20s));  // recursive: the same holder may lock twice
        const std::uint64_t v = __atomic_load_n(&c->value, __ATOMIC_RELAXED);
        if (i % 64 == 0) sched_yield();  // widen the window a lost update needs
        __atomic_store_n(&c->value, v + 1, __ATOMIC_RELAXED);
        s.unlock();
        s.unlock();
    }
}

TEST_F(SharedSectionTest, TwoProcessesShareOneCounterThenNothingSurvives) {
    auto parent = open_section("counter", sizeof(Counter));
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(all_zero(*parent));
    EXPECT_EQ(segments("counter").size(), 1u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 1;
        if (auto mine = open_section("counter", sizeof(Counter))) {
            count_up(*mine);
            rc = ::testing::Test::HasFailure() ? 1 : 0;
        }
        _exit(rc);
    }
    count_up(*parent);
    ASSERT_TRUE(ended_well(child));
    EXPECT_EQ(static_cast<Counter*>(parent->data())->value, 2u * kRounds);

    // A second attach while one is still there sees the data.
    auto second = open_section("counter", sizeof(Counter));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<Counter*>(second->data())->value, 2u * kRounds);
    EXPECT_EQ(second->segment_name(), parent->segment_name());
    second.reset();
    parent.reset();

    // Everyone has left: the segment and the state files are gone, and a new
    // attach starts zeroed.
    EXPECT_EQ(segments("counter"), std::vector<std::string>{});
    EXPECT_EQ(state_files_left(), std::vector<std::string>{});
    auto fresh = open_section("counter", sizeof(Counter));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(all_zero(*fresh));
}

TEST_F(SharedSectionTest, ProcessesComingAndGoingAtOnceShareOneSectionAndLeaveNothing) {
    // Attaching while the last one out removes the segment: each process
    // must keep seeing its own mark for as long as it is attached (a second
    // "first" process would zero it), and nothing may be left at the end.
    constexpr int kChildren = 4;
    constexpr int kCycles = 150;
    pid_t children[kChildren];
    for (int k = 0; k < kChildren; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            for (int i = 0; i < kCycles; ++i) {
                auto s = open_section("churn", sizeof(std::uint64_t));
                if (!s) _exit(1);
                auto* marks = static_cast<std::uint64_t*>(s->data());
                const std::uint64_t mine = std::uint64_t{1} << k;
                if (!s->lock_within(20s)) _exit(3);
                *marks |= mine;
                s->unlock();
                sched_yield();
                if (!s->lock_within(20s)) _exit(3);
                if ((*marks & mine) == 0) _exit(2);
                *marks &= ~mine;
                s->unlock();
            }
            _exit(0);
        }
    }
    for (const pid_t child : children) EXPECT_TRUE(ended_well(child));
    EXPECT_EQ(segments("churn"), std::vector<std::string>{});
    EXPECT_EQ(state_files_left(), std::vector<std::string>{});
}

TEST_F(SharedSectionTest, WhatAVanishedProcessLeftIsDroppedByTheNextFirstOne) {
    // A process that dies leaves the segment and its pointer behind; the
    // next first attach must not see its data, and the old segment goes.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = open_section("table", 4096);
        if (!s) _exit(1);
        std::memset(s->data(), 0xAB, s->size());
        _exit(0);  // no destructor: the segment stays
    }
    ASSERT_TRUE(ended_well(child));
    const std::vector<std::string> left = segments("table");
    ASSERT_EQ(left.size(), 1u);

    auto s = open_section("table", 4096);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(all_zero(*s));
    EXPECT_EQ(segments("table").size(), 1u);
    EXPECT_NE(segments("table"), left);
}

// The shared-state folder removed while attached (the user's shared memory
// cleared at the end of a session) takes the pointer with it; the segment
// still goes with the last one attached, and not before.
TEST_F(SharedSectionTest, TheLastOneOutRemovesTheSegmentEvenWhenTheStateFolderIsGone) {
    EXPECT_TRUE(qnd::testing::in_private_shared_memory([&] {
        auto first = open_section("gone", 64);
        auto second = open_section("gone", 64);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const std::string segment = first->segment_name();
        fs::remove_all(qnd::paths::shared_state_dir());

        first.reset();
        EXPECT_TRUE(fs::exists("/dev/shm" + segment)) << "removed while another was attached";
        second.reset();
        EXPECT_FALSE(fs::exists("/dev/shm" + segment));
    }));
}

// Taking the state away under live processes (the pointer or the whole
// folder removed) never makes a later process wipe their section: it makes
// one of its own beside it.
TEST_F(SharedSectionTest, AStateFolderClearedUnderLiveProcessesNeverWipesTheirSection) {
    EXPECT_TRUE(qnd::testing::in_private_shared_memory([&] {
        auto live = open_section("kept", 64);
        ASSERT_NE(live, nullptr);
        std::memset(live->data(), 0x5A, 64);
        fs::remove(live->pointer_path());
        auto later = open_section("kept", 64);
        ASSERT_NE(later, nullptr);
        EXPECT_NE(later->segment_name(), live->segment_name());
        EXPECT_TRUE(all_zero(*later));
        EXPECT_EQ(static_cast<unsigned char*>(live->data())[63], 0x5A);
        later.reset();
        // The later one, last of its segment, took the pointer it made; the
        // live one's segment is still there.
        EXPECT_TRUE(fs::exists("/dev/shm" + live->segment_name()));
    }));
}

// A section of another layout under these names (written by hand here, as
// a build whose data differs, or a corrupted header, would leave it) that a
// live process uses is never truncated, zeroed or initialised again.
TEST_F(SharedSectionTest, ALiveSectionOfAnotherLayoutIsLeftAloneAndReported) {
    struct Case {
        const char* name;
        std::uint32_t live_layout_field;  // what the live header says
        std::size_t live_size;
    };
    const Case cases[] = {
        {"another layout version", kLayout + 1, 64},
        {"another data size", kLayout, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string word = std::string("other") + std::to_string(&c - cases);
        auto live = open_section(word, c.live_size);
        ASSERT_NE(live, nullptr);
        // The live process's header is rewritten to what another build keeps.
        const int fd = shm_open(live->segment_name().c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        std::uint32_t field = c.live_layout_field;
        ASSERT_EQ(pwrite(fd, &field, sizeof field, 4), static_cast<ssize_t>(sizeof field));
        std::memset(live->data(), 0x77, c.live_size);
        struct stat before {};
        ASSERT_EQ(fstat(fd, &before), 0);

        const SharedSection::Opening opening = SharedSection::attach(word, kLayout, 64, 5s);
        EXPECT_EQ(opening.outcome, SharedSection::Outcome::OtherLayout);
        EXPECT_EQ(opening.section, nullptr);
        EXPECT_NE(opening.detail.find(live->segment_name()), std::string::npos) << opening.detail;
        struct stat after {};
        ASSERT_EQ(fstat(fd, &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        const auto* bytes = static_cast<const unsigned char*>(live->data());
        for (std::size_t i = 0; i < c.live_size; ++i) ASSERT_EQ(bytes[i], 0x77) << i;
        std::uint32_t still = 0;
        ASSERT_EQ(pread(fd, &still, sizeof still, 4), static_cast<ssize_t>(sizeof still));
        EXPECT_EQ(still, c.live_layout_field);
        close(fd);
    }
}

// A child forked while attached shares the attached descriptor; its
// leaving must not take the parent's attachment with it, or the next
// process would take the section for abandoned and make it anew.
TEST_F(SharedSectionTest, AForkedChildLeavingKeepsItsParentAttached) {
    auto s = open_section("forked", 16);
    ASSERT_NE(s, nullptr);
    std::memset(s->data(), 0x42, 16);
    const pid_t leaver = fork();
    ASSERT_GE(leaver, 0);
    if (leaver == 0) {
        s.reset();
        _exit(0);
    }
    ASSERT_TRUE(ended_well(leaver));
    EXPECT_TRUE(fs::exists("/dev/shm" + s->segment_name()));
    auto later = open_section("forked", 16);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->segment_name(), s->segment_name());
    EXPECT_EQ(static_cast<unsigned char*>(later->data())[15], 0x42);
}

TEST_F(SharedSectionTest, HolderThatDiedLeavesALockThatWorks) {
    auto s = open_section("robust", 16);
    ASSERT_NE(s, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto mine = open_section("robust", 16);
        if (!mine || !mine->lock_within(5s)) _exit(1);
        static_cast<char*>(mine->data())[0] = 'x';
        _exit(0);  // dies holding the lock
    }
    ASSERT_TRUE(ended_well(child));
    ASSERT_TRUE(s->lock_within(5s));  // would time out without the robust take-over
    EXPECT_EQ(static_cast<char*>(s->data())[0], 'x');
    s->unlock();
    ASSERT_TRUE(s->lock_within(5s));
    s->unlock();
}

// A holder stopped inside (SIGSTOP), or just slow, keeps the others out for
// the wait they chose and no longer; once it ends, the lock is had again.
TEST_F(SharedSectionTest, AStoppedHolderKeepsOthersOutOnlyForTheirWait) {
    auto s = open_section("stopped", 16);
    ASSERT_NE(s, nullptr);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto mine = open_section("stopped", 16);
        if (!mine || !mine->lock_within(5s)) _exit(1);
        (void)!write(ready[1], "x", 1);
        raise(SIGSTOP);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s->lock_within(300ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 3s);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(s->lock_within(5s));
    s->unlock();
    close(ready[0]);
    close(ready[1]);
}

TEST_F(SharedSectionTest, AGuardHeldElsewhereIsWaitedForOnlyAsLongAsAsked) {
    const qnd::SharedSectionNames names = qnd::shared_section_names("guarded", kLayout);
    ASSERT_FALSE(names.guard.empty());
    qnd::RunLock held = qnd::RunLock::try_take(names.guard);
    ASSERT_TRUE(held.held());
    const pid_t child = fork();  // a lock of this process's own would not stop it
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto start = std::chrono::steady_clock::now();
        const SharedSection::Opening o = SharedSection::attach("guarded", kLayout, 16, 200ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        _exit(o.outcome == SharedSection::Outcome::Busy && waited >= 200ms && waited < 3s ? 0 : 1);
    }
    EXPECT_TRUE(ended_well(child));
    held.release();
    EXPECT_NE(open_section("guarded", 16), nullptr);
}

TEST_F(SharedSectionTest, MarksEndWithTheLastProcessThatHasThem) {
    auto s = open_section("marks", 16);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->marked(1));
    {
        const SharedSection::Mark own = s->mark(1);
        ASSERT_TRUE(own.held());
        EXPECT_TRUE(s->marked(1)) << "this process's own mark counts";
        EXPECT_FALSE(s->marked(2));
    }
    EXPECT_FALSE(s->marked(1));

    // A process that holds the mark and forks: the child keeps it after the
    // parent is killed, until it ends too.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto mine = open_section("marks", 16);
        if (!mine) _exit(1);
        SharedSection::Mark m = mine->mark(1);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            for (;;) pause();
        }
        (void)!write(ready[1], &grandchild, sizeof grandchild);
        for (;;) pause();
    }
    pid_t grandchild = 0;
    ASSERT_EQ(read(ready[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    EXPECT_TRUE(s->marked(1));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(s->marked(1)) << "the forked child still has it";
    kill(grandchild, SIGKILL);
    // The grandchild is no child of this process: wait for its end.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (s->marked(1) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(s->marked(1));
    close(ready[0]);
    close(ready[1]);
}

// A holder in a pid namespace of its own (a container, a sandbox) is seen
// to end from outside it: its number there means nothing here.
TEST_F(SharedSectionTest, AMarkHeldInsideAnotherPidNamespaceEndsWithItsHolder) {
    auto s = open_section("pidns", 16);
    ASSERT_NE(s, nullptr);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t outer = fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        if (unshare(CLONE_NEWPID) != 0) _exit(3);
        const pid_t inner = fork();  // pid 1 of the new namespace
        if (inner == 0) {
            auto mine = open_section("pidns", 16);
            SharedSection::Mark m = mine ? mine->mark(0) : SharedSection::Mark();
            const char answer = m.held() && getpid() == 1 ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            for (;;) pause();
        }
        int status = 0;
        waitpid(inner, &status, 0);
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(s->marked(0));
    kill(outer, SIGKILL);  // the namespace's first process goes on alone
    waitpid(outer, nullptr, 0);
    EXPECT_TRUE(s->marked(0));
    // Killing the holder from here, by the number it has here.
    std::string inner_here;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(e.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("NSpid:", 0) == 0 && line.find('\t' + pid + "\t1") != std::string::npos)
                inner_here = pid;
        }
    }
    ASSERT_FALSE(inner_here.empty());
    kill(std::stoi(inner_here), SIGKILL);
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (s->marked(0) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(s->marked(0));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(SharedSectionTest, RefusesBadNamesAndSegmentsOthersCouldReach) {
    EXPECT_EQ(open_section("../etc", 16), nullptr);
    EXPECT_EQ(open_section("a/b", 16), nullptr);
    EXPECT_EQ(open_section("", 16), nullptr);
    EXPECT_EQ(open_section("ok", 0), nullptr);

    // A pointer naming a segment open to others: that segment is neither
    // adopted nor touched; a private one is made in its place.
    const qnd::SharedSectionNames names = qnd::shared_section_names("open", kLayout);
    const std::string planted = names.segment_stem + "0123456789abcdef";
    const int fd = shm_open(planted.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    std::ofstream(names.pointer) << planted << "\n";
    fs::permissions(names.pointer, fs::perms::owner_read | fs::perms::owner_write);
    auto s = open_section("open", 16);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->segment_name(), planted);
    struct stat st {};
    EXPECT_EQ(stat(("/dev/shm" + planted).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    s.reset();
    shm_unlink(planted.c_str());

    qnd::test::ScopedEnv bad_prefix("QND_SHM_PREFIX", "x/../");
    EXPECT_EQ(open_section("ok", 16), nullptr);
}

// With no place for the user's shared state, attaching says so and names
// what stands at each place.
TEST_F(SharedSectionTest, NoPlaceForTheStateIsReportedWithWhatStandsThere) {
    qnd::testing::PrivateSharedMemoryOptions options;
    options.home_writable = false;
    EXPECT_TRUE(qnd::testing::in_private_shared_memory(
        [&] {
            const fs::path usual = "/dev/shm/quendaloft-" + std::to_string(getuid());
            std::ofstream(usual) << "squatter";
            const SharedSection::Opening o = SharedSection::attach("nowhere", kLayout, 16, 1s);
            EXPECT_EQ(o.outcome, SharedSection::Outcome::NoStateFolder);
            EXPECT_NE(o.detail.find(usual.string() + " is a file"), std::string::npos) << o.detail;
            EXPECT_NE(o.detail.find("Read-only file system"), std::string::npos) << o.detail;
        },
        options));
}

}  // namespace
