/*
 * Measures our code against an anchor and prints the results. default_settings applies the
 * environment's overrides; compare times one call of each side to choose how many runs make a
 * sample, then hands both sides to alternate, while compare_timed passes sides that time
 * themselves with one run per sample. alternate runs the pairs, drops the warm-up ones, and
 * reduces each side's times and the per-pair ratios through spread_of. The print functions format
 * the conditions, the header and one row per case, and the memory functions read this process's
 * /proc status.
 */
#include "bench/timer/pair_timer.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qnd::bench {

namespace {

// Falls back when the variable is unset, empty, not a number or not positive: "abc" and "0" give
// the fallback, while "5x" gives 5 because strtod stops at the x.
double env_number(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && value > 0 ? value : fallback;
}

// A field of /proc/self/status in kB ("VmHWM:     1234 kB"), in bytes.
std::size_t status_field(const char* name) {
    // Returns 0 when the file or the field is missing; otherwise the number in kB times 1024, so
    // "VmHWM:  1234 kB" gives 1263616.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    }
    return 0;
}

template <class RunOurs, class RunAnchor>
PairResult alternate(RunOurs&& ours, RunAnchor&& anchor, int repeats, const Settings& s) {
    std::vector<double> ratios, ours_times, anchor_times;
    // Pairs count up from -warmup_pairs, so the defaults run pairs -2 through 20 (23 in all). (-1
    // & 1) is 1, so the sides keep alternating across the step from warm-up to measured pairs.
    for (int pair = -s.warmup_pairs; pair < s.pairs; ++pair) {
        double t_ours, t_anchor;
        if ((pair & 1) == 0) {
            t_ours = ours();
            t_anchor = anchor();
        } else {
            t_anchor = anchor();
            t_ours = ours();
        }
        // A warm-up pair is dropped only after both sides have run.
        if (pair < 0) continue;
        // A sample holds `repeats` runs, so dividing gives the seconds of one run.
        t_ours /= repeats;
        t_anchor /= repeats;
        ours_times.push_back(t_ours);
        anchor_times.push_back(t_anchor);
        // A zero time for ours would divide by zero, so that pair records a ratio of 0, which
        // pulls the median down.
        ratios.push_back(t_ours > 0 ? t_anchor / t_ours : 0);
    }
    PairResult r;
    r.ratio = spread_of(ratios);
    r.ours_seconds = spread_of(ours_times);
    r.anchor_seconds = spread_of(anchor_times);
    r.repeats = repeats;
    r.pairs = s.pairs;
    return r;
}

}  // namespace

Settings default_settings() {
    Settings s;
    // The cast truncates: "2.7" gives 2 pairs, and "0.5" gives 0 pairs, which leaves every Spread
    // at zeros.
    s.pairs = static_cast<int>(env_number("QND_BENCH_PAIRS", s.pairs));
    // The variable is in milliseconds and the setting is in seconds: 1 becomes 0.001.
    s.min_sample_seconds = env_number("QND_BENCH_SAMPLE_MS", s.min_sample_seconds * 1000) / 1000;
    return s;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Spread spread_of(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5.
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

PairResult compare(const std::function<void()>& ours, const std::function<void()>& anchor, const Settings& s) {
    // One timed call of each side first: it warms caches and tells how many
    // runs make a sample long enough for the clock.
    double t0 = now();
    ours();
    const double one_ours = now() - t0;
    t0 = now();
    anchor();
    const double one_anchor = now() - t0;
    // The floor keeps the division finite when a call measured as zero.
    const double fastest = std::max(std::min(one_ours, one_anchor), 1e-9);
    // With 0.02 s samples and a fastest call of 0.0003 s, ceil(66.7) gives 67 repeats, clamped to
    // between 1 and max_repeats.
    const int repeats = static_cast<int>(
        std::clamp(std::ceil(s.min_sample_seconds / fastest), 1.0, static_cast<double>(s.max_repeats)));
    auto sample = [repeats](const std::function<void()>& run) {
        // It captures `run` by reference, which holds because the std::function arguments outlive
        // the call to alternate.
        return [&run, repeats] {
            const double start = now();
            for (int k = 0; k < repeats; ++k) run();
            return now() - start;
        };
    };
    return alternate(sample(ours), sample(anchor), repeats, s);
}

PairResult compare_timed(const std::function<double()>& ours, const std::function<double()>& anchor,
                         const Settings& s) {
    return alternate([&] { return ours(); }, [&] { return anchor(); }, 1, s);
}

std::string size_label(std::size_t bytes) {
    char text[32];
    // Only exact multiples take a unit: 1.5 MiB prints as "1536 KiB", and 1536 bytes prints as
    // "1536 B".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        std::snprintf(text, sizeof text, "%zu MiB", bytes >> 20);
    } else if (bytes >= 1024 && bytes % 1024 == 0) {
        std::snprintf(text, sizeof text, "%zu KiB", bytes >> 10);
    } else {
        std::snprintf(text, sizeof text, "%zu B", bytes);
    }
    return text;
}

void print_conditions() { print_conditions(default_settings()); }

void print_conditions(const Settings& s) {
    double load[3] = {0, 0, 0};
    // If the read fails, the loads print as 0.
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    char samples[48] = "one run per sample";
    if (s.min_sample_seconds > 0) std::snprintf(samples, sizeof samples, "samples >= %.0f ms", s.min_sample_seconds * 1000);
    std::printf("machine: %ld processors, load %.2f %.2f %.2f; %d pairs after %d warm-up pairs, %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2], s.pairs, s.warmup_pairs, samples);
    std::printf("ratio = anchor time / our time per pair (above 1: ours is faster); median [min-max]\n");
}

void print_header(const char* ours, const char* anchor) {
    std::printf("%-30s %7s %17s %12s %12s   (ours: %s; anchor: %s)\n", "case", "ratio", "[min-max]", "ours",
                "anchor", ours, anchor);
}

namespace {
std::string time_text(double seconds) {
    char text[32];
    // Example: 2.5e-6 s falls in the second branch and prints "2.50 us".
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    }
    return text;
}
}  // namespace

void print_row(const std::string& label, const PairResult& r, std::size_t bytes) {
    char range[40];
    std::snprintf(range, sizeof range, "[%.2f-%.2f]", r.ratio.min, r.ratio.max);
    std::printf("%-30s %7.2f %17s %12s %12s", label.c_str(), r.ratio.median, range,
                time_text(r.ours_seconds.median).c_str(), time_text(r.anchor_seconds.median).c_str());
    // Throughput is in decimal MB and is left out when either median is zero: 10 MiB (10.49 MB) in
    // 0.01 s prints 1049.
    if (bytes > 0 && r.ours_seconds.median > 0 && r.anchor_seconds.median > 0) {
        const double mb = static_cast<double>(bytes) / 1e6;
        std::printf("   %.0f / %.0f MB/s", mb / r.ours_seconds.median, mb / r.anchor_seconds.median);
    }
    std::printf("\n");
    // The flush makes each row appear as it is measured, even when stdout is a pipe or a file.
    std::fflush(stdout);
}

void reset_peak_memory() {
    // "5" resets the peak resident size the kernel keeps (VmHWM).
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t peak_memory() { return status_field("VmHWM"); }

std::size_t resident_memory() { return status_field("VmRSS"); }

}  // namespace qnd::bench
