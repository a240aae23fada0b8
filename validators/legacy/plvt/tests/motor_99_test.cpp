// The 1999-2002 engine through libTesvarin.so, one case per check, in the
// generation where the check lives (the header's places differ by
// generation): the result, the return area, the outputs, the report's
// entries and which of the report and the copy remain. Then a report byte
// for byte.
#include "platform/text/crc32.hpp"
#include "validators/legacy/plvt/tests/chamada_plvt.hpp"

#include <functional>

namespace {

namespace fs = std::filesystem;
using qnd::plvt::testes::Chamada;
using qnd::plvt::testes::entradas;
using qnd::plvt::testes::Resultado;
using qnd::testing::plvt_antigo::Declaracao99;

// Indexed by generation: caso.modo 0 through 5 picks the export, so generation 0 is validated by
// ValidaPlvt99 and generation 5 by ValidaPlvt30. Every Caso's modo must stay within 0 to 5, since
// a larger one would read past the array.
constexpr const char* kExportacao[] = {"ValidaPlvt99", "ValidaPlvt2001", "ValidaPlvt12",
                                       "ValidaPlvt20", "ValidaPlvt21",   "ValidaPlvt30"};

// Copies the view into an owned std::string, so latin1 text can sit among the plain literals of an
// expected vector of entries.
std::string L(std::string_view s) { return std::string(s); }

// One check in one generation. Only codigo 1 means rejected, with a report and no copy. The codes
// 0, 102 and 105 all keep the copy and leave no report. The origem and data values are passed to
// validar unchanged.
struct Caso {
    const char* nome;
    int modo;
    // Receives the declaration built for the case's generation and returns the lines to write. It
    // either adjusts the declaration before rendering (com) or edits the rendered text afterwards
    // (linhas).
    std::function<std::vector<std::string>(Declaracao99&)> montar;
    int codigo;
    std::vector<std::string> entradas;  // empty: accepted or stopped
    char origem = 'A';
    std::string data = "15082002";
};

using Ajuste = std::function<void(Declaracao99&)>;
std::function<std::vector<std::string>(Declaracao99&)> com(Ajuste a) {
    return [a](Declaracao99& d) {
        a(d);
        return d.linhas("11222333.DEC");
    };
}
// Edits the text after rendering, so a change made here is not reflected anywhere else in the
// file. That is how the control-value cases break a single line's check.
std::function<std::vector<std::string>(Declaracao99&)> linhas(std::function<void(std::vector<std::string>&)> a) {
    return [a](Declaracao99& d) {
        auto l = d.linhas("11222333.DEC");
        a(l);
        return l;
    };
}

// Always changes the line's last character, where the control-value cases expect the check to
// fail. "...1234" becomes "...1235", and a final '9' wraps to '0'. The line must not be empty,
// since back() on an empty string is undefined.
void estragar(std::string& linha) { linha.back() = linha.back() == '9' ? '0' : static_cast<char>(linha.back() + 1); }

// Builds the table of cases in order: first the six unchanged declarations, then the single
// checks, each with the entries in the order the report writes them.
std::vector<Caso> casos() {
    using qnd::latin1;
    const auto nada = [](Declaracao99&) {};
    std::vector<Caso> c;
    // One unchanged declaration per generation, each expected to return 0. This proves that every
    // export accepts its own default form.
    for (int m = 0; m <= 5; ++m) c.push_back({"accepted", m, com(nada), 0, {}});
    const std::vector<Caso> outros = {
        {"header key of another generation", 0, com([](Declaracao99& d) { d.cabecalho().em(0, "PLVT11"); }), 1,
         {"11 - linha 0001 Erro na Chave do registro Header"}},
        {"header length", 1, com([](Declaracao99& d) { d.cabecalho().em(210, "XX"); }), 1,
         {"12 - linha 0001 Erro no tamanho do registro Header"}},
        {"year of the form", 2, com([](Declaracao99& d) { d.cabecalho().em(10, " 1"); }), 1,
         {L(latin1(u8"15 - linha 0001 Ano-Calendário diferente \"98\" ou \"99\" no registro Header"))}},
        {"header control", 0, linhas([](auto& l) { estragar(l[0]); }), 1,
         {L(latin1(u8"13 - linha 0001 Hash inválido no registro Header"))}},
        {"header control covers the file name from generation 3", 3,
         [](Declaracao99& d) { return d.linhas("11222334.DEC"); }, 1,
         {L(latin1(u8"13 - linha 0001 Hash inválido no registro Header"))}},
        {"kind", 1, com([](Declaracao99& d) { d.tipo('X'); }), 1,
         {L(latin1(u8"17 - linha 0001 Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header"))}},
        {"kind of generation 3 is a digit", 3, com([](Declaracao99& d) { d.tipo('O'); }), 1,
         {L(latin1(u8"17 - linha 0001 Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header"))}},
        {"situation 6 before generation 3", 0, com([](Declaracao99& d) { d.situacao('6').evento("15052002"); }), 1,
         {L(latin1(u8"18 - linha 0001 Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header"))}},
        {"special situation goes another way", 2, com([](Declaracao99& d) { d.situacao('3'); }), 102, {}},
        {"special situation at a tax office is checked in full", 2,
         com([](Declaracao99& d) { d.situacao('3').evento("15052002"); }), 0, {}, 'R'},
        {"situation 6 from generation 3 is checked in full", 4,
         com([](Declaracao99& d) { d.situacao('6').evento("15052002"); }), 0, {}},
        {"CNPJ check digit", 0, com([](Declaracao99& d) { d.cabecalho().em(24, "2"); }), 1,
         {L(latin1(u8"19 - linha 0001 CNPJ inválido no registro Header"))}},
        {"CNPJ of a branch", 3, com([](Declaracao99& d) { d.cabecalho().em(21, "11222333000262"); }), 1,
         {L(latin1(u8"19 - linha 0001 CNPJ inválido no registro Header"))}},
        {"generator's CNPJ", 1, com([](Declaracao99& d) { d.gerador("11222333000182"); }), 1,
         {L(latin1(u8"20 - linha 0001 CNPJ Responsável Gerador inválido no registro Header"))}},
        {"generator: the outside organisation", 2, com([](Declaracao99& d) { d.gerador("12121212000378"); }), 0, {}},
        {"server date with a letter", 0, com(nada), 105, {}, 'A', "15O82002"},
        {"presented before the quarter's delivery", 1,
         com([](Declaracao99& d) { d.competencia("2000", '2'); }), 1,
         {L(latin1(u8"99 - linha 0001 Data de apresentação da declaração anterior ao início do trimestre declarado."))},
         'A', "30062000"},
        {"quarter not in the table", 3, com([](Declaracao99& d) { d.competencia("2003", '1'); }), 1,
         {L(latin1(u8"95 - linha 0001 O último Trimestre/Ano para entrega de declaração é 04/2002")),
          L(latin1(u8"99 - linha 0001 Data de apresentação da declaração anterior ao início do trimestre declarado."))}},
        {"generation 5 has no delivery date", 5, com(nada), 0, {}, 'A', "01012002"},
        {"event date without a special situation", 0, com([](Declaracao99& d) { d.evento("15052002"); }), 1,
         {L(latin1(u8"10 - linha 0001 Erro não catalogado"))}},
        {"event date of a special situation", 3, com([](Declaracao99& d) { d.situacao('1').evento("31042002"); }), 1,
         {L(latin1(u8"69 - linha 0001 DATA DO EVENTO inválida"))}},
        {"record of no key", 0, com([](Declaracao99& d) { d.r01_r02().mais("R77 SEM CHAVE"); }), 1,
         {L(latin1(u8"21 - linha 0004 Chave do registro inválida"))}},
        {"first record of no key", 1, com([](Declaracao99& d) { d.mais("X01").r01_r02(); }), 1,
         {L(latin1(u8"11 - linha 0002 Erro na Chave do registro Header"))}},
        {"record length", 2, com([](Declaracao99& d) { d.r01_r02().mais(d.registro("R04").corpo() + "X"); }), 1,
         {L(latin1(u8"22 - linha 0004 Tamanho do registro inválido"))}},
        {"trailer length", 3, com([](Declaracao99& d) { d.trailler().em(92, "X"); }), 1,
         {L(latin1(u8"22 - linha 0005 Tamanho do registro inválido"))}},
        {"record control", 4, linhas([](auto& l) { estragar(l[2]); }), 1,
         {L(latin1(u8"23 - linha 0003 Hash do registro inválido")), L(latin1(u8"41 - linha 0005 Hash do Arquivo inválido"))}},
        {"line shorter than its control value", 0, linhas([](auto& l) { l[2] = "R02"; }), 1,
         {L(latin1(u8"22 - linha 0003 Tamanho do registro inválido")),
          L(latin1(u8"23 - linha 0003 Hash do registro inválido")),
          L(latin1(u8"41 - linha 0005 Hash do Arquivo inválido"))}},
        {"debit code not in the table", 0,
         com([](Declaracao99& d) { d.r01_r02().debito("21", "99999", 'M', "15052002"); }), 1,
         {L(latin1(u8"16 - linha 0004 O Código de Tolmira 99999 não deve ser informado como débito na PLVT"))}},
        {"debit code of another group", 1,
         com([](Declaracao99& d) { d.r01_r02().debito("31", "12345", 'M', "15052000"); }), 1,
         {L(latin1(u8"38 - linha 0004 O código de tolmira 12345 não pertence ao grupo informado e sim ao grupo ZEHW"))}},
        {"debit periodicity", 2,
         com([](Declaracao99& d) { d.r01_r02().debito("21", "23456", 'M', "15052001"); }), 1,
         {L(latin1(u8"37 - linha 0004 O código de tolmira 23456 tem periodicidade Trimestral"))}},
        {"debit validity", 3, com([](Declaracao99& d) { d.r01_r02().debito("31", "34567", 'M', "15052002"); }), 1,
         {L(latin1(u8"39 - linha 0004 O período de vigência do código 34567 é a partir de JAN de 2003."))}},
        {"daily debit after its end", 5, com([](Declaracao99& d) { d.r01_r02().debito("51", "67890", 'D', "20020515"); }),
         1,
         {L(latin1(u8"39 - linha 0004 O período de vigência do código 67890 é a partir do 01 de JAN de 1999 até o "
                   u8"31 de DEZ de 2001."))}},
        {"quarterly debit", 4, com([](Declaracao99& d) { d.r01_r02().debito("21", "23456", 'T', "        "); }), 0, {}},
        {"quota", 3, com([](Declaracao99& d) { d.r01_r02().cota("41", "56789"); }), 0, {}},
        {"quota not in the table", 5, com([](Declaracao99& d) { d.r01_r02().cota("21", "12345"); }), 1,
         {L(latin1(u8"16 - linha 0004 O Código de Tolmira 12345 não deve ser informado como COTA na PLVT"))}},
        {"R10 is no quota before generation 3", 2, com([](Declaracao99& d) { d.r01_r02().mais(d.registro("R10")); }),
         0, {}},
        {"trailer CNPJ", 0, com([](Declaracao99& d) { d.trailler().em(3, "11222333000262"); }), 1,
         {"35 - linha 0005 CNPJ do Trailler diferente do CNPJ do Header"}},
        {"trailer quarter", 4, com([](Declaracao99& d) { d.trailler().em(17, "20021"); }), 1,
         {"97 - linha 0005 TOFG do Trailler diferente do TOFG do Header"}},
        {"trailer event date", 5, com([](Declaracao99& d) { d.trailler().em(22, "20020101"); }), 1,
         {"96 - linha 0005 DATA DO EVENTO do Trailler diferente da DATA DO EVENTO do Header"}},
        {"R01 and R02 not exactly two", 0, com([](Declaracao99& d) { d.r01_r02().mais(d.registro("R01")); }), 1,
         {L(latin1(u8"36 - linha 0005 Quantidade de registros do arquivo inválido"))}},
        {"trailer line count", 1, com([](Declaracao99& d) { d.contagem_trailler("00004"); }), 1,
         {L(latin1(u8"36 - linha 0005 Quantidade de registros do arquivo inválido"))}},
        {"trailer control", 2, linhas([](auto& l) { estragar(l[4]); }), 1,
         {L(latin1(u8"33 - linha 0005 Hash do registro trailler inválido")),
          L(latin1(u8"41 - linha 0005 Hash do Arquivo inválido"))}},
        {"file control", 3, com([](Declaracao99& d) { d.controle_declarado("0000000001"); }), 1,
         {L(latin1(u8"41 - linha 0005 Hash do Arquivo inválido"))}},
        {"no trailer", 0, linhas([](auto& l) { l.resize(4); }), 1,
         {"02 - linha 0004 Erro na leitura dos registro do Arquivo"}},
        {"receipt without its trailer", 4, com([](Declaracao99& d) { d.recibo({"RC LINHA DE RECIBO"}); }), 1,
         {L(latin1(u8"42 - linha 0006 Recibo da Declaração corrompido"))}},
        {"receipt line control", 5, linhas([](auto& l) { estragar(l[5]); }), 1,
         {L(latin1(u8"42 - linha 0006 Recibo da Declaração corrompido"))}},
        {"receipt trailer REC999", 0, com([](Declaracao99& d) { d.recibo({"RC LINHA", "REC999 FIM"}); }), 0, {}},
    };
    // The accepted cases stay first, so a broken default form fails before any of the checks that
    // depend on it.
    c.insert(c.end(), outros.begin(), outros.end());
    return c;
}

// Each case gets its own Chamada, and with it its own c.pasta, so no report or copy from one case
// is left for the next.
TEST(Plvt99, EachCheckInItsGeneration) {
    qnd::plvt::testes::instalar_tabelas();
    for (const Caso& caso : casos()) {
        SCOPED_TRACE(std::string(caso.nome) + ", generation " + std::to_string(caso.modo));
        Chamada c;
        Declaracao99 d(caso.modo);
        // The lines are kept so that the accepted outputs can be compared against fields read
        // straight from the header text.
        const auto linhas = caso.montar(d);
        const fs::path dec = qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC", linhas);
        const Resultado r = c.validar(kExportacao[caso.modo], dec, caso.origem, caso.data);
        // ASSERT inside the loop returns from the whole test, so the first case with a wrong code
        // stops every case after it.
        ASSERT_EQ(r.codigo, caso.codigo);
        // The first byte of the area is '0' plus the code, not a decimal digit. 0 gives '0' and 1
        // gives '1', but 102 gives byte 150 and 105 gives 153. That is why both sides are compared
        // as unsigned char.
        EXPECT_EQ(static_cast<unsigned char>(r.area[0]), static_cast<unsigned char>('0' + caso.codigo));
        // Only code 1 counts as a rejection. The special-situation code 102 and the bad-date code
        // 105 also expect a copy and no report.
        const bool aceita = caso.codigo != 1;
        EXPECT_EQ(r.relatorio, !aceita);
        EXPECT_EQ(r.copia, aceita);
        if (!aceita) {
            EXPECT_EQ(entradas(r.textoRelatorio), caso.entradas);
        }
        if (caso.codigo == 0) {
            // The file control value recomputed (equal to the one declared), the
            // copy's CRC, the period for the core.
            const std::size_t controle = caso.modo == 0 ? 137 : caso.modo <= 2 ? 141 : 101;
            EXPECT_EQ(r.saida10, linhas[0].substr(controle, 10) + std::string(1, '\0'));
            // The first ten characters of saida15 are the CRC32 of the copy's text, as crc_text
            // renders it.
            EXPECT_EQ(r.saida15.substr(0, 10), qnd::crc_text(qnd::crc32_of(r.textoCopia.data(), r.textoCopia.size())));
            // The year sits 12 characters after the control value in every layout: 137+12=149,
            // 141+12=153, 101+12=113. Bytes 18 to 22 of the area are '2' followed by those four
            // characters.
            const std::size_t ano = caso.modo == 0 ? 149 : caso.modo <= 2 ? 153 : 113;
            EXPECT_EQ(r.area.substr(18, 5), "2" + linhas[0].substr(ano, 4));
            // Bytes 48 and 49 of the area are expected to be '0' for every accepted case.
            EXPECT_EQ(r.area[49], '0');
            EXPECT_EQ(r.area[48], '0');
        }
    }
}

// Written by hand from the report's formats: heading, the summary of a read
// header, one entry a line with the 61st character on, and the two 0x1A.
TEST(Plvt99, ReportByteForByte) {
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    Declaracao99 d(0);
    d.gerador("11222333000182").controle_declarado("0000000001");
    d.r01_r02().debito("31", "34567", 'M', "15051999");
    // Quarter 2 of 1999 is shown in the summary as "2° Trim  1999". With this setting the debit
    // code 34567 is still out of validity.
    d.competencia("1999", '2');
    const Resultado r = c.validar("ValidaPlvt99", qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC",
                                                                                     d.linhas("11222333.DEC")));
    EXPECT_EQ(r.codigo, 1);
    // Each entry line holds a 16-character prefix plus 60 characters of the message, 76 in all.
    // The rest continues on a new line indented by three spaces. For entry 39, the 60th character
    // is the "2" of 2003, so "003." continues on the next line.
    EXPECT_EQ(r.textoRelatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"CNPJ: 11.222.333/0001-81 - EMPRESA DE TESTE DO TRIMESTRE             \r\n"
                          u8"2° Trim  1999  Situação: Normal  Tipo: Orig.  ID:  0000000001\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"20 - linha 0001 CNPJ Responsável Gerador inválido no registro Header\r\n"
                          u8"39 - linha 0004 O período de vigência do código 34567 é a partir de JAN de 2\r\n"
                          u8"   003.\r\n"
                          u8"41 - linha 0005 Hash do Arquivo inválido\r\n")
                      .str() +
                  "\x1A\x1A");

    // Before the header is read, the summary shows the file's name.
    const Resultado vazio = c.validar("ValidaPlvt99", qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC", {}));
    EXPECT_EQ(vazio.textoRelatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"CNPJ: 11.222.333 - \r\n"
                          u8" ° Trim        Situação:         Tipo:         ID:  \r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"02 - linha 0000 Erro na leitura dos registro do Arquivo\r\n")
                      .str() +
                  "\x1A\x1A");
}

