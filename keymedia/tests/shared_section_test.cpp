#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "platform/key_medium.hpp"
#include "platform/paths.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/private_shared_memory.hpp"

namespace {

using kit_test::KitTest;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

TEST_F(KitTest, TwoProcessesShareOneLogon) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    // The peers get a section of their own, not this process's.
    const std::string env = "QND_SHM_PREFIX=kitpeer" + std::to_string(getpid()) + " ";
    const std::filesystem::path ready = dir_ / "ready";
    const std::string first = env + peer + " '" + key_path_.string() + "' on logon:SECRET1 touch:" + ready.string() +
                              " wait off > '" + (dir_ / "first.txt").string() + "'";
    FILE* a = popen(first.c_str(), "w");
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));

    const std::string second = run(env + peer + " '" + key_path_.string() + "' on status off status");
    EXPECT_NE(second.find("on 0\nlogged_on 0 open_count 2\n"), std::string::npos) << second;
    EXPECT_NE(second.find("off 0\nlogged_on 0 open_count 1\n"), std::string::npos) << second;

    std::fputs("\n", a);
    pclose(a);
    // With both gone, the next process finds the section fresh.
    const std::string third = run(env + peer + " '" + key_path_.string() + "' status");
    EXPECT_EQ(third, "logged_on 40985 open_count 0\n");
    // ...and the last one out took the segment with it.
    const std::string stem = "qnd-" + std::to_string(getuid()) + "-kitpeer" + std::to_string(getpid()) + "qxsoft32";
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
        EXPECT_FALSE(e.path().filename().string().starts_with(stem)) << e.path();
}

// Two processes of one user: the first logs on and waits; the second, with
// the extra variables `second_env` before its command, opens and closes the
// kit; the first must then still be logged on with its medium there. A
// second process that looked for the kit's shared state elsewhere would take
// itself for the first and zero the first one's logon.
void expect_one_logon(const std::filesystem::path& folder, const std::string& peer, const std::string& key,
                      const std::string& first_env, const std::string& second_env) {
    const std::filesystem::path ready = folder / "ready";
    const std::filesystem::path first_out = folder / "first.txt";
    const std::string first = first_env + " " + peer + " '" + key + "' on logon:SECRET1 'touch:" + ready.string() +
                              "' wait status media off > '" + first_out.string() + "'";
    FILE* a = popen(first.c_str(), "w");
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));

    const std::string second = run(second_env + " " + peer + " '" + key + "' on status off");
    EXPECT_NE(second.find("on 0\nlogged_on 0 open_count 2\n"), std::string::npos) << second;
    std::fputs("\n", a);
    pclose(a);
    const std::string seen = qnd::testing::file_contents(first_out);
    EXPECT_NE(seen.find("logged_on 0 open_count 1\nmedia 0\noff 0\n"), std::string::npos) << seen;
}

// A desktop program has a session folder; a scheduled job, an ssh or su
// shell often has none, or another temporary folder or home.
TEST_F(KitTest, TwoProcessesShareOneLogonWhateverTheirEnvironments) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    const std::string prefix = "QND_SHM_PREFIX=kitenv" + std::to_string(getpid());
    const std::filesystem::path session = dir_ / "session";
    std::filesystem::create_directories(session);
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    const std::filesystem::path other_tmp = dir_ / "other-tmp", other_home = dir_ / "other-home";
    std::filesystem::create_directories(other_tmp);
    const std::string desktop = "env " + prefix + " XDG_RUNTIME_DIR='" + session.string() + "'";
    struct Case {
        const char* name;
        std::string env;
    };
    const Case cases[] = {
        {"no session folder", "env -u XDG_RUNTIME_DIR " + prefix},
        {"another temporary folder", "env -u XDG_RUNTIME_DIR " + prefix + " TMPDIR='" + other_tmp.string() + "'"},
        {"another home", "env -u XDG_RUNTIME_DIR " + prefix + " HOME='" + other_home.string() + "' XDG_CACHE_HOME='" +
                             (other_home / ".cache").string() + "'"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir_ / ("case" + std::to_string(k));
        std::filesystem::create_directories(folder);
        expect_one_logon(folder, peer, key_path_.string(), desktop, c.env);
    }
}

