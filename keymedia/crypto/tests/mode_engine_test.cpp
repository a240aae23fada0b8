/*
 * Tests ModeEngine, the DES mode driver that is used as init_encrypt with a mode, key and
 * direction, then one or more cont_encrypt calls, then end_encrypt, which hands back the mode
 * word. The run helper wraps that sequence and checks each return code, so most tests compare
 * whole-buffer results against OpenSSL's DES-CBC and DES-CFB through the testing oracle. Other
 * tests pin down behaviour that callers rely on: split and in-place calls give the same bytes,
 * block modes skip a short tail, unknown modes are refused but remembered, and an appended check
 * is written and verified.
 */
#include "keymedia/crypto/mode_engine.hpp"

#include <gtest/gtest.h>

#include "keymedia/crypto/testing/openssl_oracle.hpp"

namespace qnd::crypto {
namespace {

using testing::Bytes;
using testing::from_hex;

// The output is pre-filled with 0xEE so that any byte cont_encrypt fails to write shows up as a
// mismatch. The engine is reused across calls, so state such as an IV set earlier carries into
// each run.
Bytes run(ModeEngine& engine, std::uint32_t mode, const Bytes& key, int decrypt, const Bytes& in) {
    Bytes out(in.size(), 0xEE);
    EXPECT_EQ(engine.init_encrypt(mode, key.data(), decrypt), 0u);
    EXPECT_EQ(engine.cont_encrypt(in.data(), out.data(), static_cast<std::uint32_t>(in.size())), 0u);
    EXPECT_EQ(engine.end_encrypt(), mode);
    return out;
}

// The IV is set once but serves both the encrypting and the deciphering run, so init_encrypt must
// restart from the stored IV rather than from the chaining value the previous run ended with.
// set_IV reports 8 bytes taken.
TEST(ModeEngine, CbcMatchesTheFipsExampleWithItsIv) {
    ModeEngine engine;
    const Bytes iv = from_hex("1234567890abcdef");
    EXPECT_EQ(engine.set_IV(iv.data(), 8), 8u);
    const Bytes key = from_hex("0123456789abcdef");
    const Bytes plain(reinterpret_cast<const std::uint8_t*>("Now is the time for all "),
                      reinterpret_cast<const std::uint8_t*>("Now is the time for all ") + 24);
    const Bytes cipher = from_hex("e5c7cdde872bf27c 43e934008c389c0f 683788499a7c05f6");
    EXPECT_EQ(run(engine, kModeCbc, key, 0, plain), cipher);
    EXPECT_EQ(run(engine, kModeCbc, key, 1, cipher), plain);
}

// The engine built with kMdc2FirstInitialValue gets no set_IV call, so its constructor argument
// has to act as the IV. The plain engine gets a random IV instead. Each is checked at 1, 2, 7 and
// 64 blocks.
TEST(ModeEngine, CbcAgreesWithOpenSslForEitherStartingValue) {
    std::mt19937 rng(81);
    for (bool kit_engine : {false, true}) {
        ModeEngine plain_engine;
        ModeEngine kit(kMdc2FirstInitialValue);
        ModeEngine& engine = kit_engine ? kit : plain_engine;
        Bytes iv(kMdc2FirstInitialValue, kMdc2FirstInitialValue + 8);
        if (!kit_engine) {
            iv = testing::random_bytes(rng, 8);
            engine.set_IV(iv.data(), 8);
        }
        for (std::size_t blocks : {1u, 2u, 7u, 64u}) {
            const Bytes key = testing::random_bytes(rng, 8);
            const Bytes plain = testing::random_bytes(rng, blocks * 8);
            const Bytes expected = testing::evp_cipher("DES-CBC", key.data(), iv.data(), plain, true);
            EXPECT_EQ(run(engine, kModeCbc, key, 0, plain), expected);
            EXPECT_EQ(run(engine, kModeCbc, key, 1, expected), plain);
        }
    }
}

// The stream mode is CFB-64 with a zero IV over the differenced plaintext
// M(i) xor M(i-1), M(0) taken as zero.
TEST(ModeEngine, StreamModeIsCfb64OverTheDifferencedText) {
    std::mt19937 rng(64);
    const Bytes zero_iv(8, 0);
    for (std::size_t length = 1; length <= 100; ++length) {
        const Bytes key = testing::random_bytes(rng, 8);
        const Bytes plain = testing::random_bytes(rng, length);
        Bytes differenced(plain);
        // The first eight bytes stay as they are, and each later byte is xored with the byte eight
        // before it. For length 10, bytes 8 and 9 take plain[0] and plain[1]. Lengths 1 to 100
        // cover every position at which a partial final block can end.
        for (std::size_t i = 8; i < length; ++i) differenced[i] ^= plain[i - 8];
        const Bytes expected = testing::evp_cipher("DES-CFB", key.data(), zero_iv.data(), differenced, true);
        // Both stream mode words must produce identical output.
        for (std::uint32_t mode : {kModeStream, kModeStreamToo}) {
            ModeEngine engine;
            ASSERT_EQ(run(engine, mode, key, 0, plain), expected) << "length " << length;
            ASSERT_EQ(run(engine, mode, key, 1, expected), plain) << "length " << length;
        }
    }
}

TEST(ModeEngine, SplittingACallChangesNothing) {
    std::mt19937 rng(13);
    const Bytes key = testing::random_bytes(rng, 8);
    struct Case {
        std::uint32_t mode;
        std::size_t first, second;
    };
    // The CBC case splits on a block boundary. The three stream cases split inside a block (3+10,
    // 8+5, 1+12), so the engine must carry its position in the feedback block across cont_encrypt
    // calls.
    for (const Case c : {Case{kModeCbc, 8, 8}, Case{kModeStream, 3, 10}, Case{kModeStream, 8, 5},
                         Case{kModeStreamToo, 1, 12}}) {
        const Bytes plain = testing::random_bytes(rng, c.first + c.second);
        for (int decrypt : {0, 1}) {
            ModeEngine engine;
            const Bytes whole = run(engine, c.mode, key, decrypt, plain);
            Bytes split(plain.size());
            engine.init_encrypt(c.mode, key.data(), decrypt);
            engine.cont_encrypt(plain.data(), split.data(), static_cast<std::uint32_t>(c.first));
            engine.cont_encrypt(plain.data() + c.first, split.data() + c.first,
                                static_cast<std::uint32_t>(c.second));
            engine.end_encrypt();
            EXPECT_EQ(split, whole) << c.mode << " " << c.first << "+" << c.second << " decrypt " << decrypt;
        }
    }
}

// 40 bytes is exactly five blocks, so ECB and CBC process every byte. Each comparison passes the
// same buffer as input and output.
TEST(ModeEngine, InPlaceGivesTheSameOutput) {
    std::mt19937 rng(5);
    const Bytes key = testing::random_bytes(rng, 8);
    const Bytes plain = testing::random_bytes(rng, 40);
    for (std::uint32_t mode : {kModeEcb, kModeCbc, kModeStream}) {
        for (int decrypt : {0, 1}) {
            ModeEngine engine;
            const Bytes apart = run(engine, mode, key, decrypt, plain);
            Bytes buffer = plain;
            engine.init_encrypt(mode, key.data(), decrypt);
            engine.cont_encrypt(buffer.data(), buffer.data(), 40);
            EXPECT_EQ(buffer, apart) << mode;
        }
    }
}

// In feedback mode the block cipher only ever encrypts the feedback register, so deciphering with
// decrypt set to 1 must still use the encryption schedule. 29 bytes ends mid-block.
TEST(ModeEngine, StreamIgnoresTheDirectionForItsKeySchedule) {
    std::mt19937 rng(2);
    const Bytes key = testing::random_bytes(rng, 8);
    const Bytes plain = testing::random_bytes(rng, 29);
    ModeEngine engine;
    const Bytes cipher = run(engine, kModeStream, key, 0, plain);
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(run(engine, kModeStream, key, 1, cipher), plain);
}

// With 7 bytes there is no whole block: nothing is written, yet the call returns 0. With 12 bytes
// only the first 8 are enciphered, and the last 4 keep their 0xAB fill.
TEST(ModeEngine, BlockModesLeaveAShortTailAlone) {
    const Bytes key = from_hex("0123456789abcdef");
    for (std::uint32_t mode : {kModeEcb, kModeCbc}) {
        ModeEngine engine;
        const Bytes in = from_hex("4e6f772069732074 01020304");
        Bytes out(12, 0xAB);
        ASSERT_EQ(engine.init_encrypt(mode, key.data(), 0), 0u);
        EXPECT_EQ(engine.cont_encrypt(in.data(), out.data(), 7), 0u);
        EXPECT_EQ(out, Bytes(12, 0xAB));
        EXPECT_EQ(engine.cont_encrypt(in.data(), out.data(), 12), 0u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), from_hex("3fa40e8a984d4815"));
        EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(4, 0xAB));
    }
}

