/*
 * Checks that a command line splits at its first and last ampersand: the text before the first is
 * the title, and the text between them, with surrounding blanks trimmed and case kept, is the
 * path. A line with fewer than two ampersands is refused. It also checks that the arguments after
 * the program name are joined with single blanks.
 */
#include "client/command_line.hpp"

#include <gtest/gtest.h>

namespace {

using qnd::client::interpretar_linha_comando;

struct Caso {
    const char* linha;
    bool valida;
    const char* titulo;
    const char* caminho;
};

TEST(LinhaComando, CutAtTheFirstAndLastAmpersand) {
    const Caso casos[] = {
        {"T&/path/X.DEC&", true, "T", "/path/X.DEC"},
        {"T&&", true, "T", ""},
        {"T&A:&", true, "T", "A:"},
        {"Gerador PLVT 2008&  /home/u/Decl/x.dec  &resto", true, "Gerador PLVT 2008", "/home/u/Decl/x.dec"},
        {"T&/a&b/X.DEC&resto", true, "T", "/a&b/X.DEC"},   // the path may hold '&'
        {"&/p/X.DEC&", true, "", "/p/X.DEC"},
        {"T&/p/Mixed.Case.dec&", true, "T", "/p/Mixed.Case.dec"},  // case kept
        {"T&x", false, "", ""},
        {"T", false, "", ""},
        {"&", false, "", ""},
    };
    // ASSERT stops at the first case whose validity differs, and fields are compared only for
    // accepted lines. For "T&/a&b/X.DEC&resto", the first '&' is at 1 and the last at 12, giving
    // the title "T", the path "/a&b/X.DEC", and dropping "resto".
    for (const auto& c : casos) {
        const auto r = interpretar_linha_comando(c.linha);
        ASSERT_EQ(r.has_value(), c.valida) << c.linha;
        if (!r) continue;
        EXPECT_EQ(r->titulo, c.titulo) << c.linha;
        EXPECT_EQ(r->caminho, c.caminho) << c.linha;
    }
}

TEST(LinhaComando, ArgumentsJoinWithBlanks) {
    const char* argv[] = {"quendaloft", "Gerador", "PLVT&/p/X.DEC&"};
    EXPECT_EQ(qnd::client::juntar_argumentos(3, argv), "Gerador PLVT&/p/X.DEC&");
    // With a count of 1 only the program name is present, so nothing is joined.
    EXPECT_EQ(qnd::client::juntar_argumentos(1, argv), "");
}

}  // namespace