TEST(Plvt99, FourteenEntriesAreWrittenAndEveryOneRejects) {
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    Declaracao99 d(1);
    d.r01_r02();
    // The keys R70 to R79 appear twice over. Repeating a key changes nothing, because each one is
    // still a record of no key.
    for (int i = 0; i < 20; ++i) d.mais("R7" + std::to_string(i % 10));
    const Resultado r = c.validar("ValidaPlvt2001", qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC",
                                                                                       d.linhas("11222333.DEC")));
    EXPECT_EQ(r.codigo, 1);
    const auto e = entradas(r.textoRelatorio);
    ASSERT_EQ(e.size(), 14u) << "twenty records of no key, fourteen entries";
    EXPECT_EQ(e[13], L(qnd::latin1(u8"21 - linha 0017 Chave do registro inválida")));
    // Even when entries are dropped, the report still ends with a CRLF and the two 0x1A bytes.
    EXPECT_EQ(r.textoRelatorio.substr(r.textoRelatorio.size() - 4), "\r\n\x1A\x1A");
}

// There is no instalar_tabelas call first: a missing PLVT99.DAT is reported with the same entry 01
// as a missing declaration. The table is installed again before the second half of the test.
TEST(Plvt99, WhatIsMissingIsReportedWithTheEntryForOpening) {
    Chamada c;
    // std::filesystem::remove returns false without throwing when the file is already absent, so
    // this works whatever state earlier tests left behind.
    std::filesystem::remove(qnd::paths::installation_data_dir() / "PLVT99.DAT");
    Declaracao99 d(0);
    const fs::path dec = qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC", d.linhas("11222333.DEC"));
    Resultado r = c.validar("ValidaPlvt99", dec);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(entradas(r.textoRelatorio).front(), L(qnd::latin1(u8"01 - linha 0000 Erro na abertura do Arquivo-Declaração")));
    EXPECT_FALSE(r.copia);
    qnd::plvt::testes::instalar_tabelas();
    // NADA.DEC is never written, so the opening of the declaration itself fails.
    r = c.validar("ValidaPlvt99", c.pasta / "NADA.DEC");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(entradas(r.textoRelatorio).front(), L(qnd::latin1(u8"01 - linha 0000 Erro na abertura do Arquivo-Declaração")));
    // A rejection without any header read still writes '1' as the first byte of the area.
    EXPECT_EQ(r.area[0], '1');
}

}  // namespace
