/*
 * Composes a connection's log line from the facts gathered in SessionRecord and, once the
 * connection ends, counts it and routes the line: through the refusals' log, under the count of
 * sessions without a delivery, or written at once.
 */
#include "tools/reception-server/session_record.hpp"

namespace recepcao {

void SessionRecord::add_reason(const std::string& why) {
    // An empty reason adds nothing, so no stray "; " separator appears.
    if (why.empty()) return;
    if (!reason.empty()) reason += "; ";
    reason += why;
}

std::string SessionRecord::line(Clock::time_point end) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - accepted).count();
    std::string text = "reception-server: " + peer + " -> " + address + " reply " +
                       (reply != 0 ? std::to_string(reply) : std::string("-")) + ", received " +
                       std::to_string(bytes) + " bytes in " + std::to_string(ms) + " ms";
    if (delivery != 0) text += ", delivery " + std::to_string(delivery);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

bool log_ended(const SessionRecord& record, RefusalLog& log, RefusalCounts& counts, SessionRecord::Clock::time_point now) {
    // A delivered session is counted before the refusal check, so it is counted even when a
    // refusal later routes its line.
    if (record.session && record.delivery != 0) counts.count_delivered();
    if (record.refusal) return log.refused(*record.refusal, record.line(now), now);
    // Only sessions that got past the key exchange yet stored nothing fall here.
    if (record.session && record.delivery == 0) {
        counts.count_undelivered();
        return log.undelivered(record.line(now), now);
    }
    log.write(record.line(now));
    return false;
}

}  // namespace recepcao
