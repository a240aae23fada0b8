/*
 * Starts the program under test in a forked child with the fault shim preloaded and the fault's
 * settings passed as environment variables, feeds it its input through a pipe, waits for it, and
 * reports whether the chosen step was reached. A step counts as reached when the shim leaves the
 * marker file, or when the child died of SIGKILL. for_each_step repeats run_with_fault at steps 1,
 * 2, … until one no longer reaches its step. stop_after_folder_made and wait_until_stopped serve
 * the other mode, where the child stops itself and the parent polls /proc.
 */
#include "platform/testing/fault_injection.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/unique_fd.hpp"

namespace qnd::testing {

namespace fs = std::filesystem;

// These strings are the QND_FAULT_ACTION values the shim parses; the return after the switch
// covers a value outside the enum.
const char* fault_name(Fault fault) {
    switch (fault) {
    case Fault::Kill: return "kill";
    case Fault::NoSpace: return "ENOSPC";
    case Fault::ReadOnly: return "EROFS";
    case Fault::IoError: return "EIO";
    }
    return "kill";
}

namespace {

// Appends to a colon-separated list: LD_PRELOAD "a.so" gives "a.so:<extra>"; unset or empty gives
// just extra.
std::string joined_option(const char* name, const std::string& extra) {
    const char* old = std::getenv(name);
    return old != nullptr && *old != '\0' ? std::string(old) + ":" + extra : extra;
}

}  // namespace

FaultOutcome run_with_fault(const FaultRun& run, long at, Fault fault) {
    FaultOutcome outcome;
    // concat makes a sibling, not a child: folder /tmp/x gives /tmp/x.fault-1234, which the shim's
    // prefix test does not count. It is removed first so a leftover file is not read as reached.
    const fs::path marker = fs::path(run.folder).concat(".fault-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove(marker, ec);

    int input[2];
    // A failed pipe or fork returns reached false, which ends for_each_step.
    if (::pipe2(input, O_CLOEXEC) != 0) return outcome;
    UniqueFd read_end(input[0]);
    UniqueFd write_end(input[1]);

    const pid_t child = ::fork();
    if (child < 0) return outcome;
    if (child == 0) {
        ::dup2(read_end.get(), STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // run.env goes first, so the shim variables below override the same names, while
        // LD_PRELOAD and ASAN_OPTIONS are joined onto whatever it set.
        for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("LD_PRELOAD", joined_option("LD_PRELOAD", QND_FAULT_SHIM).c_str(), 1);
        // The sanitizers' runtime would refuse to come after a preloaded library.
        ::setenv("ASAN_OPTIONS", joined_option("ASAN_OPTIONS", "verify_asan_link_order=0").c_str(), 1);
        ::setenv("QND_FAULT_DIR", run.folder.c_str(), 1);
        ::setenv("QND_FAULT_AT", std::to_string(at).c_str(), 1);
        ::setenv("QND_FAULT_ACTION", fault_name(fault), 1);
        ::setenv("QND_FAULT_MARKER", marker.c_str(), 1);
        // With Every the variable is left as the parent's environment had it.
        if (run.steps == FaultSteps::FolderFlush) ::setenv("QND_FAULT_STEPS", "folder-flush", 1);
        // The pointers lead into run.argv's strings, which outlive execv; execv needs the null at
        // the end.
        std::vector<char*> args;
        for (const std::string& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // With the parent's read end closed, the child sees end of input once write_end closes.
    read_end.reset();
    std::size_t sent = 0;
    // SIGPIPE is ignored so a child that quits early gives EPIPE, ending the loop instead of
    // killing the test; the old action is restored after.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    while (sent < run.input.size()) {
        const ssize_t n = ::write(write_end.get(), run.input.data() + sent, run.input.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    write_end.reset();
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    // waitpid is retried only on EINTR.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // exit_code stays -1 for a death by any signal.
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    // The shim raises SIGKILL before it would leave the marker, so a kill counts as reached.
    outcome.reached = outcome.killed || fs::exists(marker, ec);
    fs::remove(marker, ec);
    return outcome;
}

std::vector<std::pair<std::string, std::string>> stop_after_folder_made(const fs::path& folder, long at) {
    return {{"LD_PRELOAD", joined_option("LD_PRELOAD", QND_FAULT_SHIM)},
            {"ASAN_OPTIONS", joined_option("ASAN_OPTIONS", "verify_asan_link_order=0")},
            {"QND_FAULT_DIR", folder.string()},
            {"QND_FAULT_AT", std::to_string(at)},
            {"QND_FAULT_ACTION", "stop"},
            {"QND_FAULT_STEPS", "folder-create"}};
}

// The state is two characters after the last ')', since the name in parentheses may hold ')' or
// spaces. A stat file that does not open gives empty text, read as gone. Polls every 5 ms.
bool wait_until_stopped(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string stat_file = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        std::string text;
        if (std::FILE* f = std::fopen(stat_file.c_str(), "re")) {
            char buffer[512];
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
            std::fclose(f);
            text.assign(buffer, n);
        }
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size()) return false;  // gone
        const char state = text[close + 2];
        if (state == 'T' || state == 't') return true;
        if (state == 'Z' || state == 'X') return false;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// With three counted steps, steps 1 to 3 are reached and checked, step 4 is not, and the answer is
// 3.
long for_each_step(const FaultRun& run, Fault fault, const std::function<void(long, const FaultOutcome&)>& check,
                   long limit) {
    for (long at = 1; at <= limit; ++at) {
        const FaultOutcome outcome = run_with_fault(run, at, fault);
        if (!outcome.reached) return at - 1;
        check(at, outcome);
    }
    return -1;
}

}  // namespace qnd::testing
