// The codec judged by StormLib's implode/explode: each decodes the other's
// streams, over a table of inputs in both literal modes and all three
// dictionaries; plus the coding rules a decode-only comparison cannot see,
// and the failures of corrupt, cut and malformed streams.
#include "packaging/codec/implode.hpp"
#include "packaging/codec/tests/samples.hpp"
#include "packaging/codec/tests/stormlib.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

namespace qnd::codec::testing {
namespace {

Bytes repeat_of(const Bytes& unit, std::size_t n) {
    Bytes out;
    while (out.size() < n) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(n);
    return out;
}

// Random bytes in which no byte pair occurs twice, so nothing can be copied.
Bytes unrepeating(std::size_t n, std::uint32_t seed) {
    Bytes out;
    std::vector<bool> seen(65536);
    Bytes pool = random_bytes(n * 64, seed);
    std::size_t k = 0;
    out.push_back(pool[k++]);
    while (out.size() < n) {
        const unsigned char b = pool[k++];
        const unsigned pair = out.back() | (unsigned{b} << 8);
        if (seen[pair]) continue;
        seen[pair] = true;
        out.push_back(b);
    }
    return out;
}

// A: two bytes that occur again `distance` bytes later, nothing else repeated.
Bytes pair_at(std::size_t distance) {
    // The length makes the 4 bits a two-byte copy saves show in the byte count.
    Bytes out = unrepeating(distance + 41, 99);
    out[distance] = out[0];
    out[distance + 1] = out[1];
    return out;
}

struct Sample {
    std::string name;
    Bytes data;
};

std::vector<Sample> make_samples() {
    std::vector<Sample> s = {
        {"one_byte", {0x41}},
        {"two_bytes", {0x41, 0x41}},
        {"run_of_zeros", Bytes(10000, 0)},
        {"run_of_a", Bytes(70000, 'a')},
        {"text", text_bytes(300000, 3)},
        {"random", random_bytes(50000, 4)},
        {"pair_at_256", pair_at(256)},
        {"pair_at_257", pair_at(257)},
        {"short_period", repeat_of({1, 2, 3}, 5000)},
    };
    // Copies at every short distance, long and short, each way the decoder
    // copies (a period grown to 8 bytes, 8-byte and 16-byte steps): runs of
    // a repeated unit broken every so often, so copies of every length meet
    // every distance up to 17.
    for (std::size_t period : {2u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u}) {
        Bytes periodic = repeat_of(random_bytes(period, static_cast<std::uint32_t>(period)), 20000);
        const Bytes noise = random_bytes(periodic.size(), 77);
        for (std::size_t i = 0; i < periodic.size(); i += 3 + noise[i] % 40) periodic[i] = noise[i];
        s.push_back({"period_" + std::to_string(period), periodic});
    }
    const Bytes unit = random_bytes(700, 5);
    for (std::size_t n : {1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u,
                          65535u, 65536u, 70000u}) {
        Bytes mixed = repeat_of(unit, n);
        // Spread in changes so copies of every length and distance appear.
        const Bytes noise = random_bytes(n, static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; i += 1 + noise[i] % 97) mixed[i] = noise[i];
        s.push_back({"size_" + std::to_string(n), mixed});
    }
    return s;
}

const std::vector<Sample>& samples() {
    static const std::vector<Sample> kAll = make_samples();
    return kAll;
}

using Case = std::tuple<std::size_t, unsigned, unsigned>;  // sample, mode, dictionary

class Interop : public ::testing::TestWithParam<Case> {};

TEST_P(Interop, EachDecodesTheOther) {
    const auto [index, mode, dict] = GetParam();
    const Bytes& input = samples()[index].data;

    const Bytes ours = our_implode(input, mode, dict);
    Bytes decoded;
    ASSERT_EQ(storm_explode(ours, decoded), 0u);
    EXPECT_TRUE(decoded == input) << "StormLib decoded our stream wrongly";
    ASSERT_EQ(our_explode(ours, decoded), 0u);
    EXPECT_TRUE(decoded == input) << "we decoded our own stream wrongly";
    ASSERT_EQ(our_explode(ours, decoded, 1u << 30, ExplodeCode::WithoutBmi2), 0u);
    EXPECT_TRUE(decoded == input) << "the code for processors without BMI2 decoded our stream wrongly";
    // Small reads on both sides: the stream must not depend on how input arrives.
    EXPECT_TRUE(our_implode(input, mode, dict, 1000) == ours);
    ASSERT_EQ(our_explode(ours, decoded, 7), 0u);
    EXPECT_TRUE(decoded == input) << "decoding through 7-byte reads";

    const Bytes storm = storm_implode(input, mode, dict);
    ASSERT_EQ(our_explode(storm, decoded), 0u);
    EXPECT_TRUE(decoded == input) << "we decoded StormLib's stream wrongly";
    ASSERT_EQ(our_explode(storm, decoded, 1u << 30, ExplodeCode::WithoutBmi2), 0u);
    EXPECT_TRUE(decoded == input) << "the code for processors without BMI2 decoded StormLib's stream wrongly";
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const auto [index, mode, dict] = info.param;
    return samples()[index].name + (mode == kBinary ? "_binary_" : "_ascii_") + std::to_string(dict);
}

INSTANTIATE_TEST_SUITE_P(Samples, Interop,
                         ::testing::Combine(::testing::Range<std::size_t>(0, samples().size()),
                                            ::testing::Values(0u, 1u), ::testing::Values(1024u, 2048u, 4096u)),
                         case_name);

TEST(Empty, BothEncodersGiveTheFourByteStreamAndBothDecodersRefuseIt) {
    for (unsigned mode : {0u, 1u}) {
        for (unsigned dict : {1024u, 2048u, 4096u}) {
            const unsigned bits = dict == 1024 ? 4 : dict == 2048 ? 5 : 6;
            const Bytes expected = {static_cast<unsigned char>(mode), static_cast<unsigned char>(bits), 0x01, 0xFF};
            const Bytes ours = our_implode({}, mode, dict);
            EXPECT_EQ(ours, expected);
            EXPECT_EQ(storm_implode({}, mode, dict), expected);
            Bytes out;
            EXPECT_EQ(our_explode(ours, out), unsigned{kBadData});
            EXPECT_EQ(storm_explode(ours, out), 3u);
        }
    }
}

// Bits of a copy of length >= 264 at a distance within 64 (binary, 4096):
// flag 1 + length code 7 + extra 8 + distance code 2 + low bits 6.
constexpr std::size_t kLongCopyBits = 24;

std::size_t stream_bytes(std::size_t bits) { return 2 + (bits + 16 + 7) / 8; }  // header + end mark

TEST(CodingRules, ARunIsOneLiteralThenCopiesOf516AtDistanceOne) {
    const Bytes run(1 + 516 * 9 + 300, 'x');  // the last copy (300) is still a long one
    const Bytes stream = our_implode(run, kBinary, 4096);
    EXPECT_EQ(stream.size(), stream_bytes(9 + 10 * kLongCopyBits));
    Bytes out;
    ASSERT_EQ(storm_explode(stream, out), 0u);
    EXPECT_TRUE(out == run);
}

TEST(CodingRules, TwoEqualBytes300ApartAreSentAsLiterals) {
    const Bytes input = pair_at(300);
    EXPECT_EQ(our_implode(input, kBinary, 4096).size(), stream_bytes(9 * input.size()));
    // The same pair 256 apart is a copy of length 2, and the stream is shorter.
    const Bytes near = pair_at(256);
    EXPECT_LT(our_implode(near, kBinary, 4096).size(), stream_bytes(9 * near.size()));
}

TEST(CodingRules, TextIsNoMoreThanOnePercentLargerThanStormLibs) {
    const Bytes text = text_bytes(2u << 20, 11);
    for (unsigned mode : {0u, 1u}) {
        for (unsigned dict : {1024u, 4096u}) {
            const double ours = static_cast<double>(our_implode(text, mode, dict).size());
            const double storm = static_cast<double>(storm_implode(text, mode, dict).size());
            EXPECT_LE(ours, storm * 1.01) << "mode " << mode << " dictionary " << dict;
        }
    }
}

// Tokens written by hand, for streams no encoder would make.
struct BitWriter {
    Bytes bytes;
    unsigned used = 0;
    void put(unsigned value, unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            if (used % 8 == 0) bytes.push_back(0);
            bytes.back() = static_cast<unsigned char>(bytes.back() | (((value >> k) & 1u) << (used % 8)));
            ++used;
        }
    }
};

TEST(Failures, MalformedHeadersAndParameters) {
    Bytes out;
    EXPECT_EQ(our_explode({0, 6, 1, 0xFF}, out), unsigned{kBadData});
    EXPECT_EQ(our_explode({0, 6, 1}, out), unsigned{kBadData});
    EXPECT_EQ(our_explode({0, 7, 1, 0xFF, 0}, out), unsigned{kBadDictionary});
    EXPECT_EQ(our_explode({0, 3, 1, 0xFF, 0}, out), unsigned{kBadDictionary});
    EXPECT_EQ(our_explode({2, 6, 1, 0xFF, 0}, out), unsigned{kBadMode});
    EXPECT_EQ(our_explode({2, 7, 1, 0xFF, 0}, out), unsigned{kBadDictionary});  // dictionary checked first
    EXPECT_TRUE(out.empty());

    auto work = std::make_unique<WorkArea>();
    int writes = 0;
    auto read = [](char*, unsigned*, void*) -> unsigned { return 0; };
    auto write = [](char*, unsigned*, void* user) { ++*static_cast<int*>(user); };
    EXPECT_EQ(implode(read, write, *work, &writes, kBinary, 1000), unsigned{kBadDictionary});
    EXPECT_EQ(implode(read, write, *work, &writes, 2, 4096), unsigned{kBadMode});
    EXPECT_EQ(implode(read, write, *work, &writes, 2, 1000), unsigned{kBadDictionary});
    EXPECT_EQ(writes, 0);
}

TEST(Failures, ACutStreamGivesFourAndWritesWhatItDecoded) {
    const Bytes input = text_bytes(100000, 8);
    const Bytes stream = our_implode(input, kAscii, 2048);
    for (std::size_t cut : {std::size_t{5}, stream.size() / 3, stream.size() - 3, stream.size() - 1}) {
        for (const ExplodeCode code : {ExplodeCode::Best, ExplodeCode::WithoutBmi2}) {
            Bytes out;
            EXPECT_EQ(our_explode(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)), out, 1u << 30, code),
                      unsigned{kTruncated})
                << "cut at " << cut;
            ASSERT_LE(out.size(), input.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin())) << "cut at " << cut;
        }
    }
    // Cut at 2/3: most of the text has come out.
    Bytes out;
    our_explode(Bytes(stream.begin(), stream.begin() + static_cast<long>(stream.size() * 2 / 3)), out);
    EXPECT_GT(out.size(), input.size() / 2);
}

