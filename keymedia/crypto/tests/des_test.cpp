/*
 * Checks the DES key schedule and block function against published vectors in both directions, and
 * against OpenSSL's DES-ECB on random keys. It also checks that parity bits leave the schedule
 * unchanged and that wipe clears it.
 */
#include "keymedia/crypto/des.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "keymedia/crypto/testing/openssl_oracle.hpp"

namespace qnd::crypto {
namespace {

using testing::Bytes;
using testing::from_hex;

// Each field holds 16 hex digits: an 8-byte key, plaintext or ciphertext.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 46 / FIPS 81 examples and the classic worked example.
constexpr Vector kVectors[] = {
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"0101010101010101", "0000000000000000", "8ca64de9c1b123a7"},
    {"fefefefefefefefe", "ffffffffffffffff", "7359b2163e4edc58"},
};

TEST(Des, ReproducesPublishedVectorsBothWays) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.key);
        const Bytes key = from_hex(v.key), plain = from_hex(v.plain), cipher = from_hex(v.cipher);
        DesKeySchedule enc, dec;
        // The flag selects a decryption schedule, and the same des_block runs in either direction.
        des_key_schedule(key.data(), false, enc);
        des_key_schedule(key.data(), true, dec);
        std::uint8_t out[8];
        des_block(enc, plain.data(), out);
        EXPECT_EQ(Bytes(out, out + 8), cipher);
        des_block(dec, cipher.data(), out);
        EXPECT_EQ(Bytes(out, out + 8), plain);
    }
}

TEST(Des, AgreesWithOpenSslEcbOnRandomKeysAndBlocks) {
    std::mt19937 rng(46);
    for (int round = 0; round < 200; ++round) {
        const Bytes key = testing::random_bytes(rng, 8);
        const Bytes plain = testing::random_bytes(rng, 64);
        // OpenSSL encrypts eight blocks in one call without padding, and this must match eight
        // separate des_block calls.
        const Bytes expected = testing::evp_cipher("DES-ECB", key.data(), nullptr, plain, true);
        DesKeySchedule enc;
        des_key_schedule(key.data(), false, enc);
        Bytes ours(plain.size());
        for (std::size_t i = 0; i < plain.size(); i += 8) des_block(enc, plain.data() + i, ours.data() + i);
        ASSERT_EQ(ours, expected) << "round " << round;
    }
}

TEST(Des, ParityBitsDoNotChangeTheSchedule) {
    const Bytes a = from_hex("0123456789abcdef");
    Bytes b = a;
    // The low bit of each key byte is the DES parity bit, so flipping all eight must give
    // identical subkeys.
    for (auto& x : b) x ^= 1;
    DesKeySchedule sa, sb;
    des_key_schedule(a.data(), false, sa);
    des_key_schedule(b.data(), false, sb);
    EXPECT_EQ(0, std::memcmp(sa.words, sb.words, sizeof sa.words));
}

TEST(Des, WipeClearsEverySubkey) {
    const Bytes key = from_hex("133457799bbcdff1");
    DesKeySchedule s;
    des_key_schedule(key.data(), false, s);
    // After wipe, every word of the schedule must be zero.
    wipe(s);
    for (auto w : s.words) EXPECT_EQ(w, 0u);
}

}  // namespace
}  // namespace qnd::crypto
