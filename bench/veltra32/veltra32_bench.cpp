// The outside validator stand-in's VLValida on declarations of 1 KiB to
// 100 MiB (lines of 60-300 bytes, every CRC right, so the copy is written)
// against two anchors, each named in the output:
//   [A] reading the same file and taking zlib's crc32 of it whole;
//   [B] the same work with zlib: the file read in 64 KiB blocks, the copy
//       written as it is read over the last one's (cut to length, as the
//       stand-in does), each line's control value compared with zlib's
//       crc32 of its text.
// Before a size is timed, both sides must agree: the stand-in accepts the
// file and its copy holds the file's bytes ([A]'s CRC), and [B] finds every
// control value right and writes the same copy.
// Then the growth of the process's peak resident memory during one call,
// which must not follow the file's size.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/line_checks/zlib_line_checks.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "platform/loader.hpp"
#include "platform/text/crc32.hpp"

namespace b = qnd::bench;
namespace fs = std::filesystem;

namespace {

using VLValidaFn = int (*)(const char*, const char*, const char*, char*, char*, int, int, const char*, const char*,
                           const char*);

std::string declaration(std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    std::string out;
    out.reserve(size + 400);
    auto line = [&](std::string body) {
        out += body;
        out += qnd::crc_text(qnd::crc32_of(body.data(), body.size()));
        out += "\r\n";
    };
    std::string header(200, ' ');
    header.replace(0, 8, "ZEHQ2008");
    header.replace(101, 10, "0123456789");
    line(header);
    while (out.size() < size) {
        std::string body(60 + rng() % 240, ' ');
        for (auto& c : body) c = static_cast<char>('0' + rng() % 43);
        line(body);
    }
    return out;
}

std::uint32_t read_and_crc(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    static std::vector<unsigned char> block(64 * 1024);
    uLong c = 0;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) c = ::crc32(c, block.data(), static_cast<uInt>(n));
    std::fclose(f);
    return static_cast<std::uint32_t>(c);
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "veltra32_bench", "",
        "The outside validator stand-in's VLValida on declarations of 1 KiB, 100 KiB, 10 MiB and 100 MiB\n"
        "against [A] reading the file and zlib's crc32 of it and [B] the same per-line work with zlib;\n"
        "then the peak memory one call adds. Files in the temporary folder. QND_BENCH_PAIRS and\n"
        "QND_BENCH_SAMPLE_MS trade precision for time.",
        0);
    if (std::getenv("QND_LIBDIR") == nullptr) setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    const auto valida = lib.ok() ? lib.function<VLValidaFn>("VLValida") : nullptr;
    if (valida == nullptr) {
        std::fprintf(stderr, "no VELTRA32 in %s\n", std::getenv("QND_LIBDIR"));
        return 1;
    }
    const fs::path folder = b::make_scratch("veltra32_bench", b::ScratchPlace::Temporary);
    const std::string dec = (folder / "DECL.DEC").string(), lmp = (folder / "1.LMP").string(),
                      err = (folder / "ERRO.TXT").string();
    char control[11];
    int failures = 0;
    auto validate = [&] {
        if (valida(dec.c_str(), lmp.c_str(), err.c_str(), control, nullptr, 101, 1800, "ZEHQ2008", "T9", "R9") != 0)
            ++failures;
    };

    const std::string anchor_copy = (folder / "2.LMP").string();
    b::print_conditions();
    std::printf("[A] reading the file and zlib's crc32 of it whole\n");
    std::printf("[B] the file read in 64 KiB blocks, the copy written over the last one's, each line's control value\n"
                "    compared with zlib's crc32 of its text\n");
    b::print_header("VLValida", "[A] or [B], as the row says");
    std::vector<std::size_t> sizes(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    sizes.push_back(std::size_t{100} << 20);
    for (std::size_t size : sizes) {
        { std::ofstream(dec, std::ios::binary) << declaration(size); }
        qnd::bench::LineChecks same;  // 64 KiB blocks, no running CRC
        same.overwrite_copy = true;
        const int before = failures;
        validate();
        const auto checked = qnd::bench::zlib_line_checks(dec.c_str(), anchor_copy.c_str(), same);
        const std::uint32_t file_crc = read_and_crc(dec.c_str());
        if (failures != before || !checked.ok || checked.mismatches != 0 || read_and_crc(lmp.c_str()) != file_crc ||
            read_and_crc(anchor_copy.c_str()) != file_crc) {
            std::printf("%s: the stand-in and the anchors do not agree on the file\n", b::size_label(size).c_str());
            failures = before + 1;
        }
        const auto r = b::compare(validate, [&] { b::keep(read_and_crc(dec.c_str())); });
        b::print_row(b::size_label(size) + " [A]", r, size);
        const auto s = b::compare(validate, [&] {
            b::keep(qnd::bench::zlib_line_checks(dec.c_str(), anchor_copy.c_str(), same).lines);
        });
        b::print_row(b::size_label(size) + " [B]", s, size);
    }
    std::printf("\npeak resident memory added by one call (the file itself is not held)\n");
    for (std::size_t size : sizes) {
        { std::ofstream(dec, std::ios::binary) << declaration(size); }
        validate();  // first touches of the library's pages are not the file's
        const std::size_t before = b::resident_memory();
        b::reset_peak_memory();
        validate();
        const std::size_t growth = b::peak_memory() - before;
        std::printf("%-12s file %10zu bytes, peak grew %8zu bytes (%.4f of the file)\n", b::size_label(size).c_str(),
                    size, growth, static_cast<double>(growth) / static_cast<double>(size));
    }
    if (failures != 0) std::printf("VALIDATION FAILED %d times\n", failures);
    return failures != 0 ? 1 : 0;
}