TEST(Failures, ADistanceBeforeTheFirstByteIsACorruptStream) {
    // Binary, 4096: literal 'A', then a copy of length 3 at distance 2.
    BitWriter w;
    w.bytes = {0, 6};
    w.used = 16;
    w.put(0, 1);
    w.put('A', 8);
    w.put(1, 1);
    w.put(3, 2);   // length 3: code 11
    w.put(3, 2);   // distance high part 0: code 11
    w.put(1, 6);   // low bits: distance - 1 = 1
    w.put(1, 1);
    w.put(0, 7);   // end mark: length code of the 264 range, extra bits all set
    w.put(0xFF, 8);
    Bytes out;
    EXPECT_EQ(our_explode(w.bytes, out), unsigned{kTruncated});
    EXPECT_EQ(out, Bytes{'A'});

    // The same copy at distance 1 is sound: the check is not off by one.
    BitWriter ok;
    ok.bytes = {0, 6};
    ok.used = 16;
    ok.put(0, 1);
    ok.put('A', 8);
    ok.put(1, 1);
    ok.put(3, 2);
    ok.put(3, 2);
    ok.put(0, 6);
    ok.put(1, 1);
    ok.put(0, 7);
    ok.put(0xFF, 8);
    EXPECT_EQ(our_explode(ok.bytes, out), unsigned{kOk});
    EXPECT_EQ(out, (Bytes{'A', 'A', 'A', 'A'}));
    Bytes storm_out;
    EXPECT_EQ(storm_explode(ok.bytes, storm_out), 0u);
    EXPECT_EQ(storm_out, out);
}

