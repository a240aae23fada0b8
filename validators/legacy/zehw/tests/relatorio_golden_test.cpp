// One report per engine generation, byte for byte as the report's rules have
// it: the first line with the program, the error lines with their codes,
// record numbers and texts (the members' own rows 5 and 6, the older "CGC"
// wording), and the end byte or bytes.
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include <gtest/gtest.h>

namespace qnd::zehw::teste {
namespace {

// Builds a generated declaration and applies `antes` before selar. `depois` and `bytes` run
// afterwards, so selar never sees their changes: `depois` edits the declaration, `bytes` the
// finished file.
std::string relatorio_de(int ano, int formulario, const std::function<void(Declaracao&)>& antes,
                         const std::function<void(Declaracao&)>& depois = {},
                         const std::function<void(std::string&)>& bytes = {}) {
    Declaracao d = gerar(ano, formulario);
    antes(d);
    selar(d);
    if (depois) depois(d);
    std::string b = arquivo(d);
    if (bytes) bytes(b);
    const Resultado r = validar(ano, formulario, b);
    // Every golden report here comes from a rejected file, return code 1.
    EXPECT_EQ(r.rc, 1);
    return r.relatorio;
}

TEST(RelatorioGolden, De1999) {
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW99 Lucro Real.\r\n"
        "17 - 0001 Tipo Declara\xE7\xE3o diferente de \"0\" ou \"1\" no registro Header\r\n"
        "23 - 0005 Hash do registro inv\xE1lido\r\n"
        "40 - 0115 Quantidade de registros Socios 4 inv\xE1lido\r\n"
        "42 - 0116 Recibo da Declara\xE7\xE3o corrompido\r\n"
        "\x1A";
    // N in header field 9 gives code 17. "009" in the trailer gives 40, and the cleared receipt
    // gives 42. Spoiling the control of record 4 reports at 0005; as in the 1995 case (137 to
    // 0138), the listed number is one more than the argument. The 1999 to 1997 reports end in one
    // 1A byte, those of 1996 and 1995 in two.
    EXPECT_EQ(relatorio_de(
                  99, 1, [](Declaracao& d) { trocar(d.registros[0], 9, "N"); },
                  [](Declaracao& d) {
                      trocar(d.registros.back(), 27, "009");
                      d.recibo.clear();
                  },
                  controle_errado(99, 1, 4)),
              esperado);
}

TEST(RelatorioGolden, De1998WithTheOlderWording) {
    // The year comes before the form type that names the taxation kind.
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW98 \r\n"
        "15 - 0001 Ano-Calend\xE1rio diferente \"97\" ou \"98\" no registro Header\r\n"
        "19 - 0001 CGC inv\xE1lido no registro Header\r\n"
        "35 - 0115 CGC do Trailler diferente do CGC do Header\r\n"
        "\x1A";
    EXPECT_EQ(relatorio_de(
                  98, 1,
                  [](Declaracao& d) {
                      // "99" lies outside the years the message names, giving code 15. The CNPJ
                      // with wrong digits gives 19, in the older CGC wording.
                      trocar(d.registros[0], 6, "99");
                      trocar(d.registros[0], 11, cnpj(12345678, 9));
                  },
                  [](Declaracao& d) { trocar(d.registros.back(), 2, cnpj(11111111, 1)); }),
              esperado);
}

TEST(RelatorioGolden, De1997) {
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW/97 Microempresa.\r\n"
        "16 - 0001 Tipo Formul\xE1rio diferente de \"2\" no registro Header\r\n"
        "92 - 0001 FILLER diferente de Brancos ou Numerico\r\n"
        "\x1A";
    EXPECT_EQ(relatorio_de(97, 2,
                           [](Declaracao& d) {
                               // Form type 4 at field 8 gives code 16. A "*" at 180, neither blank
                               // nor digit, gives code 92.
                               trocar(d.registros[0], 8, "4");
                               trocar(d.registros[0], 180, "*");
                           }),
              esperado);
}

TEST(RelatorioGolden, De1996WithTheTableAsItStands) {
    // Forms II to IV of 1996 keep rows 5 and 6 as the table has them.
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW/97 Microempresa.\r\n"
        "15 - 0001 Ano-Calend\xE1rio diferente \"98\" ou \"99\" no registro Header\r\n"
        "16 - 0001 Tipo Form. diferente de \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header\r\n"
        "\x1A\x1A";
    // Year "94" and form "3" give codes 15 and 16, with texts from the table's rows as they stand,
    // not from the year this file declares.
    EXPECT_EQ(relatorio_de(96, 2,
                           [](Declaracao& d) {
                               trocar(d.registros[0], 6, "94");
                               trocar(d.registros[0], 8, "3");
                           }),
              esperado);
}

TEST(RelatorioGolden, De1996FormIWithItsOwnRows) {
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW/97 Lucro Real.\r\n"
        "99 - 0001 Erro em campo de valores em REAL\r\n"
        "15 - 0001 Ano-Calend\xE1rio diferente \"96\" ou \"97\" no registro Header\r\n"
        "\x1A\x1A";
    // The characters at 40 and 41 give the value-field code 99. It is listed ahead of the year
    // error on the same header.
    EXPECT_EQ(relatorio_de(96, 1,
                           [](Declaracao& d) {
                               trocar(d.registros[0], 6, "97");
                               trocar(d.registros[0], 40, "~");
                               trocar(d.registros[0], 41, "^");
                           }),
              esperado);
}

TEST(RelatorioGolden, De1995) {
    const std::string esperado =
        "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW/97 Lucro Real.\r\n"
        "19 - 0001 CGC inv\xE1lido no registro Header\r\n"
        "33 - 0138 Hash do registro trailler inv\xE1lido\r\n"
        "\x1A\x1A";
    // Fourteen ones in the CNPJ field give code 19. The spoiled control of record 137 gives 33 at
    // 0138.
    EXPECT_EQ(relatorio_de(
                  95, 1, [](Declaracao& d) { trocar(d.registros[0], 34, "11111111111111"); }, {},
                  controle_errado(95, 1, 137)),
              esperado);
}

}  // namespace
}  // namespace qnd::zehw::teste
