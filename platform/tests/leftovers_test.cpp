// What a killed writer leaves beside a file it replaces, and who may remove
// it: the next writer of that file, and only what is provably abandoned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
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

TEST(Leftovers, TheNextWriterRemovesOnlyWhatIsProvablyAbandoned) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    put(elsewhere / "precious", "a file a link points at");
    put(dir / "kvt.dat", "old key file");

    struct Entry {
        const char* name;
        const char* what;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".kvt.dat.tmp-123-456", "a killed writer's temporary", true},
        {".kvt.dat.tmp-77-88", "a killed writer's lent folder, with what it holds", true},
        {".kvt.dat.tmp-5-6", "a live writer's temporary (its lock is held)", false},
        {".kvt.dat.tmp-9-10", "another user's", false},
        {".kvt.dat.tmp-3-4", "a link of the pattern", false},
        {".kvt.dat.tmp-notes", "not of the pattern", false},
        {".kvt.dat.tmp-1-", "not of the pattern", false},
        {"kvt.dat.tmp-1-2", "not hidden", false},
        {".kvt.dat.tmp-1-2.bak", "more after the pattern", false},
        {".outro.dat.tmp-1-2", "another target's", false},
    };
    put(dir / entries[0].name, "half a key file");
    fs::create_directories(dir / entries[1].name);
    put(dir / entries[1].name / "kvt.dat", "half");
    put(dir / entries[2].name, "being written");
    const qnd::UniqueFd live(::open((dir / entries[2].name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(live);
    ASSERT_EQ(::flock(live.get(), LOCK_EX | LOCK_NB), 0);
    put(dir / entries[3].name, "someone else's");
    ASSERT_EQ(::chown((dir / entries[3].name).c_str(), ::geteuid() + 1000, ::getegid()), 0)
        << "the suite runs as root, as CI does";
    fs::create_symlink(elsewhere / "precious", dir / entries[4].name);
    for (std::size_t i = 5; i < entries.size(); ++i) put(dir / entries[i].name, "a user's own");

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

        // Killed, it leaves its temporary; the next writer removes it.
        Child killed = start_first_writer(target, lent);
        ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
        wait_for(killed.pid);
        ::close(killed.go);
        EXPECT_EQ(temporaries_in(dir, "Korvane32.ini").size(), 1u);
        EXPECT_TRUE(qnd::replace_file(target, "third", qnd::NewFileMode::Private).replaced());
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"Korvane32.ini"});
        EXPECT_EQ(slurp(target), "third");
    }
}

}  // namespace
