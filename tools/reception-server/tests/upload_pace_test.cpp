// The least pace of an upload, on a clock of the test's own: when a client
// that stops sending is let go, whatever came before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/reception-server/upload_pace.hpp"

namespace {

using namespace std::chrono_literals;
using recepcao::UploadPace;
using Clock = UploadPace::Clock;

const Clock::time_point kStart = Clock::time_point{} + 1000h;

struct Arrival {
    std::chrono::milliseconds at;  // after the start
    std::uint64_t total;           // bytes by then
};

// `per_second` bytes at each whole second from 1 to `seconds`.
std::vector<Arrival> steady(std::uint64_t per_second, int seconds, std::uint64_t before = 0, int from = 1) {
    std::vector<Arrival> a;
    for (int s = from; s < from + seconds; ++s) {
        before += per_second;
        a.push_back({std::chrono::seconds(s), before});
    }
    return a;
}

std::vector<Arrival> join(std::vector<Arrival> a, const std::vector<Arrival>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// As a session uses it: after each arrival, a client whose end has come is
// let go then; else it is let go at the end the last arrival leaves.
std::chrono::milliseconds let_go(UploadPace& pace, const std::vector<Arrival>& arrivals) {
    for (const Arrival& a : arrivals) {
        pace.record(kStart + a.at, a.total);
        if (pace.deadline() <= kStart + a.at) return a.at;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(pace.deadline() - kStart);
}

}  // namespace

TEST(UploadPace, AClientThatStopsIsLetGoOnceAWholeWindowFallsShort) {
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        std::chrono::milliseconds let_go;  // after the start
    };
    // 1 KiB/s over 60 s: every window must hold 61,440 bytes.
    const Case cases[] = {
        {"nothing at all: one window after the start", {}, 60s},
        {"a byte a second: one window after the start", steady(1, 59), 60s},
        {"a fast start, then silence: one window after the last bytes", {{1s, 10'000'000}}, 61s},
        {"a fast start, then a byte a second", join({{1s, 10'000'000}}, steady(1, 30, 10'000'000, 2)), 61s},
        // The window that ends a second after the last arrival still holds 60 arrivals.
        {"exactly the least pace", steady(1024, 120), 121s},
        // Twice the pace: the last 30 s alone hold a window's worth.
        {"twice the pace", steady(2048, 120), 151s},
        // The first window ends a byte short: what comes after does not mend it.
        {"the least pace but one byte short, once", join(steady(1024, 59), steady(1024, 61, 1024 * 59 - 1, 60)), 60s},
        {"a byte a second for longer than a window", steady(1, 90), 60s},
    };
    for (const Case& c : cases) {
        UploadPace pace(kStart, 1024, 60s);
        EXPECT_EQ(let_go(pace, c.arrivals), c.let_go) << c.what;
    }
}

TEST(UploadPace, NoLeastPaceNeverEnds) {
    UploadPace pace(kStart, 0, 60s);
    pace.record(kStart + 1s, 1);
    EXPECT_EQ(pace.deadline(), Clock::time_point::max());
}

TEST(UploadPace, ArrivalsCloserThanItsGrainErrOnTheClientsSide) {
    // 10 bytes/s over 64 s (640 bytes a window), a grain of 1 s: nine
    // arrivals within one second share an entry. The exact end is a window
    // after the third one (the first that leaves less than 640 behind it).
    UploadPace pace(kStart, 10, 64s);
    for (int i = 1; i <= 9; ++i) pace.record(kStart + i * 100ms, static_cast<std::uint64_t>(i) * 100);
    const auto end = pace.deadline() - kStart;
    EXPECT_GE(end, std::chrono::duration_cast<Clock::duration>(64s + 300ms));
    EXPECT_LE(end, std::chrono::duration_cast<Clock::duration>(64s + 300ms + 1s));
}

TEST(UploadPace, AHugeNumberOfReadsKeepsTheRuleExact) {
    // A read every millisecond for five windows at twice the pace: the
    // record stays coarse, yet the end is a window after the first arrival
    // that leaves less than a window's worth behind it, give or take a grain.
    UploadPace pace(kStart, 1000, 10s);
    std::uint64_t total = 0;
    for (int ms = 1; ms <= 50'000; ++ms) {
        total += 2;
        pace.record(kStart + std::chrono::milliseconds(ms), total);
    }
    // 10,000 bytes a window: the first arrival with less than that behind
    // it came at 45.001 s.
    const auto end = pace.deadline() - kStart;
    EXPECT_GE(end, std::chrono::duration_cast<Clock::duration>(55001ms));
    EXPECT_LE(end, std::chrono::duration_cast<Clock::duration>(55001ms) + std::chrono::duration_cast<Clock::duration>(10s) / 64);
}
