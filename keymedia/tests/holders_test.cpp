// The kit's one entry outlasts a process killed with the medium open: its
// holders tell whether anyone still uses it. One left open on another key
// file only by processes that have ended is taken over by the next qx_on;
// one a running process holds is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keymedia/kit_state.hpp"
#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;
namespace fs = std::filesystem;

// A second process of the user, attached to this process's section (it
// inherits QND_SHM_PREFIX), that opens the medium on `path` and waits until
// it is told to close or is killed.
class Holder {
public:
    Holder(const fs::path& path, const fs::path& folder) : ready_(folder / ("ready" + std::to_string(++made_))) {
        int in[2];
        if (::pipe(in) != 0) return;
        const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
        const std::string touch = "touch:" + ready_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) ::dup2(quiet, 1);
            ::close(in[1]);
            ::execl(peer.c_str(), peer.c_str(), path.c_str(), "on", touch.c_str(), "wait", "off",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        to_peer_ = in[1];
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(ready_) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!fs::exists(ready_)) ADD_FAILURE() << "the holder did not open the medium";
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        if (to_peer_ >= 0) ::close(to_peer_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }

    // Killed as a crash or `kill -9` ends it: no qx_off. Left a zombie
    // (its parent has not waited for it yet) unless `reaped`.
    void kill(bool reaped) {
        ::kill(pid_, SIGKILL);
        if (reaped) {
            reap();
            return;
        }
        // SIGKILL takes effect asynchronously: wait for the zombie.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }

    // Told to close the medium and end.
    void close() {
        (void)!::write(to_peer_, "\n", 1);
        reap();
    }

    pid_t pid() const { return pid_; }

private:
    void reap() {
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    static inline int made_ = 0;
    fs::path ready_;
    pid_t pid_ = -1;
    int to_peer_ = -1;
};

qx_handle_info entry_info() {
    qx_handle_info info{};
    EXPECT_EQ(qx_get_handle_info(1, &info), 0u);
    return info;
}

// The whole path the entry keeps (the handle information shows 63 bytes).
std::string open_path() {
    qnd::keymedia::KitLock lock;
    return qnd::keymedia::entry(1).key_file_path;
}

class Holders : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        a_ = dir_ / "a.dat";
        b_ = dir_ / "b.dat";
    }
    std::uint32_t on(const fs::path& p) {
        std::uint32_t h = 0;
        return qx_on(&h, get_media_struct_addr(2), p.c_str());
    }
    fs::path a_, b_;
};

TEST_F(Holders, AnEntryLeftOpenByAKilledProcessIsTakenOverOnAnotherKeyFile) {
    for (const bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "reaped" : "a zombie");
        Holder killed(a_, dir_);
        EXPECT_EQ(entry_info().open_count, 1);
        killed.kill(reaped);
        // This process keeps the section, so the entry outlived its holder.
        EXPECT_EQ(entry_info().open_count, 1);
        EXPECT_EQ(on(b_), 0u);
        const qx_handle_info info = entry_info();
        EXPECT_EQ(info.open_count, 1);
        EXPECT_EQ(open_path(), b_.string());
        close_all();
    }
}

TEST_F(Holders, ARunningHolderOnAnotherKeyFileStillRefusesAndTheSameKeyFileStillShares) {
    Holder running(a_, dir_);
    EXPECT_EQ(on(b_), 0xA027u);
    EXPECT_EQ(kit_test::last_message(1), "Previous qx_on had a different media argument");
    EXPECT_EQ(on(a_), 0u);
    EXPECT_EQ(entry_info().open_count, 2);
    EXPECT_EQ(qx_off(1), 0u);
    running.close();
    EXPECT_EQ(entry_info().open_count, 0) << "the holder's own qx_off freed the entry";
}

TEST_F(Holders, AnyRunningHolderAmongEndedOnesKeepsTheEntry) {
    // Two processes opened key file A; one was killed, one runs.
    Holder killed(a_, dir_);
    Holder running(a_, dir_);
    killed.kill(true);
    EXPECT_EQ(on(b_), 0xA027u);
    EXPECT_EQ(entry_info().open_count, 2);
    // Once the running one has closed, only the killed one's open is left.
    running.close();
    EXPECT_EQ(entry_info().open_count, 1);
    EXPECT_EQ(on(b_), 0u);
    EXPECT_EQ(open_path(), b_.string());
}

TEST_F(Holders, TheSameKeyFileKeepsSharingWhatAKilledProcessLeft) {
    // A logon left by an ended process stays shared by whoever opens the
    // same key file, as a logon of a running one does.
    make_keyless_medium("SECRET1");
    close_all();
    ASSERT_EQ(fs::copy_file(key_path_, a_), true);
    {
        Holder killed(a_, dir_);
        ASSERT_EQ(on(a_), 0u);
        ASSERT_EQ(qx_logon(1, "SECRET1"), 0u);
        ASSERT_EQ(qx_off(1), 0u);
        killed.kill(true);
    }
    EXPECT_EQ(on(a_), 0u);
    EXPECT_EQ(entry_info().open_count, 2);
    EXPECT_EQ(qx_is_logged_on(1), 0u);
}

TEST_F(Holders, AProcessNumberTakenByAnotherProcessIsNoHolder) {
    // The holder's number now names another running process (this one,
    // started at another time): the holder it recorded has ended.
    Holder holder(a_, dir_);
    {
        qnd::keymedia::KitLock lock;
        qnd::keymedia::MediaHandleEntry& e = qnd::keymedia::entry(1);
        bool found = false;
        for (auto& h : e.holders) {
            if (h.count <= 0) continue;
            ASSERT_EQ(h.pid, holder.pid());
            h.pid = static_cast<std::int32_t>(::getpid());
            found = true;
        }
        ASSERT_TRUE(found);
    }
    EXPECT_EQ(on(b_), 0u);
    EXPECT_EQ(open_path(), b_.string());
}

TEST_F(Holders, OpensNobodyCanAccountForAreTakenForRunning) {
    // More processes at once than the entry tells apart: the opens beyond
    // them might be anyone's, so the entry is not taken over.
    std::vector<std::unique_ptr<Holder>> many;
    for (std::size_t i = 0; i < qnd::keymedia::kHolderSlots + 1; ++i)
        many.push_back(std::make_unique<Holder>(a_, dir_));
    EXPECT_EQ(entry_info().open_count, static_cast<int>(qnd::keymedia::kHolderSlots + 1));
    for (auto& h : many) h->kill(true);
    EXPECT_EQ(on(b_), 0xA027u);
    close_all();
    // Slots of ended holders are given to new ones, and what they held is
    // still known to have ended.
    for (std::size_t i = 0; i < qnd::keymedia::kHolderSlots; ++i) many[i] = std::make_unique<Holder>(a_, dir_);
    for (std::size_t i = 0; i < qnd::keymedia::kHolderSlots; ++i) many[i]->kill(true);
    Holder late(a_, dir_);
    late.kill(true);
    EXPECT_EQ(on(b_), 0u);
}

}  // namespace