// Another user may take the shared-state folder's name first: every process
// of the user then meets in the same folder of the user's own home instead,
// never in one of its own. Planted in a shared memory of the test's own.
TEST_F(KitTest, TwoProcessesShareOneLogonWhateverStandsUnderTheSharedStateName) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    const std::filesystem::path usual = "/dev/shm/quendaloft-" + std::to_string(getuid());
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& usual);
    };
    const Case cases[] = {
        {"open to everyone",
         [](const std::filesystem::path& u) {
             std::filesystem::create_directory(u);
             std::filesystem::permissions(u, std::filesystem::perms::all);
         }},
        {"a link",
         [](const std::filesystem::path& u) {
             const auto target = u.parent_path() / "elsewhere";
             std::filesystem::create_directory(target);
             std::filesystem::permissions(target, std::filesystem::perms::owner_all);
             std::filesystem::create_directory_symlink(target, u);
         }},
        {"another user's",
         [](const std::filesystem::path& u) {
             std::filesystem::create_directory(u);
             std::filesystem::permissions(u, std::filesystem::perms::owner_all);
             ASSERT_EQ(::chown(u.c_str(), 4242, 4242), 0) << "the suite runs as root, as CI does";
         }},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir_ / ("case" + std::to_string(k));
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(qnd::testing::in_private_shared_memory([&] {
            c.plant(usual);
            const std::string prefix = "QND_SHM_PREFIX=kitsquat" + std::to_string(getpid());
            expect_one_logon(folder, peer, key_path_.string(), "env -u XDG_RUNTIME_DIR " + prefix,
                             "env " + prefix + " HOME=/nonexistent XDG_RUNTIME_DIR='" + folder.string() + "'");
            // The two met in the home's fallback, which the last one out
            // left empty; nothing of theirs went under the planted name.
            const passwd* user = ::getpwuid(::getuid());
            ASSERT_NE(user, nullptr);
            const std::filesystem::path own = std::filesystem::path(user->pw_dir) / ".cache" / "quendaloft";
            ASSERT_TRUE(std::filesystem::is_directory(own));
            int folders = 0;
            for (const auto& e : std::filesystem::directory_iterator(own)) {
                ++folders;
                EXPECT_TRUE(std::filesystem::is_empty(e.path())) << e.path();
            }
            EXPECT_EQ(folders, 1) << "one folder for the user, not one per process";
            if (std::filesystem::is_directory(std::filesystem::symlink_status(usual))) {
                EXPECT_TRUE(std::filesystem::is_empty(usual));
            }
        }));
    }
}

// A program of the previous build left running through an upgrade keeps its
// section under the names it knows (no layout version in them) and its
// presence lock beside them. A program of this build meets its own section
// and never touches that one: both go on working.
TEST_F(KitTest, AProgramOfThePreviousLayoutKeepsItsSectionWhileThisBuildWorks) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string prefix = "kitold" + std::to_string(getpid());
    const std::string old_segment = "/qnd-" + std::to_string(getuid()) + "-" + prefix + "qxsoft32";
    const std::filesystem::path presence =
        qnd::paths::shared_state_dir() / ("qnd-section-" + prefix + "qxsoft32.presence");
    // The old program's section: its header ("QSEC", no version) and a
    // logged-on entry somewhere in its data.
    const int fd = shm_open(old_segment.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> old_bytes(64 + 5000);
    for (std::size_t i = 0; i < old_bytes.size(); ++i) old_bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::uint32_t magic = 0x51534543;
    std::memcpy(old_bytes.data(), &magic, sizeof magic);
    ASSERT_EQ(write(fd, old_bytes.data(), old_bytes.size()), static_cast<ssize_t>(old_bytes.size()));
    // ...and the old program attached: its presence lock held.
    const int held = ::open(presence.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);

    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    const std::string seen = run("QND_SHM_PREFIX=" + prefix + " " + peer + " '" + key_path_.string() +
                                 "' on logon:SECRET1 status off status");
    EXPECT_EQ(seen, "on 0\nlogon 0\nlogged_on 0 open_count 1\noff 0\nlogged_on 40985 open_count 0\n");

    std::vector<unsigned char> after(old_bytes.size());
    ASSERT_EQ(pread(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    EXPECT_EQ(after, old_bytes) << "the old program's section was touched";
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), old_bytes.size());
    EXPECT_TRUE(std::filesystem::exists(presence));
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + old_segment));
    close(held);
    close(fd);
    shm_unlink(old_segment.c_str());
    std::filesystem::remove(presence);
}

// A program that sits at the kit's password prompt, or is stopped inside a
// kit call, holds the kit's lock: another program's kit call answers that
// the medium is in use once the medium's wait has passed, not later; once
// the first has ended, the medium opens again.
TEST_F(KitTest, AProgramAtThePromptOrStoppedInsideACallHoldsOthersForTheBoundOnly) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped inside the call" : "waiting at the prompt");
        // A key file of its own: the program changes its password.
        const std::filesystem::path other = dir_ / (stopped ? "other-stopped.dat" : "other-prompt.dat");
        std::filesystem::copy_file(key_path_, other);
        const std::filesystem::path ready = dir_ / (stopped ? "ready-stopped" : "ready-prompt");
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 1);
            const std::string touch = "touch:" + ready.string();
            execl(peer.c_str(), peer.c_str(), other.c_str(), "on", "keys:NEWPASS99", touch.c_str(), "change:SECRET1",
                  "off", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        const std::filesystem::path prompt = ready.string() + ".prompt";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(prompt) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(prompt));
        if (stopped) {
            ASSERT_EQ(kill(child, SIGSTOP), 0);
        }

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(open(), 0xA027u);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(kit_test::last_message(1), "The key medium is in use by another program");
        EXPECT_GE(waited, qnd::kKeyMediumWait);
        EXPECT_LT(waited, qnd::kKeyMediumWait + std::chrono::seconds(1));

        if (stopped) {
            ASSERT_EQ(kill(child, SIGCONT), 0);
        }
        ASSERT_EQ(write(input[1], "\n", 1), 1);
        close(input[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(open(), 0u);
        close_all();
    }
}

}  // namespace
