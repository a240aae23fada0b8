// The kit's one entry outlasts a process killed with the medium open: its
// holders tell whether anyone still uses it. One left open on another key
// file only by processes that have ended is taken over by the next qx_on;
// one a running process holds is not.
#include <fcntl.h>
#include <sched.h>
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
#include "platform/testing/file_contents.hpp"

namespace {

using kit_test::KitTest;
namespace fs = std::filesystem;

// A second process of the user, attached to this process's section (it
// inherits QND_SHM_PREFIX), that opens the medium on `path` and waits until
// it is told to close or is killed.
class Holder {
public:
    enum class Where { Here, NewPidNamespace };
    Holder(const fs::path& path, const fs::path& folder, Where where = Where::Here,
           const std::vector<std::string>& more = {})
        : ready_(folder / ("ready" + std::to_string(++made_))) {
        int in[2];
        int told[2];
        if (::pipe(in) != 0 || ::pipe(told) != 0) return;
        const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
        std::vector<std::string> args = {peer, path.string(), "on", "touch:" + ready_.string()};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"wait", "off"});
        const pid_t first = ::fork();
        if (first == 0) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) ::dup2(quiet, 1);
            ::close(in[1]);
            ::close(told[0]);
            pid_t peer_pid = 0;
            if (where == Where::NewPidNamespace) {
                // The peer is the first process of a numbering of its own, as
                // in a container; this one waits for it and goes with it.
                if (::unshare(CLONE_NEWPID) != 0) ::_exit(126);
                peer_pid = ::fork();
                if (peer_pid != 0) {
                    (void)!::write(told[1], &peer_pid, sizeof peer_pid);
                    ::waitpid(peer_pid, nullptr, 0);
                    ::_exit(0);
                }
            } else {
                peer_pid = ::getpid();
                (void)!::write(told[1], &peer_pid, sizeof peer_pid);
            }
            ::close(told[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(peer.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(told[1]);
        to_peer_ = in[1];
        first_ = first;
        if (::read(told[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) pid_ = -1;
        ::close(told[0]);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(ready_) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!fs::exists(ready_)) ADD_FAILURE() << "the holder did not open the medium";
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        if (to_peer_ >= 0) ::close(to_peer_);
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        reap();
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
        ::waitid(P_PID, static_cast<id_t>(first_), &info, WEXITED | WNOWAIT);
    }

    // Told to close the medium and end.
    void close() {
        (void)!::write(to_peer_, "\n", 1);
        reap();
    }

    pid_t pid() const { return pid_; }

private:
    void reap() {
        if (first_ > 0) ::waitpid(first_, nullptr, 0);
        first_ = -1;
        pid_ = -1;
    }

    static inline int made_ = 0;
    fs::path ready_;
    pid_t first_ = -1;  // this process's child: the peer, or the one that waits for it
    pid_t pid_ = -1;    // the peer, by its number here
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

// A holder that ends inside a pid namespace of its own (a container, a
// sandbox) frees the entry for programs outside it; while it runs, it holds.
TEST_F(Holders, AHolderInAnotherPidNamespaceHoldsWhileItRunsAndFreesTheEntryWhenKilled) {
    Holder contained(a_, dir_, Holder::Where::NewPidNamespace);
    EXPECT_EQ(on(b_), 0xA027u);
    contained.kill(true);
    EXPECT_EQ(on(b_), 0u);
    EXPECT_EQ(open_path(), b_.string());
}

// A child a holder forked after qx_on shares what its parent opened: the
// entry stays held while the child runs, after its parent is killed too.
TEST_F(Holders, AChildForkedByAHolderKeepsTheEntryHeldUntilItEnds) {
    const fs::path child_pid = dir_ / "child.pid";
    Holder parent(a_, dir_, Holder::Where::Here, {"fork:" + child_pid.string()});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(child_pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t child = std::stoi(qnd::testing::file_contents(child_pid));
    parent.kill(true);
    EXPECT_EQ(on(b_), 0xA027u);
    ::kill(child, SIGKILL);
    // Not this process's child: its end is waited for by its state.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::kill(child, 0) == 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(on(b_), 0u);
}

// However many processes opened the entry, it is taken over once they have
// all ended, and not while any of them runs.
TEST_F(Holders, FortyHoldersKilledFreeTheEntryAndAnyOfThemAliveKeepsIt) {
    constexpr int kMany = 40;
    std::vector<std::unique_ptr<Holder>> many;
    for (int i = 0; i < kMany; ++i) many.push_back(std::make_unique<Holder>(a_, dir_));
    EXPECT_EQ(entry_info().open_count, kMany);
    for (auto& h : many) h->kill(true);
    EXPECT_EQ(on(b_), 0u);
    EXPECT_EQ(open_path(), b_.string());
    close_all();

    many.clear();
    for (int i = 0; i < kMany; ++i) many.push_back(std::make_unique<Holder>(a_, dir_));
    for (int i = 0; i < kMany / 2; ++i) many[static_cast<std::size_t>(i)]->kill(i % 2 == 0);
    EXPECT_EQ(on(b_), 0xA027u);
    EXPECT_EQ(entry_info().open_count, kMany);
    for (int i = kMany / 2; i < kMany; ++i) many[static_cast<std::size_t>(i)]->close();
    // Only the killed ones' opens are left: nobody runs to close them.
    EXPECT_EQ(entry_info().open_count, kMany / 2);
    EXPECT_EQ(on(b_), 0u);
}

}  // namespace
