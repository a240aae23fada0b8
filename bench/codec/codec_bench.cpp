// Implode and explode with our codec against StormLib's (the anchor) in the
// same run: text, a declaration's fixed-width records, random and zero bytes
// of 1 KiB, 100 KiB and 10 MiB (binary literals, 4096-byte dictionary). Each
// side keeps one work area across calls, as a caller that compresses many
// files does, and writes into a buffer it reuses. Prints the speed ratios
// and the size of our stream as a ratio of StormLib's; both streams must
// decode to the input on both sides.
#include "packaging/codec/implode.hpp"
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/timer/pair_timer.hpp"

namespace b = qnd::bench;
using Bytes = std::vector<unsigned char>;

namespace {

qnd::codec::testing::CodecsReused codecs;

// Binary literals, 4096-byte dictionary, on both sides.
void our_implode(const Bytes& in, Bytes& out) { codecs.our_implode(in, out, qnd::codec::kBinary, 4096); }
void storm_implode(const Bytes& in, Bytes& out) { codecs.storm_implode(in, out, qnd::codec::kBinary, 4096); }
void our_explode(const Bytes& in, Bytes& out) { codecs.our_explode(in, out); }
void storm_explode(const Bytes& in, Bytes& out) { codecs.storm_explode(in, out); }

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "codec_bench", "",
        "Implode and explode with our codec against StormLib's, each side keeping its work area: text,\n"
        "a declaration's fixed-width records, random and zero bytes of 1 KiB, 100 KiB and 10 MiB; both\n"
        "streams must decode to the input on both sides. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade\n"
        "precision for time.",
        0);
    b::print_conditions();
    b::print_header("our codec", "StormLib's implode/explode of the same bytes, each side keeping its work area");
    int failures = 0;
    for (const std::string kind : {"text", "records", "random", "zeros"}) {
        for (std::size_t size : b::kStandardSizes) {
            const Bytes input = kind == "text"      ? qnd::codec::testing::text_bytes(size, 7)
                                : kind == "records" ? qnd::codec::testing::record_bytes(size, 7)
                                : kind == "random"  ? qnd::codec::testing::random_bytes(size, 7)
                                                    : Bytes(size, 0);
            Bytes ours, storm, back;
            ours.reserve(size + size / 8 + 64);
            storm.reserve(size + size / 8 + 64);
            back.reserve(size);
            our_implode(input, ours);
            storm_implode(input, storm);
            our_explode(storm, back);
            failures += back != input;
            storm_explode(ours, back);
            failures += back != input;

            const std::string label = kind + " " + b::size_label(size);
            Bytes scratch_a, scratch_b;
            scratch_a.reserve(size + size / 8 + 64);
            scratch_b.reserve(size + size / 8 + 64);
            b::print_row(label + " implode",
                         b::compare([&] { our_implode(input, scratch_a); }, [&] { storm_implode(input, scratch_b); }),
                         size);
            scratch_a.reserve(size);
            scratch_b.reserve(size);
            b::print_row(label + " explode",
                         b::compare([&] { our_explode(ours, scratch_a); }, [&] { storm_explode(storm, scratch_b); }),
                         size);
            std::printf("%-30s stream size ours / StormLib: %.4f\n", "",
                        static_cast<double>(ours.size()) / static_cast<double>(storm.size()));
        }
    }
    if (failures != 0) std::printf("ROUND TRIP FAILED (%d)\n", failures);
    return failures != 0 ? 1 : 0;
}
