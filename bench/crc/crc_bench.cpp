// The system's CRC-32 against zlib's crc32 (the anchor, and the judge in the
// tests) and against the raw library underneath, over random bytes: whole
// buffers of 1 KiB to 256 MiB, a file in the 4,095-byte blocks the callers
// chain, 80-byte lines each on its own (a declaration's records) and the
// 10-byte CRC texts a running CRC takes after each line. Then the record
// checks of a sealed-file reader right after the CRC of a large block, as
// the reader meets them after a block's CRC: they must cost what they cost
// after a block that left no vector state in use.
//
//   crc_bench [MiB of the large buffer, default 256, at least 1]
#include "platform/text/crc32.hpp"

#include <isa-l/crc.h>
#include <zlib.h>
#ifdef QND_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/timer/pair_timer.hpp"

namespace b = qnd::bench;

namespace {

using CrcFn = std::function<std::uint32_t(const unsigned char*, std::size_t)>;

std::uint32_t zlib_crc(const unsigned char* p, std::size_t n) {
    return static_cast<std::uint32_t>(::crc32(0, p, static_cast<uInt>(n)));
}

// CRCs of `count` pieces of `piece` bytes laid end to end, each on its own.
std::uint32_t pieces(const CrcFn& f, const unsigned char* p, std::size_t piece, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) sum += f(p + k * piece, piece);
    return sum;
}

int failures = 0;

__attribute__((target("avx"))) void vzeroupper() { __builtin_ia32_vzeroupper(); }

void clear_upper_vector_state() {
    static const bool kHasAvx = __builtin_cpu_supports("avx");
    if (kHasAvx) vzeroupper();
}

// What a sealed-file reader does per record: the CRC of the line, its
// ten-digit text, and the file's running CRC taking both (the line's part
// by combining). Over 70-byte bodies laid out every 80 bytes.
std::uint32_t record_checks(const unsigned char* p, std::size_t bytes) {
    std::uint32_t running = 0;
    qnd::Crc32Combiner combiner;
    for (std::size_t at = 0; at + 80 <= bytes; at += 80) {
        const std::uint32_t line = qnd::crc32_of(p + at, 70);
        char text[11];
        qnd::crc_text(line, text);
        running = combiner.combine(running, line, 70);
        qnd::crc32(text, 10, &running);
    }
    return running;
}

// Rounds of: the block's CRC by `block_crc` (not timed), then the record
// checks over `lines` (timed). Returns the seconds of the record checks.
double checks_after_block(const std::function<void(const unsigned char*, std::size_t)>& block_crc,
                          const unsigned char* block, std::size_t block_size, const unsigned char* lines,
                          std::size_t lines_size) {
    double seconds = 0;
    for (int round = 0; round < 20; ++round) {
        block_crc(block, block_size);
        const double t0 = b::now();
        b::keep(record_checks(lines, lines_size));
        seconds += b::now() - t0;
    }
    return seconds / 20;
}

