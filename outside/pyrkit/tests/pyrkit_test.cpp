/*
 * Checks the RC4 library through its three exported calls. Keystream obtained by encrypting zeros
 * is compared with published vectors and with a byte-at-a-time reference over many key lengths and
 * random piece sizes. Other cases check that a stream continues across calls, that an ended
 * context is refused, that bad arguments are rejected, that the process's default OpenSSL context
 * is left without the legacy provider, and that ordinals 4 to 6 bind through the platform loader
 * as the transmission binds them.
 */
#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "outside/pyrkit/pyrkit.hpp"
#include "platform/hex.hpp"

namespace {

// Vectors are written in groups of digits; the spaces between them are skipped.
std::vector<unsigned char> from_hex(const std::string& text) {
    // Spaces are dropped, and the decode is then taken to succeed; every vector here is written
    // with valid digits.
    std::string digits;
    for (const char c : text) {
        if (c != ' ') digits.push_back(c);
    }
    return qnd::hex_decode(digits).value();
}

// Encrypts zeros in place, so what comes out is the keystream itself; EXPECT rather than ASSERT,
// because the helper returns a value.
std::vector<unsigned char> keystream(const std::vector<unsigned char>& key, std::size_t length) {
    unsigned char context[pyrkit::kTamanhoContexto];
    unsigned char work[pyrkit::kTamanhoTrabalho];
    EXPECT_EQ(pyr_stream_start(1, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, key.data(),
                               static_cast<int>(key.size()), 0, work, context),
              pyrkit::kOk);
    std::vector<unsigned char> data(length, 0);
    EXPECT_EQ(pyr_stream_process(context, data.data(), data.data(), static_cast<unsigned>(length)),
              pyrkit::kOk);
    pyr_stream_end(context);
    return data;
}

// The 16 expected bytes start at this offset into the keystream.
struct Vector {
    const char* key;
    std::size_t offset;
    const char* bytes;
};

// RFC 6229, section 2.
const Vector kVectors[] = {
    {"0102030405", 0x0000, "b2 39 63 05 f0 3d c0 27 cc c3 52 4a 0a 11 18 a8"},
    {"0102030405", 0x0010, "69 82 94 4f 18 fc 82 d5 89 c4 03 a4 7a 0d 09 19"},
    {"0102030405", 0x0ff0, "06 83 26 a2 11 84 16 d2 1f 9d 04 b2 cd 1c a0 50"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0000, "9a c7 cc 9a 60 9d 1e f7 b2 93 28 99 cd e4 1b 97"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0010, "52 48 c4 95 90 14 12 6a 6e 8a 84 f1 1d 1a 9e 1c"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0100, "d3 9d 56 6b c6 bc e3 01 07 68 15 15 49 f3 87 3f"},
    {"0102030405060708090a0b0c0d0e0f10", 0x1000, "a3 6a 4c 30 1a e8 ac 13 61 0c cb c1 22 56 ca cc"},
    {"833222772a", 0x0000, "80 ad 97 bd c9 73 df 8a 2e 87 9e 92 a4 97 ef da"},
};

}  // namespace

TEST(Pyrkit, KeyStreamMatchesPublishedVectors) {
    for (const auto& v : kVectors) {
        // Makes offset plus 16 bytes and keeps the last 16: for offset 0x0ff0 that is 4,096 bytes,
        // compared from 4,080 to 4,095.
        const auto stream = keystream(from_hex(v.key), v.offset + 16);
        const std::vector<unsigned char> got(stream.begin() + static_cast<long>(v.offset), stream.end());
        EXPECT_EQ(got, from_hex(v.bytes)) << v.key << " at " << v.offset;
    }
}

TEST(Pyrkit, StreamContinuesAcrossCallsAndRestartsWithTheSameKey) {
    const auto key = from_hex("0102030405060708090a0b0c0d0e0f10");
    const auto whole = keystream(key, 4096);
    unsigned char context[pyrkit::kTamanhoContexto];
    ASSERT_EQ(pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, key.data(), 16, 1,
                               nullptr, context), 0);
    std::vector<unsigned char> pieces(4096, 0);
    std::size_t done = 0;
    // The steps add up to 1 + 7 + 2,048 + 1,000 + 1,040 = 4,096, the same bytes as the one-call
    // keystream, split at uneven points.
    for (std::size_t step : {1u, 7u, 2048u, 1000u, 1040u}) {
        pyr_stream_process(context, pieces.data() + done, pieces.data() + done, static_cast<unsigned>(step));
        done += step;
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(pyr_stream_end(context), 0);
    // End wipes the whole context, including the live marker, so the second end frees nothing.
    EXPECT_EQ(pyr_stream_end(context), 0) << "ending twice is harmless";
    unsigned char byte = 0;
    EXPECT_EQ(pyr_stream_process(context, &byte, &byte, 1), pyrkit::kErroContexto)
        << "an ended stream is not used by mistake";
}

