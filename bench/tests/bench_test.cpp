// The benchmark programs as a user meets them: every one answers --help and
// refuses what it does not take without measuring anything, crc_bench runs
// at its smallest size, umbrevix_bench's validator and same-work anchor
// agree at its smallest, and a run stopped by a signal, or killed outright
// and followed by another, leaves no scratch behind. Nothing here is timed:
// the waits only bound a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_lock.hpp"
#include "platform/testing/command.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qnd::testing::ScopedEnv;

const fs::path kBenchDir = QND_BENCH_DIR;

// Every program the benchmarks build; the test also runs any other it finds.
const std::set<std::string> kPrograms = {
    "client_exit_bench", "codec_bench",   "compressor_bench",       "crc_bench",
    "keymedia_exchange_bench", "kit_bench", "reception_attack_bench", "reception_bench",
    "reception_sender",  "reception_store_bench", "sealed_bench", "transmission_bench",
    "umbrevix_bench",    "veltra32_bench",
};

std::set<std::string> programs_built() {
    std::set<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(kBenchDir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && ::access(e.path().c_str(), X_OK) == 0 && e.path().extension() != ".so") {
            found.insert(name);
        }
    }
    return found;
}

// A benchmark run through the shell, bounded so that one that would run
// until killed fails the test instead of hanging it.
qnd::testing::CommandResult run(const std::string& program, const std::string& arguments, const fs::path& folder) {
    return qnd::testing::run_command(
        "timeout 120 " + qnd::testing::shell_quoted((kBenchDir / program).string()) + " " + arguments, folder);
}

// The folder's entries, at any depth.
std::vector<std::string> everything_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().string());
    }
    return names;
}

// The folder's own entries.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().string());
    }
    return names;
}

// Where a benchmark keeps its files in memory: /dev/shm, or the temporary
// folder without one.
fs::path memory_place(const fs::path& temporary) {
    return ::access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : temporary;
}

class BenchTest : public ::testing::Test {
protected:
    BenchTest() {
        fs::create_directories(temporary_);
        fs::create_directories(work_);
    }

    const fs::path folder_ = qnd::testing::scratch_folder();
    const fs::path temporary_ = folder_ / "tmp";
    const fs::path work_ = folder_ / "work";
    // Each benchmark's temporary folder is the test's own.
    const ScopedEnv tmpdir_{"TMPDIR", temporary_.string()};
};

TEST_F(BenchTest, EveryProgramAnswersHelpAndRefusesAnUnknownOption) {
    const std::set<std::string> built = programs_built();
    for (const std::string& name : kPrograms) EXPECT_EQ(built.count(name), 1u) << name << " was not built";
    for (const std::string& name : built) {
        SCOPED_TRACE(name);
        const auto help = run(name, "--help", work_);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.find("machine:"), std::string::npos) << "--help measured something";
        const auto bogus = run(name, "--bogus", work_);
        EXPECT_EQ(bogus.status, 2);
        EXPECT_NE(bogus.err.find("--bogus"), std::string::npos) << bogus.err;
        EXPECT_NE(bogus.err.find("usage: " + name), std::string::npos) << bogus.err;
        EXPECT_EQ(bogus.out, "");
    }
    // Nothing was set up: no scratch, no file anywhere.
    EXPECT_EQ(everything_in(temporary_), std::vector<std::string>{});
    EXPECT_EQ(everything_in(work_), std::vector<std::string>{});
}

TEST_F(BenchTest, OperandsOutsideWhatAProgramTakesAreRefused) {
    struct Case {
        const char* program;
        const char* arguments;
    };
    const Case cases[] = {
        {"crc_bench", "0"},                 // below 1 MiB
        {"crc_bench", "12x"},               // not a number
        {"crc_bench", "-5"},                // an option it does not take
        {"crc_bench", "1 2"},               // an operand too many
        {"crc_bench", "99999999999999999999999"},  // beyond any size
        {"codec_bench", "1"},               // takes no operand
        {"umbrevix_bench", "0"},
        {"transmission_bench", "0"},
        {"reception_bench", "0"},
        {"reception_bench", "1 1 1 1"},
        {"reception_attack_bench", "1 0"},
        {"reception_store_bench", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const auto r = run(c.program, c.arguments, work_);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("usage: ") + c.program), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("machine:"), std::string::npos);
    }
    EXPECT_EQ(everything_in(temporary_), std::vector<std::string>{});
}