// A fresh engine reports mode 0, and cont_encrypt before any init is refused. A refused mode such
// as 1002 is still kept, and end_encrypt keeps reporting it. After end_encrypt ends a good
// session, cont_encrypt is refused again.
TEST(ModeEngine, UnknownModeIsRefusedAndStaysInTheModeWord) {
    ModeEngine engine;
    const std::uint8_t key[8] = {};
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(engine.end_encrypt(), 0u);
    EXPECT_EQ(engine.cont_encrypt(buffer, buffer, 8), kResultBadMode);
    EXPECT_EQ(engine.init_encrypt(1002, key, 0), kResultBadMode);
    EXPECT_EQ(engine.cont_encrypt(buffer, buffer, 8), kResultBadMode);
    EXPECT_EQ(engine.end_encrypt(), 1002u);
    EXPECT_EQ(engine.end_encrypt(), 1002u);
    ASSERT_EQ(engine.init_encrypt(kModeEcb, key, 0), 0u);
    EXPECT_EQ(engine.end_encrypt(), kModeEcb);
    EXPECT_EQ(engine.cont_encrypt(buffer, buffer, 8), kResultBadMode);
}

// With the check flag, 21 bytes of text fill a 25-byte buffer, leaving four bytes after the
// ciphertext for the check. Flipping a bit at index 23, inside that check, makes the deciphering
// call return 1.
TEST(ModeEngine, AppendedCheckIsWrittenAndVerified) {
    std::mt19937 rng(4);
    const Bytes key = testing::random_bytes(rng, 8);
    Bytes plain = testing::random_bytes(rng, 21);
    Bytes cipher(25);
    ModeEngine engine;
    engine.init_encrypt(kModeStream, key.data(), 0);
    ASSERT_EQ(engine.cont_encrypt(plain.data(), cipher.data(), 21, true), 0u);
    engine.end_encrypt();
    Bytes back(21);
    engine.init_encrypt(kModeStream, key.data(), 1);
    EXPECT_EQ(engine.cont_encrypt(cipher.data(), back.data(), 21, true), 0u);
    EXPECT_EQ(back, plain);
    cipher[23] ^= 0x10;
    engine.init_encrypt(kModeStream, key.data(), 1);
    EXPECT_EQ(engine.cont_encrypt(cipher.data(), back.data(), 21, true), 1u);
}

// set_IV takes at most 8 bytes and returns how many it took; a shorter length is taken as given.
TEST(ModeEngine, SetIvTakesAtMostEightBytes) {
    ModeEngine engine;
    const Bytes iv = from_hex("1234567890abcdef ffff");
    EXPECT_EQ(engine.set_IV(iv.data(), 10), 8u);
    EXPECT_EQ(engine.set_IV(iv.data(), 3), 3u);
}

}  // namespace
}  // namespace qnd::crypto
