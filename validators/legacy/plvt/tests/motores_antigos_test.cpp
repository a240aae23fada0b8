// The 1997-1998 engine (ValidaPlvt9897, and ValidaPlvt61 with the key table
// of type 531) and the 1994-1996 engine (ValidaPlvt9694): a table of cases
// each, and a report of each byte for byte.
#include "platform/text/crc32.hpp"
#include "validators/legacy/plvt/motores.hpp"
#include "validators/legacy/plvt/tests/chamada_plvt.hpp"
#include "validators/tables/tabela_plvt.hpp"

#include <functional>

namespace {

namespace fs = std::filesystem;
using qnd::plvt::testes::Chamada;
using qnd::plvt::testes::entradas;
using qnd::plvt::testes::Resultado;
using qnd::testing::plvt_antigo::Declaracao9694;
using qnd::testing::plvt_antigo::Declaracao9897;

// Copies the view into an owned std::string, so latin1 text can sit among the plain literals of
// the expected entries.
std::string L(std::string_view s) { return std::string(s); }
// Always changes the line's last character: a final '9' becomes '0', and any other character
// becomes the next one. The line must not be empty.
void estragar(std::string& linha) { linha.back() = linha.back() == '9' ? '0' : static_cast<char>(linha.back() + 1); }

// One case of an older engine. It names the export directly and builds the whole file text, and
// its default server date falls in 1998.
struct Caso {
    const char* nome;
    const char* funcao;
    // Returns the complete file text, which is written unchanged. The line endings are therefore
    // whatever the builder produced, which is how the 1994-1996 case with a CR and 0x1A ending
    // reaches the engine.
    std::function<std::string()> arquivo;
    int codigo;
    std::vector<std::string> entradas;
    char origem = 'A';
    std::string data = "15081998";
};

// ASSERT inside this helper returns only from conferir, so a wrong code fails the test but the
// loop still checks the remaining cases.
void conferir(const Caso& caso) {
    SCOPED_TRACE(caso.nome);
    Chamada c;
    // Every case writes the same name, DECLARA.TXT, in its own Chamada's folder.
    const fs::path dec = c.pasta / "DECLARA.TXT";
    // escrever writes the text exactly as built, with no line joining of its own.
    qnd::plvt::testes::escrever(dec, caso.arquivo());
    const Resultado r = c.validar(caso.funcao, dec, caso.origem, caso.data);
    ASSERT_EQ(r.codigo, caso.codigo);
    // The first byte of the area is '0' plus the code: 102 gives byte 150 and 105 gives 153. Both
    // sides are compared as unsigned char.
    EXPECT_EQ(static_cast<unsigned char>(r.area[0]), static_cast<unsigned char>('0' + caso.codigo));
    // Only code 1 is a rejection. Codes 0, 102 and 105 expect a copy and no report.
    const bool aceita = caso.codigo != 1;
    EXPECT_EQ(r.relatorio, !aceita);
    EXPECT_EQ(r.copia, aceita);
    if (!aceita) {
        EXPECT_EQ(entradas(r.textoRelatorio), caso.entradas);
    }
}

using Ajuste97 = std::function<void(Declaracao9897&)>;
std::function<std::string()> d97(Ajuste97 a, bool tipo531 = false) {
    return [a, tipo531] {
        Declaracao9897 d(tipo531);
        a(d);
        return qnd::testing::plvt_antigo::juntar(d.linhas());
    };
}
// Always renders the default form, not the type-531 one, and edits its text afterwards, so only
// the line touched is wrong.
std::function<std::string()> l97(std::function<void(std::vector<std::string>&)> a) {
    return [a] {
        auto l = Declaracao9897().linhas();
        a(l);
        return qnd::testing::plvt_antigo::juntar(l);
    };
}

TEST(Plvt9897, EachCheck) {
    qnd::plvt::testes::instalar_tabelas();
    using qnd::latin1;
    const auto nada = [](Declaracao9897&) {};
    const std::vector<Caso> casos = {
        {"accepted", "ValidaPlvt9897", d97(nada), 0, {}},
        {"accepted, type 531", "ValidaPlvt61", d97(nada, true), 0, {}},
        {"a complementary one", "ValidaPlvt9897", d97([](auto& d) { d.tipo("01"); }), 0, {}},
        {"type 531's form under the 1997-1998 table", "ValidaPlvt9897", d97(nada, true), 1,
         {"11 - linha 0001 Erro na Chave do registro Header", "22 - linha 0004 Tamanho do registro inv\xE1lido",
          "22 - linha 0005 Tamanho do registro inv\xE1lido"}},
        {"header length", "ValidaPlvt9897", d97([](auto& d) { d.cabecalho().em(56, "X"); }), 1,
         {"12 - linha 0001 Erro no tamanho do registro Header"}},
        {"header control covers its text less the last 14 characters", "ValidaPlvt9897",
         d97([](auto& d) { d.cabecalho().em(20, "X"); }), 0, {}},
        {"header control", "ValidaPlvt9897", l97([](auto& l) { l[0][9] = 'X'; }), 1,
         {L(latin1(u8"13 - linha 0001 Hash inválido no registro Header"))}},
        {"CNPJ", "ValidaPlvt9897", d97([](auto& d) { d.dados().em(14, "2"); d.trailler().em(1, "11222333000182"); }), 1,
         {L(latin1(u8"19 - linha 0002 CNPJ inválido no registro Header"))}},
        {"a branch's CNPJ is accepted", "ValidaPlvt9897",
         d97([](auto& d) { d.dados().em(1, "11222333000262"); }), 0, {}},
        {"kind", "ValidaPlvt9897", d97([](auto& d) { d.tipo("11"); }), 1,
         {L(latin1(u8"17 - linha 0002 Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header"))}},
        {"situation", "ValidaPlvt9897", d97([](auto& d) { d.situacao('6').evento("19980515"); }), 1,
         {L(latin1(u8"18 - linha 0002 Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header"))}},
        {"year", "ValidaPlvt9897", d97([](auto& d) { d.competencia("1996", '2'); }), 1,
         {L(latin1(u8"99 - linha 0002 Data de apresentação da declaração anterior ao início do trimestre declarado.")),
          L(latin1(u8"39 - linha 0003 O período de vigência do código 12345 é a partir de JAN de 1997."))}},
        {"special situation goes another way", "ValidaPlvt9897", d97([](auto& d) { d.situacao('2'); }), 102, {}},
        {"special situation at a tax office", "ValidaPlvt9897",
         d97([](auto& d) { d.situacao('2').evento("19980515"); }), 0, {}, 'R'},
        {"server date with a letter", "ValidaPlvt61", d97(nada, true), 105, {}, 'A', "1508199B"},
        {"event date without a special situation", "ValidaPlvt9897", d97([](auto& d) { d.evento("19980515"); }), 1,
         {L(latin1(u8"10 - linha 0002 Erro não catalogado"))}},
        {"event date of a special situation", "ValidaPlvt9897",
         d97([](auto& d) { d.situacao('1').evento("19980230"); }), 1,
         {L(latin1(u8"69 - linha 0002 DATA DO EVENTO inválida"))}, 'R'},
        {"debit code not in the table", "ValidaPlvt9897", d97([](auto& d) { d.debito("21", "99999", 'M', "15", "05"); }),
         1, {L(latin1(u8"16 - linha 0003 O Código de Tolmira 99999 não deve ser informado como débito na PLVT"))}},
        {"debit of another group", "ValidaPlvt9897", d97([](auto& d) { d.debito("41", "12345", 'M', "15", "05"); }), 1,
         {L(latin1(u8"38 - linha 0003 O código de tolmira 12345 não pertence ao grupo informado e sim ao grupo ZEHW"))}},
        {"debit periodicity", "ValidaPlvt9897", d97([](auto& d) { d.debito("21", "23456", 'M', "15", "05"); }), 1,
         {L(latin1(u8"37 - linha 0003 O código de tolmira 23456 para o período de 05/1998 tem periodicidade "
                   u8"Trimestral"))}},
        {"daily periodicity shows the day", "ValidaPlvt61",
         d97([](auto& d) { d.debito("21", "12345", 'D', "15", "05"); }, true), 1,
         {L(latin1(u8"37 - linha 0003 O código de tolmira 12345 para o período de 15/05/1998 tem periodicidade "
                   u8"Mensal"))}},
        {"debit validity", "ValidaPlvt9897", d97([](auto& d) { d.debito("31", "34567", 'M', "15", "05"); }), 1,
         {L(latin1(u8"39 - linha 0003 O período de vigência do código 34567 é a partir de JAN de 1999."))}},
        {"quarterly debit", "ValidaPlvt9897", d97([](auto& d) { d.debito("21", "23456", 'T', "  ", "  "); }), 0, {}},
        {"record control", "ValidaPlvt9897", l97([](auto& l) { estragar(l[2]); }), 1,
         {L(latin1(u8"23 - linha 0003 Hash do registro inválido"))}},
        {"trailer CNPJ", "ValidaPlvt9897", d97([](auto& d) { d.trailler().em(1, "11222333000262"); }), 1,
         {"35 - linha 0006 CNPJ do Trailler diferente do CNPJ do Header"}},
        {"trailer quarter", "ValidaPlvt9897", d97([](auto& d) { d.trailler().em(15, "19981"); }), 1,
         {"97 - linha 0006 TOFG do Trailler diferente do TOFG do Header"}},
        {"trailer event date", "ValidaPlvt9897", d97([](auto& d) { d.trailler().em(20, "19980101"); }), 1,
         {"96 - linha 0006 DATA DO EVENTO do Trailler diferente da DATA DO EVENTO do Header"}},
        {"trailer line number", "ValidaPlvt9897", l97([](auto& l) {
             // Keeps the first 80 characters of the trailer and writes 00005 at offset 36. com_crc
             // then adds a control value over that text, so the trailer's own check (33) passes.
             // Entry 36 comes from the count alone, while the file control (41) no longer matches.
             std::string t = l[5].substr(0, 80);
             t.replace(36, 5, "00005");
             l[5] = qnd::testing::plvt_antigo::com_crc(t);
         }),
         1,
         {L(latin1(u8"36 - linha 0006 Quantidade de registros do arquivo inválido")),
          L(latin1(u8"41 - linha 0006 Hash do Arquivo inválido"))}},
        {"trailer control", "ValidaPlvt9897", l97([](auto& l) { estragar(l[5]); }), 1,
         {L(latin1(u8"33 - linha 0006 Hash do registro trailler inválido"))}},
        {"file control", "ValidaPlvt9897", d97([](auto& d) { d.controle_arquivo("0000000001"); }), 1,
         {L(latin1(u8"41 - linha 0006 Hash do Arquivo inválido"))}},
        {"no trailer", "ValidaPlvt9897", l97([](auto& l) { l.resize(5); }), 1,
         {"02 - linha 0005 Erro na leitura dos registro do Arquivo"}},
    };
    // Each case runs in its own Chamada inside conferir, so the order of the table does not
    // matter.
    for (const Caso& c : casos) conferir(c);
}

// The period goes back to the core as year then quarter, with the quarter's
// first and last days, and the event date day first.
TEST(Plvt9897, TheAreaAndOutputs) {
    // The table install comes first, since validation reads the installed tables.
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    // The type-531 form is used because the export validated below is ValidaPlvt61.
    Declaracao9897 d(true);
    // Situation 1 with an event date is accepted only with origin 'R', which is passed to validar
    // below.
    d.situacao('1').evento("19980615").competencia("1998", '2');
    const auto linhas = d.linhas();
    const fs::path dec = qnd::testing::plvt_antigo::gravar(c.pasta, "PLVT61.TXT", linhas);
    const Resultado r = c.validar("ValidaPlvt61", dec, 'R');
    ASSERT_EQ(r.codigo, 0);
    // Split as 1998 | 2 | 01041998 | 30061998 | 15061998 | 1. The last character is the situation
    // set above.
    EXPECT_EQ(r.area.substr(18, 30), "19982010419983006199815061998" "1");
    // Bytes 48 and 49 of the area stay "00" for this accepted file.
    EXPECT_EQ(r.area.substr(48, 2), "00");
    // saida10 is the ten characters at offset 45 of the trailer, the last line, followed by a NUL.
    EXPECT_EQ(r.saida10, linhas.back().substr(45, 10) + std::string(1, '\0'));
}

TEST(Plvt9897, ReportByteForByte) {
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    Declaracao9897 d;
    // tipo "01" is the complementary kind, which the summary shows as "Tipo: Compl". The only
    // fault is the debit code 99999.
    d.tipo("01").debito("21", "99999", 'M', "15", "05");
    const Resultado r = c.validar("ValidaPlvt9897", qnd::testing::plvt_antigo::gravar(c.pasta, "DECLARA.TXT", d.linhas()));
    // The ID field of the summary is empty for this engine. Entry 16 breaks after 60 message
    // characters, and since the 61st character is a space, the continuation shows four spaces
    // before "na PLVT".
    EXPECT_EQ(r.textoRelatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"CNPJ: 11.222.333/0001-81 - EMPRESA DE TESTE DE 1998                  \r\n"
                          u8"2° Trim  1998  Situação: Normal  Tipo: Compl  ID:  \r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"16 - linha 0003 O Código de Tolmira 99999 não deve ser informado como débito\r\n"
                          u8"    na PLVT\r\n")
                      .str() +
                  "\x1A\x1A");
}