TEST_F(BenchTest, CrcRunsAtOneMebibyte) {
    const ScopedEnv pairs("QND_BENCH_PAIRS", "1");
    const ScopedEnv sample("QND_BENCH_SAMPLE_MS", "1");
    const auto r = run("crc_bench", "1", work_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n1 MiB, one call "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1 MiB, 4095-byte chain "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n10 MiB, one call "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << r.out;
}

// The validator accepts the generated declarations (varied and repeated
// debits) and the anchor agrees with it on them and on broken ones: what a
// change of the validator's rules or of the anchor would break first.
TEST_F(BenchTest, UmbrevixAndItsAnchorAgreeAtOneMebibyte) {
    const ScopedEnv pairs("QND_BENCH_PAIRS", "1");
    const ScopedEnv sample("QND_BENCH_SAMPLE_MS", "1");
    const auto r = run("umbrevix_bench", "1", work_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* row : {"\n1 MiB [A] ", "\n1 MiB [B] ", "\n1 MiB, 3 repeated debits [A] "}) {
        EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    }
    EXPECT_EQ(r.out.find("FAILURES"), std::string::npos) << r.out;
}

// A benchmark started in the background, its outputs in files.
class Running {
public:
    Running(const std::string& program, const fs::path& outputs) {
        const std::string path = (kBenchDir / program).string();
        const std::string out = (outputs / (program + ".out")).string(), err = (outputs / (program + ".err")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Started as from a terminal: whatever this process ignores or
        // blocks, the signals that stop a run reach it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stops, none;
        sigemptyset(&stops);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        name_ = "qnd-bench-" + program + "-" + std::to_string(pid_);
    }
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    // Its scratch folder's name: "qnd-bench-<program>-<pid>".
    const std::string& scratch_name() const { return name_; }

    // True once `folder` holds something besides the helpers' folder: the
    // run is at work. Bounded: false when it never gets there.
    bool at_work_in(const fs::path& folder) const {
        for (int k = 0; k < 6000; ++k) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->path().filename() != "helpers") return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;  // ended before
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Sends `signal_number` and waits for the end: the wait status, or -1
    // when it did not end within a minute.
    int stop(int signal_number) {
        ::kill(pid_, signal_number);
        for (int k = 0; k < 6000; ++k) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// What a run of `pid` could have left: its scratch, its kit sections, its
// run locks, anywhere the benchmarks write.
std::vector<std::string> left_by(pid_t pid, const fs::path& temporary) {
    const std::string pid_text = std::to_string(pid);
    const std::string folder_end = "-" + pid_text;
    const std::string kit_word = "qndbench" + pid_text + "-";
    std::vector<std::string> left;
    const std::set<fs::path> places = {temporary, memory_place(temporary), qnd::run_lock_path("probe").parent_path()};
    for (const fs::path& place : places) {
        for (const std::string& path : entries_of(place)) {
            const std::string name = fs::path(path).filename().string();
            const bool scratch = name.rfind("qnd-bench-", 0) == 0 && name.size() > folder_end.size() &&
                                 name.compare(name.size() - folder_end.size(), folder_end.size(), folder_end) == 0;
            if (scratch || name.find(kit_word) != std::string::npos) left.push_back(path);
        }
    }
    return left;
}

struct StopCase {
    const char* program;
    bool in_memory;  // its scratch in /dev/shm
    bool kit;        // it opens the key-media kit's shared section
};

// Large files in the temporary folder, files in memory, the kit's section.
const StopCase kStopCases[] = {
    {"veltra32_bench", false, false},
    {"sealed_bench", true, false},
    {"keymedia_exchange_bench", false, true},
};

// Whether the run of `pid` has a kit section open: a segment of its own in
// memory.
bool has_kit_segment(pid_t pid, const fs::path& temporary) {
    const std::string kit_word = "qndbench" + std::to_string(pid) + "-";
    for (const std::string& path : entries_of(memory_place(temporary))) {
        const std::string name = fs::path(path).filename().string();
        if (name.rfind("qnd-", 0) == 0 && name.find(kit_word) != std::string::npos) return true;
    }
    return false;
}

class BenchStopTest : public BenchTest, public ::testing::WithParamInterface<StopCase> {
protected:
    fs::path place() const { return GetParam().in_memory ? memory_place(temporary_) : temporary_; }
    // Long runs, so that the signal finds the run at work.
    ScopedEnv pairs_{"QND_BENCH_PAIRS", "100000"};
};

TEST_P(BenchStopTest, StoppedBySigtermOrCtrlCLeavesNoScratch) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        Running bench(GetParam().program, folder_);
        ASSERT_GT(bench.pid(), 0);
        ASSERT_TRUE(bench.at_work_in(place() / bench.scratch_name()))
            << qnd::testing::file_contents(folder_ / (std::string(GetParam().program) + ".err"));
        const pid_t pid = bench.pid();
        const int status = bench.stop(signal_number);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(left_by(pid, temporary_), std::vector<std::string>{});
    }
}

TEST_P(BenchStopTest, KilledOutrightLeavesWhatTheNextRunRemoves) {
    Running killed(GetParam().program, folder_);
    ASSERT_TRUE(killed.at_work_in(place() / killed.scratch_name()));
    const pid_t dead = killed.pid();
    const fs::path dead_scratch = place() / killed.scratch_name();
    const int status = killed.stop(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(fs::exists(dead_scratch));  // nothing can remove it as it dies
    // What the kit leaves of a run killed while it held its section and a
    // run lock, whether or not this one got that far.
    const std::string kit_word = "qndbench" + std::to_string(dead) + "-";
    const fs::path segment = memory_place(temporary_) / ("qnd-" + std::to_string(::getuid()) + "-" + kit_word + "qxsoft32");
    const fs::path run_lock = qnd::run_lock_path("probe").parent_path() / ("qnd-lock-" + kit_word + "medium");
    for (const fs::path& p : {segment, run_lock}) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << p;
        ::close(fd);
    }

    Running next(GetParam().program, folder_);
    ASSERT_TRUE(next.at_work_in(place() / next.scratch_name()));
    EXPECT_EQ(left_by(dead, temporary_), std::vector<std::string>{});
    const pid_t pid = next.pid();
    EXPECT_TRUE(WIFSIGNALED(next.stop(SIGTERM)));
    EXPECT_EQ(left_by(pid, temporary_), std::vector<std::string>{});
}

// A run that starts beside a live one leaves the live one's scratch, kit
// sections and run locks alone: the live run holds them, and the file that
// claims its number, whatever its number names.
TEST_P(BenchStopTest, ARunStartedBesideALiveOneLeavesItsFilesAlone) {
    Running live(GetParam().program, folder_);
    ASSERT_TRUE(live.at_work_in(place() / live.scratch_name()));
    if (GetParam().kit) {
        for (int k = 0; k < 6000 && !has_kit_segment(live.pid(), temporary_); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(has_kit_segment(live.pid(), temporary_)) << "its section is open";
    }
    const std::vector<std::string> its = left_by(live.pid(), temporary_);
    EXPECT_NE(std::find(its.begin(), its.end(), (place() / live.scratch_name()).string()), its.end());

    Running beside(GetParam().program, folder_);
    ASSERT_TRUE(beside.at_work_in(place() / beside.scratch_name()));
    for (const std::string& path : its) EXPECT_TRUE(fs::exists(path)) << path;
    const pid_t beside_pid = beside.pid();
    EXPECT_TRUE(WIFSIGNALED(beside.stop(SIGTERM)));
    for (const std::string& path : its) EXPECT_TRUE(fs::exists(path)) << path;
    const pid_t live_pid = live.pid();
    EXPECT_TRUE(WIFSIGNALED(live.stop(SIGTERM)));
    EXPECT_EQ(left_by(live_pid, temporary_), std::vector<std::string>{});
    EXPECT_EQ(left_by(beside_pid, temporary_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, BenchStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.program); });

}  // namespace