TEST(Blocks, ReadsAndWritesComeInTheFormatsBlockSizes) {
    struct Log {
        const Bytes* input;
        std::size_t at = 0;
        std::vector<unsigned> asked, written;
        Bytes output;
    };
    auto read = [](char* buf, unsigned* size, void* user) -> unsigned {
        auto* log = static_cast<Log*>(user);
        log->asked.push_back(*size);
        const std::size_t n = std::min<std::size_t>(*size, log->input->size() - log->at);
        std::copy_n(log->input->data() + log->at, n, buf);
        log->at += n;
        return static_cast<unsigned>(n);
    };
    auto write = [](char* buf, unsigned* size, void* user) {
        auto* log = static_cast<Log*>(user);
        log->written.push_back(*size);
        log->output.insert(log->output.end(), buf, buf + *size);
    };
    auto work = std::make_unique<WorkArea>();
    const Bytes input = random_bytes(50000, 12);
    Log c{&input, 0, {}, {}, {}};
    ASSERT_EQ(implode(read, write, *work, &c, kBinary, 4096), unsigned{kOk});
    EXPECT_EQ(c.asked.front(), kImplodeReadSize);
    for (std::size_t k = 0; k + 1 < c.written.size(); ++k) EXPECT_EQ(c.written[k], kImplodeWriteSize);

    Log d{&c.output, 0, {}, {}, {}};
    ASSERT_EQ(explode(read, write, *work, &d), unsigned{kOk});
    for (unsigned asked : d.asked) EXPECT_EQ(asked, kExplodeReadSize);
    for (std::size_t k = 0; k + 1 < d.written.size(); ++k) EXPECT_EQ(d.written[k], kExplodeWriteSize);
    EXPECT_TRUE(d.output == input);
}

}  // namespace
}  // namespace qnd::codec::testing