using Ajuste94 = std::function<void(Declaracao9694&)>;
// Uses d.arquivo() instead of joining d.linhas(), so special file endings such as the one from
// fim_antigo reach the file unchanged.
std::function<std::string()> d94(Ajuste94 a) {
    return [a] {
        Declaracao9694 d;
        a(d);
        return d.arquivo();
    };
}
// Renders the default form and edits its lines, then joins them with juntar.
std::function<std::string()> l94(std::function<void(std::vector<std::string>&)> a) {
    return [a] {
        auto l = Declaracao9694().linhas();
        a(l);
        return qnd::testing::plvt_antigo::juntar(l);
    };
}

TEST(Plvt9694, EachCheck) {
    qnd::plvt::testes::instalar_tabelas();
    using qnd::latin1;
    const auto nada = [](Declaracao9694&) {};
    const std::vector<Caso> casos = {
        {"accepted", "ValidaPlvt9694", d94(nada), 0, {}},
        {"the last line ends in CR and 0x1A", "ValidaPlvt9694", d94([](auto& d) { d.fim_antigo(); }), 0, {}},
        {"header key", "ValidaPlvt9694", d94([](auto& d) { d.cabecalho().em(0, "KOLVEY"); }), 1,
         {"11 - linha 0001 Erro na Chave do registro Header9694"}},
        {"header control", "ValidaPlvt9694", l94([](auto& l) { estragar(l[0]); }), 1,
         {L(latin1(u8"13 - linha 0001 Hash inválido no registro Header9694"))}},
        {"CNPJ", "ValidaPlvt9694", d94([](auto& d) { d.cabecalho().em(47, "2"); d.trailler().em(36, "2"); }), 1,
         {L(latin1(u8"19 - linha 0001 CNPJ inválido no registro Header9694"))}},
        {"year", "ValidaPlvt9694", d94([](auto& d) { d.competencia("92", "03"); }), 1,
         {L(latin1(u8"15 - linha 0002 Ano-Calendário diferente \"94\", \"95\" ou \"96\" no registro Header9694")),
          L(latin1(u8"39 - linha 0003 O período de vigência do código 01234 é a partir do 01 de JAN de 1993."))}},
        {"kind", "ValidaPlvt9694", d94([](auto& d) { d.tipo('C'); }), 1,
         {L(latin1(u8"17 - linha 0002 Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header9694"))}},
        {"situation", "ValidaPlvt9694", d94([](auto& d) { d.situacao('7'); }), 1,
         {L(latin1(u8"18 - linha 0002 Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header9694")),
          L(latin1(u8"69 - linha 0002 DATA DO EVENTO inválida"))}},
        {"special situation goes another way", "ValidaPlvt9694", d94([](auto& d) { d.situacao('6'); }), 102, {}},
        {"special situation at a tax office", "ValidaPlvt9694",
         d94([](auto& d) { d.situacao('2').evento("150396"); }), 0, {}, 'R'},
        {"event date of a special situation", "ValidaPlvt9694",
         d94([](auto& d) { d.situacao('2').evento("300296"); }), 1, {L(latin1(u8"69 - linha 0002 DATA DO EVENTO inválida"))},
         'R'},
        {"event date without one", "ValidaPlvt9694", d94([](auto& d) { d.evento("150396"); }), 1,
         {L(latin1(u8"69 - linha 0002 DATA DO EVENTO inválida"))}},
        {"server date with a letter", "ValidaPlvt9694", d94(nada), 105, {}, 'A', "1503199X"},
        {"debit code not in the table", "ValidaPlvt9694", d94([](auto& d) { d.debitos({"01234", "99999"}); }), 1,
         {L(latin1(u8"16 - linha 0003 O Código de Tolmira 99999 não deve ser informado como débito na PLVT"))}},
        {"no item counted", "ValidaPlvt9694", d94([](auto& d) { d.debitos({"99999"}, 0); }), 0, {}},
        {"a count the record cannot hold", "ValidaPlvt9694", d94([](auto& d) { d.debitos({"01234", "99999"}, 9); }), 1,
         {L(latin1(u8"22 - linha 0003 Tamanho do registro inválido")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira 99999 não deve ser informado como débito na PLVT")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira       não deve ser informado como débito na PLVT")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira       não deve ser informado como débito na PLVT")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira       não deve ser informado como débito na PLVT")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira       não deve ser informado como débito na PLVT")),
          L(latin1(u8"16 - linha 0003 O Código de Tolmira       não deve ser informado como débito na PLVT"))}},
        {"control record", "ValidaPlvt9694", d94([](auto& d) { d.controle("0000001"); }), 1,
         {L(latin1(u8"41 - linha 0004 Hash do Arquivo inválido"))}},
        {"trailer CNPJ", "ValidaPlvt9694", d94([](auto& d) { d.trailler().em(23, "11222333000262"); }), 1,
         {"35 - linha 0005 CNPJ do Trailler diferente do CNPJ do Header"}},
        {"trailer line count", "ValidaPlvt9694", l94([](auto& l) { l.insert(l.end() - 1, l[2]); }), 1,
         {L(latin1(u8"36 - linha 0006 Quantidade de registros do arquivo inválido"))}},
        {"trailer control", "ValidaPlvt9694", l94([](auto& l) { estragar(l[4]); }), 1,
         {L(latin1(u8"33 - linha 0005 Hash do registro trailler inválido"))}},
    };
    // Runs each case in its own Chamada through the same conferir as the 1997-1998 table.
    for (const Caso& c : casos) conferir(c);
}

