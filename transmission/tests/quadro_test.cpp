/*
 * Checks the transmission's framing against zlib's CRC-32. A frame is a 0x01 marker, a two-byte
 * big-endian total length, the payload's CRC as ten zero-padded decimal digits, then the payload,
 * so the header is 13 bytes. reply() builds these frames by hand, so the parser and the
 * reassembler are checked against an encoder that does not use them. Further checks cover the
 * fixed layouts of the key-exchange blocks.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "transmission/crc32_texto.hpp"
#include "transmission/quadro.hpp"

namespace {

std::string zlib_text(const void* data, std::size_t n) {
    char t[16];
    // Ten digits, zero-padded: a CRC of 1 gives "0000000001". The 16-byte buffer holds those ten
    // digits and the NUL.
    std::snprintf(t, sizeof t, "%010lu",
                  crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
    return t;
}

// A plain (not enciphered) reply frame, built here byte by byte.
std::vector<unsigned char> reply(const std::string& payload, int length_field = -1) {
    std::vector<unsigned char> f(13 + payload.size());
    // length_field lets a case write a length that disagrees with the bytes. By default it is the
    // real total, for example 16 for a 3-byte payload.
    const int len = length_field < 0 ? static_cast<int>(f.size()) : length_field;
    f[0] = 0x01;
    // Big-endian: 16 is written as 0x00 then 0x10.
    f[1] = static_cast<unsigned char>(len >> 8);
    f[2] = static_cast<unsigned char>(len & 0xFF);
    const std::string crc = zlib_text(payload.data(), payload.size());
    std::memcpy(f.data() + 3, crc.data(), 10);
    std::memcpy(f.data() + 13, payload.data(), payload.size());
    return f;
}

}  // namespace

TEST(Crc32Text, MatchesZlibAndChains) {
    kv::CCRC32 crc;
    const std::string a = "RC4Algoritm", b = std::string(3000, '\xA7');
    std::uint32_t running = 0;
    // Passing the running value through both calls must give the CRC of a followed by b, the same
    // value as a single pass over both.
    crc.CalcularCrc32(a.data(), static_cast<std::uint32_t>(a.size()), &running);
    const std::uint32_t whole = crc.CalcularCrc32(b.data(), static_cast<std::uint32_t>(b.size()), &running);
    const std::string ab = a + b;
    EXPECT_EQ(std::string(crc.texto()), zlib_text(ab.data(), ab.size()));
    EXPECT_EQ(whole, running);
    // Length 0 returns 0, empties the text and leaves the running value untouched.
    EXPECT_EQ(crc.CalcularCrc32(a.data(), 0, &running), 0u);
    EXPECT_STREQ(crc.texto(), "") << "length 0 empties the text";
    EXPECT_EQ(running, whole) << "and leaves the running value alone";
}

TEST(Frames, BuiltFrameHasHeaderCrcAndPayload) {
    unsigned char buffer[kv::kTamanhoQuadro];
    const std::string payload = "205;some text";
    // montar_quadro works in place: the payload starts at the buffer's beginning and ends up 13
    // bytes further on, after the header.
    std::memcpy(buffer, payload.data(), payload.size());
    const std::size_t total = kv::montar_quadro(buffer, payload.size());
    ASSERT_EQ(total, payload.size() + 13);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[1] * 256 + buffer[2], static_cast<int>(total));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 3, 10), zlib_text(payload.data(), payload.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 13, payload.size()), payload);
    EXPECT_TRUE(kv::verificar_quadro(buffer, total));
}

TEST(Frames, PayloadsThatCannotBeFramed) {
    unsigned char buffer[kv::kTamanhoQuadro] = {};
    EXPECT_EQ(kv::montar_quadro(buffer, 0), 0u) << "empty payload never reaches the wire";
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(kv::montar_quadro(buffer, kv::kCargaMaxima + 1), 0u);
    // A payload of exactly kCargaMaxima fills the frame, so kTamanhoQuadro is kCargaMaxima plus
    // the 13 header bytes.
    EXPECT_EQ(kv::montar_quadro(buffer, kv::kCargaMaxima), kv::kTamanhoQuadro);
}

TEST(Frames, ReplyCheckEdgeCases) {
    struct Case {
        const char* name;
        std::vector<unsigned char> frame;
        int code;
        std::string text;
    };
    auto bad_crc = reply("302receipt");
    // Byte 5 lies inside the CRC text, which occupies bytes 3 to 12.
    bad_crc[5] ^= 1;
    auto short_field = reply("303");  // 16 bytes, field says 15 below
    short_field[2] = 15;
    // The first three payload characters are the code. On any rejection the text is the frame read
    // up to its first NUL, and since the length's high byte is 0 that is just the marker "\x01".
    const std::vector<Case> cases = {
        {"code and text", reply("302HC line"), 302, "HC line"},
        {"length 16: code, empty text", reply("303"), 303, ""},
        {"text stops at a NUL", reply(std::string("750abc\0def", 10)), 750, "abc"},
        {"bad CRC: code 0, frame as text", bad_crc, 0, std::string("\x01", 1)},
        {"length field 15 is refused though the CRC matches", short_field, 0, std::string("\x01", 1)},
        {"length field beyond the bytes", reply("303", 40), 0, std::string("\x01", 1)},
    };
    for (const auto& c : cases) {
        const kv::Resposta r = kv::ler_resposta(c.frame.data(), c.frame.size());
        EXPECT_EQ(r.codigo, c.code) << c.name;
        EXPECT_EQ(r.texto, c.text) << c.name;
    }
}

// a is 16 bytes and b is 1516. The cuts split a's length field (1 and 2), fall around a's end (15,
// 16, 17), land inside b (900), and hold back b's last byte.
TEST(Frames, ReassemblyByLengthField) {
    const auto a = reply("303");
    const auto b = reply("302" + std::string(1500, 'r'));
    std::vector<unsigned char> stream(a);
    stream.insert(stream.end(), b.begin(), b.end());

    // Every cut of the stream into two deliveries gives back the two frames.
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{15},
                            std::size_t{16}, std::size_t{17}, std::size_t{900}, stream.size() - 1}) {
        kv::MontadorQuadros m;
        std::vector<std::vector<unsigned char>> got;
        bool invalid = false;
        m.acrescentar(stream.data(), cut);
        while (auto f = m.proximo(invalid)) got.push_back(*f);
        m.acrescentar(stream.data() + cut, stream.size() - cut);
        while (auto f = m.proximo(invalid)) got.push_back(*f);
        ASSERT_EQ(got.size(), 2u) << cut;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_FALSE(invalid);
        EXPECT_EQ(m.pendentes(), 0u);
    }
}

TEST(Frames, ReassemblyRefusesImpossibleLengths) {
    // Lengths of 15 or less cannot hold the 13-byte header plus a three-digit code, and 2049 and
    // 65535 are refused too. The bytes still come out, with invalid set, and they parse to code 0.
    for (int field : {0, 13, 15, 2049, 65535}) {
        kv::MontadorQuadros m;
        auto f = reply("303", field);
        bool invalid = false;
        m.acrescentar(f.data(), f.size());
        auto out = m.proximo(invalid);
        ASSERT_TRUE(out.has_value()) << field;
        EXPECT_TRUE(invalid) << field;
        EXPECT_EQ(kv::ler_resposta(out->data(), out->size()).codigo, 0);
    }
}

TEST(KeyExchange, ServerBlockCheck) {
    unsigned char r[128] = {};
    unsigned char s_in[16];
    // The server block is the ten-digit CRC of bytes 10 to 25, those 16 bytes, then filler up to
    // 128. Flipping a bit in byte 12 breaks the CRC text.
    for (int i = 0; i < 16; ++i) s_in[i] = static_cast<unsigned char>(0xF0 + i);
    const std::string crc = zlib_text(s_in, 16);
    std::memcpy(r, crc.data(), 10);
    std::memcpy(r + 10, s_in, 16);
    std::memset(r + 26, 0x5A, 102);
    unsigned char s[16] = {};
    ASSERT_TRUE(kv::conferir_bloco_servidor(r, s));
    EXPECT_EQ(0, std::memcmp(s, s_in, 16));
    r[12] ^= 0x01;
    EXPECT_FALSE(kv::conferir_bloco_servidor(r, s));
}

TEST(KeyExchange, KeyBlockAndKeyFrameLayout) {
    unsigned char k[32];
    for (int i = 0; i < 32; ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char text[128];
    ASSERT_TRUE(kv::montar_bloco_chave(k, text));
    // The key block holds the CRC text of the 32-byte key, the key at bytes 10 to 41,
    // "RC4Algoritm" with its NUL at 42 to 53, and zeros up to 127. chave_fluxo points at key bytes
    // 12 to 27.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 10), zlib_text(k, 32));
    EXPECT_EQ(0, std::memcmp(text + 10, k, 32));
    EXPECT_EQ(0, std::memcmp(text + 42, "RC4Algoritm\0", 12));
    for (int i = 54; i < 128; ++i) EXPECT_EQ(text[i], 0) << "filler is zero at " << i;
    EXPECT_EQ(0, std::memcmp(kv::chave_fluxo(k), k + 12, 16));

    unsigned char e[128];
    std::memset(e, 0xC3, sizeof e);
    unsigned char frame[kv::kQuadroChave];
    std::memset(frame, 0xEE, sizeof frame);
    kv::montar_quadro_chave(e, frame);
    // 141 is the 13-byte header plus the 128-byte block, and the length bytes 0x00 0x8D spell 141.
    // Where a CRC text would go, bytes 131 to 140 are left zero.
    EXPECT_EQ(sizeof frame, 141u);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x8D);
    EXPECT_EQ(0, std::memcmp(frame + 3, e, 128));
    for (int i = 131; i < 141; ++i) EXPECT_EQ(frame[i], 0);
}
