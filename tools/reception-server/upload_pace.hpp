#pragma once
// The least pace of an upload: every stretch of `window` that lies wholly
// inside the upload must bring at least `least_rate` bytes per second. A
// slow line passes as long as it keeps that average (a 20 MB declaration at
// 1 KiB/s takes hours and is still taken); a client that trickles a byte
// now and then to keep its session is let go within one window, however
// fast it began.
//
// The record is coarse: arrivals within 1/64 of the window share one entry
// (dated at the last of them, so that the rule errs on the client's side by
// at most that much), which bounds the memory per session whatever the
// number of reads.
#include <chrono>
#include <cstdint>
#include <deque>

namespace recepcao {

class UploadPace {
public:
    using Clock = std::chrono::steady_clock;

    // `least_rate` 0: no rule.
    UploadPace(Clock::time_point start, std::uint64_t least_rate, std::chrono::milliseconds window);

    // `total` bytes have come by `now` (never less than before).
    void record(Clock::time_point now, std::uint64_t total);

    // When the rule fails if nothing more comes; time_point::max() without a rule.
    [[nodiscard]] Clock::time_point deadline() const;

    std::uint64_t least_rate() const { return least_rate_; }
    std::chrono::milliseconds window() const { return window_; }

private:
    struct Arrival {
        Clock::time_point opened;  // when its entry began to gather arrivals
        Clock::time_point at;      // the last arrival it holds
        std::uint64_t total;       // bytes by then
    };

    Clock::time_point start_;
    std::uint64_t least_rate_;
    std::chrono::milliseconds window_;
    Clock::duration grain_;
    std::uint64_t total_ = 0;
    std::deque<Arrival> arrivals_;  // oldest first; the first one is dated at or before now - window
};

}  // namespace recepcao
