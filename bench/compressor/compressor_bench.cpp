// Packing a file into a one-volume set with the compressor (the file read,
// imploded, written as a volume that appears whole), against StormLib's
// implode alone over the same bytes in memory, the anchor, in the same run:
// text and random bytes of 1 KiB, 100 KiB, 10 MiB and 100 MiB. Prints the
// speed ratios and the size of the set as a ratio of StormLib's stream.
// Before a size is timed, its set is unpacked again and must give the file
// back, and StormLib's stream must explode to the same bytes.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"
#include "packaging/compressor/operacoes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "platform/read_file.hpp"

namespace b = qnd::bench;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

qnd::codec::testing::CodecsReused codecs;

// Binary literals, 4096-byte dictionary.
void storm_implode(const Bytes& in, Bytes& out) { codecs.storm_implode(in, out, 0, 4096); }

// The set unpacked into `back` gives `input` again, and StormLib's stream
// explodes to it.
bool both_give_back(const Bytes& input, const fs::path& set, const fs::path& back) {
    Bytes storm, exploded;
    storm_implode(input, storm);
    codecs.storm_explode(storm, exploded);
    std::error_code ec;
    fs::remove_all(back, ec);
    fs::create_directories(back, ec);
    if (qnd::compressor::descomprimir(set.c_str(), back.c_str(), nullptr) != 1) return false;
    const qnd::ReadResult unpacked = qnd::read_regular_file(back / "DECLARACAO.TXT", input.size() + 1);
    return unpacked.ok() && exploded == input &&
           unpacked.bytes == std::string_view(reinterpret_cast<const char*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "compressor_bench", "",
        "Packing a file into a one-volume set with the compressor against StormLib's implode alone over\n"
        "the same bytes in memory: text and random bytes of 1 KiB, 100 KiB, 10 MiB and 100 MiB (files in\n"
        "/dev/shm when there is one). QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade precision for time.",
        0);
    // Memory-backed when there is /dev/shm, so the figure is the compressor's and not the disk's.
    const fs::path folder = b::make_scratch("compressor_bench", b::ScratchPlace::Memory);
    fs::create_directories(folder / "config");
    setenv("QND_WINDIR", (folder / "config").c_str(), 1);
    const fs::path source = folder / "DECLARACAO.TXT";
    const fs::path set = folder / "CONJUNTO.ZOL";

    b::print_conditions();
    b::print_header("Comprimir (file to one-volume set)", "StormLib implode in memory");
    int failures = 0;
    std::vector<std::size_t> sizes(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    sizes.push_back(std::size_t{100} << 20);
    for (const char* kind : {"text", "random"}) {
        for (const std::size_t size : sizes) {
            const Bytes input = std::string(kind) == "text" ? qnd::codec::testing::text_bytes(size, 7)
                                                            : qnd::codec::testing::random_bytes(size, 7);
            {
                std::ofstream out(source, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            }
            qnd::compressor::adiciona_arquivo(source.c_str());
            if (qnd::compressor::comprimir(set.c_str(), nullptr) != 1 || !both_give_back(input, set, folder / "back")) {
                std::printf("%s %s: the set or StormLib's stream does not give the file back\n", kind,
                            b::size_label(size).c_str());
                ++failures;
            }
            Bytes storm;
            storm.reserve(size + size / 8 + 64);
            b::Settings settings = b::default_settings();
            if (size > (std::size_t{10} << 20)) settings.pairs = std::min(settings.pairs, 5);
            const b::PairResult r = b::compare(
                [&] {
                    qnd::compressor::adiciona_arquivo(source.c_str());
                    failures += qnd::compressor::comprimir(set.c_str(), nullptr) != 1;
                },
                [&] { storm_implode(input, storm); }, settings);
            b::print_row(std::string(kind) + " " + b::size_label(size), r, size);
            std::printf("%-30s set size / StormLib stream: %.4f\n", "",
                        static_cast<double>(fs::file_size(set)) / static_cast<double>(storm.size()));
        }
    }
    if (failures != 0) std::printf("PACKING FAILED (%d)\n", failures);
    return failures != 0 ? 1 : 0;
}
