/*
 * Tests of window title registration across processes. Each test gets a fresh folder set as
 * XDG_RUNTIME_DIR, shared by this process and the probe processes it starts. A registration makes
 * its exact title visible both to `window_title_open` here and to other processes. It stops being
 * visible when the registration ends or its holding process is killed, and it leaves no entries
 * behind in the folder's `titles` directory. A registration given a callback receives raise
 * requests on the main thread, from other processes or from this one.
 */
#include "platform/gui/window_titles.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include "platform/gui/tests/probe_process.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using qnd::testing::ProbeProcess;

// A probe process in "open" mode. Exit status 0 means it saw the title as open.
bool open_elsewhere(const std::string& title) { return ProbeProcess("open", title).wait() == 0; }

class WindowTitles : public ::testing::Test {
protected:
    // A new folder per test, so no test sees another's registrations.
    void SetUp() override {
        runtime_ = qnd::testing::temp_folder("titles");
        runtime_env_.emplace("XDG_RUNTIME_DIR", runtime_);
    }
    // Puts XDG_RUNTIME_DIR back before the next test.
    void TearDown() override { runtime_env_.reset(); }
    std::size_t files_left() const {
        std::size_t n = 0;
        // `directory_iterator` throws if the `titles` folder does not exist, so it must already
        // exist by the time this is called.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(runtime_) / "titles")) ++n;
        return n;
    }

    std::string runtime_;
    std::optional<qnd::testing::ScopedEnv> runtime_env_;
};

TEST_F(WindowTitles, RegisteredTitleIsSeenFromAnotherProcessUntilTheRegistrationEnds) {
    // The titles include Latin-1 text, path separators, dots, a colon, an ampersand, an empty
    // title and 300 characters. Each must work as a title of its own.
    const std::vector<std::string> titles{
        "Quendaloft",
        qnd::latin1(u8"Quendaloft - Rede Bancária").str(),
        "a/b\\..\\c:&d",
        "",
        std::string(300, 'Q'),
    };
    for (const std::string& title : titles) {
        // Long titles are cut to 40 characters in the trace.
        SCOPED_TRACE(title.size() > 40 ? title.substr(0, 40) + "..." : title);
        EXPECT_FALSE(qnd::window_title_open(title));
        EXPECT_FALSE(open_elsewhere(title));
        {
            const qnd::WindowTitleRegistration registration(title);
            EXPECT_TRUE(qnd::window_title_open(title));
            EXPECT_TRUE(open_elsewhere(title));
            // Only that exact title.
            EXPECT_FALSE(open_elsewhere(title + " "));
            EXPECT_FALSE(qnd::window_title_open(title + "x"));
        }
        EXPECT_FALSE(qnd::window_title_open(title));
        EXPECT_FALSE(open_elsewhere(title));
    }
    EXPECT_EQ(files_left(), 0u);
}

TEST_F(WindowTitles, TitleOfAKilledProcessIsNotLeftOpen) {
    // The holder prints "ready" once its registration is in place.
    ProbeProcess holder("hold", "Quendaloft");
    ASSERT_EQ(holder.read_line(), "ready");
    EXPECT_TRUE(qnd::window_title_open("Quendaloft"));

    // Held elsewhere: registering it here takes nothing, and ending that
    // registration leaves the holder's entry alone.
    { const qnd::WindowTitleRegistration duplicate("Quendaloft"); }
    EXPECT_TRUE(qnd::window_title_open("Quendaloft"));

    // The holder is killed without ending its registration, yet its title must not stay open.
    holder.kill_hard();
    holder.wait();
    EXPECT_FALSE(qnd::window_title_open("Quendaloft"));
    // And the title can be taken again.
    const qnd::WindowTitleRegistration again("Quendaloft");
    EXPECT_TRUE(open_elsewhere("Quendaloft"));
}

TEST_F(WindowTitles, RaiseRequestReachesTheHolderOnTheApplicationThread) {
    std::atomic<int> raised{0};
    std::atomic<bool> on_gui_thread{false};
    const qnd::WindowTitleRegistration registration("Quendaloft - Tolmira", [&] {
        // `gettid` equals `getpid` only on the process's main thread.
        on_gui_thread = ::gettid() == ::getpid();
        ++raised;
    });

    // The callback runs asynchronously, so the test waits for the count to rise.
    EXPECT_EQ(ProbeProcess("raise", "Quendaloft - Tolmira").wait(), 0);
    EXPECT_TRUE(qnd::testing::wait_until([&] { return raised == 1; }));
    EXPECT_TRUE(on_gui_thread);

    EXPECT_TRUE(qnd::raise_window("Quendaloft - Tolmira"));
    EXPECT_TRUE(qnd::testing::wait_until([&] { return raised == 2; }));

    // No exact registration exists, so the probe fails and `raise_window` gives false.
    EXPECT_NE(ProbeProcess("raise", "Quendaloft").wait(), 0);
    EXPECT_FALSE(qnd::raise_window("Quendaloft"));
}

TEST_F(WindowTitles, NobodyAnswersForARegistrationWithoutCallbackOrOnceItEnded) {
    {
        // A registration without a callback answers no raise request.
        const qnd::WindowTitleRegistration quiet("Quendaloft");
        EXPECT_FALSE(qnd::raise_window("Quendaloft"));
    }
    int raised = 0;
    {
        const qnd::WindowTitleRegistration registration("Quendaloft", [&] { ++raised; });
        // The request is accepted and queued, but the registration ends before the callback can
        // run.
        ASSERT_TRUE(qnd::raise_window("Quendaloft"));
        // Ends before the queued call runs: the call is dropped.
    }
    EXPECT_FALSE(qnd::raise_window("Quendaloft"));
    // Waits 200 ms to check that the dropped call never runs.
    EXPECT_FALSE(qnd::testing::wait_until([&] { return raised != 0; }, 200));
    EXPECT_EQ(files_left(), 0u);
}

}  // namespace
