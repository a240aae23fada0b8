#pragma once
// What this machine tells of another process by its number: whether it
// still runs, and when it started, so that a number taken again by a later
// process is not taken for the one that held it before. Used by whoever must
// tell a killed process's leftovers from a live one's (the kit's shared
// entry, the temporaries and work folders beside a user's files).
#include <sys/types.h>

#include <cstdint>

namespace qnd {

enum class ProcessState { Running, Ended, Unknown };

struct ProcessSeen {
    ProcessState state = ProcessState::Unknown;
    std::uint64_t start_time = 0;  // clock ticks since the machine started, when Running
};

// What /proc says of process `pid` of this process's numbering: running
// (stopped included) with its start time; ended (no such process, or a
// zombie, which holds nothing any more); unknown when it cannot be read.
[[nodiscard]] ProcessSeen look_at_process(pid_t pid);

// Whether process `pid` runs (or is stopped): a process of another user
// does, a zombie does not, and one that cannot be looked at is taken to run.
[[nodiscard]] bool process_runs(pid_t pid);

}  // namespace qnd
