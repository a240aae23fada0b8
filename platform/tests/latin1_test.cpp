/*
 * Checks Latin-1 conversion in three ways. qnd::latin1 turns a UTF-8 literal into single-byte text
 * at compile time; the static_asserts show it works in constant expressions. latin1_from_utf8
 * converts run-time strings and writes one '?' for each character that Latin-1 cannot hold or that
 * is badly encoded. latin1_iequals compares Latin-1 text without regard to case, accented letters
 * included.
 */
#include "platform/latin1.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, ConvertsAccentsToSingleBytes) {
    static constexpr auto kText = qnd::latin1(u8"Não");
    // The accent takes two bytes in UTF-8 but one here, so size() counts characters: three for
    // three letters.
    ASSERT_EQ(kText.size(), 3u);
    EXPECT_EQ(std::string(kText.view()), std::string("N\xE3o"));
}

TEST(Latin1, KeepsAsciiAndTerminates) {
    static constexpr auto kText = qnd::latin1(u8"Declaração Inválida ÿ");
    EXPECT_EQ(std::string(kText.c_str()), std::string("Declara\xE7\xE3o Inv\xE1lida \xFF"));
    // The zero byte sits at index size(), just past the counted text, so c_str() can be passed
    // where C strings are expected.
    EXPECT_EQ(kText.c_str()[kText.size()], '\0');
}

TEST(Latin1, EmptyText) {
    static constexpr auto kText = qnd::latin1(u8"");
    EXPECT_EQ(kText.size(), 0u);
    EXPECT_STREQ(kText.c_str(), "");
}

static_assert(qnd::latin1(u8"é").bytes[0] == '\xE9');
static_assert(qnd::latin1(u8"Ç").size() == 1);

}  // namespace

TEST(Latin1, FromUtf8AtRunTime) {
    const struct { std::string in; std::string out; } cases[] = {
        {"Jo\xC3\xA3o da Concei\xC3\xA7\xC3\xA3o", "Jo\xE3o da Concei\xE7\xE3o"},
        {"ASCII", "ASCII"},
        {"", ""},
        {"\xC3\xBF", "\xFF"},                      // the last Latin-1 letter
        {"\xC4\x80 \xE2\x82\xAC \xF0\x9F\x98\x80", "? ? ?"},  // beyond Latin-1: one '?' per character
        {"a\xC3", "a?"},                           // cut short
        {"\x80z", "?z"},                           // a lone continuation byte
        {"\xC0\xA9", "??"},                        // an overlong two-byte form
        {"\xE0\x81\xA9", "???"},                   // an overlong three-byte form of U+0069
    };
    for (const auto& c : cases) EXPECT_EQ(qnd::latin1_from_utf8(c.in), c.out) << c.in;
}

TEST(Latin1, EqualRegardlessOfCaseWithAccents) {
    EXPECT_TRUE(qnd::latin1_iequals("A\xC7\xC3O", "a\xE7\xE3o"));
    EXPECT_TRUE(qnd::latin1_iequals("Raiz de Teste", "RAIZ DE TESTE"));
    EXPECT_FALSE(qnd::latin1_iequals("\xD7", "\xF7")) << "the multiplication and division signs are no pair";
    EXPECT_FALSE(qnd::latin1_iequals("abc", "abcd"));
    EXPECT_FALSE(qnd::latin1_iequals("\xFF", "\xDF")) << "y with diaeresis has no capital in Latin-1";
}
