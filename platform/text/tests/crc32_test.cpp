#include "platform/text/crc32.hpp"

#include <cpuid.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

TEST(Crc32, MatchesZlibOverRandomChainSplits) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> data(rng() % 5000 + 1);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        const auto expected = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));

        std::uint32_t running = 0;
        std::uint32_t last = 0;
        std::size_t at = 0;
        while (at < data.size()) {
            const std::size_t piece = std::min<std::size_t>(data.size() - at, rng() % 700 + 1);
            last = qnd::crc32(data.data() + at, static_cast<std::uint32_t>(piece), &running);
            at += piece;
        }
        EXPECT_EQ(last, expected);
        EXPECT_EQ(running, expected);
        EXPECT_EQ(qnd::crc32(data.data(), static_cast<std::uint32_t>(data.size()), nullptr), expected);
    }
}

TEST(Crc32, OfAStreamFromWhereItStandsToItsEnd) {
    // Lengths around the 4,095-byte block, and a stream read partly before.
    std::mt19937 rng(99);
    for (const std::size_t size : {0u, 1u, 4094u, 4095u, 4096u, 8190u, 20000u}) {
        std::vector<unsigned char> data(size);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        if (size > 0) {
            ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
        }
        std::rewind(f);
        EXPECT_EQ(qnd::crc32_of_stream(f), static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(size))))
            << size;
        if (size > 10) {
            std::fseek(f, 10, SEEK_SET);
            EXPECT_EQ(qnd::crc32_of_stream(f), qnd::crc32_of(data.data() + 10, size - 10));
        }
        std::fclose(f);
    }
    // A stream that cannot be read (opened for writing only) is a failure, not a CRC of nothing.
    std::FILE* w = std::fopen("/dev/null", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qnd::crc32_of_stream(w), std::nullopt);
    std::fclose(w);
}

TEST(Crc32, EdgeRules) {
    const char text[] = "123456789";
    EXPECT_EQ(qnd::crc32(text, 9, nullptr), 0xCBF43926u);  // the standard check value

    std::uint32_t running = 0xDEADBEEF;
    EXPECT_EQ(qnd::crc32(text, 0, &running), 0u);
    EXPECT_EQ(running, 0xDEADBEEFu);

    EXPECT_EQ(qnd::crc32(nullptr, 5, &running), 0xDEADBEEFu);
    EXPECT_EQ(running, 0xDEADBEEFu);
    EXPECT_EQ(qnd::crc32(nullptr, 5, nullptr), 0u);
}

TEST(Crc32, MatchesZlibAtEveryLengthAndAlignmentOfTheFoldingPaths) {
    // The folding code changes path with the length (under 16 bytes, under
    // 64, under 256, the wide loop) and may take aligned loads: every short
    // length, and long ones at each start offset, against zlib.
    std::mt19937 rng(99);
    std::vector<unsigned char> data((3u << 20) + 64);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 1000u, 4095u, 65543u, (3u << 20) + 1}) lengths.push_back(n);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n : lengths) {
            const auto expected = static_cast<std::uint32_t>(::crc32(0, data.data() + offset, static_cast<uInt>(n)));
            ASSERT_EQ(qnd::crc32_of(data.data() + offset, n), expected) << "length " << n << " at " << offset;
        }
    }
}

TEST(Crc32, CombineMatchesZlib) {
    std::mt19937_64 rng(7);
    qnd::Crc32Combiner combiner;
    const std::uint64_t lengths[] = {0, 1, 3, 10, 80, 81, 80, 80, 4096, 1u << 20, 5'000'000'000ull, 80};
    for (int round = 0; round < 50; ++round) {
        for (const std::uint64_t n : lengths) {
            const auto a = static_cast<std::uint32_t>(rng());
            const auto b = static_cast<std::uint32_t>(rng());
            const auto expected = static_cast<std::uint32_t>(::crc32_combine64(a, b, static_cast<z_off64_t>(n)));
            EXPECT_EQ(qnd::crc32_combine(a, b, n), expected) << n;
            EXPECT_EQ(combiner.combine(a, b, n), expected) << n;
        }
    }
    // Combining the CRCs of a file's lines gives the CRC of the file.
    std::vector<unsigned char> data(10000);
    for (auto& x : data) x = static_cast<unsigned char>(rng());
    std::uint32_t running = 0;
    for (std::size_t at = 0; at < data.size(); at += 80)
        running = combiner.combine(running, qnd::crc32_of(data.data() + at, std::min<std::size_t>(80, data.size() - at)),
                                   std::min<std::size_t>(80, data.size() - at));
    EXPECT_EQ(running, qnd::crc32_of(data.data(), data.size()));
}

// Which parts of the processor's extended state are in use (XGETBV with
// ECX = 1), or nullopt where the processor cannot tell.
std::optional<std::uint64_t> extended_state_in_use() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(0xD, 1, &a, &b, &c, &d) == 0 || (a & (1u << 2)) == 0) return std::nullopt;
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (std::uint64_t{hi} << 32) | lo;
}

TEST(Crc32, LeavesNoUpperVectorStateBehind) {
    // Legacy SSE code after a CRC would pay for upper register halves left
    // in use by the wide folding code; the CRC clears them before returning.
    constexpr std::uint64_t kUpperHalves = (1u << 2) | (1u << 6);  // YMM_Hi128, ZMM_Hi256
    std::vector<unsigned char> block(1u << 20, 0x5A);
    for (const std::size_t n : {block.size(), std::size_t{4095}, std::size_t{80}, std::size_t{16}}) {
        std::uint32_t running = 0;
        const std::uint32_t crc = qnd::crc32(block.data(), static_cast<std::uint32_t>(n), &running);
        const auto in_use = extended_state_in_use();
        EXPECT_EQ(crc, static_cast<std::uint32_t>(::crc32(0, block.data(), static_cast<uInt>(n))));
        if (in_use) {
            EXPECT_EQ(*in_use & kUpperHalves, 0u) << n << " bytes";
        }
        const std::uint32_t whole = qnd::crc32_of(block.data(), n);
        const auto after_whole = extended_state_in_use();
        EXPECT_EQ(whole, crc);
        if (after_whole) {
            EXPECT_EQ(*after_whole & kUpperHalves, 0u) << n << " bytes";
        }
    }
}

TEST(Crc32, TextIsTenDigitsFromThirtyTwoBits) {
    EXPECT_EQ(qnd::crc_text(0), "0000000000");
    EXPECT_EQ(qnd::crc_text(0xCBF43926u), "3421780262");
    EXPECT_EQ(qnd::crc_text(0xFFFFFFFFu), "4294967295");
    std::mt19937 rng(5);
    for (int k = 0; k < 100000; ++k) {
        const std::uint32_t v = k < 40 ? (1u << (k % 32)) - (k / 32) : static_cast<std::uint32_t>(rng());
        char expected[16];
        std::snprintf(expected, sizeof expected, "%010u", static_cast<unsigned>(v));
        char got[11];
        qnd::crc_text(v, got);
        ASSERT_STREQ(got, expected);
    }
}

}  // namespace
