// What a killed writer leaves beside a file it replaces, and who may remove
// it: the next writer of that file, and only what is provably abandoned.
#include <gtest/gtest.h>
#include <sched.h>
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

TEST(Leftovers, TheNextWriterRemovesOnlyWhatIsProvablyAbandoned) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    put(elsewhere / "precious", "a file a link points at");
    put(dir / "kvt.dat", "old key file");
    const std::string dead = std::to_string(ended_process());
    // A number that names a running process (this one) tells nothing of a
    // killed writer's entry: the number may have been given again, or be
    // of another pid namespace.
    const std::string running = std::to_string(::getpid());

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
        {".kvt.dat.tmp-" + running + "-12", "a killed writer's, its number a running process's", true},
        {".kvt.dat.tmp-" + running + "-13", "a killed writer's lent folder, its number a running process's", true},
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
    put(dir / entries[5].name, "half");
    fs::create_directories(dir / entries[6].name);
    put(dir / entries[6].name / "kvt.dat", "half");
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

TEST(Leftovers, TemporaryNamesAreRecognisedWhateverTheirTarget) {
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {".kvt.dat.tmp-123-456", true},
        {".a.tmp-b.tmp-77-1", true},  // a target whose name holds the mark itself
        {".kvt.dat.tmp-123-", false},
        {".kvt.dat.tmp--456", false},
        {".tmp-123-456", false},
        {"kvt.dat.tmp-123-456", false},
        {".kvt.dat.tmp-1x-2", false},
        {".kvt.dat.tmp-123-456.bak", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qnd::is_temporary(c.name), c.temporary) << c.name;
}