TEST(Plvt9694, TheAreaAndOutputs) {
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    Declaracao9694 d;
    // Situation 3 with an event date is accepted only with origin 'R', which is given below.
    d.situacao('3').evento("150396");
    const auto linhas = d.linhas();
    const Resultado r = c.validar("ValidaPlvt9694", qnd::testing::plvt_antigo::gravar(c.pasta, "KOLVEX.TXT", linhas), 'R');
    ASSERT_EQ(r.codigo, 0);
    // The two-digit year 96 followed by the two-digit period 03, as they stand in the header.
    EXPECT_EQ(r.area.substr(18, 4), "9603");
    // The event date 150396 comes back as 15031996: the two-digit year is widened to four digits.
    EXPECT_EQ(r.area.substr(39, 9), "150319963") << "the event date as the core reads it, then the situation";
    EXPECT_EQ(r.saida10, "000" + linhas[3].substr(4, 7) + std::string(1, '\0'));
}

// The control record's check text, worked by hand: total 123456 gives the
// digit sum 6*2 + 5*3 + 4*4 + 3*5 + 2*6 + 1*7 = 77; 77 mod 11 = 0 appends 0
// (770); 770 mod 11 = 0 appends 0 again (7700): "0770001". Total 999999999:
// 9 * (2+3+4+5+6+7+8+9+2) = 414; 414 mod 11 = 7 appends 4 (4144); 4144 mod
// 11 = 8 appends 3 (41443). Total 5: 10; 10 mod 11 = 10 appends 1 (101);
// 101 mod 11 = 2 appends 9 (1019).
TEST(Plvt9694, ControlRecordText) {
    // The text is the check number from the comment above, padded to five digits and followed by
    // "01". For example, 7700 becomes 07700, giving "0770001", and 1019 becomes 01019, giving
    // "0101901".
    EXPECT_EQ(qnd::plvt::texto_controle_9694(123456), "0770001");
    EXPECT_EQ(qnd::plvt::texto_controle_9694(999999999), "4144301");
    EXPECT_EQ(qnd::plvt::texto_controle_9694(5), "0101901");
}

