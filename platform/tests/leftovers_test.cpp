// What a killed writer leaves beside a file it replaces, and who may remove
// it: the next writer of that file, and only what is provably abandoned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/fault_injection.hpp"
#include "platform/read_file.hpp"
#include "platform/tests/test_env.hpp"
#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string slurp(const fs::path& p) { return qnd::read_regular_file(p, 1 << 20).bytes; }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> temporaries_in(const fs::path& dir, const std::string& target) {
    std::vector<std::string> out;
    for (const std::string& n : names_in(dir)) {
        if (qnd::is_temporary_of(n, target)) out.push_back(n);
    }
    return out;
}

// A process that ran and is gone, for names of a killed writer's.
pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A process that runs until the test ends it, for names of a live writer's.
struct LiveProcess {
    pid_t pid = ::fork();
    LiveProcess() {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~LiveProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
};

TEST(Leftovers, TheNextWriterRemovesOnlyWhatIsProvablyAbandoned) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    put(elsewhere / "precious", "a file a link points at");
    put(dir / "kvt.dat", "old key file");
    const std::string dead = std::to_string(ended_process());
    const LiveProcess live_process;
    const std::string live = std::to_string(live_process.pid);

    struct Entry {
        std::string name;
        const char* what;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".kvt.dat.tmp-" + dead + "-456", "a killed writer's temporary", true},
        {".kvt.dat.tmp-" + dead + "-88", "a killed writer's lent folder, with what it holds", true},
        {".kvt.dat.tmp-" + dead + "-6", "a live writer's temporary (its lock is held)", false},
        {".kvt.dat.tmp-" + dead + "-10", "another user's", false},
        {".kvt.dat.tmp-" + dead + "-4", "a link of the pattern", false},
        {".kvt.dat.tmp-" + live + "-12", "a live writer's, made and not locked yet", false},
        {".kvt.dat.tmp-" + live + "-13", "a live writer's lent folder, made and not locked yet", false},
        {".outro.dat.tmp-" + dead + "-2", "a killed writer's temporary of another file of the folder", true},
        {".kvt.dat.tmp-notes", "not of the pattern", false},
        {".kvt.dat.tmp-" + dead + "-", "not of the pattern", false},
        {"kvt.dat.tmp-" + dead + "-2", "not hidden", false},
        {".kvt.dat.tmp-" + dead + "-2.bak", "more after the pattern", false},
        {".tmp-" + dead + "-2", "no target", false},
    };
    put(dir / entries[0].name, "half a key file");
    fs::create_directories(dir / entries[1].name);
    put(dir / entries[1].name / "kvt.dat", "half");
    put(dir / entries[2].name, "being written");
    const qnd::UniqueFd held(::open((dir / entries[2].name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    put(dir / entries[3].name, "someone else's");
    ASSERT_EQ(::chown((dir / entries[3].name).c_str(), ::geteuid() + 1000, ::getegid()), 0)
        << "the suite runs as root, as CI does";
    fs::create_symlink(elsewhere / "precious", dir / entries[4].name);
    put(dir / entries[5].name, "");
    fs::create_directories(dir / entries[6].name);
    put(dir / entries[7].name, "half another file");
    for (std::size_t i = 8; i < entries.size(); ++i) put(dir / entries[i].name, "a user's own");

    ASSERT_TRUE(qnd::replace_file(dir / "kvt.dat", "new key file", qnd::NewFileMode::Private).replaced());
    EXPECT_EQ(slurp(dir / "kvt.dat"), "new key file");
    const std::vector<std::string> left = names_in(dir);
    for (const Entry& e : entries) {
        const bool there = std::find(left.begin(), left.end(), e.name) != left.end();
        EXPECT_EQ(there, !e.removed) << e.name << ": " << e.what;
    }
    EXPECT_EQ(slurp(elsewhere / "precious"), "a file a link points at");
    EXPECT_EQ(slurp(dir / entries[2].name), "being written");
}

// A server may look at its store when it starts rather than at its first
// write there: once per folder and process, as AtomicFile::open does.
TEST(Leftovers, TemporariesAreLookedForOncePerFolderAndProcess) {
    const fs::path dir = qnd::test::scratch_dir();
    const std::string dead = std::to_string(ended_process());
    put(dir / (".kvt.dat.tmp-" + dead + "-1"), "half a key file");
    fs::create_directories(dir / (".kvt.dat.tmp-" + dead + "-2"));
    put(dir / "kvt.dat", "old");
    EXPECT_EQ(qnd::remove_abandoned_temporaries(dir), 2u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
    // Looked at already: what a writer killed since leaves waits for the
    // next process, and the first write here lists nothing.
    put(dir / (".kvt.dat.tmp-" + dead + "-3"), "half again");
    EXPECT_EQ(qnd::remove_abandoned_temporaries(dir), 0u);
    ASSERT_TRUE(qnd::replace_file(dir / "kvt.dat", "new", qnd::NewFileMode::Private).replaced());
    EXPECT_EQ(temporaries_in(dir, "kvt.dat"), std::vector<std::string>{".kvt.dat.tmp-" + dead + "-3"});
}

TEST(Leftovers, TemporaryNamesTellTheirMaker) {
    struct Case {
        const char* name;
        std::optional<pid_t> creator;
    };
    const Case cases[] = {
        {".kvt.dat.tmp-123-456", 123},
        {".a.tmp-b.tmp-77-1", 77},  // a target whose name holds the mark itself
        {".kvt.dat.tmp-123-", std::nullopt},
        {".kvt.dat.tmp--456", std::nullopt},
        {".tmp-123-456", std::nullopt},
        {"kvt.dat.tmp-123-456", std::nullopt},
        {".kvt.dat.tmp-12345678901-1", std::nullopt},
        {".kvt.dat.tmp-1x-2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(qnd::temporary_creator(c.name), c.creator) << c.name;
}

// A writer in a process of its own: it opens the replacement of `target`,
// writes "first" (handing the file over first when `lent`), says so on
// `ready` and waits for a byte on `go` before it commits. Never returns.
[[noreturn]] void first_writer(const fs::path& target, bool lent, int ready, int go) {
    qnd::AtomicFile out(target, qnd::NewFileMode::Private);
    bool ok = out.open();
    if (ok && lent) {
        const fs::path there = out.hand_over();
        ok = !there.empty();
        if (ok) std::ofstream(there, std::ios::binary) << "first";
    } else if (ok) {
        ok = out.write("first");
    }
    const char c = ok ? 'y' : 'n';
    (void)!::write(ready, &c, 1);
    char d = 0;
    (void)!::read(go, &d, 1);
    ::_exit(ok && out.commit() ? 0 : 1);
}

struct Child {
    pid_t pid = -1;
    int go = -1;
};

Child start_first_writer(const fs::path& target, bool lent) {
    int ready[2];
    int go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        first_writer(target, lent, ready[1], go[0]);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::close(ready[0]);
    return {pid, go[1]};
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(Leftovers, ASecondWriterLeavesALiveWritersTemporaryAloneAndRemovesADeadOnes) {
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "handed over" : "written here");
        const fs::path dir = qnd::test::scratch_dir();
        const fs::path target = dir / "Korvane32.ini";
        put(target, "old");

        // While the first writer lives, a second one replaces the file and
        // leaves the first one's temporary where it is.
        Child first = start_first_writer(target, lent);
        const std::vector<std::string> its = temporaries_in(dir, "Korvane32.ini");
        ASSERT_EQ(its.size(), 1u);
        EXPECT_TRUE(qnd::replace_file(target, "second", qnd::NewFileMode::Private).replaced());
        EXPECT_EQ(slurp(target), "second");
        EXPECT_EQ(temporaries_in(dir, "Korvane32.ini"), its);
        // The first one then finishes as if nothing had happened.
        ASSERT_EQ(::write(first.go, "g", 1), 1);
        const int status = wait_for(first.pid);
        ::close(first.go);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(slurp(target), "first");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"Korvane32.ini"});

        // Killed, it leaves its temporary; the next writer, the first of a
        // process of its own, removes it.
        Child killed = start_first_writer(target, lent);
        ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
        wait_for(killed.pid);
        ::close(killed.go);
        EXPECT_EQ(temporaries_in(dir, "Korvane32.ini").size(), 1u);
        const std::string third = std::string(QND_REPLACE_DRIVER) + " '" + target.string() + "' third";
        EXPECT_EQ(std::system(third.c_str()), 0);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"Korvane32.ini"});
        EXPECT_EQ(slurp(target), "third");
    }
}