namespace qnd::codec::testing {
namespace {

TEST(PushForm, FeedingInAnyPiecesGivesThePulledStream) {
    const Bytes input = text_bytes(200000, 13);
    for (unsigned mode : {0u, 1u}) {
        const Bytes pulled = our_implode(input, mode, 2048);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{2050}, std::size_t{70000}}) {
            auto work = std::make_unique<WorkArea>();
            Bytes pushed;
            auto write = [](char* buf, unsigned* size, void* user) {
                static_cast<Bytes*>(user)->insert(static_cast<Bytes*>(user)->end(), buf, buf + *size);
            };
            ASSERT_EQ(implode_begin(*work, write, &pushed, mode, 2048), unsigned{kOk});
            for (std::size_t at = 0; at < input.size(); at += piece)
                implode_feed(*work, input.data() + at, std::min(piece, input.size() - at));
            implode_finish(*work);
            EXPECT_TRUE(pushed == pulled) << "pieces of " << piece << ", mode " << mode;
        }
    }
    auto work = std::make_unique<WorkArea>();
    auto ignore = [](char*, unsigned*, void*) {};
    EXPECT_EQ(implode_begin(*work, ignore, nullptr, kBinary, 512), unsigned{kBadDictionary});
    EXPECT_EQ(implode_begin(*work, ignore, nullptr, 3, 4096), unsigned{kBadMode});
}

}  // namespace
}  // namespace qnd::codec::testing

