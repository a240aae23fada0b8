// qnd-keyfile and the key medium it shares with every program of the user:
// it opens the medium under the medium's lock, waiting for it as a send
// does; several runs at once on one key file all make it; and what the kit
// answers reaches the user as the cause the user can act on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"
#include "platform/key_medium.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/file_contents.hpp"

namespace {

using kit_test::KitTest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One run of the tool in a process of its own (which shares this test's
// kit section and medium lock through the environment it inherits).
class ToolRun {
public:
    // `enter` runs in the child before the tool starts (to change folder).
    ToolRun(const std::vector<std::string>& args, const fs::path& err, std::function<bool()> enter = {})
        : err_(err), child_(with_tool(args), setup(err, std::move(enter))) {}

    // The exit status (-1 when it did not exit; a minute at most: more is a hang).
    int wait() { return child_.wait(); }
    std::string err() const { return qnd::testing::file_contents(err_); }

private:
    static std::vector<std::string> with_tool(const std::vector<std::string>& args) {
        std::vector<std::string> all{QND_KEYFILE_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    static qnd::testing::ChildSetup setup(const fs::path& err, std::function<bool()> enter) {
        qnd::testing::ChildSetup s;
        s.out = "/dev/null";
        s.err = err;
        s.no_input = true;
        s.before = std::move(enter);
        return s;
    }

    fs::path err_;
    qnd::testing::ChildProcess child_;
};

// A chain of folders whose whole path is longer than any the kit keeps;
// made and removed step by step, as no single call takes a path that long.
class DeepFolder {
public:
    static constexpr int kLevels = 17;

    explicit DeepFolder(const fs::path& base) : base_(base) {
        int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < kLevels && fd >= 0; ++i) {
            ::mkdirat(fd, name_.c_str(), 0700);
            const int next = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        made_ = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    ~DeepFolder() {
        const int fd = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            remove_at(fd, name_.c_str());
            ::close(fd);
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made() const { return made_; }
    // Goes there; in the child, before the tool starts.
    bool enter() const {
        if (::chdir(base_.c_str()) != 0) return false;
        for (int i = 0; i < kLevels; ++i)
            if (::chdir(name_.c_str()) != 0) return false;
        return true;
    }

private:
    const std::string name_ = std::string(250, 'd');

    static void remove_at(int parent, const char* name) {
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR* d = ::fdopendir(::dup(fd))) {
                std::vector<std::string> names;
                while (const dirent* e = ::readdir(d)) {
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
                }
                ::closedir(d);
                for (const std::string& n : names) {
                    if (::unlinkat(fd, n.c_str(), 0) != 0) remove_at(fd, n.c_str());
                }
            }
            ::close(fd);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }

    fs::path base_;
    bool made_ = false;
};

class KeyfileMedium : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        pair_.generate(512);
        FILE* f = std::fopen((dir_ / "private.pem").c_str(), "w");
        ASSERT_NE(f, nullptr);
        PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(pair_.pkey), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        password("Tq7WmZe3Kpa");
    }

    void password(const std::string& text) { std::ofstream(dir_ / "password", std::ios::trunc) << text << "\n"; }

    std::vector<std::string> make(const std::string& out, bool force = true) const {
        std::vector<std::string> a{"--out", out, "--password-file", (dir_ / "password").string(), "--key",
                                   (dir_ / "private.pem").string()};
        if (force) a.push_back("--force");
        return a;
    }

    fs::path err(const std::string& name) const { return dir_ / (name + ".err"); }

    // Whether key_path_ is a whole key file of the pair that opens with `pw`.
    void expect_key_file(const char* pw) {
        ASSERT_EQ(open(), 0u);
        rsa_public_key stored{};
        ASSERT_EQ(qx_get_public_key(h_, &stored), 0u);
        EXPECT_EQ(std::memcmp(stored.modulus, pair_.public_key.modulus, 64), 0);
        std::vector<std::uint8_t> block(64, 7);
        block[0] = 0;
        std::vector<std::uint8_t> out(64);
        ASSERT_EQ(qx_RSA_decrypt(h_, block.data(), out.data(), pw), 0u);
        EXPECT_EQ(out, pair_.raw_private(block));
        close_all();
    }
};

TEST_F(KeyfileMedium, WhatTheKitAnswersReachesTheUserAsItsCause) {
    DeepFolder deep(dir_);
    ASSERT_TRUE(deep.made());
    const fs::path elsewhere = dir_ / "elsewhere.dat";
    struct Case {
        const char* name;
        std::string password;
        bool in_deep_folder;      // the key file's path, made absolute, is longer than the kit keeps
        bool medium_held;         // a program that takes no lock has the medium open on another key file
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"a password of 3 characters", "abc", false, false, 1,
         "qnd-keyfile: the password is too short: a key file takes one of at least 5 characters\n"},
        {"a password of 4 characters", "abcd", false, false, 1,
         "qnd-keyfile: the password is too short: a key file takes one of at least 5 characters\n"},
        {"a password of 5 characters", "abcde", false, false, 0, ""},
        {"a path longer than the kit keeps", "Tq7WmZe3Kpa", true, false, 1,
         "qnd-keyfile: the key-media kit does not take a path this long (at most 4095 bytes made absolute, "
         "with the name the file is made under beside its target)\n"},
        {"the medium open on another key file", "Tq7WmZe3Kpa", false, true, 1,
         "qnd-keyfile: the key medium is in use by another program (open on another key file); try again once "
         "it is done\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(key_path_);
        password(c.password);
        std::uint32_t h = 0;
        if (c.medium_held) {
            ASSERT_EQ(qx_on(&h, get_media_struct_addr(2), elsewhere.c_str()), 0u);
        }
        ToolRun run(make(c.in_deep_folder ? "kvt.dat" : key_path_.string()), err("tool"),
                    [&] { return !c.in_deep_folder || deep.enter(); });
        EXPECT_EQ(run.wait(), c.status);
        EXPECT_EQ(run.err(), c.said);
        if (c.medium_held) {
            qx_handle_info info{};
            ASSERT_EQ(qx_get_handle_info(1, &info), 0u);
            EXPECT_EQ(info.open_count, 1) << "the tool closed a medium it had not opened";
            close_all();
        }
        if (c.status == 0) expect_key_file(c.password.c_str());
        EXPECT_EQ(fs::exists(key_path_), c.status == 0);
    }
}

TEST_F(KeyfileMedium, TheToolWaitsForTheMediumsLockAsASendDoes) {
    // Another program has the lock for a moment: the tool waits and makes
    // the key file once it is free.
    {
        qnd::RunLock other = qnd::try_take_key_medium_lock();
        ASSERT_TRUE(other.held());
        ToolRun run(make(key_path_.string(), false), err("short"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(key_path_)) << "the tool opened the medium under another's lock";
        other.release();
        EXPECT_EQ(run.wait(), 0) << run.err();
    }
    expect_key_file("Tq7WmZe3Kpa");

    // Held for longer than a send would wait: the tool gives up, saying why.
    qnd::RunLock other = qnd::try_take_key_medium_lock();
    ASSERT_TRUE(other.held());
    const auto start = Clock::now();
    ToolRun run(make(key_path_.string()), err("long"));
    EXPECT_EQ(run.wait(), 1);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, qnd::kKeyMediumWait);
    EXPECT_LT(waited, qnd::kKeyMediumWait * 4) << "the wait is bounded";
    EXPECT_EQ(run.err(), "qnd-keyfile: the key medium is in use by another program (for more than 5 s); try again "
                         "once it is done\n");
    other.release();
    expect_key_file("Tq7WmZe3Kpa");
}

TEST_F(KeyfileMedium, EightRewritesOfOneKeyFileAtOnceAllMakeIt) {
    {
        ToolRun first(make(key_path_.string(), false), err("first"));
        ASSERT_EQ(first.wait(), 0) << first.err();
    }
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<ToolRun>> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(std::make_unique<ToolRun>(make(key_path_.string()), err("run" + std::to_string(i))));
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(runs[i]->wait(), 0) << "run " << i << ": " << runs[i]->err();
    expect_key_file("Tq7WmZe3Kpa");
    for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "kvt.dat" || name == "password" || name == "private.pem" || name == "config" ||
                    name.ends_with(".err"))
            << "left behind: " << name;
    }
}

}  // namespace
