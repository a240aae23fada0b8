/*
 * Tests the console helpers. The terminal encoding is picked from LC_ALL, LC_CTYPE and LANG.
 * Latin-1 text is converted for UTF-8, Latin-1 and ASCII terminals, with the UTF-8 result checked
 * against glibc's iconv. The program name is taken from argv[0] or a fallback.
 */
#include "platform/console.hpp"

#include "platform/latin1.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>

namespace {

using qnd::console::Encoding;
using qnd::testing::ScopedEnv;

// One row: a label, the three variables (std::nullopt removes the variable), and the encoding
// expected.
struct Locale {
    const char* nome;
    std::optional<std::string> lc_all, lc_ctype, lang;
    Encoding esperado;
};

// Only C and C.UTF-8 need be installed: the other names are not, and are
// taken by the character set they carry.
TEST(Console, TheTerminalsEncodingComesFromTheLocale) {
    // For example, "LC_CTYPE before LANG" sets a UTF-8 LC_CTYPE over a Latin-1 LANG and expects
    // Utf8. The row with an empty LC_ALL expects the encoding of LANG.
    const Locale casos[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, Encoding::Ascii},
        {"C", std::nullopt, std::nullopt, "C", Encoding::Ascii},
        {"POSIX", std::nullopt, std::nullopt, "POSIX", Encoding::Ascii},
        {"C.UTF-8 installed", std::nullopt, std::nullopt, "C.UTF-8", Encoding::Utf8},
        {"utf8 spelled short", std::nullopt, std::nullopt, "pt_BR.utf8", Encoding::Utf8},
        {"Latin-1 by name", std::nullopt, std::nullopt, "pt_BR.ISO-8859-1", Encoding::Latin1},
        {"Latin-9 with a modifier", std::nullopt, std::nullopt, "pt_PT.ISO-8859-15@euro", Encoding::Latin1},
        {"another character set", std::nullopt, std::nullopt, "ru_RU.KOI8-R", Encoding::Ascii},
        {"LC_CTYPE before LANG", std::nullopt, "C.UTF-8", "pt_BR.ISO-8859-1", Encoding::Utf8},
        {"LC_ALL before both", "pt_BR.ISO-8859-1", "C.UTF-8", "C.UTF-8", Encoding::Latin1},
        {"an empty LC_ALL counts as unset", "", std::nullopt, "C.UTF-8", Encoding::Utf8},
    };
    for (const Locale& c : casos) {
        SCOPED_TRACE(c.nome);
        // All three variables are set or removed on every row and restored when the iteration
        // ends, so no row sees another's settings.
        const ScopedEnv all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
        EXPECT_EQ(qnd::console::terminal_encoding(), c.esperado);
    }
}

// glibc's converter judges our UTF-8 for every Latin-1 byte.
TEST(Console, Utf8IsWhatIconvMakesOfLatin1) {
    std::string todos;
    // Starts at 1, so the 255 bytes hold no NUL.
    for (int c = 1; c < 256; ++c) todos += static_cast<char>(c);
    iconv_t cd = ::iconv_open("UTF-8", "ISO-8859-1");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Latin-1 needs at most two UTF-8 bytes per character, so twice the input size always fits.
    std::string entrada = todos, saida(todos.size() * 2, '\0');
    char* de = entrada.data();
    char* para = saida.data();
    std::size_t restam = entrada.size(), cabe = saida.size();
    ASSERT_NE(::iconv(cd, &de, &restam, &para, &cabe), static_cast<std::size_t>(-1));
    ::iconv_close(cd);
    // `cabe` is the output space iconv left unused; dropping it leaves exactly the converted
    // bytes.
    saida.resize(saida.size() - cabe);
    EXPECT_EQ(qnd::console::from_latin1(todos, Encoding::Utf8), saida);
}

TEST(Console, EachEncodingOfASystemText) {
    const std::string texto = qnd::latin1(u8"Não foi possível: AÇÃO, 1ª e 2º, ß, 3×4.").str();
    EXPECT_EQ(qnd::console::from_latin1(texto, Encoding::Latin1), texto);
    EXPECT_EQ(qnd::console::from_latin1(texto, Encoding::Utf8), "Não foi possível: AÇÃO, 1ª e 2º, ß, 3×4.");
    // For ASCII, accents are dropped, ª and º become a and o, ß becomes ss and × becomes x.
    EXPECT_EQ(qnd::console::from_latin1(texto, Encoding::Ascii), "Nao foi possivel: ACAO, 1a e 2o, ss, 3x4.");
    // Control characters of the upper half have no letter to stand for.
    EXPECT_EQ(qnd::console::from_latin1("a\x85z\xF7", Encoding::Ascii), "a?z?");
    {
        // With no encoding given, from_latin1 follows the locale, and under this LC_ALL it must
        // equal the explicit Utf8 result.
        const ScopedEnv all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(qnd::console::from_latin1(texto), qnd::console::from_latin1(texto, Encoding::Utf8));
    }
}

TEST(Console, ProgramNameIsTheLastPartOfWhatItWasStartedAs) {
    EXPECT_EQ(qnd::console::program_name("/usr/bin/quendaloft-sender", "qnd-sender"), "quendaloft-sender");
    EXPECT_EQ(qnd::console::program_name("build/out/qnd-sender", "qnd-sender"), "qnd-sender");
    EXPECT_EQ(qnd::console::program_name("qnd-keyfile", "x"), "qnd-keyfile");
    // An empty, null or slash-ended argv[0] gives the fallback name.
    EXPECT_EQ(qnd::console::program_name("", "qnd-sender"), "qnd-sender");
    EXPECT_EQ(qnd::console::program_name(nullptr, "qnd-sender"), "qnd-sender");
    EXPECT_EQ(qnd::console::program_name("pasta/", "qnd-origin"), "qnd-origin");
}

}  // namespace
