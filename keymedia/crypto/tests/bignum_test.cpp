/*
 * Exercises the word routines of bignum.hpp, where a number is a little-endian array of 32-bit
 * words and lengths are given in bytes. Small fixed cases pin exact words for import, compare, the
 * signed work numbers, division edges, the small inverse, window widths and size records. The
 * other tests draw operands from seeded mt19937 generators, so every run repeats the same
 * operands. The bn_oracle helpers carry those operands into OpenSSL BIGNUMs, and OpenSSL must give
 * the same product, quotient, remainder, inverse, gcd and modular power.
 */
#include "keymedia/crypto/bignum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "keymedia/crypto/tests/bn_oracle.hpp"

// gcc 12 cannot see that these vectors are never empty.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace qnd::crypto {
namespace {

using testing::Bn;
using testing::BnCtx;
using testing::from_bn;
using testing::random_words;
using testing::to_bn;
using testing::Words;

// The routines take lengths in bytes while the vectors count words, so three words give 12.
int bytes(const Words& w) { return static_cast<int>(w.size() * 4); }

TEST(BigNumbers, ImportReversesTheByteString) {
    const std::uint8_t be[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::uint32_t w[2];
    // The last four bytes of the big-endian string land in word 0: 01..08 gives w[0] = 0x05060708
    // and w[1] = 0x01020304, and export reverses this.
    bn_import(8, be, w);
    EXPECT_EQ(w[0], 0x05060708u);
    EXPECT_EQ(w[1], 0x01020304u);
    std::uint8_t back[8];
    bn_export(8, w, back);
    EXPECT_EQ(0, std::memcmp(be, back, 8));
    const std::uint8_t three[3] = {0x01, 0x00, 0x01};
    std::uint32_t e[1] = {0xffffffff};
    // A 3-byte length still writes the whole first word: the preset 0xffffffff is replaced, and 01
    // 00 01 reads as 0x010001 = 65537.
    bn_import(3, three, e);
    EXPECT_EQ(e[0], 65537u);
}

TEST(BigNumbers, CompareAndSignedWorkNumbers) {
    std::uint32_t a[3] = {5, 1, 0}, b[3] = {6, 0, 0};
    // With a = 2^32 + 5 and b = 6, the test expects -1 when the first operand is the larger one,
    // and 1 the other way round.
    EXPECT_EQ(bn_compare(8, a, b), -1);
    EXPECT_EQ(bn_compare(8, b, a), 1);
    EXPECT_EQ(bn_compare(8, a, a), 0);
    // b - a goes below zero: the top word says so, and adding a back restores b.
    std::uint32_t x[3] = {6, 0, 0};
    // The second operand changes in place: x = 6 - (2^32 + 5) is negative, so the word after the 8
    // bytes, x[2], carries the sign.
    bn_signed_subtract(8, a, x);
    EXPECT_NE(x[2], 0u);
    EXPECT_EQ(bn_signed_compare(8, x, b), -1);  // the sign word compares first, unsigned
    bn_signed_add(8, a, x);
    EXPECT_EQ(x[0], 6u);
    EXPECT_EQ(x[1], 0u);
    EXPECT_EQ(x[2], 0u);
    std::uint32_t minus_two[3] = {0xfffffffe, 0xffffffff, 0xffffffff};
    // Halving keeps the sign in the top word: -2 in two's complement over three words becomes -1,
    // with words 0 and 2 both ending as 0xffffffff.
    bn_halve(8, minus_two);
    EXPECT_EQ(minus_two[0], 0xffffffffu);
    EXPECT_EQ(minus_two[2], 0xffffffffu);
    std::uint32_t one[2] = {1, 0}, not_one[2] = {1, 1};
    // Every word within the length counts, so {1, 1} is 2^32 + 1, not one.
    EXPECT_TRUE(bn_is_one(8, one));
    EXPECT_FALSE(bn_is_one(8, not_one));
}

// Every operation against OpenSSL's BIGNUM on random operands of the sizes
// the kit uses, including ones with zero top words.
TEST(BigNumbers, AgreeWithOpenSslOnRandomOperands) {
    std::mt19937 rng(7130);
    BnCtx ctx(BN_CTX_new());
    const int sizes[] = {4, 8, 16, 24, 32, 48, 64, 96, 128};
    for (int len_a : sizes) {
        for (int len_b : sizes) {
            SCOPED_TRACE(::testing::Message() << len_a << " x " << len_b);
            // About one draw in three gets its top word zeroed, so operands whose top word is zero
            // are covered.
            const Words a = random_words(rng, len_a, rng() % 3 == 0 ? 1 : 0);
            Words b = random_words(rng, len_b, rng() % 3 == 0 ? 1 : 0);
            // A nonzero low word keeps the divisor from being zero.
            if (b[0] == 0) b[0] = 1;
            if (std::all_of(b.begin(), b.end(), [](auto v) { return v == 0; })) b[0] = 3;

            // The product gets len_a + len_b bytes, which is room for the full result.
            Words product(a.size() + b.size());
            bn_multiply(product.data(), len_a, a.data(), len_b, b.data());
            Bn expected(BN_new());
            BN_mul(expected.get(), to_bn(a).get(), to_bn(b).get(), ctx.get());
            EXPECT_EQ(product, from_bn(expected.get(), len_a + len_b));

            // product / b and (product + small) / b: quotient and remainder.
            Words n = product;
            // Changing the low word moves n away from a multiple of b, so in most cases the
            // remainder is nonzero.
            n[0] ^= static_cast<std::uint32_t>(rng());
            // The 0xAAAAAAAA fill makes any remainder word that bn_divide leaves unwritten show up
            // in the comparison.
            Words remainder(b.size(), 0xAAAAAAAA), quotient(n.size(), 0);
            // The return value is the quotient length in bytes. The first argument, which can
            // receive the divisor's significant length, is passed null here.
            const int q_bytes =
                bn_divide(nullptr, remainder.data(), quotient.data(), len_b, b.data(), bytes(n), n.data());
            Bn q(BN_new()), r(BN_new());
            BN_div(q.get(), r.get(), to_bn(n).get(), to_bn(b).get(), ctx.get());
            EXPECT_EQ(remainder, from_bn(r.get(), len_b));
            // Only q_bytes / 4 quotient words are compared, and a zero-byte result must go with a
            // zero quotient from OpenSSL.
            if (q_bytes > 0) {
                quotient.resize(static_cast<std::size_t>(q_bytes / 4));
                EXPECT_EQ(quotient, from_bn(q.get(), q_bytes));
            } else {
                EXPECT_TRUE(BN_is_zero(q.get()));
            }

            // Inverse modulo an odd b of a number coprime with it.
            if (len_b >= 8 && len_a <= len_b) {
                Words m = b;
                m[0] |= 1;
                // BN_mod_inverse returns null when a and m share a factor, and the Bn holder then
                // tests false.
                Bn inverse(BN_mod_inverse(nullptr, to_bn(a).get(), to_bn(m).get(), ctx.get()));
                // The result gets one word beyond m, which is dropped before the comparison. The
                // gcd is as wide as the shorter operand.
                Words ours(m.size() + 1), gcd(std::min(a.size(), m.size()));
                bn_mod_inverse(gcd.data(), ours.data(), len_b, m.data(), len_a, a.data());
                ours.resize(m.size());
                if (inverse) {
                    EXPECT_EQ(ours, from_bn(inverse.get(), len_b));
                    EXPECT_TRUE(bn_is_one(bytes(gcd), gcd.data()));
                } else {
                    // When there is no inverse, the gcd must differ from one.
                    EXPECT_FALSE(bn_is_one(bytes(gcd), gcd.data()));
                }
            }
        }
    }
}

// The inverse over the shapes of quotient sequences that take the different
// paths of Euclid's steps: many small quotients (neighbouring Fibonacci
// numbers), quotients of more than a word in mid-run (a remainder with a
// small top word), a first step with a huge quotient (65537 against p - 1),
// a larger than m, and pairs with a common factor. Whatever the gcd, the
// result r satisfies r a = gcd (mod m), and is the inverse OpenSSL gives
// when the gcd is one.
TEST(BigNumbers, InverseOverEveryShapeOfQuotients) {
    std::mt19937 rng(4242);
    BnCtx ctx(BN_CTX_new());
    struct Pair {
        const char* what;
        Words m, a;
    };
    std::vector<Pair> pairs;
    {
        // Both numbers are sixteen words. Each step adds the previous two, with the carry running
        // from word to word.
        Words f0(16, 0), f1(16, 0);  // Fibonacci numbers near 2^500
        f0[0] = 0;
        f1[0] = 1;
        for (int k = 0; k < 720; ++k) {
            Words next(16);
            std::uint64_t carry = 0;
            for (std::size_t i = 0; i < 16; ++i) {
                carry += std::uint64_t{f0[i]} + f1[i];
                next[i] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
            f0 = f1;
            f1 = next;
        }
        // Euclid on neighbouring Fibonacci numbers meets a quotient of 1 at every step, the
        // longest run for numbers of their size.
        pairs.push_back({"neighbouring Fibonacci numbers", f1, f0});
    }
    for (int round = 0; round < 40; ++round) {
        Words m = random_words(rng, 64);
        // The top bit keeps m a full 64 bytes.
        m.back() |= 0x80000000u;
        Words small_top = random_words(rng, 64);
        small_top.back() = 0;
        // A zero top word and only eight bits in the next word make a number far shorter than m.
        small_top[small_top.size() - 2] &= 0xFF;
        pairs.push_back({"a remainder with a small top word", m, small_top});
        Words p_minus_1 = m;
        // Clearing the low bit makes m even, as p - 1 is, and it is paired with the one-word
        // 65537.
        p_minus_1[0] &= ~1u;
        pairs.push_back({"65537 against an even 512-bit number", p_minus_1, Words{65537}});
        Words big = random_words(rng, 64);
        Words m_short = random_words(rng, 48);
        // Here a is 64 bytes and m is a 48-byte odd number.
        m_short[0] |= 1;
        pairs.push_back({"a larger than m", m_short, big});
        const Words g = random_words(rng, 16), x = random_words(rng, 48), y = random_words(rng, 48);
        Words shared(16), other(16);
        // Each product of 16 and 48 bytes fills 16 words, and both share the factor g, so their
        // gcd is at least g.
        bn_multiply(shared.data(), 16, g.data(), 48, x.data());
        bn_multiply(other.data(), 16, g.data(), 48, y.data());
        pairs.push_back({"a common factor", shared, other});
    }
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const int len_m = bytes(pair.m), len_a = bytes(pair.a);
        // The layout is the same as above: a spare result word, and a gcd as wide as the shorter
        // operand.
        Words result(pair.m.size() + 1), gcd(std::min(pair.m.size(), pair.a.size()));
        bn_mod_inverse(gcd.data(), result.data(), len_m, pair.m.data(), len_a, pair.a.data());
        result.resize(pair.m.size());
        Bn expected_gcd(BN_new()), check(BN_new()), gcd_mod_m(BN_new());
        BN_gcd(expected_gcd.get(), to_bn(pair.m).get(), to_bn(pair.a).get(), ctx.get());
        // The gcd must match OpenSSL's at the width the routine writes.
        EXPECT_EQ(gcd, from_bn(expected_gcd.get(), bytes(gcd)));
        // r a mod m is checked against gcd mod m, which holds whatever the gcd is.
        BN_mod_mul(check.get(), to_bn(result).get(), to_bn(pair.a).get(), to_bn(pair.m).get(), ctx.get());
        BN_nnmod(gcd_mod_m.get(), expected_gcd.get(), to_bn(pair.m).get(), ctx.get());
        EXPECT_EQ(BN_cmp(check.get(), gcd_mod_m.get()), 0);
        // The inverse is unique only when the gcd is one, so only then is it compared exactly.
        if (BN_is_one(expected_gcd.get())) {
            Bn inverse(BN_mod_inverse(nullptr, to_bn(pair.a).get(), to_bn(pair.m).get(), ctx.get()));
            EXPECT_EQ(result, from_bn(inverse.get(), len_m));
        }
    }
}

TEST(BigNumbers, DivisionEdges) {
    const Words d = {7, 9, 0};
    Words remainder = {1, 2, 3};
    const Words zero = {0, 0, 0, 0};
    // A zero divisor gives -1 and leaves the remainder as it was.
    EXPECT_EQ(bn_divide(nullptr, remainder.data(), nullptr, 12, zero.data(), 12, d.data()), -1);
    EXPECT_EQ(remainder, (Words{1, 2, 3}));

    int divisor_length = 0;
    // A zero dividend gives a zero-byte quotient and a zero remainder. The divisor {7, 9, 0}
    // reports 8 significant bytes, because its top word is zero.
    EXPECT_EQ(bn_divide(&divisor_length, remainder.data(), nullptr, 12, d.data(), 16, zero.data()), 0);
    EXPECT_EQ(remainder, (Words{0, 0, 0}));
    EXPECT_EQ(divisor_length, 8);

    const Words shorter = {5};
    // A dividend below the divisor is its own remainder: 5, zero-extended to the divisor's three
    // words. A null quotient pointer is accepted in these cases.
    EXPECT_EQ(bn_divide(nullptr, remainder.data(), nullptr, 12, d.data(), 4, shorter.data()), 0);
    EXPECT_EQ(remainder, (Words{5, 0, 0}));
}

TEST(BigNumbers, SmallModularInverse) {
    for (std::uint32_t m : {3u, 7u, 8167u, 65537u}) {
        for (std::uint32_t a : {1u, 2u, 5u, m - 1}) {
            // For m = 7 and a = 5 the result must be 3, since 5 * 3 = 15 = 2 * 7 + 1. For a = m -
            // 1 the result is m - 1 itself, because (m - 1)^2 = 1 mod m.
            const std::uint32_t x = small_mod_inverse(m, a);
            EXPECT_GE(x, 1u);
            EXPECT_LT(x, m);
            EXPECT_EQ(std::uint64_t{a} * x % m, 1u) << m << " " << a;
        }
    }
}

TEST(BigNumbers, WindowWidthFollowsTheExponentLength) {
    // Each pair is an exponent length in bytes and its expected window width; lengths between the
    // listed ones are not checked.
    const std::pair<int, int> cases[] = {{1, 2}, {4, 2}, {16, 4}, {24, 4}, {32, 5}, {48, 5}, {64, 5}, {128, 6}};
    for (auto [length, width] : cases) EXPECT_EQ(window_width(length), width) << length;
}

TEST(BigNumbers, OnlyTheFiveSizesHaveARecord) {
    for (int size : {16, 24, 32, 48, 64}) {
        SizeRecord record;
        // Sizes with a record get a non-null short_remainder and their own size; the other sizes
        // get null.
        size_record_lookup(size, record);
        EXPECT_NE(record.short_remainder, nullptr) << size;
        EXPECT_EQ(record.size, size);
    }
    for (int size : {4, 8, 12, 20, 40, 96, 128}) {
        SizeRecord record;
        size_record_lookup(size, record);
        EXPECT_EQ(record.short_remainder, nullptr) << size;
    }
}

// Modular exponentiation through the plans (every supported size, moduli
// with and without leading zero bits, exponents of every length) and the
// plain square-and-multiply, against BN_mod_exp.
TEST(BigNumbers, ExponentiationAgreesWithOpenSsl) {
    std::mt19937 rng(1024);
    BnCtx ctx(BN_CTX_new());
    for (int size : {16, 24, 32, 48, 64}) {
        for (int round = 0; round < 12; ++round) {
            Words m = random_words(rng, size);
            m[0] |= 1;
            // Every fourth round keeps the top bit. The other rounds shift the top word right by
            // up to 30 bits, which gives moduli with leading zero bits.
            const int top_zero_bits = round % 4 == 0 ? 0 : static_cast<int>(rng() % 40);
            m.back() |= 0x80000000u;
            m.back() >>= top_zero_bits % 31;
            if (round == 5) m[m.size() - 1] = m[m.size() - 2] = 0;  // a zero top limb: the general routines
            Words base = random_words(rng, size);
            Words reduced(m.size());
            // The base is reduced below m so that both routines and BN_mod_exp start from the same
            // value.
            bn_divide(nullptr, reduced.data(), nullptr, size, m.data(), size, base.data());
            // Exponent lengths are multiples of 4 from 4 up to size bytes; for size 16 they are 4,
            // 8, 12 or 16.
            const int e_len = 4 * (1 + static_cast<int>(rng() % (size / 4)));
            const Words e = random_words(rng, e_len);
            Words ours(m.size());
            // For these five sizes, bn_mod_exp must report success and match OpenSSL, and the
            // plain routine must give the same words.
            ASSERT_TRUE(bn_mod_exp(ours.data(), size, m.data(), reduced.data(), e_len, e.data()));
            Bn expected(BN_new());
            BN_mod_exp(expected.get(), to_bn(reduced).get(), to_bn(e).get(), to_bn(m).get(), ctx.get());
            EXPECT_EQ(ours, from_bn(expected.get(), size)) << size << " round " << round;

            Words plain(m.size());
            bn_mod_exp_plain(plain.data(), size, m.data(), reduced.data(), e_len, e.data());
            EXPECT_EQ(plain, ours) << size << " round " << round;
        }
    }
    // Sizes without a record go through the plain routine only. Clearing the base's top bit keeps
    // it below m, whose top bit is set.
    for (int size : {4, 8, 12, 20, 96, 128}) {
        Words m = random_words(rng, size);
        m[0] |= 1;
        m.back() |= 0x80000000u;
        Words base = random_words(rng, size);
        base.back() &= 0x7fffffffu;
        const Words e = {65537};
        Words ours(m.size());
        bn_mod_exp_plain(ours.data(), size, m.data(), base.data(), 4, e.data());
        Bn expected(BN_new());
        BN_mod_exp(expected.get(), to_bn(base).get(), to_bn(e).get(), to_bn(m).get(), ctx.get());
        EXPECT_EQ(ours, from_bn(expected.get(), size)) << size;
    }
}

TEST(BigNumbers, ZeroExponentGivesOne) {
    std::mt19937 rng(0);
    Words m = random_words(rng, 32);
    m[0] |= 1;
    m.back() |= 0x80000000u;
    const Words base = {2, 0, 0, 0, 0, 0, 0, 0};
    const Words zero(8, 0);
    // The 0xdead fill shows any word the routines leave unwritten.
    Words result(8, 0xdead);
    bn_mod_exp_plain(result.data(), 32, m.data(), base.data(), 32, zero.data());
    EXPECT_EQ(result, (Words{1, 0, 0, 0, 0, 0, 0, 0}));
    result.assign(8, 0xdead);
    ASSERT_TRUE(bn_mod_exp(result.data(), 32, m.data(), base.data(), 32, zero.data()));
    EXPECT_EQ(result, (Words{1, 0, 0, 0, 0, 0, 0, 0}));
    // 40 bytes has no size record, so bn_mod_exp refuses it.
    EXPECT_FALSE(bn_mod_exp(result.data(), 40, m.data(), base.data(), 4, zero.data()));
}

}  // namespace
}  // namespace qnd::crypto