TEST(Plvt9694, ReportByteForByte) {
    qnd::plvt::testes::instalar_tabelas();
    Chamada c;
    Declaracao9694 d;
    // A single code whose validity starts in January 1997, after the declared year 96. Its entry
    // 39 is the only one, and it breaks after "JA".
    d.debitos({"05678"});
    const Resultado r = c.validar("ValidaPlvt9694", qnd::testing::plvt_antigo::gravar(c.pasta, "KOLVEX.TXT", d.linhas()));
    EXPECT_EQ(r.textoRelatorio,
              qnd::latin1(u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
                          u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"CNPJ: 11.222.333/0001-81 - EMPRESA DE TESTE DE 1996                  \r\n"
                          u8"3° Mofg. 96  Situação: Normal  Tipo: Orig.  ID:  \r\n"
                          u8"----------------------------------------------------------------------\r\n"
                          u8"39 - linha 0003 O período de vigência do código 05678 é a partir do 01 de JA\r\n"
                          u8"   N de 1997.\r\n")
                      .str() +
                  "\x1A\x1A");
}

// The tables the installation ships, as the build makes them from their
// sources: each loads in its layout, and PLVT99.DAT gives its version.
TEST(TabelasDistribuidas, EachLoadsInItsLayout) {
    const fs::path feitas = fs::path(QND_OUTPUT_DIR) / "tabelas";
    const fs::path dados = qnd::paths::installation_data_dir();
    fs::create_directories(dados);
    // Copies the three tables the build made, overwriting whatever instalar_tabelas placed there,
    // so the checks below read the shipped versions.
    for (const char* t : {"PLVT99.DAT", "Plvt97.Dat", "Plvt96.Dat"}) {
        fs::copy_file(feitas / t, dados / t, fs::copy_options::overwrite_existing);
    }
    qnd::tabelas::TabelaPlvt t99(qnd::tabelas::LeiauteTabela::Plvt99);
    ASSERT_EQ(t99.carregar(dados / "PLVT99.DAT"), qnd::tabelas::Carga::Ok);
    // The shipped PLVT99.DAT is expected to list 16 periods, one of them 200202 with a delivery
    // date.
    EXPECT_EQ(t99.periodos().size(), 16u);
    EXPECT_TRUE(t99.data_entrega("200202").achado);
    // Codes are searched from offset 0 with a length of 8 in the 1999 and 1997 layouts, but with a
    // length of 5 in the 1996 one.
    EXPECT_NE(t99.buscar_codigo("1110020M", 0, 8), qnd::tabelas::TabelaPlvt::npos);
    qnd::tabelas::TabelaPlvt t97(qnd::tabelas::LeiauteTabela::Plvt97);
    ASSERT_EQ(t97.carregar(dados / "Plvt97.Dat"), qnd::tabelas::Carga::Ok);
    EXPECT_NE(t97.buscar_codigo("2121010M", 0, 8), qnd::tabelas::TabelaPlvt::npos);
    qnd::tabelas::TabelaPlvt t96(qnd::tabelas::LeiauteTabela::Plvt96);
    ASSERT_EQ(t96.carregar(dados / "Plvt96.Dat"), qnd::tabelas::Carga::Ok);
    // vigente takes the found position, a six-character date written year first (960315) and its
    // length.
    EXPECT_TRUE(t96.vigente(t96.buscar_codigo("21020", 0, 5), "960315", 6));

    Chamada c;
    // The loaded library reads PLVT99.DAT from the data folder each time VersaoPlvt is called, as
    // the second call after the removal shows.
    const auto versao = c.biblioteca().function<qnd::plvt::testes::FnVersao>("VersaoPlvt");
    char out[12];
    // The '#' fill shows exactly which bytes VersaoPlvt writes.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(versao(out), 1);
    EXPECT_EQ(std::string(out, 12), "200201ins###") << "nine characters, no terminator";
    // Without the table, VersaoPlvt returns 0 and leaves all 12 bytes untouched. Later tests must
    // install the tables again, as they do through instalar_tabelas.
    fs::remove(dados / "PLVT99.DAT");
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(versao(out), 0);
    EXPECT_EQ(std::string(out, 12), std::string(12, '#'));
}

}  // namespace