void row(const std::string& label, const CrcFn& ours, const CrcFn& anchor, const unsigned char* p, std::size_t piece,
         std::size_t count) {
    if (pieces(ours, p, piece, count) != pieces(anchor, p, piece, count)) {
        std::printf("%s: CRC MISMATCH\n", label.c_str());
        ++failures;
    }
    const auto r = b::compare([&] { b::keep(pieces(ours, p, piece, count)); },
                              [&] { b::keep(pieces(anchor, p, piece, count)); });
    b::print_row(label, r, piece * count);
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "crc_bench", "[MiB]",
        "The system's CRC-32 against zlib's crc32 and against ISA-L's raw call (and libdeflate's when\n"
        "installed), over random bytes: whole buffers of 1 KiB, 100 KiB, 10 MiB and MiB mebibytes (256\n"
        "unless told, at least 1), a 4,095-byte chain, 80-byte lines, 10-byte texts; then a sealed-file\n"
        "reader's record checks right after a 1 MiB block's CRC. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS\n"
        "trade precision for time.",
        1);
    const std::size_t large = static_cast<std::size_t>(line.number(0, 256, 1, 64 * 1024)) << 20;
    // Every row reads from the one buffer: the standard sizes, the large
    // one, and a block followed by a block of lines for the record checks.
    const std::size_t longest = std::max(
        {large, *std::max_element(std::begin(b::kStandardSizes), std::end(b::kStandardSizes)), std::size_t{2} << 20});
    std::vector<unsigned char> data(longest + 64);
    std::mt19937_64 rng(42);
    for (auto& x : data) x = static_cast<unsigned char>(rng());
    const unsigned char* p = data.data() + 3;  // not aligned, as a caller's buffer may be

    const CrcFn ours = [](const unsigned char* q, std::size_t n) { return qnd::crc32_of(q, n); };
    const CrcFn chained = [](const unsigned char* q, std::size_t n) {
        std::uint32_t running = 0;
        for (std::size_t at = 0; at < n; at += 4095)
            qnd::crc32(q + at, static_cast<std::uint32_t>(std::min<std::size_t>(4095, n - at)), &running);
        return running;
    };
    const CrcFn zlib_chained = [](const unsigned char* q, std::size_t n) {
        uLong c = 0;
        for (std::size_t at = 0; at < n; at += 4095)
            c = ::crc32(c, q + at, static_cast<uInt>(std::min<std::size_t>(4095, n - at)));
        return static_cast<std::uint32_t>(c);
    };
    const CrcFn isal = [](const unsigned char* q, std::size_t n) { return crc32_gzip_refl(0, q, n); };

    b::print_conditions();
    std::printf("\nthe system's CRC-32 against zlib\n");
    b::print_header("qnd::crc32", "zlib crc32");
    std::vector<std::size_t> sizes(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    sizes.push_back(large);
    for (std::size_t n : sizes) row(b::size_label(n) + ", one call", ours, zlib_crc, p, n, 1);
    row(b::size_label(large) + ", 4095-byte chain", chained, zlib_chained, p, large, 1);
    row("80-byte lines, 1 MiB of them", ours, zlib_crc, p, 80, (1u << 20) / 80);
    row("10-byte texts, 100 KiB of them", ours, zlib_crc, p, 10, 10240);
    row("16-byte pieces, 100 KiB of them", ours, zlib_crc, p, 16, 6400);

    // The record checks right after a block's CRC, against the same checks
    // after zlib's CRC of the block with the upper vector state cleared by
    // the benchmark: upper halves left in use would slow every check after
    // them, on both sides, until something cleared them.
    std::printf("\nrecord checks (CRC, text, running CRC) of 1 MiB of 80-byte records"
                " right after the CRC of a 1 MiB block\n");
    b::print_header("after qnd::crc32 of the block", "after zlib crc32 of the block and vzeroupper");
    const unsigned char* block = p;
    const unsigned char* lines = p + (1u << 20);
    const auto after_ours = [](const unsigned char* q, std::size_t n) { b::keep(qnd::crc32_of(q, n)); };
    const auto after_clean = [](const unsigned char* q, std::size_t n) {
        b::keep(zlib_crc(q, n));
        clear_upper_vector_state();
    };
    b::print_row("record checks after a block",
                 b::compare_timed([&] { return checks_after_block(after_ours, block, 1u << 20, lines, 1u << 20); },
                                  [&] { return checks_after_block(after_clean, block, 1u << 20, lines, 1u << 20); }),
                 1u << 20);

    std::printf("\nthe system's CRC-32 against the raw library it runs on\n");
    b::print_header("qnd::crc32", "ISA-L crc32_gzip_refl");
    for (std::size_t n : sizes) row(b::size_label(n), ours, isal, p, n, 1);
    row("80-byte lines, 1 MiB of them", ours, isal, p, 80, (1u << 20) / 80);

#ifdef QND_HAVE_LIBDEFLATE
    // The other candidate, for the record of the choice.
    std::printf("\nthe raw libraries against zlib (the choice of the library)\n");
    const CrcFn deflate = [](const unsigned char* q, std::size_t n) { return libdeflate_crc32(0, q, n); };
    b::print_header("ISA-L / libdeflate", "zlib crc32");
    for (std::size_t n : sizes) {
        row("ISA-L " + b::size_label(n), isal, zlib_crc, p, n, 1);
        row("libdeflate " + b::size_label(n), deflate, zlib_crc, p, n, 1);
    }
    row("ISA-L 80-byte lines", isal, zlib_crc, p, 80, (1u << 20) / 80);
    row("libdeflate 80-byte lines", deflate, zlib_crc, p, 80, (1u << 20) / 80);
#endif
    return failures != 0 ? 1 : 0;
}
