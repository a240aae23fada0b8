/*
 * Tests the text helpers: CodificarBase64 with and without a character limit, and digit masks
 * written to a separate buffer and in place. It also covers trimming, bounded copies and appends,
 * and the test that every character but the last is a digit.
 */
#include "platform/text/base64.hpp"
#include "platform/text/fields.hpp"
#include "platform/text/masks.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The output is pre-filled with '#', so the character at the returned count shows that nothing
// past the encoded text was written. The default limit of -1 means no limit.
std::string base64(const std::string& in, int limit = -1) {
    char out[1024];
    std::memset(out, '#', sizeof out);
    const int n = qnd::CodificarBase64(in.data(), static_cast<int>(in.size()), out, limit);
    EXPECT_EQ(out[n], '#') << "no terminator is written";
    return std::string(out, static_cast<std::size_t>(n));
}

TEST(Base64, Rfc4648Vectors) {
    const struct { const char* in; const char* out; } cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64(c.in), c.out) << c.in;
    EXPECT_EQ(base64(""), "");
    // These three bytes encode to the alphabet's last two characters, twice.
    EXPECT_EQ(base64(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

// The limit cuts the output after that many characters, even inside the padding: "f" limited to 3
// keeps one '='. 600 bytes give 800 characters unlimited, or exactly 511 with that limit.
TEST(Base64, LimitStopsAfterThatManyCharacters) {
    EXPECT_EQ(base64("foo", 2), "Zm");
    EXPECT_EQ(base64("f", 3), "Zg=");
    EXPECT_EQ(base64("foobar", 4), "Zm9v");
    EXPECT_EQ(base64("foobar", 0), "");
    EXPECT_EQ(base64(std::string(600, 'x'), 511).size(), 511u);
    EXPECT_EQ(base64(std::string(600, 'x'), -1).size(), 800u);
}

TEST(Masks, EachNineTakesTheNextDigit) {
    const struct { const char* digits; const char* mask; const char* out; } cases[] = {
        {"12345678901", qnd::kMascaraCpf, "123.456.789-01"},
        {"12345678000195", qnd::kMascaraCnpj, "12.345.678/0001-95"},
        {"12345678", qnd::kMascaraImovel, "1234567-8"},
        {"31122008", qnd::kMascaraData, "31/12/2008"},
        {"311208", qnd::kMascaraDataCurta, "31/12/08"},
        {"235959", qnd::kMascaraHora, "23:59:59"},
        {"1234", qnd::kMascaraCpf, "123.4"},   // too few digits: ends where they end
        {"", qnd::kMascaraHora, ""},
    };
    // The buffer form and the in-place form must give the same text for every row.
    for (const auto& c : cases) {
        char out[32];
        qnd::AplicarMascara(c.digits, c.mask, out);
        EXPECT_STREQ(out, c.out) << c.digits << " " << c.mask;

        char in_place[32];
        std::strcpy(in_place, c.digits);
        qnd::AplicarMascaraNoLugar(in_place, c.mask);
        EXPECT_STREQ(in_place, c.out);
    }
}

// A 65-character text is left as it is, while a 64-character one is masked. The hour mask takes
// only six of its digits, giving "11:11:11".
TEST(Masks, InPlaceLeavesLongTextsAlone) {
    std::string sixty_five(65, '1');
    char text[80];
    std::strcpy(text, sixty_five.c_str());
    qnd::AplicarMascaraNoLugar(text, qnd::kMascaraCpf);
    EXPECT_EQ(std::string(text), sixty_five);

    std::strcpy(text, std::string(64, '1').c_str());
    qnd::AplicarMascaraNoLugar(text, qnd::kMascaraHora);
    EXPECT_STREQ(text, "11:11:11");
}

// Only blanks are trimmed: the last row keeps its leading tab.
TEST(Fields, TrimmingRemovesBlanksAtBothEnds) {
    const struct { const char* in; const char* out; } cases[] = {
        {"  abc  ", "abc"}, {"abc", "abc"}, {"   ", ""}, {"", ""},
        {" a b ", "a b"}, {"\tabc ", "\tabc"},
    };
    for (const auto& c : cases) {
        char text[32];
        std::strcpy(text, c.in);
        qnd::aparar(text);
        EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
    }
}

// The count caps the characters copied or appended, and a terminator always follows. After "abc",
// appending two characters gives "abc12". The 'X' fill makes a missing terminator show up as extra
// characters.
TEST(Fields, BoundedCopyAndAppendAlwaysTerminate) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    qnd::copiar_limitado(buf, "abcdefgh", 3);
    EXPECT_STREQ(buf, "abc");
    qnd::anexar_limitado(buf, "123456", 2);
    EXPECT_STREQ(buf, "abc12");
    qnd::copiar_limitado(buf, "ab", 10);
    EXPECT_STREQ(buf, "ab");

    char field[5];
    std::memset(field, 'X', sizeof field);
    // The field forms keep at most four characters in the five-byte array, whether copying or
    // appending.
    qnd::copiar_campo(field, "abcdefgh");
    EXPECT_STREQ(field, "abcd");
    qnd::copiar_campo(field, "a");
    qnd::anexar_campo(field, "bcdefg");
    EXPECT_STREQ(field, "abcd");
}

// Empty text and any last character pass; any non-digit before the last character fails.
TEST(Fields, DigitTestIgnoresTheLastCharacter) {
    const struct { const char* text; bool passes; } cases[] = {
        {"", true}, {"X", true}, {"12345678901", true}, {"1234567890X", true},
        {"12a45", false}, {" 1", false}, {"1 2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qnd::digitos_exceto_ultimo(c.text), c.passes) << c.text;
}

}  // namespace
