/*
 * Tests drive the cipher's run API through init_encrypt, cont_encrypt and end_encrypt, and set_IV,
 * checking CBC output against an OpenSSL DES-CBC oracle. The IV set by set_IV is state shared
 * across runs and tests. It persists until set again, so a test that changes it must restore the
 * zero IV. The last test calls the functions through the DLL's export ordinals to confirm that
 * each ordinal maps to the named function.
 */
#include "keymedia/cipher/qx_enc32.hpp"

#include <gtest/gtest.h>

#include "keymedia/crypto/testing/openssl_oracle.hpp"
#include "platform/loader.hpp"

namespace {

using qnd::crypto::testing::Bytes;
using qnd::crypto::testing::from_hex;

// Runs one complete init/cont/end cycle in mode 1001 and returns a buffer the size of the input;
// decrypt 0 encrypts and 1 decrypts. end_encrypt reports the mode that was open.
Bytes cbc(const Bytes& key, int decrypt, const Bytes& in) {
    Bytes out(in.size());
    EXPECT_EQ(init_encrypt(1001, key.data(), decrypt), 0u);
    EXPECT_EQ(cont_encrypt(in.data(), out.data(), static_cast<std::uint32_t>(in.size())), 0u);
    EXPECT_EQ(end_encrypt(), 1001u);
    return out;
}

// Every CBC run starts from the value set_IV left, until it is set again.
TEST(QxEnc32, CbcRunsStartFromTheLastSetIv) {
    std::mt19937 rng(32);
    const Bytes key = qnd::crypto::testing::random_bytes(rng, 8);
    const Bytes plain = qnd::crypto::testing::random_bytes(rng, 48);
    const Bytes zero(8, 0);
    const Bytes iv = from_hex("1234567890abcdef");
    // This first run expects an all-zero IV, so it relies on no earlier test leaving another IV
    // set.
    EXPECT_EQ(cbc(key, 0, plain), qnd::crypto::testing::evp_cipher("DES-CBC", key.data(), zero.data(), plain, true));
    ASSERT_EQ(set_IV(iv.data(), 8), 8u);
    const Bytes expected = qnd::crypto::testing::evp_cipher("DES-CBC", key.data(), iv.data(), plain, true);
    EXPECT_EQ(cbc(key, 0, plain), expected);
    // Repeating the run gives the same ciphertext, so each run restarts from the set IV rather
    // than chaining on from the last block.
    EXPECT_EQ(cbc(key, 0, plain), expected);
    EXPECT_EQ(cbc(key, 1, expected), plain);
    // Restores the zero IV, because this state outlives the test.
    ASSERT_EQ(set_IV(zero.data(), 8), 8u);
}

TEST(QxEnc32, RefusesAnUnknownModeAndARunThatDidNotStart) {
    const std::uint8_t key[8] = {};
    std::uint8_t buffer[8] = {};
    // An unknown mode makes both init and cont return 0xA021, yet end still reports the mode.
    EXPECT_EQ(init_encrypt(1003, key, 0), 0xA021u);
    EXPECT_EQ(cont_encrypt(buffer, buffer, 8), 0xA021u);
    EXPECT_EQ(end_encrypt(), 1003u);
    ASSERT_EQ(init_encrypt(2, key, 0), 0u);
    EXPECT_EQ(end_encrypt(), 2u);
    // Once the run is closed, a further end returns 0.
    EXPECT_EQ(end_encrypt(), 0u);
}

TEST(QxEnc32, ExportsItsFunctionsAtTheirOrdinals) {
    const auto library = qnd::Library::open("QX_ENC32.DLL");
    ASSERT_TRUE(library.ok()) << library.error();
    EXPECT_EQ(library.ordinal(1), library.symbol("init_encrypt"));
    EXPECT_EQ(library.ordinal(2), library.symbol("cont_encrypt"));
    EXPECT_EQ(library.ordinal(3), library.symbol("end_encrypt"));
    EXPECT_EQ(library.ordinal(4), library.symbol("set_IV"));
    // Guards against both lookups being null, which would make the equality checks above pass
    // vacuously.
    EXPECT_NE(library.ordinal(4), nullptr);

    using Init = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::int32_t);
    using Cont = std::uint32_t (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);
    using End = std::uint32_t (*)();
    const Bytes key = from_hex("0123456789abcdef");
    Bytes block = from_hex("4e6f772069732074");
    ASSERT_EQ(library.function<Init>(1)(1000, key.data(), 0), 0u);
    // Encrypts in place: the input and output pointers are the same buffer.
    ASSERT_EQ(library.function<Cont>(2)(block.data(), block.data(), 8), 0u);
    EXPECT_EQ(library.function<End>(3)(), 1000u);
    EXPECT_EQ(block, from_hex("3fa40e8a984d4815"));
}

}  // namespace
