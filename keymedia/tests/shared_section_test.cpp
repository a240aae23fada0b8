#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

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

// The kit's shared state is found through lock files in the runtime
// folder. With no session folder, whatever stands under the usual name in
// the temporary folder (opened to everyone, a link, another user's folder)
// must not split the user's processes into folders of their own: each would
// then take itself for the first and zero the other's logon.
TEST_F(KitTest, TwoProcessesShareOneLogonWhateverStandsInTheRuntimeFolder) {
    make_keyless_medium("SECRET1");
    close_all();
    const std::string peer = std::string(QND_TEST_BIN) + "/keymedia_peer";
    const std::string user = std::to_string(getuid());
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& usual);
    };
    std::vector<Case> cases = {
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
    };
    // Only root can give a folder to another user.
    if (getuid() == 0) {
        cases.push_back({"another user's", [](const std::filesystem::path& u) {
                             std::filesystem::create_directory(u);
                             std::filesystem::permissions(u, std::filesystem::perms::owner_all);
                             ASSERT_EQ(::chown(u.c_str(), 4242, 4242), 0);
                         }});
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::filesystem::path root = dir_ / ("case" + std::to_string(k));
        const std::filesystem::path tmp = root / "tmp", cache = root / "cache";
        std::filesystem::create_directories(tmp);
        const std::filesystem::path usual = tmp / ("quendaloft-" + user);
        c.plant(usual);
        const std::string env = "env -u XDG_RUNTIME_DIR TMPDIR='" + tmp.string() + "' XDG_CACHE_HOME='" +
                                cache.string() + "' QND_SHM_PREFIX=kitrun" + std::to_string(getpid()) + " ";
        const std::filesystem::path ready = root / "ready";
        const std::string first = env + peer + " '" + key_path_.string() + "' on logon:SECRET1 touch:" +
                                  ready.string() + " wait off > '" + (root / "first.txt").string() + "'";
        FILE* a = popen(first.c_str(), "w");
        ASSERT_NE(a, nullptr);
        for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(ready));

        const std::string second = run(env + peer + " '" + key_path_.string() + "' on status off");
        EXPECT_NE(second.find("on 0\nlogged_on 0 open_count 2\n"), std::string::npos) << second;
        std::fputs("\n", a);
        pclose(a);

        // The two met in the user's own fallback, which the last one out
        // left empty; nothing of theirs went under the planted name.
        const auto own = cache / "quendaloft";
        ASSERT_TRUE(std::filesystem::is_directory(own));
        int folders = 0;
        for (const auto& e : std::filesystem::directory_iterator(own)) {
            ++folders;
            EXPECT_TRUE(std::filesystem::is_empty(e.path())) << e.path();
        }
        EXPECT_EQ(folders, 1) << "one folder for the user, not one per process";
        int beside = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp)) beside += e.path().filename() != "elsewhere";
        EXPECT_EQ(beside, 1) << "nothing made beside the planted name";
        if (std::filesystem::is_directory(std::filesystem::symlink_status(usual))) {
            EXPECT_TRUE(std::filesystem::is_empty(usual));
        }
    }
}

}  // namespace