// A writer started with the given extra environment, stopped, continued
// or waited for by the test; killed if the test ends first.
qnd::testing::ChildSetup with_env(const std::vector<std::pair<std::string, std::string>>& env) {
    qnd::testing::ChildSetup setup;
    for (const auto& [name, value] : env) setup.env.emplace_back(name, value);
    return setup;
}

// Two writers of one file that both hand it over: the first is stopped just
// after it makes its lent folder and before it locks it, the instant in
// which a cleaner can tell it from a killed writer's only by its maker.
TEST(Leftovers, AWriterStoppedBeforeItLocksItsLentFolderKeepsIt) {
    for (const bool taken_away : {false, true}) {
        SCOPED_TRACE(taken_away ? "its folder taken away meanwhile" : "a second writer meanwhile");
        const fs::path dir = qnd::test::scratch_dir();
        const fs::path target = dir / "kvt.dat";
        put(target, "old");
        qnd::testing::ChildProcess first({QND_REPLACE_DRIVER, "--hand-over", target.string(), "first"},
                                         with_env(qnd::testing::stop_after_folder_made(dir, 1)));
        ASSERT_GT(first.pid(), 0);
        ASSERT_TRUE(qnd::testing::wait_until_stopped(first.pid(), std::chrono::seconds(30)));
        // Its temporary, and the folder it is about to move it into.
        const std::vector<std::string> its = temporaries_in(dir, "kvt.dat");
        ASSERT_EQ(its.size(), 2u);
        const auto folder = std::find_if(its.begin(), its.end(), [&](const std::string& n) { return fs::is_directory(dir / n); });
        ASSERT_NE(folder, its.end());
        if (taken_away) {
            // What a cleaner that could not tell does: the writer makes
            // another folder rather than fail.
            fs::remove_all(dir / *folder);
        } else {
            qnd::testing::ChildProcess second({QND_REPLACE_DRIVER, "--hand-over", target.string(), "second"});
            EXPECT_EQ(second.wait(), 0);
            EXPECT_EQ(slurp(target), "second");
            EXPECT_EQ(temporaries_in(dir, "kvt.dat"), its) << "the stopped writer's folder stays";
        }
        ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(slurp(target), "first");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
    }
}

}  // namespace
