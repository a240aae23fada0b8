#pragma once
// What one connection's log line tells, gathered as the connection goes
// from the front room to a session and back; the line is written once,
// when the connection ends (log_ended):
//
//   reception-server: 127.0.0.1:40312 -> 127.0.0.1 reply 302, received 70172 bytes in 12 ms, delivery 17
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/reception-server/refusals.hpp"

namespace recepcao {

struct SessionRecord {
    using Clock = std::chrono::steady_clock;

    std::string peer;     // the client's "address:port"
    std::string address;  // the listen address it reached
    Clock::time_point accepted{};
    int reply = 0;        // the last reply code sent; 0: none
    std::uint64_t bytes = 0;     // bytes received from the client
    std::uint64_t delivery = 0;  // the stored delivery's number; 0: none
    std::string reason;   // why it failed; empty when it did not
    // The limit that let it go, or its failed handshake: its line then goes
    // through the refusals' log, at most one a second per reason.
    std::optional<Refusal> refusal;
    // Its key exchange was done: it went on to a session.
    bool session = false;

    // Adds a reason after any earlier one ("; " between).
    void add_reason(const std::string& why);
    // The first refusal is the one its line is counted under.
    void refused(Refusal why) {
        if (!refusal) refusal = why;
    }
    [[nodiscard]] std::string line(Clock::time_point end) const;
};

// Counts a connection that has ended and writes its line: a client let go
// under a limit (or whose handshake failed) through `log` under its reason,
// a session that ended without a delivery otherwise under the count of
// those, any other line at once. True when a count began with it: the
// log's write_due must then be called by the time it names.
[[nodiscard]] bool log_ended(const SessionRecord& record, RefusalLog& log, RefusalCounts& counts,
                             SessionRecord::Clock::time_point now);

}  // namespace recepcao
