// The older fixed-position header: the receipt name of each type and the
// fields that only some types read.
#include "core/cabecalhos.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qnd::core::LinhaCabecalho;

// The return code of one old-header parse, with the record it filled in.
struct Lido {
    int rc;
    RegistroDeclaracao r;
};

// Builds a header with marker "ABCDEF", the given two-digit year, a fourteen-digit number and
// length 220, then parses it with the same offset f. A record is prepared the way the parser
// expects, with directory, file name, marker and type already set.
Lido ler(int tipo, int ano2, char situacao, const char* arquivo, int f = 0, const std::string& extra158 = "") {
    qnd::testing::CabecalhoAntigo h("ABCDEF", ano2, "12345678000195", f, 220);
    // "072001" sits at column 134 and "031998" at 147 plus f, so only the second date moves with
    // f. Type 10 reads 7/2001 from the first; type 17 with f=4 reads 3/1998 from column 151.
    h.situacao(situacao).em(134, "072001").em(147 + static_cast<std::size_t>(f), "031998");
    if (!extra158.empty()) h.em(158, extra158);
    Lido l{};
    // Reset comes first, so any field the parser leaves alone keeps its reset value. That is the
    // -1 an unknown situation letter yields below.
    qnd::reset(l.r);
    std::strcpy(l.r.diretorio, "/Pasta");
    std::strcpy(l.r.nomeArquivo, arquivo);
    std::strcpy(l.r.marcaCabecalho, "ABCDEF");
    l.r.tipoDeclaracao = tipo;
    l.rc = qnd::core::ler_cabecalho_antigo(l.r, LinhaCabecalho(h.corpo()), f);
    return l;
}

// One file name, "12345678901.abc", gives different receipt names by type, year and situation.
// Some keep all eleven characters, some cut to eight and add a type-specific part. The last letter
// changes with the situation: for type 0, '0' gives C and 'R' gives D. For type 0 with year 97 the
// name is empty, leaving only the directory.
TEST(CabecalhoAntigo, ReceiptNameByType) {
    const struct { int tipo; int ano2; char situacao; const char* recibo; } casos[] = {
        {0, 98, '0', "/Pasta/12345678901C"},
        {0, 99, 'R', "/Pasta/12345678901D"},
        {0, 97, '0', "/Pasta/"},
        {3, 98, '0', "/Pasta/12345678.3JC"},
        {10, 98, '1', "/Pasta/12345678901C"},
        {11, 98, '0', "/Pasta/12345678.8JC"},
        {16, 98, '1', "/Pasta/12345678901C"},
        {20, 98, '1', "/Pasta/12345678901D"},
        {21, 99, '1', "/Pasta/12345678901C"},
        {20, 98, '0', "/Pasta/12345678901C"},
        {39, 99, '0', "/Pasta/123456789REC"},
        {62, 96, '0', "/Pasta/12345678.EAC"},
        {73, 96, '0', "/Pasta/1234567890JC"},
        {1020, 1, '2', "/Pasta/12345678901D"},
        {1009, 1, '0', "/Pasta/12345678.R1C"},
        {1009, 1, 'S', "/Pasta/12345678.R1D"},
        {1022, 1, 'C', "/Pasta/12345678901D"},
        {1029, 1, '0', "/Pasta/123456789NPC"},
        {1034, 1, 'N', "/Pasta/12345678901C"},
        {1037, 1, '1', "/Pasta/12345678.REC"},
        {1038, 1, '0', "/Pasta/12345678.DFC"},
        {1038, 1, '2', "/Pasta/12345678.DFE"},
        {1086, 1, '1', "/Pasta/12345678901D"},
        {1111, 2, '1', "/Pasta/12345678901C"},
        {1035, 1, '1', "/Pasta/12345678901C"},
    };
    // Every row must parse with code 0, even the one with no receipt name.
    for (const auto& c : casos) {
        const Lido l = ler(c.tipo, c.ano2, c.situacao, "12345678901.abc");
        EXPECT_EQ(l.rc, 0) << c.tipo;
        // Several types appear with more than one year or situation, so the message carries all
        // three keys.
        EXPECT_STREQ(l.r.caminhoRecibo, c.recibo) << c.tipo << " " << c.ano2 << " " << c.situacao;
    }
}

TEST(CabecalhoAntigo, FieldsOfSomeTypes) {
    Lido l = ler(10, 98, '0', "12345678901.abc");
    EXPECT_EQ(l.r.periodo, 7);
    EXPECT_EQ(l.r.anoPeriodo, 2001);

    l = ler(17, 98, '0', "12345678901.abc", 4);
    EXPECT_EQ(l.r.periodo, 3);
    EXPECT_EQ(l.r.anoPeriodo, 1998);

    // reciboDataCurta for type 71 depends only on the year: 97 sets it, 98 clears it.
    l = ler(63, 96, '0', "x.abc");
    EXPECT_EQ(l.r.permiteComprovante, 1);
    EXPECT_EQ(ler(71, 97, '0', "x.abc").r.reciboDataCurta, 1);
    EXPECT_EQ(ler(71, 98, '0', "x.abc").r.reciboDataCurta, 0);

    // Type 1096 takes niResponsavel as the fourteen digits before the blank run, while textoLivre
    // keeps the whole text from column 158.
    l = ler(1096, 1, '0', "x.abc", 0, "11122233344556  TEXTO");
    EXPECT_STREQ(l.r.niResponsavel, "11122233344556");
    EXPECT_STREQ(l.r.textoLivre, "11122233344556  TEXTO");

    l = ler(1081, 1, '0', "x.abc");
    EXPECT_EQ(l.r.numeroLeiaute, -1) << "columns 4-7 of this marker are not digits";

    // Situation letters, the indicator, the nature and the 20th/21st century split.
    l = ler(1035, 49, 'C', "x.abc");
    // 'C' maps to 2 and year 49 becomes 2049. The next lines show 'O' maps to 0 and year 50
    // becomes 1950, so 50 is the first year of the 1900s.
    EXPECT_EQ(l.r.situacaoDeclaracao, 2);
    EXPECT_EQ(l.r.anoExercicio, 2049);
    EXPECT_EQ(ler(1035, 50, 'O', "x.abc").r.anoExercicio, 1950);
    EXPECT_EQ(ler(1035, 50, 'O', "x.abc").r.situacaoDeclaracao, 0);
    l = ler(1035, 50, 'X', "x.abc");
    EXPECT_EQ(l.r.situacaoDeclaracao, -1) << "an unknown letter leaves it as it was";
    // The fourteen-digit number given to the builder yields nature 2. In the column test an
    // eleven-digit one yields 1.
    EXPECT_EQ(l.r.naturezaDeclarante, 2);
    EXPECT_EQ(l.r.versaoPrograma, 100);
    EXPECT_STREQ(l.r.nomePrograma, "ABCDEF");
}

// With a ".OVU" file and type 39, the control number is expected to be ten blanks.
TEST(CabecalhoAntigo, ControlNumberBlankForOvuHeaders) {
    qnd::testing::CabecalhoAntigo h("OVUB99", 99, "12345678000195");
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = 39;
    std::strcpy(r.nomeArquivo, "123456789.OVU");
    // ASSERT, so the field is not checked after a failed parse.
    ASSERT_EQ(qnd::core::ler_cabecalho_antigo(r, LinhaCabecalho(h.corpo()), 0), 0);
    EXPECT_STREQ(r.numeroControle, "          ");
}

}  // namespace
