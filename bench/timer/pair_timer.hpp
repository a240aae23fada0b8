#pragma once
// The benchmarks' one timer. Ours and its anchor run in alternating pairs
// (ours first in even pairs, the anchor first in odd ones) after a warm-up,
// so a busy neighbour or a clock change hits both sides alike; each pair
// gives one ratio, anchor time / our time (above 1: ours is faster), and a
// benchmark prints the median and the min-max of those ratios.
//
//   #include "bench/timer/pair_timer.hpp"
//   namespace b = qnd::bench;
//   b::print_conditions();
//   b::print_header("ours", "zlib crc32");
//   for (std::size_t size : b::kStandardSizes) {
//       const auto r = b::compare([&] { ours(data, size); }, [&] { anchor(data, size); });
//       b::print_row(b::size_label(size), r);
//   }
//
// CMake: link `qnd_bench_timer`. A side whose set-up must stay outside the
// timing measures itself and goes through compare_timed. QND_BENCH_PAIRS
// and QND_BENCH_SAMPLE_MS change the number of pairs and the shortest sample
// (for a quick look; published figures use the defaults).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qnd::bench {

struct Settings {
    int pairs = 21;                  // measured pairs
    int warmup_pairs = 2;            // run and dropped
    double min_sample_seconds = 0.02;  // one sample repeats a run until it lasts this long
    int max_repeats = 1 << 20;
};

// The settings with the environment's overrides applied.
Settings default_settings();

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

struct PairResult {
    Spread ratio;           // anchor seconds / our seconds, per pair
    Spread ours_seconds;    // one run
    Spread anchor_seconds;  // one run
    int repeats = 1;        // runs per sample, the same on both sides
    int pairs = 0;
};

Spread spread_of(std::vector<double> values);

// Times runs of two sides; each sample repeats its side `repeats` times,
// chosen after the warm-up so that the faster side's sample lasts at least
// min_sample_seconds.
PairResult compare(const std::function<void()>& ours, const std::function<void()>& anchor,
                   const Settings& settings = default_settings());

// For sides that time themselves: each call runs once and returns its seconds.
PairResult compare_timed(const std::function<double()>& ours, const std::function<double()>& anchor,
                         const Settings& settings = default_settings());

// 1 KiB, 100 KiB and 10 MiB: the sizes every benchmark reports, besides its own large one.
inline constexpr std::size_t kStandardSizes[] = {1024, 100 * 1024, 10 * 1024 * 1024};
std::string size_label(std::size_t bytes);  // "1 KiB", "100 KiB", "10 MiB", "256 MiB"

// The machine's load and processor count, so a reader can judge the run,
// and the settings its rows are measured with (the environment's, unless
// given).
void print_conditions();
void print_conditions(const Settings& settings);
void print_header(const char* ours, const char* anchor);
// label, ratio median [min-max], our and the anchor's median time per run,
// and the throughput of both when bytes is given.
void print_row(const std::string& label, const PairResult& result, std::size_t bytes = 0);

// Seconds on the monotonic clock.
double now();

// Keeps the compiler from dropping work whose result nothing reads.
template <class T>
inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// Peak resident memory of this process (bytes) since the last reset; the
// reset lets one benchmark measure several steps in turn.
void reset_peak_memory();
std::size_t peak_memory();
std::size_t resident_memory();

}  // namespace qnd::bench
