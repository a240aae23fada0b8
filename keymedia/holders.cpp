#include "keymedia/holders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/read_file.hpp"

namespace qnd::keymedia {
namespace {

struct Identity {
    std::int32_t pid = 0;
    std::uint64_t start_time = 0;
    std::uint64_t pid_namespace = 0;
};

enum class Seen { Running, Ended, Unknown };

// What /proc says of process `pid`: its start time, or that it has ended
// (no such process, or a zombie, which holds nothing any more).
Seen look_at(std::int32_t pid, std::uint64_t* start_time) {
    const ReadResult r = read_regular_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!r.ok()) {
        return r.status == ReadStatus::NotFound || r.error == ESRCH ? Seen::Ended : Seen::Unknown;
    }
    // "pid (name) state ppid ...": the name may hold anything, ')' too.
    const std::size_t close = r.bytes.rfind(')');
    if (close == std::string::npos) return Seen::Unknown;
    const char* p = r.bytes.c_str() + close + 1;
    // After the name: state is field 3 of the line, the start time field 22.
    for (int field = 3; field <= 22; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return Seen::Unknown;
        if (field == 3 && (*p == 'Z' || *p == 'X')) return Seen::Ended;
        if (field == 22) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(p, &end, 10);
            if (end == p) return Seen::Unknown;
            *start_time = v;
            return Seen::Running;
        }
        while (*p != ' ' && *p != '\0') ++p;
    }
    return Seen::Unknown;
}

std::uint64_t pid_namespace_of_self() {
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

Identity self() {
    Identity me;
    me.pid = static_cast<std::int32_t>(::getpid());
    std::uint64_t start = 0;
    if (look_at(me.pid, &start) == Seen::Running) me.start_time = start;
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
    std::uint64_t start = 0;
    switch (look_at(h.pid, &start)) {
    case Seen::Ended: return true;
    case Seen::Running: return start != h.start_time;
    case Seen::Unknown: return false;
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
