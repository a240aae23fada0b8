#include "platform/latin1.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, ConvertsAccentsToSingleBytes) {
    static constexpr auto text = qnd::latin1(u8"Não");
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(std::string(text.view()), std::string("N\xE3o"));
}

TEST(Latin1, KeepsAsciiAndTerminates) {
    static constexpr auto text = qnd::latin1(u8"Declaração Inválida ÿ");
    EXPECT_EQ(std::string(text.c_str()), std::string("Declara\xE7\xE3o Inv\xE1lida \xFF"));
    EXPECT_EQ(text.c_str()[text.size()], '\0');
}

TEST(Latin1, EmptyText) {
    static constexpr auto text = qnd::latin1(u8"");
    EXPECT_EQ(text.size(), 0u);
    EXPECT_STREQ(text.c_str(), "");
}

static_assert(qnd::latin1(u8"é").bytes[0] == '\xE9');
static_assert(qnd::latin1(u8"Ç").size() == 1);

}  // namespace
