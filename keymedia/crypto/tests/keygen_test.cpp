/*
 * Tests RSA prime generation, which replaces an L-byte seed in place with p followed by q, and the
 * modulus built from the two primes. Through OpenSSL it checks bit lengths, primality, and that p
 * - 1 is coprime with 65537; it also checks that the key pair signs and verifies. Further tests
 * cover determinism per half, seeds with equal halves, refused lengths, the small-prime table, the
 * candidate sieve and the probable-prime test.
 */
#include "keymedia/crypto/keygen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "keymedia/crypto/rsa.hpp"
#include "keymedia/crypto/tests/bn_oracle.hpp"

// gcc 12 cannot see that these vectors are never empty.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace qnd::crypto {
namespace {

using testing::Bn;
using testing::BnCtx;
using testing::to_bn;
using testing::Words;
using Bytes = std::vector<std::uint8_t>;

// The public exponent 65537 as four big-endian bytes.
const std::uint8_t kExponent[4] = {0x00, 0x01, 0x00, 0x01};

Bytes seed(std::mt19937& rng, int length) {
    Bytes key(static_cast<std::size_t>(length));
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    // Setting the top bit of each half makes both starting points full width; for length 64 these
    // are bytes 0 and 32.
    key[0] |= 0x80;
    key[static_cast<std::size_t>(length / 2)] |= 0x80;
    return key;
}

Bn half(const Bytes& key, int which) {
    const int h = static_cast<int>(key.size() / 2);
    // which = 0 gives p from the first L/2 bytes, and which = 1 gives q from the second.
    return Bn(BN_bin2bn(key.data() + which * h, h, nullptr));
}

TEST(KeyGeneration, MakesStrongPrimeKeysOfEachSize) {
    std::mt19937 rng(7132);
    BnCtx ctx(BN_CTX_new());
    for (int length : {64, 96, 128}) {
        SCOPED_TRACE(length);
        Bytes key = seed(rng, length);
        // Success returns 0, and the seed is overwritten with p then q.
        ASSERT_EQ(generate_rsa_primes(key.data(), length, kExponent, 4), 0);
        for (int which : {0, 1}) {
            const Bn p = half(key, which);
            // Each prime has 4L bits, that is 8 times its L/2 bytes: 256 bits for L = 64.
            EXPECT_EQ(BN_num_bits(p.get()), 4 * length) << "top bit set, exactly 8h bits";
            EXPECT_TRUE(BN_is_odd(p.get()));
            EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
            Bn p1(BN_dup(p.get())), gcd(BN_new()), e(BN_new());
            BN_sub_word(p1.get(), 1);
            BN_set_word(e.get(), 65537);
            BN_gcd(gcd.get(), p1.get(), e.get(), ctx.get());
            // p - 1 coprime with 65537 keeps the exponent invertible modulo p - 1, which the
            // private operation needs.
            EXPECT_TRUE(BN_is_one(gcd.get()));
        }
        Bytes modulus(static_cast<std::size_t>(length));
        ASSERT_EQ(rsa_modulus(key.data(), modulus.data(), length), 0);
        const Bn p = half(key, 0), q = half(key, 1);
        Bn n(BN_new());
        BN_mul(n.get(), p.get(), q.get(), ctx.get());
        // The product fills all L bytes.
        EXPECT_EQ(BN_num_bytes(n.get()), length);
        Bytes expected(static_cast<std::size_t>(length));
        BN_bn2binpad(n.get(), expected.data(), length);
        EXPECT_EQ(modulus, expected);

        // The pair works: a signature made with it verifies.
        const std::uint8_t message[3] = {'k', 'i', 't'};
        Bytes block(static_cast<std::size_t>(length)), back(static_cast<std::size_t>(length));
        // 24 message bits are 3 bytes. The private operation then runs in place, with input and
        // output in the same buffer.
        ASSERT_TRUE(add_redundancy(24, length, message, block.data()));
        ASSERT_EQ(rsa_private_operation(block.data(), block.data(), key.data(), length, kExponent, 4), 0);
        ASSERT_EQ(rsa_public_operation(block.data(), back.data(), modulus.data(), length, kExponent, 4), 0);
        // 64 bytes covers the t bytes that check_redundancy may write, t being 64 for L = 128.
        std::uint8_t out[64];
        int bits = 0;
        EXPECT_EQ(check_redundancy(&bits, length, back.data(), out), 1);
        EXPECT_EQ(bits, 24);
    }
}

TEST(KeyGeneration, SameSeedSameKeyPair) {
    std::mt19937 rng(1);
    const Bytes start = seed(rng, 64);
    Bytes a = start, b = start, c = start;
    // Byte 40 lies in the second 32-byte half, so p stays the same and only q changes: each prime
    // grows from its own half.
    c[40] ^= 0x10;
    ASSERT_EQ(generate_rsa_primes(a.data(), 64, kExponent, 4), 0);
    ASSERT_EQ(generate_rsa_primes(b.data(), 64, kExponent, 4), 0);
    ASSERT_EQ(generate_rsa_primes(c.data(), 64, kExponent, 4), 0);
    EXPECT_EQ(a, b);
    // The primes replace the seed rather than leaving it as it was.
    EXPECT_NE(a, start);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 32), Bytes(c.begin(), c.begin() + 32));
    EXPECT_NE(Bytes(a.begin() + 32, a.end()), Bytes(c.begin() + 32, c.end()));
}

