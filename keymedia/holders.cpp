#include "keymedia/holders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/process_info.hpp"

namespace qnd::keymedia {
namespace {

struct Identity {
    std::int32_t pid = 0;
    std::uint64_t start_time = 0;
    std::uint64_t pid_namespace = 0;
};

std::uint64_t pid_namespace_of_self() {
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

Identity self() {
    Identity me;
    me.pid = static_cast<std::int32_t>(::getpid());
    if (const ProcessSeen seen = look_at_process(me.pid); seen.state == ProcessState::Running)
        me.start_time = seen.start_time;
    me.pid_namespace = pid_namespace_of_self();
    return me;
}

bool same(const EntryHolder& h, const Identity& me) {
    return h.count > 0 && h.pid == me.pid && h.start_time == me.start_time && h.pid_namespace == me.pid_namespace;
}

// Whether `h` is known to have ended, as seen from a process of namespace
// `ns`. A holder whose start or numbering is unknown never is.
bool ended(const EntryHolder& h, std::uint64_t ns) {
    if (h.start_time == 0 || h.pid_namespace == 0 || h.pid_namespace != ns) return false;
    const ProcessSeen seen = look_at_process(h.pid);
    switch (seen.state) {
    case ProcessState::Ended: return true;
    case ProcessState::Running: return seen.start_time != h.start_time;
    case ProcessState::Unknown: return false;
    }
    return false;
}

}  // namespace

void record_open(MediaHandleEntry& e) {
    const Identity me = self();
    for (EntryHolder& h : e.holders) {
        if (same(h, me)) {
            h.count += 1;
            return;
        }
    }
    for (int round = 0; round < 2; ++round) {
        for (EntryHolder& h : e.holders) {
            if (h.count > 0) continue;
            h = EntryHolder{me.pid, 1, me.start_time, me.pid_namespace};
            return;
        }
        // Every slot taken: those of ended processes make room. Their opens
        // stay in the entry's count and are remembered as ended.
        for (EntryHolder& h : e.holders) {
            if (h.count <= 0 || !ended(h, me.pid_namespace)) continue;
            e.ended_opens += h.count;
            h = EntryHolder{};
        }
    }
    e.unrecorded_opens += 1;
}

void record_close(MediaHandleEntry& e) {
    const Identity me = self();
    for (EntryHolder& h : e.holders) {
        if (!same(h, me)) continue;
        h.count -= 1;
        if (h.count == 0) h = EntryHolder{};
        return;
    }
}

bool held_only_by_ended_processes(const MediaHandleEntry& e) {
    if (e.open_count < 1 || e.unrecorded_opens != 0) return false;
    const std::uint64_t ns = pid_namespace_of_self();
    std::int64_t accounted = e.ended_opens;
    for (const EntryHolder& h : e.holders) {
        if (h.count <= 0) continue;
        if (!ended(h, ns)) return false;
        accounted += h.count;
    }
    // Opens nobody accounts for (none should exist) might be anyone's.
    return accounted >= e.open_count;
}

}  // namespace qnd::keymedia
