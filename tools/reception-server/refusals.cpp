/*
 * Turns refusal reasons into names and a stop-time summary, and throttles the refusal log.
 * RefusalLog keeps one Reason slot for each refusal and one more for undelivered sessions. Within
 * an interval after a written line, hold only counts further lines. write_count then emits either
 * the single held line or a count line, from the next hold, from write_due or from write_all. All
 * of this state is guarded by one mutex.
 */
#include "tools/reception-server/refusals.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace recepcao {

const char* refusal_name(Refusal reason) {
    switch (reason) {
        case Refusal::HandshakeTime: return "handshake time";
        case Refusal::UploadPace: return "upload pace";
        case Refusal::CloseTime: return "close time";
        case Refusal::AddressConnections: return "connections per address";
        case Refusal::AddressSessions: return "sessions per address";
        case Refusal::FailedHandshake: return "failed handshakes";
    }
    // Reached only for a value outside the enum.
    return "?";
}

std::string RefusalCounts::summary() const {
    std::string text;
    // Lists five reasons with commas. FailedHandshake comes after a semicolon, followed by the
    // session counts. Each counter is loaded on its own, so the summary is not taken at one
    // instant.
    for (const Refusal reason : {Refusal::HandshakeTime, Refusal::UploadPace, Refusal::CloseTime,
                                 Refusal::AddressConnections, Refusal::AddressSessions}) {
        if (!text.empty()) text += ", ";
        text += std::string(refusal_name(reason)) + " " + std::to_string(of(reason));
    }
    return text + "; " + refusal_name(Refusal::FailedHandshake) + " " + std::to_string(of(Refusal::FailedHandshake)) +
           "; sessions delivered " + std::to_string(delivered()) + ", ended without a delivery " +
           std::to_string(undelivered());
}

RefusalLog::RefusalLog(std::function<void(std::string_view)> write, Clock::duration interval)
    : write_(std::move(write)), interval_(interval) {}

bool RefusalLog::refused(Refusal reason, std::string_view line, Clock::time_point now) {
    return hold(static_cast<std::size_t>(reason), line, now);
}

bool RefusalLog::undelivered(std::string_view line, Clock::time_point now) { return hold(kUndelivered, line, now); }

bool RefusalLog::hold(std::size_t reason, std::string_view line, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Reason& r = reasons_[reason];
    // A reason never written yet is always due. Example, with a 1 s interval: a line at 0 s is
    // written; lines at 0.3 s and 0.5 s are held, and only the first returns true; a line at 1.2 s
    // first writes "2 more ...", then becomes the next held line.
    const bool second_over = !r.written || now - *r.written >= interval_;
    if (second_over && r.held > 0) {
        // Its count is due and nobody wrote it yet: it goes first, and this
        // line starts the next count.
        write_count(reason, r, now);
    } else if (second_over) {
        write_(line);
        r.written = now;
        return false;
    }
    if (++r.held > 1) return false;
    r.first_held = line;
    return true;
}

std::optional<RefusalLog::Clock::time_point> RefusalLog::write_due(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> next;
    for (std::size_t i = 0; i < reasons_.size(); ++i) {
        Reason& r = reasons_[i];
        if (r.held == 0) continue;
        // held is above zero only after a line has been written for this reason, so written is set
        // here.
        const Clock::time_point due = *r.written + interval_;
        if (now >= due) {
            write_count(i, r, now);
        } else {
            // The earliest deadline among the counts still held is returned, so the caller knows
            // when to call again.
            next = next ? std::min(*next, due) : due;
        }
    }
    return next;
}

void RefusalLog::write_all(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < reasons_.size(); ++i) {
        if (reasons_[i].held > 0) write_count(i, reasons_[i], now);
    }
}

void RefusalLog::write_count(std::size_t reason, Reason& r, Clock::time_point now) {
    // A count of one is written as the line it held, with no count wording.
    if (r.held == 1) {
        write_(r.first_held);
    } else {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *r.written).count();
        const std::string what = reason == kUndelivered
                                     ? std::string(" more sessions ended without a delivery")
                                     : std::string(" more clients let go for ") + refusal_name(static_cast<Refusal>(reason));
        write_("reception-server: " + std::to_string(r.held) + what + " in " + seconds_text(since) +
               ", not logged one by one");
    }
    // Writing a count restarts the interval, so the next line within it is held again.
    r.written = now;
    r.held = 0;
    r.first_held.clear();
}

std::string seconds_text(long long milliseconds) {
    char text[32];
    // Example: 30000 gives "30 s" and 1500 gives "1.5 s".
    if (milliseconds % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", milliseconds / 1000);
    } else {
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(milliseconds) / 1000.0);
    }
    return text;
}

}  // namespace recepcao
