/*
 * Tells from /proc/<pid>/stat whether a process still runs and when it started; process_runs first
 * probes with a null signal, then lets look_at_process rule out zombies.
 */
#include "platform/process_info.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/read_file.hpp"

namespace qnd {

ProcessSeen look_at_process(pid_t pid) {
    if (pid <= 0) return {ProcessState::Ended, 0};
    const ReadResult r = read_regular_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!r.ok()) {
        return {r.status == ReadStatus::NotFound || r.error == ESRCH ? ProcessState::Ended : ProcessState::Unknown, 0};
    }
    // "pid (name) state ppid ...": the name may hold anything, ')' too.
    const std::size_t close = r.bytes.rfind(')');
    if (close == std::string::npos) return {};
    // Parsing resumes after the last ')', so a name holding ')' or blanks cannot shift the field
    // count.
    const char* p = r.bytes.c_str() + close + 1;
    // After the name: state is field 3 of the line, the start time field 22.
    for (int field = 3; field <= 22; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return {};
        // A zombie or dead process holds nothing any more, so it counts as ended.
        if (field == 3 && (*p == 'Z' || *p == 'X')) return {ProcessState::Ended, 0};
        if (field == 22) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(p, &end, 10);
            if (end == p) return {};
            return {ProcessState::Running, v};
        }
        while (*p != ' ' && *p != '\0') ++p;
    }
    return {};
}

bool process_runs(pid_t pid) {
    if (pid <= 0) return false;
    // EPERM means the process exists under another user, so it still counts as running.
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    return look_at_process(pid).state != ProcessState::Ended;
}

}  // namespace qnd