// Both primes grow from their own half of the seed, so halves that agree
// (a stuck random source) would give p = q: a modulus p^2 that no private
// operation can serve.
TEST(KeyGeneration, SeedWithEqualHalvesStillGivesTwoPrimes) {
    std::mt19937 rng(2);
    for (int length : {64, 96, 128}) {
        SCOPED_TRACE(length);
        Bytes key = seed(rng, length);
        // The second half becomes a copy of the first.
        std::copy(key.begin(), key.begin() + length / 2, key.begin() + length / 2);
        ASSERT_EQ(generate_rsa_primes(key.data(), length, kExponent, 4), 0);
        EXPECT_NE(Bytes(key.begin(), key.begin() + length / 2), Bytes(key.begin() + length / 2, key.end()));
        Bytes modulus(static_cast<std::size_t>(length)), cipher(static_cast<std::size_t>(length)),
            back(static_cast<std::size_t>(length));
        ASSERT_EQ(rsa_modulus(key.data(), modulus.data(), length), 0);
        Bytes message(static_cast<std::size_t>(length), 0x5C);
        // Both primes have their top bit set, so the modulus's top byte is at least 0x40. A
        // leading 0x01 keeps the message below the modulus, which matters because the public
        // operation does not reduce its input.
        message[0] = 0x01;
        ASSERT_EQ(rsa_public_operation(message.data(), cipher.data(), modulus.data(), length, kExponent, 4), 0);
        ASSERT_EQ(rsa_private_operation(cipher.data(), back.data(), key.data(), length, kExponent, 4), 0);
        // Encryption followed by decryption must give back the message.
        EXPECT_EQ(back, message);
    }
}

TEST(KeyGeneration, OtherLengthsLeaveTheBufferAlone) {
    for (int length : {32, 80, 256}) {
        // The buffer is 256 bytes so that even length 256 stays inside it. Refused lengths return
        // 1 and leave every byte as it was.
        Bytes key(256, 0x9C);
        EXPECT_EQ(generate_rsa_primes(key.data(), length, kExponent, 4), 1) << length;
        EXPECT_EQ(key, Bytes(256, 0x9C));
    }
    Bytes modulus(128);
    const Bytes key(128, 1);
    // rsa_modulus refuses 36 as well.
    EXPECT_EQ(rsa_modulus(key.data(), modulus.data(), 36), 1);
}

