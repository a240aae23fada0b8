/*
 * Checks MD5 against RFC 1321 and OpenSSL, MDC-2 against published values, and the kit hash
 * against a definition rebuilt over OpenSSL's DES. It also checks how the certificate fingerprint
 * lays out its identity field before hashing it together with the modulus. Finally it drives each
 * digest type through ModeEngine's start, update and finish calls, including the calls the engine
 * must refuse.
 */
#include "keymedia/crypto/digest.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keymedia/crypto/mode_engine.hpp"
#include "keymedia/crypto/testing/openssl_oracle.hpp"

namespace qnd::crypto {
namespace {

using testing::Bytes;
using testing::from_hex;

// Gives the string's bytes without its terminator.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Turns any one-shot digest that writes 16 bytes into a function from a byte vector to a byte
// vector.
template <void (*Digest)(const std::uint8_t*, std::size_t, std::uint8_t*)>
Bytes digest_of(const Bytes& in) {
    std::uint8_t out[16];
    Digest(in.data(), in.size(), out);
    return Bytes(out, out + 16);
}

TEST(Md5, ReproducesRfc1321Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, hex] : vectors) {
        EXPECT_EQ(digest_of<md5>(text(message)), from_hex(hex)) << message;
    }
}

TEST(Md5, AgreesWithOpenSslOverAnySplit) {
    std::mt19937 rng(1321);
    // Lengths around 55, 56, 64 and 120 straddle the point where MD5's padding and 8-byte length
    // spill into another 64-byte block.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 4099u}) {
        const Bytes data = testing::random_bytes(rng, length);
        const Bytes expected = testing::evp_digest("MD5", data);
        EXPECT_EQ(digest_of<md5>(data), expected) << length;
        Md5 pieces;
        for (std::size_t at = 0; at < length;) {
            // Pieces run from 0 to 69 bytes, zero-length updates included, and the last piece is
            // clipped to what remains.
            const std::size_t take = std::min<std::size_t>(rng() % 70, length - at);
            pieces.update(data.data() + at, take);
            at += take;
        }
        std::uint8_t out[16];
        pieces.finish(out);
        EXPECT_EQ(Bytes(out, out + 16), expected) << length;
    }
}

TEST(Mdc2, ReproducesPublishedVectors) {
    EXPECT_EQ(digest_of<mdc2>(Bytes{}), from_hex("5252525252525252 2525252525252525"));
    EXPECT_EQ(digest_of<mdc2>(text("Now is the time for all ")), from_hex("42e50cd224baceba 760bdd2bd409281a"));
}

TEST(Mdc2, ShortLastBlockIsZeroPadded) {
    const Bytes sixteen = from_hex("00112233445566778899aabbccddeeff");
    Bytes short_one(sixteen.begin(), sixteen.begin() + 13);
    Bytes padded = short_one;
    padded.resize(16, 0);
    // A short last block is padded with zeros and no length is added, so 13 bytes hash like the
    // same bytes with three zeros added. The full 16 bytes differ in those three bytes and hash
    // differently.
    EXPECT_EQ(digest_of<mdc2>(short_one), digest_of<mdc2>(padded));
    EXPECT_NE(digest_of<mdc2>(short_one), digest_of<mdc2>(sixteen));
}

