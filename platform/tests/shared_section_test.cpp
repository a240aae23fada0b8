#include "platform/shared_section.hpp"
#include "platform/paths.hpp"
#include "platform/testing/private_shared_memory.hpp"
#include "platform/tests/test_env.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
using qnd::SharedSection;

struct Counter {
    std::uint64_t value;
    std::uint64_t ready;
};

// Every test gets segments and lock files of its own.
class SharedSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::make_unique<qnd::test::ScopedEnv>(
            "QND_SHM_PREFIX", std::string("t") + std::to_string(getpid()) + "-" + info->name() + "-");
    }
    std::string segment(const std::string& name) const {
        return "/qnd-" + std::to_string(getuid()) + "-" + std::getenv("QND_SHM_PREFIX") + name;
    }
    // The lock files of this test's sections left in the user's shared-state folder.
    static std::vector<std::string> lock_files_left() {
        std::vector<std::string> left;
        const std::string mine = std::string("qnd-section-") + std::getenv("QND_SHM_PREFIX");
        for (const auto& e : std::filesystem::directory_iterator(qnd::paths::shared_state_dir())) {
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
        SharedSection::Guard g(s);
        SharedSection::Guard again(s);  // recursive: the same holder may lock twice
        const std::uint64_t v = __atomic_load_n(&c->value, __ATOMIC_RELAXED);
        if (i % 64 == 0) sched_yield();  // widen the window a lost update needs
        __atomic_store_n(&c->value, v + 1, __ATOMIC_RELAXED);
    }
}

TEST_F(SharedSectionTest, TwoProcessesShareOneCounterThenNothingSurvives) {
    auto parent = SharedSection::open("counter", sizeof(Counter));
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(all_zero(*parent));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 1;
        if (auto mine = SharedSection::open("counter", sizeof(Counter))) {
            count_up(*mine);
            rc = 0;
        }
        _exit(rc);
    }
    count_up(*parent);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(static_cast<Counter*>(parent->data())->value, 2u * kRounds);

    // A second attach while one is still there sees the data.
    auto second = SharedSection::open("counter", sizeof(Counter));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<Counter*>(second->data())->value, 2u * kRounds);
    second.reset();
    parent.reset();

    // Everyone has left: the segment and its lock files are gone, and a new
    // attach starts zeroed.
    EXPECT_EQ(shm_open(segment("counter").c_str(), O_RDWR, 0), -1);
    EXPECT_EQ(lock_files_left(), std::vector<std::string>{});
    auto fresh = SharedSection::open("counter", sizeof(Counter));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(all_zero(*fresh));
}

TEST_F(SharedSectionTest, ProcessesComingAndGoingAtOnceShareOneSectionAndLeaveNothing) {
    // Attaching while the last one out removes the lock files: each process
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
                auto s = SharedSection::open("churn", sizeof(std::uint64_t));
                if (!s) _exit(1);
                auto* marks = static_cast<std::uint64_t*>(s->data());
                const std::uint64_t mine = std::uint64_t{1} << k;
                {
                    SharedSection::Guard g(*s);
                    *marks |= mine;
                }
                sched_yield();
                SharedSection::Guard g(*s);
                if ((*marks & mine) == 0) _exit(2);
                *marks &= ~mine;
            }
            _exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(shm_open(segment("churn").c_str(), O_RDWR, 0), -1);
    EXPECT_EQ(lock_files_left(), std::vector<std::string>{});
}

TEST_F(SharedSectionTest, LeftoversOfAVanishedProcessAreZeroed) {
    // A process that dies leaves the segment behind; the next first attach
    // must not see its data.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = SharedSection::open("table", 4096);
        if (!s) _exit(1);
        std::memset(s->data(), 0xAB, s->size());
        _exit(0);  // no destructor: the segment stays
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const int left = shm_open(segment("table").c_str(), O_RDWR, 0);
    EXPECT_GE(left, 0);
    if (left >= 0) close(left);

    auto s = SharedSection::open("table", 4096);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(all_zero(*s));
}

// The shared-state folder removed while attached (the user's shared memory
// cleared at the end of a session) takes the lock files with it; the segment
// still goes with the last one attached, and not before.
TEST_F(SharedSectionTest, TheLastOneOutRemovesTheSegmentEvenWhenItsLockFilesAreGone) {
    EXPECT_TRUE(qnd::testing::in_private_shared_memory([&] {
        auto first = SharedSection::open("gone", 64);
        auto second = SharedSection::open("gone", 64);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        std::filesystem::remove_all(qnd::paths::shared_state_dir());

        first.reset();
        const int still = shm_open(segment("gone").c_str(), O_RDWR, 0);
        EXPECT_GE(still, 0) << "removed while another was attached";
        if (still >= 0) close(still);
        second.reset();
        EXPECT_EQ(shm_open(segment("gone").c_str(), O_RDWR, 0), -1);
        EXPECT_EQ(errno, ENOENT);
    }));
}

TEST_F(SharedSectionTest, HolderThatDiedLeavesALockThatWorks) {
    auto s = SharedSection::open("robust", 16);
    ASSERT_NE(s, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto mine = SharedSection::open("robust", 16);
        if (!mine) _exit(1);
        mine->lock();
        static_cast<char*>(mine->data())[0] = 'x';
        _exit(0);  // dies holding the lock
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    s->lock();  // would hang for ever without the robust take-over
    EXPECT_EQ(static_cast<char*>(s->data())[0], 'x');
    s->unlock();
    s->lock();
    s->unlock();
}

TEST_F(SharedSectionTest, RefusesBadNamesAndSegmentsOthersCouldReach) {
    EXPECT_EQ(SharedSection::open("../etc", 16), nullptr);
    EXPECT_EQ(SharedSection::open("a/b", 16), nullptr);
    EXPECT_EQ(SharedSection::open("", 16), nullptr);
    EXPECT_EQ(SharedSection::open("ok", 0), nullptr);

    const int fd = shm_open(segment("open").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    EXPECT_EQ(SharedSection::open("open", 16), nullptr);
    shm_unlink(segment("open").c_str());
    EXPECT_NE(SharedSection::open("open", 16), nullptr);

    qnd::test::ScopedEnv bad_prefix("QND_SHM_PREFIX", "x/../");
    EXPECT_EQ(SharedSection::open("ok", 16), nullptr);
}

}  // namespace
