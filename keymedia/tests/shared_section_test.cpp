#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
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
    const std::filesystem::path segment =
        "/dev/shm/qnd-" + std::to_string(getuid()) + "-kitpeer" + std::to_string(getpid()) + "qxsoft32";
    EXPECT_FALSE(std::filesystem::exists(segment)) << segment;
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

}  // namespace
