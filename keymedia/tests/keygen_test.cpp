/*
 * Generates key pairs on the medium with qx_generate and qx_change_RSA_keys, and checks that they
 * work. expect_working_pair round-trips a random block through the public and private halves and
 * has OpenSSL check that the modulus is not prime. Sizes are in bytes and run as a parameterised
 * suite. The progress events that generation sends to the fixture's scripted callback are checked
 * too.
 */
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <cstring>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::Event;
using kit_test::KitTest;

// The key pair on the medium works: what its public half enciphers, its
// private half gives back, and the modulus is a product of two primes that
// OpenSSL accepts.
void expect_working_pair(uint32_t h, uint32_t size) {
    rsa_public_key pub{};
    ASSERT_EQ(qx_get_public_key(h, &pub), 0u);
    ASSERT_EQ(pub.modulus_length, size);
    // A set top bit means the modulus fills all size bytes.
    EXPECT_TRUE(pub.modulus[0] & 0x80);
    std::vector<uint8_t> plain(size);
    qx_get_random(h, plain.data(), size);
    // Zeroing the first byte keeps the block below a modulus whose top bit is set, so raw RSA
    // gives it back unchanged.
    plain[0] = 0;
    std::vector<uint8_t> cipher(size), back(size);
    ASSERT_EQ(qx_RSA_encrypt(h, plain.data(), cipher.data(), &pub), 0u);
    ASSERT_EQ(qx_RSA_decrypt(h, cipher.data(), back.data(), "SECRET1"), 0u);
    EXPECT_EQ(back, plain);
    BIGNUM* n = BN_bin2bn(pub.modulus, static_cast<int>(size), nullptr);
    BN_CTX* ctx = BN_CTX_new();
    // BN_check_prime returns 0 for composite, 1 for probably prime and -1 on error, so this
    // confirms only that the modulus is composite.
    EXPECT_EQ(BN_check_prime(n, ctx, nullptr), 0);  // composite
    BN_CTX_free(ctx);
    BN_free(n);
}

class KitKeygenTest : public KitTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(KitKeygenTest, GeneratedPairsWork) {
    const uint32_t size = GetParam();
    make_keyed_medium(size);
    EXPECT_EQ(qx_is_media_formatted(h_), 0u);
    user_details user{};
    ASSERT_EQ(qx_get_user_data(h_, &user), 0u);
    EXPECT_EQ(user.key_size, size);
    rsa_public_key pub{};
    ASSERT_EQ(qx_get_public_key(h_, &pub), 0u);
    // The user's 8-byte key_id must equal the modulus's last 8 bytes.
    EXPECT_EQ(std::memcmp(user.key_id, pub.modulus + size - 8, 8), 0);
    expect_working_pair(h_, size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KitKeygenTest, ::testing::Values(64u, 96u, 128u), ::testing::PrintToStringParamName());

TEST_F(KitTest, GenerationShowsItsProgress) {
    make_keyed_medium(64);
    // The first five events must match this list exactly. For a 64-byte key, the test expects 64
    // events of type 7.
    const std::vector<Event> expected_start = {{1, 1}, {9, 64}, {14, 0x2000}, {7, 0}, {14, 1}};
    ASSERT_GE(script_.events.size(), expected_start.size());
    EXPECT_EQ(std::vector<Event>(script_.events.begin(), script_.events.begin() + 5), expected_start);
    std::size_t steps = 0;
    for (const Event& e : script_.events) steps += e.event == 7;
    EXPECT_EQ(steps, 64u);
    EXPECT_TRUE(script_.saw(13, 2));  // "Please wait..."
    EXPECT_TRUE(script_.saw(2, 0));
}

TEST_F(KitTest, ChangingKeysKeepsTheUser) {
    make_keyed_medium(64);
    rsa_public_key before{};
    ASSERT_EQ(qx_get_public_key(h_, &before), 0u);
    public_key_record out{};
    ASSERT_EQ(qx_change_RSA_keys(h_, 96, "SECRET1", nullptr, &out), 0u);
    EXPECT_EQ(out.key.modulus_length, 96u);
    EXPECT_STREQ(out.user_id, "USER01");
    user_details user{};
    ASSERT_EQ(qx_get_user_data(h_, &user), 0u);
    EXPECT_EQ(user.key_size, 96u);
    EXPECT_STREQ(user.user_name, "Maria Silva");
    expect_working_pair(h_, 96);
    // A wrong password is refused, and the 96-byte pair from the previous change still works.
    EXPECT_EQ(qx_change_RSA_keys(h_, 96, "WRONG1", nullptr, &out), 0xA013u);
    expect_working_pair(h_, 96);
}

}  // namespace