// A writer holds its folder shared from before it makes its entry until the
// entry is locked; a cleaner takes the folder exclusively or leaves it. The
// test holds the folder as a writer stopped in that instant would.
TEST(Leftovers, NothingIsRemovedWhileAWriterIsBeingBornInTheFolder) {
    const fs::path dir = qnd::test::scratch_dir();
    const std::string dead = std::to_string(ended_process());
    const std::string fresh = ".kvt.dat.tmp-" + dead + "-1";  // made, not locked yet
    put(dir / fresh, "");
    {
        const qnd::UniqueFd being_born(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(being_born.get(), LOCK_SH | LOCK_NB), 0);
        EXPECT_EQ(qnd::remove_abandoned_temporaries(dir), 0u);
        // Other writers are born beside it meanwhile.
        EXPECT_TRUE(qnd::replace_file(dir / "kvt.dat", "written meanwhile", qnd::NewFileMode::Private).replaced());
        EXPECT_EQ(temporaries_in(dir, "kvt.dat"), std::vector<std::string>{fresh});
    }
    // Its maker is gone without locking it: the next look in this process
    // (the folder was not counted as looked at) removes it.
    EXPECT_EQ(qnd::remove_abandoned_temporaries(dir), 1u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
    EXPECT_EQ(slurp(dir / "kvt.dat"), "written meanwhile");
}

// A folder a writer holds (a lent folder, a send's work folder) is where
// other writers work: their birth lock does not wait for its hold (each
// would wait a second, the birth lock's bound, if it did).
TEST(Leftovers, WritersInsideAHeldFolderAreBornWithoutWaiting) {
    const fs::path dir = qnd::test::scratch_dir();
    qnd::AtomicFile outer(dir / "kvt.dat", qnd::NewFileMode::Private);
    ASSERT_TRUE(outer.open());
    const fs::path lent = outer.hand_over();
    ASSERT_FALSE(lent.empty());
    const auto start = std::chrono::steady_clock::now();
    for (int write = 0; write < 5; ++write) {
        ASSERT_TRUE(qnd::replace_file(lent.parent_path() / "inner.dat", "inner", qnd::NewFileMode::Private).replaced());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    outer.abandon();
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

// Someone holding a folder for long (a server holding its store, another
// user's process on a shared folder) stops no writer there, and costs no
// listing at every write: after a few looks the process gives up on the
// folder, and what was left waits for the next process.
TEST(Leftovers, AFolderHeldForLongStopsNoWriterAndIsGivenUpOn) {
    const fs::path dir = qnd::test::scratch_dir();
    const std::string left = ".kvt.dat.tmp-" + std::to_string(ended_process()) + "-1";
    put(dir / left, "half");
    {
        const qnd::UniqueFd holder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(holder.get(), LOCK_SH | LOCK_NB), 0);
        for (int write = 0; write < 10; ++write) {
            EXPECT_TRUE(qnd::replace_file(dir / "kvt.dat", "new", qnd::NewFileMode::Private).replaced());
        }
    }
    EXPECT_EQ(qnd::remove_abandoned_temporaries(dir), 0u);
    EXPECT_EQ(temporaries_in(dir, "kvt.dat"), std::vector<std::string>{left});
    const std::string next = std::string(QND_REPLACE_DRIVER) + " '" + (dir / "kvt.dat").string() + "' next";
    EXPECT_EQ(std::system(next.c_str()), 0);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
    EXPECT_EQ(slurp(dir / "kvt.dat"), "next");

    // Held exclusively, the folder is waited for a moment, then written
    // without its birth lock.
    const qnd::UniqueFd holder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    qnd::testing::ChildProcess writer({QND_REPLACE_DRIVER, (dir / "kvt.dat").string(), "while held"});
    EXPECT_EQ(writer.wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(slurp(dir / "kvt.dat"), "while held");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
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
// which only the folder's birth lock, which it holds, tells it from a
// killed writer's.
TEST(Leftovers, AWriterStoppedBeforeItLocksItsLentFolderKeepsIt) {
    enum class Meanwhile { SecondWriter, TakenAway, Killed };
    for (const Meanwhile meanwhile : {Meanwhile::SecondWriter, Meanwhile::TakenAway, Meanwhile::Killed}) {
        SCOPED_TRACE(meanwhile == Meanwhile::SecondWriter ? "a second writer meanwhile"
                     : meanwhile == Meanwhile::TakenAway  ? "its folder taken away meanwhile"
                                                          : "killed there");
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
        if (meanwhile == Meanwhile::Killed) {
            // Its locks go with it: what it made is abandoned now, and the
            // next writer, of a process of its own, removes both.
            first.kill();
            qnd::testing::ChildProcess next({QND_REPLACE_DRIVER, "--hand-over", target.string(), "next"});
            EXPECT_EQ(next.wait(), 0);
            EXPECT_EQ(slurp(target), "next");
            EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
            continue;
        }
        if (meanwhile == Meanwhile::TakenAway) {
            // What a cleaner that could not have the birth lock might do: the
            // writer makes another folder rather than fail.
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

// Writers in a pid namespace of their own (a container, a sandbox), where
// they are processes 1 and 2: numbers that name running processes here
// (init, a kernel thread). While they live, writers here leave their
// entries alone; once they are killed, the next writer here removes them.
TEST(Leftovers, WritersKilledInAnotherPidNamespaceLeaveWhatTheNextWriterHereRemoves) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path target = dir / "kvt.dat";
    put(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        ::close(ready[0]);
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(3);
        const pid_t first = ::fork();  // process 1 there
        if (first == 0) {
            // A writer that lent its temporary out, and under it another
            // that writes its own.
            qnd::AtomicFile lent(target, qnd::NewFileMode::Private);
            const bool lent_ok = lent.open() && !lent.hand_over().empty();
            const pid_t second = ::fork();  // process 2 there
            if (second == 0) {
                qnd::AtomicFile own(target, qnd::NewFileMode::Private);
                const char answer = own.open() && own.write("half") && ::getpid() == 2 ? 'y' : 'n';
                (void)!::write(ready[1], &answer, 1);
                for (;;) ::pause();
            }
            const char answer = lent_ok && ::getpid() == 1 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;) ::pause();
        }
        (void)!::write(ready[1], &first, sizeof first);  // its number here
        ::waitpid(first, nullptr, 0);
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t first_here = 0;
    ASSERT_EQ(::read(ready[0], &first_here, sizeof first_here), static_cast<ssize_t>(sizeof first_here));
    char answers[2] = {};
    ASSERT_EQ(::read(ready[0], &answers[0], 1), 1);
    ASSERT_EQ(::read(ready[0], &answers[1], 1), 1);
    ::close(ready[0]);
    const auto end_namespace = [&] {
        ::kill(first_here, SIGKILL);  // the namespace ends with its first process
        wait_for(outer);
    };
    if (answers[0] != 'y' || answers[1] != 'y') end_namespace();
    ASSERT_EQ(std::string(answers, 2), "yy");
    const std::vector<std::string> theirs = temporaries_in(dir, "kvt.dat");
    EXPECT_EQ(theirs.size(), 2u);
    for (const std::string& name : theirs) {
        EXPECT_TRUE(name.starts_with(".kvt.dat.tmp-1-") || name.starts_with(".kvt.dat.tmp-2-")) << name;
    }

    const std::string write = std::string(QND_REPLACE_DRIVER) + " '" + target.string() + "' ";
    EXPECT_EQ(std::system((write + "here").c_str()), 0);
    EXPECT_EQ(slurp(target), "here");
    EXPECT_EQ(temporaries_in(dir, "kvt.dat"), theirs) << "live writers' entries stay";

    end_namespace();
    EXPECT_EQ(std::system((write + "after").c_str()), 0);
    EXPECT_EQ(slurp(target), "after");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kvt.dat"});
}

}  // namespace