namespace qnd::codec::testing {
namespace {

// A work area kept across streams (the compression library keeps one per
// process) must give every stream exactly the bytes a fresh one gives,
// whatever came before: a stream that slid its window, a small one, an
// explode, a stream left unfinished, other modes and dictionaries.
TEST(KeptWorkArea, EveryStreamEqualsTheOneOfAFreshWorkArea) {
    auto work = std::make_unique<WorkArea>();
    std::memset(work->bytes, 0xA5, sizeof work->bytes);  // leftovers of whatever used it before
    auto write = [](char* buf, unsigned* size, void* user) {
        static_cast<Bytes*>(user)->insert(static_cast<Bytes*>(user)->end(), buf, buf + *size);
    };
    auto pushed = [&](const Bytes& input, unsigned mode, unsigned dictionary) {
        Bytes out;
        EXPECT_EQ(implode_begin(*work, write, &out, mode, dictionary), unsigned{kOk});
        implode_feed(*work, input.data(), input.size());
        implode_finish(*work);
        return out;
    };
    struct Step {
        const char* what;
        Bytes input;
        unsigned mode, dictionary;
    } steps[] = {
        {"small text", text_bytes(1000, 1), kBinary, 4096},
        {"the same text again", text_bytes(1000, 1), kBinary, 4096},
        {"other text of the same words", text_bytes(1000, 2), kBinary, 4096},
        {"a text whose window slides", text_bytes(300000, 3), kBinary, 4096},
        {"small text after the slide", text_bytes(1000, 2), kBinary, 4096},
        {"just above one-by-one forgetting", text_bytes(8193, 4), kBinary, 4096},
        {"just below it", text_bytes(8191, 4), kBinary, 2048},
        {"ascii literals, small dictionary", text_bytes(5000, 5), kAscii, 1024},
        {"one byte", Bytes{'x'}, kBinary, 4096},
        {"empty", Bytes{}, kBinary, 4096},
        {"zeros", Bytes(20000, 0), kBinary, 4096},
        {"random", random_bytes(3000, 6), kBinary, 4096},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(pushed(s.input, s.mode, s.dictionary) == our_implode(s.input, s.mode, s.dictionary)) << s.what;
    }

    // Interrupted: an explode, and a stream begun and never finished.
    const Bytes text = text_bytes(1000, 1);
    const Bytes expected = our_implode(text, kBinary, 4096);
    struct Through {
        const Bytes* in;
        std::size_t at;
        Bytes out;
    } through{&expected, 0, {}};
    auto read = [](char* buf, unsigned* size, void* user) -> unsigned {
        auto* t = static_cast<Through*>(user);
        const std::size_t n = std::min<std::size_t>(*size, t->in->size() - t->at);
        std::memcpy(buf, t->in->data() + t->at, n);
        t->at += n;
        return static_cast<unsigned>(n);
    };
    auto keep = [](char* buf, unsigned* size, void* user) {
        auto* t = static_cast<Through*>(user);
        t->out.insert(t->out.end(), buf, buf + *size);
    };
    ASSERT_EQ(explode(read, keep, *work, &through), unsigned{kOk});
    EXPECT_TRUE(through.out == text);
    EXPECT_TRUE(pushed(text, kBinary, 4096) == expected) << "after an explode";

    Bytes abandoned;
    ASSERT_EQ(implode_begin(*work, write, &abandoned, kBinary, 4096), unsigned{kOk});
    implode_feed(*work, text_bytes(5000, 9).data(), 5000);
    EXPECT_TRUE(pushed(text, kBinary, 4096) == expected) << "after an unfinished stream";
}

}  // namespace
}  // namespace qnd::codec::testing
