#pragma once
// Why the server let a client go under its limits, or before its key
// exchange was done, counted per reason, and how many sessions ended with a
// delivery and without one, for the line the program prints when it stops;
// and the log of those clients and of the sessions without a delivery, at
// most one line a second per reason.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace recepcao {

enum class Refusal {
    HandshakeTime,       // the handshake was not done within its time of the accept
    UploadPace,          // the upload fell below the least pace
    CloseTime,           // a client with its reply neither read it nor closed in time
    AddressConnections,  // too many connections from one address in the handshake or the close
    AddressSessions,     // too many sessions from one address: reply 401
    FailedHandshake,     // closed before its key frame was in, or a key frame that does not open
};
inline constexpr std::size_t kRefusalReasons = 6;

// "handshake time", "connections per address"...
const char* refusal_name(Refusal reason);

class RefusalCounts {
public:
    void count(Refusal reason) { counts_[index(reason)].fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t of(Refusal reason) const {
        return counts_[index(reason)].load(std::memory_order_relaxed);
    }
    // A session (a connection whose key exchange was done) has ended, with
    // a delivery or without one; a session let go under a limit without a
    // delivery is counted under its limit alone.
    void count_delivered() { delivered_.fetch_add(1, std::memory_order_relaxed); }
    void count_undelivered() { undelivered_.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t delivered() const { return delivered_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t undelivered() const { return undelivered_.load(std::memory_order_relaxed); }
    // "handshake time 3, upload pace 0, close time 1, connections per address 0, sessions per
    // address 2; failed handshakes 7; sessions delivered 120, ended without a delivery 4"
    [[nodiscard]] std::string summary() const;

private:
    static constexpr std::size_t index(Refusal reason) { return static_cast<std::size_t>(reason); }
    std::array<std::atomic<std::uint64_t>, kRefusalReasons> counts_{};
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> undelivered_{0};
};

// The log lines of the clients let go, and of the sessions that ended
// without a delivery otherwise. A flood of connections (idle ones from many
// addresses, connect-and-close by the thousand, key exchanges closed at
// once) would otherwise write a line each and fill the disk the log is on:
// per reason, a line is written when none was in the second before it, and
// the lines within that second are only counted; once the second is over
// the count is written in one line of its own (a count of one is the line
// itself),
//
//   reception-server: 1532 more clients let go for connections per address in 1 s, not logged one by one
//   reception-server: 517 more sessions ended without a delivery in 1 s, not logged one by one
//
// and at the latest when the server stops (write_all). Thread-safe.
class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit RefusalLog(std::function<void(std::string_view)> write,
                        Clock::duration interval = std::chrono::seconds(1));

    // The line of a client let go for `reason`, written or counted. True when
    // a count began with it: write_due must then be called by the time
    // next_due() names.
    bool refused(Refusal reason, std::string_view line, Clock::time_point now);
    // The same for the line of a session that ended without a delivery.
    bool undelivered(std::string_view line, Clock::time_point now);
    // Any other line, at once.
    void write(std::string_view line) { write_(line); }
    // Writes the counts whose second is over; the time the next count falls
    // due, when one is held.
    std::optional<Clock::time_point> write_due(Clock::time_point now);
    // Writes every count held, its second over or not.
    void write_all(Clock::time_point now);

private:
    struct Reason {
        std::optional<Clock::time_point> written;  // the last line written for it
        std::uint64_t held = 0;                    // lines counted since
        std::string first_held;                    // written as it is when it stays the only one
    };
    // The refusals' reasons, then the sessions without a delivery.
    static constexpr std::size_t kUndelivered = kRefusalReasons;
    bool hold(std::size_t reason, std::string_view line, Clock::time_point now);
    void write_count(std::size_t reason, Reason& r, Clock::time_point now);

    std::function<void(std::string_view)> write_;
    Clock::duration interval_;
    std::mutex mutex_;
    std::array<Reason, kRefusalReasons + 1> reasons_{};
};

// Seconds as a log line shows a limit: "30 s", "1.5 s".
std::string seconds_text(long long milliseconds);

}  // namespace recepcao
