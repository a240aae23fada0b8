#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

}  // namespace
