/*
 * Tests the kit's raw RSA operations and its redundancy encoding against OpenSSL. Keys come from
 * OpenSSL, or from OpenSSL primes for sizes it will not generate. Each key is turned into the
 * kit's forms: an L-byte big-endian modulus, and a private key of p followed by q, each L/2 bytes.
 * Exponent 65537 is passed as bytes. BN modular exponentiation is the oracle for both directions.
 * The redundancy tests check the block layout add_redundancy builds, and check that
 * check_redundancy returns the message and bit count, refuses tampered blocks and leaves its
 * outputs alone on failure.
 */
#include "keymedia/crypto/rsa.hpp"

#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include <cstring>
#include <vector>

#include "keymedia/crypto/tests/bn_oracle.hpp"

namespace qnd::crypto {
namespace {

using testing::Bn;
using testing::BnCtx;
using Bytes = std::vector<std::uint8_t>;

// Exponent 65537 in four big-endian bytes. kExponent + 1 gives the same value in three bytes.
const std::uint8_t kExponent[4] = {0x00, 0x01, 0x00, 0x01};

// BN_bn2binpad left-pads with zeros to exactly length bytes, so values with leading zero bytes
// still line up with the kit's fixed-size buffers.
Bytes bn_bytes(const BIGNUM* b, int length) {
    Bytes out(static_cast<std::size_t>(length));
    BN_bn2binpad(b, out.data(), length);
    return out;
}

// A key pair as both sides hold it: OpenSSL's RSA object and the kit's
// modulus and p || q.
struct KeyPair {
    // Modulus size in bytes, for example 64 for a 512-bit key.
    int length = 0;
    Bytes modulus, private_key;
    Bn n, d;
};

// Computes n = p*q, phi = (p-1)(q-1) and d = e^-1 mod phi for the oracle. The private key is
// packed as p then q, each padded to length/2 bytes: for a 512-bit key, 32 bytes each.
KeyPair from_factors(const BIGNUM* p, const BIGNUM* q, int length) {
    BnCtx ctx(BN_CTX_new());
    KeyPair key;
    key.length = length;
    key.n.reset(BN_new());
    BN_mul(key.n.get(), p, q, ctx.get());
    Bn p1(BN_dup(p)), q1(BN_dup(q)), phi(BN_new()), e(BN_new());
    BN_sub_word(p1.get(), 1);
    BN_sub_word(q1.get(), 1);
    BN_mul(phi.get(), p1.get(), q1.get(), ctx.get());
    BN_set_word(e.get(), 65537);
    // BN_mod_inverse returns null when e shares a factor with phi. key_from_generated_primes
    // checks key.d and retries in that case.
    key.d.reset(BN_mod_inverse(nullptr, e.get(), phi.get(), ctx.get()));
    key.modulus = bn_bytes(key.n.get(), length);
    key.private_key = bn_bytes(p, length / 2);
    const Bytes qb = bn_bytes(q, length / 2);
    key.private_key.insert(key.private_key.end(), qb.begin(), qb.end());
    return key;
}

// p and q are borrowed from rsa through get0, so from_factors turns them into bytes before
// RSA_free.
KeyPair openssl_key(int bits) {
    RSA* rsa = RSA_new();
    Bn e(BN_new());
    BN_set_word(e.get(), 65537);
    EXPECT_EQ(RSA_generate_key_ex(rsa, bits, e.get(), nullptr), 1);
    const BIGNUM *p = nullptr, *q = nullptr;
    RSA_get0_factors(rsa, &p, &q);
    KeyPair key = from_factors(p, q, bits / 8);
    RSA_free(rsa);
    return key;
}

// For 256- and 384-bit moduli, which OpenSSL will not generate as keys.
KeyPair key_from_generated_primes(int bits) {
    BnCtx ctx(BN_CTX_new());
    for (;;) {
        Bn p(BN_new()), q(BN_new());
        // Two primes of bits/2 bits can multiply to one bit fewer than bits. The loop retries on
        // equal primes, on a missing d and on a short n until the modulus has exactly bits bits.
        BN_generate_prime_ex(p.get(), bits / 2, 0, nullptr, nullptr, nullptr);
        BN_generate_prime_ex(q.get(), bits / 2, 0, nullptr, nullptr, nullptr);
        if (BN_cmp(p.get(), q.get()) == 0) continue;
        KeyPair key = from_factors(p.get(), q.get(), bits / 8);
        if (key.d && BN_num_bits(key.n.get()) == bits) return key;
    }
}

// Reducing the first byte modulo modulus[0] makes the top byte smaller than the modulus's top
// byte, so the value is below the modulus. For example, 0xF0 % 0xC3 = 0x2D. modulus[0] must be
// nonzero.
Bytes random_below(std::mt19937& rng, const Bytes& modulus) {
    Bytes x(modulus.size());
    for (auto& b : x) b = static_cast<std::uint8_t>(rng());
    x[0] = static_cast<std::uint8_t>(x[0] % modulus[0]);
    return x;
}

// Reference m^exponent mod n, padded to length bytes.
Bytes mod_exp(const Bytes& base, const BIGNUM* exponent, const BIGNUM* n, int length) {
    BnCtx ctx(BN_CTX_new());
    Bn b(BN_bin2bn(base.data(), static_cast<int>(base.size()), nullptr)), r(BN_new());
    BN_mod_exp(r.get(), b.get(), exponent, n, ctx.get());
    return bn_bytes(r.get(), length);
}

TEST(Rsa, OperationsAgreeWithOpenSslKeysOfEverySize) {
    std::mt19937 rng(7131);
    for (int bits : {256, 384, 512, 768, 1024}) {
        SCOPED_TRACE(bits);
        // Sizes below 512 bits use generated primes, so the loop covers 32- to 128-byte moduli.
        const KeyPair key = bits < 512 ? key_from_generated_primes(bits) : openssl_key(bits);
        const int length = key.length;
        Bn e(BN_new());
        BN_set_word(e.get(), 65537);
        for (int round = 0; round < 4; ++round) {
            const Bytes message = random_below(rng, key.modulus);
            Bytes cipher(static_cast<std::size_t>(length)), back(static_cast<std::size_t>(length));
            ASSERT_EQ(rsa_public_operation(message.data(), cipher.data(), key.modulus.data(), length, kExponent, 4), 0);
            EXPECT_EQ(cipher, mod_exp(message, e.get(), key.n.get(), length));
            ASSERT_EQ(rsa_private_operation(cipher.data(), back.data(), key.private_key.data(), length, kExponent, 4), 0);
            EXPECT_EQ(back, message);
            // The other way round: OpenSSL's private operation, the kit's public one.
            const Bytes signature = mod_exp(message, key.d.get(), key.n.get(), length);
            Bytes ours(static_cast<std::size_t>(length));
            ASSERT_EQ(rsa_private_operation(message.data(), ours.data(), key.private_key.data(), length, kExponent, 4), 0);
            EXPECT_EQ(ours, signature);
            // In place, and with the exponent given in three bytes.
            Bytes in_place = signature;
            // Input and output share a buffer, and the exponent is given without its leading zero
            // byte; the result must not change.
            ASSERT_EQ(rsa_public_operation(in_place.data(), in_place.data(), key.modulus.data(), length, kExponent + 1, 3), 0);
            EXPECT_EQ(in_place, message);
        }
    }
}

// RSA_NO_PADDING makes OpenSSL compute plain m^e mod n, so the kit must match it byte for byte.
TEST(Rsa, MatchesOpenSslsRawRsaWithoutPadding) {
    std::mt19937 rng(3);
    RSA* rsa = RSA_new();
    Bn e(BN_new());
    BN_set_word(e.get(), 65537);
    ASSERT_EQ(RSA_generate_key_ex(rsa, 1024, e.get(), nullptr), 1);
    const BIGNUM *n = nullptr, *p = nullptr, *q = nullptr;
    RSA_get0_key(rsa, &n, nullptr, nullptr);
    RSA_get0_factors(rsa, &p, &q);
    const Bytes modulus = bn_bytes(n, 128);
    Bytes key = bn_bytes(p, 64);
    const Bytes qb = bn_bytes(q, 64);
    key.insert(key.end(), qb.begin(), qb.end());
    const Bytes message = random_below(rng, modulus);
    Bytes theirs(128), ours(128);
    ASSERT_EQ(RSA_public_encrypt(128, message.data(), theirs.data(), rsa, RSA_NO_PADDING), 128);
    ASSERT_EQ(rsa_public_operation(message.data(), ours.data(), modulus.data(), 128, kExponent, 4), 0);
    EXPECT_EQ(ours, theirs);
    Bytes plain(128);
    ASSERT_EQ(rsa_private_operation(ours.data(), plain.data(), key.data(), 128, kExponent, 4), 0);
    EXPECT_EQ(plain, message);
    // theirs is reused as the output buffer for OpenSSL's raw private operation.
    ASSERT_EQ(RSA_private_decrypt(128, ours.data(), theirs.data(), rsa, RSA_NO_PADDING), 128);
    EXPECT_EQ(theirs, message);
    RSA_free(rsa);
}

// n^e mod n is zero, so an input equal to the modulus must yield 64 zero bytes.
TEST(Rsa, InputEqualToTheModulusGivesZero) {
    const KeyPair key = openssl_key(512);
    Bytes out(64, 0xAA);
    ASSERT_EQ(rsa_public_operation(key.modulus.data(), out.data(), key.modulus.data(), 64, kExponent, 4), 0);
    EXPECT_EQ(out, Bytes(64, 0));
}

TEST(Rsa, UnsupportedSizesWriteNothing) {
    std::vector<std::uint8_t> in(256, 1), out(256, 0xAA), modulus(256, 0xFF), key(256, 0x81);
    // Lengths 30, 132 and 0 must be refused by the public operation.
    for (int length : {30, 132, 0}) {
        EXPECT_EQ(rsa_public_operation(in.data(), out.data(), modulus.data(), length, kExponent, 4), 1) << length;
    }
    // Lengths 40, 80, 112 and 256 must be refused by the private operation.
    for (int length : {40, 80, 112, 256}) {
        EXPECT_EQ(rsa_private_operation(in.data(), out.data(), key.data(), length, kExponent, 4), 1) << length;
    }
    // An exponent of zero bytes is refused.
    EXPECT_EQ(rsa_public_operation(in.data(), out.data(), modulus.data(), 4, kExponent, 0), 1);
    // A zero modulus, and a private key whose halves are not odd.
    const std::vector<std::uint8_t> zero(128, 0);
    EXPECT_EQ(rsa_public_operation(in.data(), out.data(), zero.data(), 128, kExponent, 4), 1);
    // For length 128, p occupies bytes 0 to 63, so byte 63 is p's low byte. 0x80 makes p even,
    // while every other byte stays 0x81. Because every call above fails, out must still hold its
    // 0xAA fill.
    key[63] = 0x80;
    EXPECT_EQ(rsa_private_operation(in.data(), out.data(), key.data(), 128, kExponent, 4), 1);
    EXPECT_EQ(out, Bytes(256, 0xAA));
}

// In a 128-byte block, byte 0 takes the low five bits of the shadow byte s with 0x20 set. Pairs 1
// to 62 each hold s and then the message byte, and the last pair holds s xor 1 and 0xA6.
TEST(Redundancy, OneByteMessageFillsEveryPair) {
    const std::uint8_t message = 0x5A;
    Bytes block(128);
    ASSERT_TRUE(add_redundancy(8, 128, &message, block.data()));
    // S(5A) = 47: S(5) = 4, S(A) = B... as the permutation gives.
    const std::uint8_t s = 0x4B;
    EXPECT_EQ(block[0], static_cast<std::uint8_t>((s & 0x1F) | 0x20));
    for (int pair = 1; pair < 63; ++pair) {
        EXPECT_EQ(block[2 * pair], s) << pair;
        EXPECT_EQ(block[2 * pair + 1], 0x5A) << pair;
    }
    EXPECT_EQ(block[126], s ^ 1);  // r = 1 in the lowest pair
    EXPECT_EQ(block[127], 0xA6);
    std::uint8_t out[64] = {};
    int bits = 0;
    ASSERT_EQ(check_redundancy(&bits, 128, block.data(), out), 1);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(out[0], 0x5A);
}

// A 12-bit message arrives in two bytes. check_redundancy returns the first byte with its four
// padding bits cleared, as 0x03.
TEST(Redundancy, TwelveBitMessageClearsAndChecksItsPadding) {
    const std::uint8_t message[2] = {0xF3, 0x21};  // the top four bits are padding
    Bytes block(64);
    ASSERT_TRUE(add_redundancy(12, 64, message, block.data()));
    std::uint8_t out[32] = {};
    int bits = 0;
    ASSERT_EQ(check_redundancy(&bits, 64, block.data(), out), 1);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0x21);
    // The pair of the first message byte (03) carries r = 5 in its shadow.
    const std::uint8_t s[16] = {0xE, 0x3, 0x5, 0x8, 0x9, 0x4, 0x2, 0xF, 0x0, 0xD, 0xB, 0x6, 0x7, 0xA, 0xC, 0x1};
    // Byte 60 is the shadow of the first message byte: the S value of each nibble of 0x03, xored
    // with r = 5.
    EXPECT_EQ(block[2 * 30], ((s[0] << 4) | s[3]) ^ 0x05);
    // A padding bit set in the block's copy of the first message byte, with
    // its shadow kept consistent, is refused.
    Bytes forged = block;
    // The shadow is recomputed with s[1] for the forged high nibble 1, so the shadow still
    // matches. The refusal can only come from the set padding bit.
    forged[2 * 30 + 1] = 0x13;
    forged[2 * 30] = static_cast<std::uint8_t>(((s[1] << 4) | s[3]) ^ 0x05);
    EXPECT_EQ(check_redundancy(&bits, 64, forged.data(), out), 0);
}

TEST(Redundancy, MalformedBlocksAreInvalid) {
    const std::uint8_t message[5] = {1, 2, 3, 4, 5};
    Bytes block(64);
    ASSERT_TRUE(add_redundancy(40, 64, message, block.data()));
    std::uint8_t out[32];
    int bits = -1;
    Bytes bad = block;
    // Three separate tamperings are tried: the low nibble of the last byte, bit 0x40 of byte 0,
    // and one bit of byte 20. Each must be refused.
    bad[63] = static_cast<std::uint8_t>((bad[63] & 0xF0) | 0x7);
    EXPECT_EQ(check_redundancy(&bits, 64, bad.data(), out), 0);
    bad = block;
    bad[0] |= 0x40;
    EXPECT_EQ(check_redundancy(&bits, 64, bad.data(), out), 0);
    bad = block;
    bad[20] ^= 0x01;
    EXPECT_EQ(check_redundancy(&bits, 64, bad.data(), out), 0);
    // A refused block leaves *bits at its earlier -1.
    EXPECT_EQ(bits, -1);
    const Bytes before = block;
    ASSERT_EQ(check_redundancy(&bits, 64, block.data(), out), 1);
    // On success the block is not modified, and the 40-bit count and 5 message bytes come back.
    EXPECT_EQ(block, before);
    EXPECT_EQ(bits, 40);
    EXPECT_EQ(0, std::memcmp(out, message, 5));
}

TEST(Redundancy, RefusesAMessageLongerThanHalfTheBlock) {
    const Bytes message(33, 7);
    Bytes block(64, 0xAA);
    // 33 bytes is more than half of a 64-byte block, and zero bits is also refused; neither call
    // writes to block. Exactly 32 bytes fits.
    EXPECT_FALSE(add_redundancy(33 * 8, 64, message.data(), block.data()));
    EXPECT_FALSE(add_redundancy(0, 64, message.data(), block.data()));
    EXPECT_EQ(block, Bytes(64, 0xAA));
    EXPECT_TRUE(add_redundancy(32 * 8, 64, message.data(), block.data()));
}

TEST(Redundancy, SignThenVerifyReturnsTheMessage) {
    std::mt19937 rng(9796);
    for (int bits : {512, 1024}) {
        const KeyPair key = openssl_key(bits);
        const int length = key.length;
        // 4*length bits is half the block, the largest message allowed. For 512-bit keys that is
        // 256 bits, or 32 bytes.
        for (int message_bits : {1, 8, 100, 4 * length}) {
            Bytes message((static_cast<std::size_t>(message_bits) + 7) / 8);
            for (auto& b : message) b = static_cast<std::uint8_t>(rng());
            Bytes signature(static_cast<std::size_t>(length)), block(static_cast<std::size_t>(length));
            ASSERT_TRUE(add_redundancy(message_bits, length, message.data(), signature.data()));
            // The private operation is applied in place to the redundancy block, producing the
            // signature.
            ASSERT_EQ(rsa_private_operation(signature.data(), signature.data(), key.private_key.data(), length, kExponent, 4), 0);
            ASSERT_EQ(rsa_public_operation(signature.data(), block.data(), key.modulus.data(), length, kExponent, 4), 0);
            Bytes out(static_cast<std::size_t>(length / 2));
            int got_bits = 0;
            ASSERT_EQ(check_redundancy(&got_bits, length, block.data(), out.data()), 1) << message_bits;
            EXPECT_EQ(got_bits, message_bits);
            // For 100 bits the message has 13 bytes, so pad = 4 and the first byte is masked with
            // 0x0F. check_redundancy hands back padding bits cleared.
            const int pad = static_cast<int>(message.size()) * 8 - message_bits;
            message[0] = static_cast<std::uint8_t>(message[0] & (0xFF >> pad));
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(message.size())), message);
        }
    }
}

}  // namespace
}  // namespace qnd::crypto
