// Packing 100 MiB into a one-volume set with the compressor (files read,
// imploded, written as a volume and made to appear whole), against StormLib's
// implode alone over the same bytes in memory, the anchor, in the same run.
// Prints, per input, our speed as a multiple of StormLib's and the size of
// the set as a ratio of StormLib's stream.
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"
#include "packaging/compressor/operacoes.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace qnd::codec::testing;
namespace fs = std::filesystem;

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
    std::size_t size = std::size_t{100} << 20;
    if (argc > 1) size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) << 20;
    // Memory-backed when there is /dev/shm, so the figure is the compressor's and not the disk's.
    const fs::path folder = fs::path(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") /
                            ("qnd_compressor_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    setenv("QND_WINDIR", (folder / "config").c_str(), 1);

    struct Input {
        const char* name;
        Bytes data;
    } inputs[] = {{"text", text_bytes(size, 7)}, {"random", random_bytes(size, 7)}};

    std::printf("%-7s %18s %14s\n", "input", "pack speed ×Storm", "size ÷Storm");
    int failures = 0;
    for (const auto& in : inputs) {
        const fs::path source = folder / "DECLARACAO.TXT";
        const fs::path set = folder / "CONJUNTO.ZOL";
        {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(in.data.data()), static_cast<std::streamsize>(in.data.size()));
        }
        const double ours = seconds_of([&] {
            qnd::compressor::adiciona_arquivo(source.c_str());
            if (qnd::compressor::comprimir(set.c_str(), nullptr) != 1) ++failures;
        });
        Bytes storm;
        const double anchor = seconds_of([&] { storm = storm_implode(in.data, 0, 4096); });
        std::printf("%-7s %18.2f %14.4f\n", in.name, anchor / ours,
                    static_cast<double>(fs::file_size(set)) / static_cast<double>(storm.size()));
        std::printf("        (compressor %.1f MB/s, StormLib implode %.1f MB/s)\n",
                    static_cast<double>(in.data.size()) / ours / 1e6, static_cast<double>(in.data.size()) / anchor / 1e6);
    }
    fs::remove_all(folder);
    if (failures) std::printf("PACKING FAILED (%d)\n", failures);
    return failures ? 1 : 0;
}
