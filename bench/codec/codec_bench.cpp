// Implode and explode of 32 MiB each of text, random and zero bytes (binary
// literals, 4096-byte dictionary), with our codec and with StormLib's, the
// anchor, in the same run. Prints, per input and direction, our speed as a
// multiple of StormLib's, and the size of our stream as a ratio of StormLib's.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace qnd::codec::testing;

namespace {

double seconds_of(const std::function<void()>& run) {
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        if (d.count() < best) best = d.count();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t size = std::size_t{32} << 20;
    if (argc > 1) size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) << 20;
    struct Input {
        const char* name;
        Bytes data;
    } inputs[] = {{"text", text_bytes(size, 7)}, {"random", random_bytes(size, 7)}, {"zeros", Bytes(size, 0)}};

    std::printf("%-7s %22s %22s %12s\n", "input", "implode speed ×Storm", "explode speed ×Storm", "size ÷Storm");
    int failures = 0;
    for (const auto& in : inputs) {
        Bytes ours, storm;
        const double t_ours_c = seconds_of([&] { ours = our_implode(in.data, 0, 4096); });
        const double t_storm_c = seconds_of([&] { storm = storm_implode(in.data, 0, 4096); });
        Bytes back;
        const double t_ours_d = seconds_of([&] { our_explode(storm, back); });
        if (back != in.data) ++failures;
        const double t_storm_d = seconds_of([&] { storm_explode(ours, back); });
        if (back != in.data) ++failures;
        std::printf("%-7s %22.2f %22.2f %12.4f\n", in.name, t_storm_c / t_ours_c, t_storm_d / t_ours_d,
                    static_cast<double>(ours.size()) / static_cast<double>(storm.size()));
        std::printf("        (StormLib: implode %.1f MB/s, explode %.1f MB/s)\n",
                    static_cast<double>(in.data.size()) / t_storm_c / 1e6,
                    static_cast<double>(in.data.size()) / t_storm_d / 1e6);
    }
    if (failures) std::printf("ROUND TRIP FAILED (%d)\n", failures);
    return failures ? 1 : 0;
}