TEST(KeyGeneration, SmallPrimeTableHoldsTheFirst1024OddPrimes) {
    std::vector<std::uint32_t> table(kSmallPrimeCount);
    build_small_primes(table.data());
    EXPECT_EQ(table.front(), 3u);
    EXPECT_EQ(table[1], 5u);
    EXPECT_EQ(table.back(), 8167u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
}

TEST(Sieve, StartIsOfferedFirstOnlyWhenNoSmallPrimeDividesIt) {
    std::vector<std::uint32_t> table(kSmallPrimeCount);
    build_small_primes(table.data());
    std::uint32_t gaps[kMaxGaps];
    // No small prime divides 2^64 + 13; 31 divides 2^64 + 15.
    std::uint32_t prime_start[5] = {13, 0, 1, 0, 0};
    // Both starts carry a spare word past their 16 bytes, and word 2 holds 1, so the values are
    // 2^64 + 13 and 2^64 + 15.
    std::uint32_t divisible_start[5] = {15, 0, 1, 0, 0};
    for (int direction : {0, 1}) {
        // A first gap of zero means the start itself is offered as a candidate.
        ASSERT_GT(sieve_candidates(gaps, table.data(), direction, nullptr, 16, prime_start), 0);
        EXPECT_EQ(gaps[0], 0u);
        ASSERT_GT(sieve_candidates(gaps, table.data(), direction, nullptr, 16, divisible_start), 0);
        EXPECT_GT(gaps[0], 0u);
    }
    // Every offered candidate is free of small factors, in either direction
    // and with a step factor.
    std::mt19937 rng(8167);
    // The factor's top word is zero and the start is odd; a spare word is then appended to the
    // start.
    Words start = testing::random_words(rng, 32), factor = testing::random_words(rng, 32, 1);
    start[0] |= 1;
    start.push_back(0);
    for (int direction : {0, 1}) {
        const std::uint32_t* factors[2] = {nullptr, factor.data()};
        for (const std::uint32_t* x : factors) {
            // Direction 0 moves up and direction 1 moves down. Each gap counts steps from the
            // previous candidate, and a step is the factor, or one when no factor is given.
            const int count = sieve_candidates(gaps, table.data(), direction, x, 32, start.data());
            ASSERT_GT(count, 0);
            BnCtx ctx(BN_CTX_new());
            Bn c(to_bn(Words(start.begin(), start.end() - 1)));
            const Bn step(x != nullptr ? to_bn(factor) : Bn(BN_new()));
            if (x == nullptr) BN_one(step.get());
            for (int i = 0; i < count; ++i) {
                Bn move(BN_new());
                BN_mul_word(BN_copy(move.get(), step.get()), gaps[i]);
                if (direction == 0) {
                    BN_add(c.get(), c.get(), move.get());
                } else {
                    BN_sub(c.get(), c.get(), move.get());
                }
                // Each candidate is checked only against the first 50 table primes.
                for (int k = 0; k < 50; ++k) ASSERT_NE(BN_mod_word(c.get(), table[static_cast<std::size_t>(k)]), 0u);
            }
        }
    }
}

TEST(ProbablePrime, AcceptsPrimesAndRejectsComposites) {
    BnCtx ctx(BN_CTX_new());
    for (int size : {16, 24, 32, 48, 64}) {
        SCOPED_TRACE(size);
        Bn p(BN_new()), q(BN_new()), pq(BN_new());
        // p is a full prime of 8 × size bits, and the composite is the product of two primes of 4
        // × size bits each, so both fill size bytes.
        ASSERT_EQ(BN_generate_prime_ex(p.get(), 8 * size, 0, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(BN_generate_prime_ex(q.get(), 4 * size, 0, nullptr, nullptr, nullptr), 1);
        Words pw = testing::from_bn(p.get(), size);
        EXPECT_EQ(is_probable_prime(size, pw.data()), 1);
        Bn half(BN_new());
        ASSERT_EQ(BN_generate_prime_ex(half.get(), 4 * size, 0, nullptr, nullptr, nullptr), 1);
        BN_mul(pq.get(), q.get(), half.get(), ctx.get());
        Words composite = testing::from_bn(pq.get(), size);
        EXPECT_EQ(is_probable_prime(size, composite.data()), 0);
        pw[0] += 2;
        // p + 2 may or may not be prime, so the answer is checked against BN_check_prime.
        EXPECT_EQ(is_probable_prime(size, pw.data()), BN_check_prime(to_bn(pw).get(), ctx.get(), nullptr));
    }
    // 561 = 3 * 11 * 17, a Carmichael number, as a 16-byte number.
    const Words carmichael = {561, 0, 0, 0x10000};
    Bn cb(to_bn(carmichael));
    EXPECT_EQ(is_probable_prime(16, carmichael.data()), BN_check_prime(cb.get(), ctx.get(), nullptr));
}

}  // namespace
}  // namespace qnd::crypto