// The kit hash recomputed over OpenSSL's DES under the all-zero key.
Bytes kit_hash_by_openssl(Bytes message) {
    const std::uint8_t zero_key[8] = {};
    const std::uint8_t k[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    // Zero padding goes to a multiple of 8, so 9 bytes become 16 and take two rounds.
    message.resize((message.size() + 7) / 8 * 8, 0);
    Bytes a(8, 0), b(8, 0);
    for (std::size_t at = 0; at < message.size(); at += 8) {
        Bytes x(8);
        // Each block is mixed with both chaining values and k, encrypted, and then xored with the
        // block again. The old b moves into a.
        for (int i = 0; i < 8; ++i) x[i] = static_cast<std::uint8_t>(b[i] ^ a[i] ^ message[at + i] ^ k[i]);
        a = b;
        b = testing::evp_cipher("DES-ECB", zero_key, nullptr, x, true);
        for (int i = 0; i < 8; ++i) b[i] ^= message[at + i];
    }
    // The digest is a followed by b, 16 bytes in all.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(KitHash, AgreesWithItsDefinitionOverOpenSslDes) {
    std::mt19937 rng(4);
    for (std::size_t length : {1u, 7u, 8u, 9u, 64u, 96u, 100u}) {
        const Bytes data = testing::random_bytes(rng, length);
        EXPECT_EQ(digest_of<kit_hash>(data), kit_hash_by_openssl(data)) << length;
    }
}

TEST(KitHash, ShortBlockEqualsItsZeroPaddingAndEmptyIsZero) {
    const Bytes three = from_hex("616263");
    EXPECT_EQ(digest_of<kit_hash>(three), digest_of<kit_hash>(from_hex("6162630000000000")));
    // With no blocks the loop never runs, and both chaining values stay at their zero start.
    EXPECT_EQ(digest_of<kit_hash>(Bytes{}), Bytes(16, 0));
}

TEST(KitHash, CertificateFingerprintLaysOutItsField) {
    const Bytes modulus = from_hex("c0ffee0123456789");
    struct Case {
        std::uint32_t type;
        const char* id;
        const char* name;
        std::string field;
    };
    // Type 1 pads or cuts the id to 12 characters and the name to 20, 32 in all; type 2 gives each
    // 32, 64 in all. The modulus follows the field in the hashed input.
    const Case cases[] = {
        {1, "ID42", "Maria", "ID42        Maria               "},
        {1, "ABCDEFGHIJKLMNOP", "Nome bem mais comprido que vinte",
         "ABCDEFGHIJKLNome bem mais compri"},
        {2, "ID42", "Maria", "ID42                            Maria                           "},
    };
    for (const auto& c : cases) {
        Bytes input(c.field.begin(), c.field.end());
        input.insert(input.end(), modulus.begin(), modulus.end());
        std::uint8_t out[16];
        ASSERT_TRUE(certificate_fingerprint(c.type, c.id, c.name, modulus.data(), modulus.size(), out));
        EXPECT_EQ(Bytes(out, out + 16), digest_of<kit_hash>(input)) << c.type << " " << c.id;
    }
    std::uint8_t out[16];
    // Type 3 has no layout and is refused.
    EXPECT_FALSE(certificate_fingerprint(3, "a", "b", modulus.data(), modulus.size(), out));
}

TEST(DigestInterface, RunsEachTypeThroughTheSharedModeWord) {
    const Bytes data = text("Now is the time for all ");
    // Fed raw data through the engine, the fingerprint type gives the plain kit hash of that data.
    const std::pair<std::uint32_t, Bytes> cases[] = {
        {kDigestMd5, digest_of<md5>(data)},
        {kDigestMdc2, digest_of<mdc2>(data)},
        {kDigestKitHash, digest_of<kit_hash>(data)},
        {kDigestFingerprint, digest_of<kit_hash>(data)},
    };
    ModeEngine engine;
    for (const auto& [type, expected] : cases) {
        // Start returns 0 and sets the shared mode word to the digest type. The data then arrives
        // in two updates, 5 bytes and the rest.
        ASSERT_EQ(engine.digest_start(type), 0u);
        EXPECT_EQ(engine.mode_word(), static_cast<std::int32_t>(type));
        EXPECT_EQ(engine.digest_update(data.data(), 5), 0u);
        EXPECT_EQ(engine.digest_update(data.data() + 5, static_cast<std::uint32_t>(data.size() - 5)), 0u);
        std::uint8_t out[16];
        ASSERT_EQ(engine.digest_finish(out), 0u);
        EXPECT_EQ(Bytes(out, out + 16), expected) << type;
        // Finishing closes the digest, so a second finish is refused.
        EXPECT_EQ(engine.digest_finish(out), kResultBadDigest);
    }
}

TEST(DigestInterface, RefusesUnknownTypesAndCipherModes) {
    ModeEngine engine;
    std::uint8_t out[16];
    const std::uint8_t byte = 1;
    // An update before any start is refused.
    EXPECT_EQ(engine.digest_update(&byte, 1), kResultBadDigest);
    for (std::uint32_t type : {0u, 8u}) {
        // Types 0 and 8 are refused and leave no digest open for update or finish.
        EXPECT_EQ(engine.digest_start(type), kResultBadDigest);
        EXPECT_EQ(engine.digest_update(&byte, 1), kResultBadDigest);
        EXPECT_EQ(engine.digest_finish(out), kResultBadDigest);
    }
    const std::uint8_t key[8] = {};
    // While a cipher mode holds the mode word, digest calls are refused. After end_encrypt, finish
    // is still refused, because no digest was started.
    engine.init_encrypt(kModeEcb, key, 0);
    EXPECT_EQ(engine.digest_update(&byte, 1), kResultBadDigest);
    engine.end_encrypt();
    EXPECT_EQ(engine.digest_finish(out), kResultBadDigest);
}

}  // namespace
}  // namespace qnd::crypto