// RC4 as it is published, one byte at a time: the judge for key lengths and
// pieces the vectors do not cover.
std::vector<unsigned char> reference_rc4(const std::vector<unsigned char>& key, std::vector<unsigned char> data) {
    // Key scheduling: the key repeats over the 256 positions, so any length from 1 to 256 fills
    // the table.
    unsigned char s[256];
    for (int n = 0; n < 256; ++n) s[n] = static_cast<unsigned char>(n);
    unsigned char j = 0;
    for (int n = 0; n < 256; ++n) {
        j = static_cast<unsigned char>(j + s[n] + key[static_cast<std::size_t>(n) % key.size()]);
        std::swap(s[n], s[j]);
    }
    // Each data byte is XORed with the next keystream byte, so encrypting and decrypting are the
    // same step.
    unsigned char i = 0;
    j = 0;
    for (auto& b : data) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + s[i]);
        std::swap(s[i], s[j]);
        b ^= s[static_cast<unsigned char>(s[i] + s[j])];
    }
    return data;
}

TEST(Pyrkit, EveryKeyLengthAndAnyPiecesMatchTheReference) {
    std::mt19937 rng(31);
    // The lengths run from 1 to 256, the limits pyr_stream_start accepts.
    for (int key_length : {1, 2, 5, 7, 15, 16, 17, 32, 100, 255, 256}) {
        std::vector<unsigned char> key(static_cast<std::size_t>(key_length)), data(70000);
        for (auto& b : key) b = static_cast<unsigned char>(rng());
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        unsigned char context[pyrkit::kTamanhoContexto];
        ASSERT_EQ(pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, key.data(), key_length, 0, nullptr,
                                   context),
                  pyrkit::kOk);
        std::vector<unsigned char> out(data.size());
        std::size_t done = 0;
        while (done < data.size()) {
            // rng() % 5000 can be zero; a zero-length call is accepted without touching the
            // buffers, and the loop simply draws again.
            const std::size_t piece = std::min<std::size_t>(data.size() - done, rng() % 5000);
            ASSERT_EQ(pyr_stream_process(context, data.data() + done, out.data() + done, static_cast<unsigned>(piece)),
                      pyrkit::kOk);
            done += piece;
        }
        pyr_stream_end(context);
        EXPECT_EQ(out, reference_rc4(key, data)) << "key of " << key_length << " bytes";
    }
}

TEST(Pyrkit, TheProcessDefaultContextStaysWithoutTheLegacyProvider) {
    const auto key = from_hex("0102030405");
    keystream(key, 16);
    // nullptr names the default library context; the provider was loaded only into the library's
    // own context.
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
}

TEST(Pyrkit, RefusesWhatItDoesNotKnow) {
    const auto key = from_hex("0102030405");
    unsigned char context[pyrkit::kTamanhoContexto];
    // 1003 is not the RC4 algorithm number, a key length of 0 is an argument error, and so is a
    // null context.
    EXPECT_EQ(pyr_stream_start(0, 1003, pyrkit::kModoFluxo, key.data(), 5, 0, nullptr, context),
              pyrkit::kErroAlgoritmo);
    EXPECT_EQ(pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, key.data(), 0, 0,
                               nullptr, context),
              pyrkit::kErroArgumento);
    EXPECT_EQ(pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, key.data(), 5, 0,
                               nullptr, nullptr),
              pyrkit::kErroArgumento);
}

#include "platform/loader.hpp"

TEST(Pyrkit, BoundByOrdinalAsTheTransmissionBindsIt) {
    const auto lib = qnd::Library::open("PYRKIT.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto start = lib.function<pyrkit::IniciarFn>(4);
    const auto process = lib.function<pyrkit::ProcessarFn>(5);
    const auto end = lib.function<pyrkit::FinalizarFn>(6);
    ASSERT_TRUE(start && process && end);
    // Only ordinals 4 to 6 are in the table, so the numbers on either side bind nothing.
    EXPECT_EQ(lib.ordinal(1), nullptr);
    EXPECT_EQ(lib.ordinal(7), nullptr);
    const auto key = from_hex("0102030405060708090a0b0c0d0e0f10");
    unsigned char context[pyrkit::kTamanhoContexto];
    // 1004 and 5 are written as the transmission passes them; they equal kAlgoritmoRc4 and
    // kModoFluxo.
    ASSERT_EQ(start(0, 1004, 5, key.data(), 16, 0, nullptr, context), 0);
    std::vector<unsigned char> data(16, 0);
    process(context, data.data(), data.data(), 16);
    end(context);
    // The same bytes as the 16-byte-key vector at offset 0.
    EXPECT_EQ(data, from_hex("9a c7 cc 9a 60 9d 1e f7 b2 93 28 99 cd e4 1b 97"));
}
