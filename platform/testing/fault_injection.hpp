#pragma once
// Runs a program with a step that changes a file made to fail, or with the
// program killed just before that step (fault_shim.c, preloaded), so a test
// can check what a crash, a full disk, a read-only folder or a failing disk
// leaves behind. Only steps on files under `folder` are counted; a test runs
// the program with the fault at step 1, 2, ... until a run no longer reaches
// the step (for_each_step).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qnd::testing {

enum class Fault { Kill, NoSpace, ReadOnly, IoError };

// Which steps are counted: every step that changes a file, or only the
// flushes of folders (what follows a rename), so that one can fail alone.
enum class FaultSteps { Every, FolderFlush };

const char* fault_name(Fault fault);

struct FaultRun {
    std::vector<std::string> argv;                            // argv[0] is the program's path
    std::vector<std::pair<std::string, std::string>> env;     // added to this process's environment
    std::string input;                                        // fed to standard input
    std::filesystem::path folder;                             // the steps counted are under it
    FaultSteps steps = FaultSteps::Every;
};

struct FaultOutcome {
    bool reached = false;   // the step existed: the fault happened
    bool killed = false;    // the program died of the kill
    int exit_code = -1;     // its exit status when it ended by itself
};

// One run with the fault at step `at` (from 1).
FaultOutcome run_with_fault(const FaultRun& run, long at, Fault fault);

// Runs with the fault at every step in turn and hands each outcome to
// `check` with its step number; answers the number of steps the program
// took (0 if it never reached one, -1 if it never stopped reaching one
// within `limit`).
long for_each_step(const FaultRun& run, Fault fault, const std::function<void(long, const FaultOutcome&)>& check,
                   long limit = 200);

// The variables that make a program started with them (added to its
// environment) stop itself (SIGSTOP) just after it makes its `at`-th folder
// under `folder`: a test can then do what another process would do in that
// instant, and let the program go on (SIGCONT).
std::vector<std::pair<std::string, std::string>> stop_after_folder_made(const std::filesystem::path& folder, long at);

// Waits until process `pid` (a child of this one or not) is stopped, at most
// `limit`; false when it ended, or still ran when the time was up.
bool wait_until_stopped(pid_t pid, std::chrono::milliseconds limit);

}  // namespace qnd::testing
