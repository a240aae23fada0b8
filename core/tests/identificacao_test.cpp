/*
 * Checks CContextoDeclaracao::IdentificarDeclaracao against OperacoesFalsas, a fake whose return
 * codes, sealed-file header, receipt result and environment the cases set, and which counts the
 * calls made to it. Each Caso names a file, its lines and the code expected. The parameterised
 * test writes the file into a folder of its own, runs prepara, runs identification with that
 * folder as the work folder, and then runs confere on the filled RegistroDeclaracao. Headers come
 * from builders: CabecalhoColunas for fixed-column headers, CabecalhoAntigo for older
 * fixed-position ones and LinhaFixa for the two-line special files. Separate tests cover the
 * folder search used when only diretorio is set, and how a receipt beside the declaration and the
 * validation result decide the code.
 */
#include "core/contexto.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "core/tests/operacoes_falsas.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::CContextoDeclaracao;
using qnd::core::testes::OperacoesFalsas;
using qnd::testing::CabecalhoAntigo;
using qnd::testing::CabecalhoColunas;
using qnd::testing::LinhaFixa;

// The file names that pass begin with 12345678, which both the CNPJ and the CPF start with, while
// 87654321.DEC is refused by the name check.
constexpr char kCnpj[] = "12345678000195";
constexpr char kCpf[] = "12345678909";
constexpr char kResponsavel[] = "98765432100";

// Holds the state of one identification run: a primed record, the fake operations and a folder of
// its own. Cases set fields or fake codes first, then call rodar(). rodar() builds a new context
// on each call, so only r and ops carry between calls.
struct Identificacao {
    RegistroDeclaracao r{};
    OperacoesFalsas ops;
    fs::path pasta;

    // pasta_limpa gives a folder named after the case. r starts from reset with modoChamada 2 and
    // origem "A", the same priming the real-library tests use.
    explicit Identificacao(const std::string& nome) : pasta(qnd::testing::pasta_limpa(nome)) {
        qnd::reset(r);
        r.modoChamada = 2;
        qnd::copiar_campo(r.origem, "A");
    }
    // Writes the declaration and points r at it. Cases with no lines skip this and write their own
    // file, or none at all.
    void arquivo(const std::string& nome, const std::vector<std::string>& linhas) {
        qnd::testing::gravar_declaracao(pasta / nome, linhas);
        qnd::copiar_campo(r.caminhoDeclaracao, (pasta / nome).string());
    }
    // Setting pasta_trabalho on each new context keeps each case's work files in its own folder.
    int rodar() {
        CContextoDeclaracao ctx(&r, ops);
        ctx.pasta_trabalho = pasta;
        return ctx.IdentificarDeclaracao(nullptr);
    }
    // Gives the expected receipt path, in the same folder as the declaration.
    std::string recibo(const std::string& nome) const { return (pasta / nome).string(); }
};

// The fixed-column headers of the cases below.
CabecalhoColunas morw_1481() {
    // em(column, text) places text at a column and returns the builder. Cases chain more em()
    // calls onto the returned copy to change one field, such as column 114 or 235.
    CabecalhoColunas h("MORW", 2005, 2005, 1481, kCnpj);
    h.em(111, "3").em(112, "01").em(114, kResponsavel).em(235, "   ");
    return h;
}

// crc_kmro sets the header CRC last, computed with the name "12345678.dec". Cases that write
// column 364 afterwards probe the check: "0000000001" on the first volume gives 5001, while volume
// '1' with zeros there still gives 0, because a continuation skips the CRC.
CabecalhoColunas kmro_1880(char volume = '0') {
    CabecalhoColunas h("KMRO", 2008, 2008, 1880, kCnpj);
    h.em(111, "1").em(112, kResponsavel).em(123, std::string(1, volume)).em(130, "TEXTO LIVRE KMRO").em(361, "   ");
    return h.crc_kmro("12345678.dec");
}

// tipo lets a case put a row code other than 1130 into the header; with 1230, identification
// returns 5001.
CabecalhoColunas plvt_1130(int tipo = 1130) {
    CabecalhoColunas h("PLVT", 2002, 2002, tipo, kCnpj);
    h.em(111, "01").em(113, "2002").em(117, "03").em(119, kResponsavel);
    h.em(130, "01012002").em(138, "31032002").em(146, "15042002");
    return h;
}

// This monthly header is used by the tax-table cases. With it, identification calls the table
// update once, and a refused update's 5034 comes back unchanged.
CabecalhoColunas plvtm_1430() {
    CabecalhoColunas h("PLVTM", 0, 2005, 1430, kCnpj);
    h.em(111, "0").em(112, "01").em(114, "2005").em(118, "02").em(120, kResponsavel);
    h.em(131, "01022005").em(139, "28022005").em(147, "10032005").em(235, "   ");
    return h;
}

// GoogleTest parameter names may hold only letters, digits and underscores, so every other
// character becomes '_': "multi-volume out of sequence" becomes "multi_volume_out_of_sequence".
// The same text names the case's folder. Two case names that differ only in punctuation would map
// to one name, which GoogleTest rejects.
std::string nome_de_teste(std::string n) {
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
}

// Describes one row. arquivo is the file name inside the case's folder. An empty linhas leaves the
// file unwritten, so prepara can write it or put something else there. prepara runs after the file
// is written and before identification, and confere runs after; either may be empty.
struct Caso {
    const char* nome;
    const char* arquivo;
    std::vector<std::string> linhas;
    int esperado;
    std::function<void(Identificacao&)> prepara;
    std::function<void(const Identificacao&)> confere;
};

// A case is shown by its name: the test listing then never carries the
// bytes of its functions, which change at every link.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// Built once at instantiation. Rows fall into four groups: headers, older headers, special files
// and failures. Each row's name must stay unique after nome_de_teste maps it.
std::vector<Caso> casos() {
    std::vector<Caso> c;
    // One row per header kind and per type family.
    c.push_back({"fixed-column person 1800", "12345678.DEC",
                 {[] {
                      CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
                      h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
                      return h.corpo();
                  }()},
                 0, [](Identificacao& t) { qnd::copiar_campo(t.r.identidadeAssinante, "assinante"); },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1800);
                     EXPECT_STREQ(t.r.niFormatado, "123.456.789-09");
                     EXPECT_STREQ(t.r.rotuloIdentificacao, "CPF");
                     EXPECT_STREQ(t.r.nomePrograma, "ZEHQ 2008");
                     EXPECT_STREQ(t.r.marcaCabecalho, "ZEHQ");
                     EXPECT_STREQ(t.r.dataNascimento, "01021970");
                     EXPECT_EQ(t.r.indicadorTipo, 2);
                     EXPECT_STREQ(t.r.numeroAuxiliar, "0000012345");
                     // prepara set this to "assinante", so identification clears it.
                     EXPECT_STREQ(t.r.identidadeAssinante, "");
                     EXPECT_STREQ(t.r.bibliotecaValidador, "VELTRA32.DLL");
                     EXPECT_STREQ(t.r.funcaoValidador, "VLValida");
                     // Fixed-column headers give 101 here; the older shifted header gives 141, and
                     // the special files give 0.
                     EXPECT_EQ(t.r.colunaControle, 101);
                     EXPECT_STREQ(t.r.numeroControle, "0123456789");
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678.REC"));
                 }});
    // The lower-case .dec extension is accepted, while the expected receipt name ends in
    // upper-case .REC. indicadorAuxiliar 3 and indicadorPeriodo 1 are read from "3" at column 111
    // and "01" at column 112.
    c.push_back({"fixed-column corporate group, code from the header", "12345678.dec", {morw_1481().corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1481);
                     EXPECT_EQ(t.r.indicadorAuxiliar, 3);
                     EXPECT_EQ(t.r.indicadorPeriodo, 1);
                     EXPECT_STREQ(t.r.niResponsavel, kResponsavel);
                     EXPECT_STREQ(t.r.niFormatado, "12.345.678/0001-95");
                     EXPECT_EQ(t.r.geradorNaoOficial, 0);
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678.REC"));
                 }});
    // The eight-digit number is formatted as "1234567-8". Column 235 holds "XYZ" yet the result is
    // 0, because this header does not count that field; on the MORW header, "A1B" at 235 gives
    // 5001.
    c.push_back({"fixed-column rural property", "12345678.DEC",
                 {[] {
                      CabecalhoColunas h("TERV", 2004, 2004, 1309, "12345678");
                      h.em(111, "AB").em(113, "1").em(114, "11122233344").em(235, "XYZ");
                      return h.corpo();
                  }()},
                 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1309);
                     EXPECT_STREQ(t.r.niFormatado, "1234567-8");
                     EXPECT_STREQ(t.r.rotuloIdentificacao, "N\xFAmero do Im\xF3vel");
                     EXPECT_STREQ(t.r.campoCabecalho2, "AB");
                     EXPECT_EQ(t.r.naturezaDeclarante, 1);
                     EXPECT_EQ(t.r.geradorNaoOficial, 0) << "a non-numeric generator field not counted is left alone";
                 }});
    c.push_back({"fixed-column by nature: a person's CPF mask and labels", "12345678.DEC",
                 {[] {
                      CabecalhoColunas h("BAIX", 2006, 2006, 1517, kCpf, 1);
                      h.em(111, "0").em(112, kResponsavel).em(123, "01012006").em(361, "   ");
                      return h.corpo();
                  }()},
                 0, {},
                 [](const Identificacao& t) {
                     EXPECT_STREQ(t.r.niFormatado, "123.456.789-09");
                     EXPECT_STREQ(t.r.rotuloIdentificacao, "CPF");
                     EXPECT_STREQ(t.r.rotuloNome, "Nome");
                     EXPECT_STREQ(t.r.dataTransmissao, "01012006");
                 }});
    c.push_back({"multi-volume first volume with its header CRC", "12345678.DEC", {kmro_1880().corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1880);
                     EXPECT_EQ(t.r.volumeSeguinte, 0);
                     EXPECT_STREQ(t.r.rotuloIdentificacao, "CNPJ");
                     EXPECT_STREQ(t.r.rotuloNome, "Nome Empresarial");
                     EXPECT_STREQ(t.r.bibliotecaValidador, "ZEZUZOV08.DLL");
                 }});
    c.push_back({"multi-volume continuation skips the CRC", "12345678.DEC",
                 {[] { auto h = kmro_1880('1'); h.em(364, "0000000000"); return h.corpo(); }()}, 0, {},
                 [](const Identificacao& t) { EXPECT_EQ(t.r.volumeSeguinte, 1); }});
    // Volume '2' in a file with no earlier volume gives 5004.
    c.push_back({"multi-volume out of sequence", "12345678.DEC", {kmro_1880('2').corpo()}, 5004, {}, {}});
    c.push_back({"multi-volume with a wrong header CRC", "12345678.DEC",
                 {[] { auto h = kmro_1880(); h.em(364, "0000000001"); return h.corpo(); }()}, 5001, {}, {}});
    // The file's own content is never taken as the header here. A .DCZ header comes from
    // ops.cabecalho_selado, so the single line can be anything.
    c.push_back({"sealed file header read through the sealed-file library", "12345678.DCZ", {"conteudo selado"}, 0,
                 [](Identificacao& t) {
                     CabecalhoColunas h("TOSBTRIM", 0, 2006, 1515, kCnpj);
                     h.em(111, "0").em(123, "2").em(124, "2006").em(361, "   ");
                     t.ops.cabecalho_selado = h.corpo();
                 },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1515);
                     EXPECT_EQ(t.r.periodo, 2);
                     EXPECT_EQ(t.r.anoPeriodo, 2006);
                     EXPECT_STREQ(t.r.bibliotecaValidador, "Tramelon.DLL");
                     EXPECT_STREQ(t.r.nomePrograma, "TOSBTRIM");
                 }});
    // The fake's 6007 does not come back as it is; identification reports 5001. The server-date
    // and tax-table codes, by contrast, are returned unchanged.
    c.push_back({"sealed file whose header cannot be read", "12345678.DCZ", {"x"}, 5001,
                 [](Identificacao& t) { t.ops.rc_cabecalho = 6007; }, {}});
    c.push_back({"quarterly PLVT asks the server date", "12345678.DEC", {plvt_1130().corpo()}, 0, {},
                 [](const Identificacao& t) {
                     // dataServidor is the fake's date, and the fake records exactly one call. The
                     // complementary PLVT further down is refused before any such call.
                     EXPECT_EQ(t.ops.chamadas_data_servidor, 1);
                     EXPECT_STREQ(t.r.dataServidor, "15032003");
                     EXPECT_EQ(t.r.periodo, 3);
                     EXPECT_STREQ(t.r.dataEvento, "15042002");
                     EXPECT_STREQ(t.r.bibliotecaValidador, "TESVARIN.DLL");
                     EXPECT_STREQ(t.r.funcaoValidador, "ValidaPlvt20");
                 }});
    c.push_back({"monthly PLVT brings the tax table up to date", "12345678.DEC", {plvtm_1430().corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.ops.chamadas_tabela, 1);
                     EXPECT_STREQ(t.r.versaoValidador, "200501   ");
                     EXPECT_STREQ(t.r.bibliotecaValidador, "UMBREVIX.DLL");
                 }});
    // Older fixed-position headers.
    c.push_back({"older header, corporate form by extension letter", "1234567800.F1O",
                 {CabecalhoAntigo("ZEHW99", 99, kCnpj).situacao('1').corpo()}, 0, {},
                 [](const Identificacao& t) {
                     // The letter F in ".F1O" selects type 72, and the year argument 99 gives
                     // exercise 1999. The receipt name is the file's stem with JC appended,
                     // without a dot.
                     EXPECT_EQ(t.r.tipoDeclaracao, 72);
                     EXPECT_EQ(t.r.anoExercicio, 1999);
                     EXPECT_EQ(t.r.situacaoDeclaracao, 1);
                     EXPECT_EQ(t.r.reciboDataCurta, 0);
                     EXPECT_STREQ(t.r.funcaoValidador, "ValidaPj99F2");
                     EXPECT_STREQ(t.r.numeroControle, "9876543210");
                     EXPECT_STREQ(t.r.campoCabecalho1, "01");
                     EXPECT_STREQ(t.r.nomePrograma, "ZEHW99");
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("1234567800JC"));
                 }});
    c.push_back({"older header of 1997 keeps short receipt dates", "1234567800.E1O",
                 {CabecalhoAntigo("ZEHW97", 97, kCnpj).corpo()}, 0, {},
                 [](const Identificacao& t) {
                     // ".E1O" gives type 71, and the 1997 header sets reciboDataCurta to 1, where
                     // the 1999 header above leaves 0.
                     EXPECT_EQ(t.r.tipoDeclaracao, 71);
                     EXPECT_EQ(t.r.reciboDataCurta, 1);
                 }});
    c.push_back({"older header shifted by a flagged extension", "12345678000.J01",
                 {[] {
                      CabecalhoAntigo h("MORW2001", 1, kCnpj, 4);
                      h.em(158, "11122233344    TEXTO LIVRE");
                      return h.corpo();
                  }()},
                 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1081);
                     EXPECT_EQ(t.r.anoExercicio, 2001);
                     EXPECT_EQ(t.r.numeroLeiaute, 2001);
                     EXPECT_STREQ(t.r.marcaCabecalho, "MORW2001");
                     // The responsible number is the first eleven characters of the text at column
                     // 158. textoLivre keeps the whole text, inner spaces included.
                     EXPECT_STREQ(t.r.niResponsavel, "11122233344");
                     EXPECT_STREQ(t.r.textoLivre, "11122233344    TEXTO LIVRE");
                     EXPECT_EQ(t.r.colunaControle, 141);
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678000C"));
                 }});
    // The marker PJ2000SI gives both exercise and layout 2000, even though the year argument is 0.
    c.push_back({"older header shifted by its marker", "12345678000.151",
                 {CabecalhoAntigo("PJ2000SI", 0, kCnpj, 4).em(158, kResponsavel).corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1096);
                     EXPECT_EQ(t.r.anoExercicio, 2000);
                     EXPECT_EQ(t.r.numeroLeiaute, 2000);
                 }});
    c.push_back({"older header with the taxpayer number in the receipt name", "12345678.150",
                 {CabecalhoAntigo("ISEN98", 98, kCnpj).corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1);
                     // Here the receipt name keeps the dot: "12345678.150" gives "12345678.1JC".
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678.1JC"));
                 }});
    // The period text "041999" at column 147 gives period 4 and year 1999.
    c.push_back({"older header with periods", "12345678000.150",
                 {CabecalhoAntigo("QTRI99", 99, kCnpj).em(147, "041999").corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 15);
                     EXPECT_EQ(t.r.periodo, 4);
                     EXPECT_EQ(t.r.anoPeriodo, 1999);
                 }});
    // "310119803" at column 158 splits into birth date 31011980 and indicadorTipo 3.
    c.push_back({"older person header", "12345678909.151",
                 {CabecalhoAntigo("ZEHQ00", 0, kCpf).situacao('R').em(158, "310119803").corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1000);
                     EXPECT_STREQ(t.r.dataNascimento, "31011980");
                     EXPECT_EQ(t.r.indicadorTipo, 3);
                     EXPECT_STREQ(t.r.niFormatado, "123.456.789-09");
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678909D"));
                 }});
    // The closure data after the responsible number are cut into fields: "ABCDEFGH", "1234",
    // "ABCDEFG", and, after the run of digits, "X".
    c.push_back({"older closure request", "123456780.A10",
                 {CabecalhoAntigo("BAIX01", 1, kCnpj).em(158, "11122233344   ABCDEFGH1234ABCDEFG12345678901234X").corpo()},
                 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1029);
                     EXPECT_STREQ(t.r.dadosBaixa1, "ABCDEFGH");
                     EXPECT_STREQ(t.r.dadosBaixa2, "1234");
                     EXPECT_STREQ(t.r.dadosBaixa3, "ABCDEFG");
                     EXPECT_STREQ(t.r.dadosBaixa5, "X");
                     EXPECT_STREQ(t.r.rotuloIdentificacao, "CNPJ");
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("123456780NPC"));
                 }});
    c.push_back({"older statement rectifying", "12345678000.750",
                 {CabecalhoAntigo("VELP01", 1, kCnpj).situacao('R').em(147, "022001").corpo()}, 0, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1038);
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678.DFD"));
                 }});
    // A taxpayer number containing path separators still yields type 61, but the result is 5001
    // and the receipt path stays empty, so no receipt name is built from it.
    c.push_back({"older header without name check and an unsafe number", "x.150",
                 {CabecalhoAntigo("KOLV96", 96, "../../tmp/0001").corpo()}, 5001, {},
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 61);
                     EXPECT_STREQ(t.r.caminhoRecibo, "");
                 }});
    // The two-line special files.
    c.push_back({"special file PLVT61", "PLVT61.TXT", {}, 0,
                 [](Identificacao& t) {
                     // Special-file rows carry no lines; prepara writes both lines itself with
                     // gravar_linhas.
                     LinhaFixa l1(60), l2(100);
                     l1.em(0, "0PLVT61").em(35, kCnpj);
                     l2.em(17, "98").em(28, "10").em(30, "2").em(31, "EMPRESA ESPECIAL   ");
                     qnd::testing::gravar_linhas(t.pasta / "PLVT61.TXT", {l1.corpo(), l2.corpo()});
                 },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 531);
                     EXPECT_STREQ(t.r.nomePrograma, "PLVT61");
                     EXPECT_EQ(t.r.anoExercicio, 1998);
                     EXPECT_EQ(t.r.situacaoDeclaracao, 1);
                     EXPECT_EQ(t.r.indicadorPeriodo, 2);
                     // The trailing spaces of "EMPRESA ESPECIAL   " are dropped. The control
                     // number is ten spaces, and colunaControle is 0.
                     EXPECT_STREQ(t.r.nomeContribuinte, "EMPRESA ESPECIAL");
                     EXPECT_EQ(t.r.permiteComprovante, 1);
                     EXPECT_EQ(t.r.colunaControle, 0);
                     EXPECT_STREQ(t.r.numeroControle, "          ");
                     EXPECT_STREQ(t.r.nomeSelado, "12345678.SEL");
                     EXPECT_EQ(t.r.caminhoRecibo, t.recibo("12345678.EAC"));
                 }});
    // From "PLVT-D" on the first line, identification names the program PLVT4.X and picks
    // ValidaPlvt9694. "S" at column 19 gives situacaoDeclaracao 1.
    c.push_back({"special file KOLVEX", "KOLVEX.TXT", {}, 0,
                 [](Identificacao& t) {
                     LinhaFixa l1(60), l2(110);
                     l1.em(0, "KOLVEX").em(14, "PLVT-D").em(34, kCnpj);
                     l2.em(15, "96").em(19, "S").em(20, "OUTRA EMPRESA").em(103, "1");
                     qnd::testing::gravar_linhas(t.pasta / "KOLVEX.TXT", {l1.corpo(), l2.corpo()});
                 },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 32);
                     EXPECT_STREQ(t.r.nomePrograma, "PLVT4.X");
                     EXPECT_EQ(t.r.situacaoDeclaracao, 1);
                     EXPECT_STREQ(t.r.funcaoValidador, "ValidaPlvt9694");
                 }});
    // With "0" at column 19 and a blank column 103, both situacaoDeclaracao and indicadorPeriodo
    // come out as 0.
    c.push_back({"special file KOLVEX without a special situation", "KOLVEX.TXT", {}, 0,
                 [](Identificacao& t) {
                     // Column 103 is "blank or 1 to 6": blank is no special situation.
                     LinhaFixa l1(60), l2(110);
                     l1.em(0, "KOLVEX").em(14, "PLVT-D").em(34, kCnpj);
                     l2.em(15, "96").em(19, "0").em(20, "OUTRA EMPRESA");
                     qnd::testing::gravar_linhas(t.pasta / "KOLVEX.TXT", {l1.corpo(), l2.corpo()});
                 },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 32);
                     EXPECT_EQ(t.r.indicadorPeriodo, 0);
                     EXPECT_EQ(t.r.situacaoDeclaracao, 0);
                 }});
    // Even when refused with 5008, the 1995 file leaves nomePrograma set to ZEHW95, so the program
    // name is written before the missing row stops identification.
    c.push_back({"special file of the 1995 return has no row", "KOLVEX.TXT", {}, 5008,
                 [](Identificacao& t) {
                     LinhaFixa l1(60), l2(60);
                     l1.em(0, "KOLVEX").em(14, "RUV 95").em(34, kCnpj);
                     l2.em(0, "F1");
                     qnd::testing::gravar_linhas(t.pasta / "KOLVEX.TXT", {l1.corpo(), l2.corpo()});
                 },
                 [](const Identificacao& t) { EXPECT_STREQ(t.r.nomePrograma, "ZEHW95"); }});
    // Apart from the longer first line, this row has "00" at column 28, which passes, whereas "01"
    // gives 5023.
    c.push_back({"special file whose first line ends just inside the line limit", "PLVT61.TXT", {}, 0,
                 [](Identificacao& t) {
                     // 1,022 characters and CR LF: one whole line, as a text-mode read saw it.
                     LinhaFixa l1(1022), l2(100);
                     l1.em(0, "0PLVT61").em(35, kCnpj);
                     l2.em(17, "98").em(28, "00").em(30, "2").em(31, "EMPRESA ESPECIAL");
                     qnd::testing::gravar_linhas(t.pasta / "PLVT61.TXT", {l1.corpo(), l2.corpo()});
                 },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.anoExercicio, 1998);
                     EXPECT_STREQ(t.r.nomeContribuinte, "EMPRESA ESPECIAL");
                 }});
    // "01" at column 28 gives 5023, the same code as the complementary PLVT header.
    c.push_back({"special file complementary", "PLVT61.TXT", {}, 5023,
                 [](Identificacao& t) {
                     LinhaFixa l1(60), l2(100);
                     l1.em(0, "0PLVT61").em(35, kCnpj);
                     l2.em(17, "98").em(28, "01").em(30, "2");
                     qnd::testing::gravar_linhas(t.pasta / "PLVT61.TXT", {l1.corpo(), l2.corpo()});
                 },
                 {}});

    // Failures.
    c.push_back({"unknown identifier", "12345678.DEC", {CabecalhoColunas("NADA", 2008, 2008, 1800, kCpf).corpo()}, 5008, {}, {}});
    c.push_back({"row code differs from the header's", "12345678.DEC", {plvt_1130(1230).corpo()}, 5001, {}, {}});
    // A file name that does not match the taxpayer gives 5022 for PLVT, but 5001 for other
    // headers, as the next row shows.
    c.push_back({"PLVT file name not the taxpayer's", "87654321.DEC", {plvt_1130().corpo()}, 5022, {}, {}});
    c.push_back({"other file name not the taxpayer's", "87654321.DEC", {morw_1481().corpo()}, 5001, {}, {}});
    // situacao(2) gives 5023 before the server date is asked for, so the fake records no call.
    c.push_back({"complementary PLVT is extinct", "12345678.DEC", {plvt_1130().situacao(2).corpo()}, 5023, {},
                 [](const Identificacao& t) { EXPECT_EQ(t.ops.chamadas_data_servidor, 0); }});
    // The fake's codes for server date, tax table and free space each come back unchanged as the
    // result.
    c.push_back({"server date failure is returned", "12345678.DEC", {plvt_1130().corpo()}, 5031,
                 [](Identificacao& t) { t.ops.rc_data_servidor = 5031; }, {}});
    c.push_back({"refused tax-table update is returned", "12345678.DEC", {plvtm_1430().corpo()}, 5034,
                 [](Identificacao& t) { t.ops.rc_tabela = 5034; }, {}});
    c.push_back({"no room for the sealed file", "12345678.DEC", {morw_1481().corpo()}, 5024,
                 [](Identificacao& t) { t.ops.rc_espaco = 5024; }, {}});
    // With VELTRA32.DLL reported missing, identification returns 5009, yet the header fields have
    // already been written.
    c.push_back({"validator library missing; fields stay written", "12345678.DEC", {morw_1481().corpo()}, 5009,
                 [](Identificacao& t) { t.ops.bibliotecas_ausentes.insert("VELTRA32.DLL"); },
                 [](const Identificacao& t) {
                     EXPECT_EQ(t.r.tipoDeclaracao, 1481);
                     EXPECT_STREQ(t.r.niContribuinte, kCnpj);
                     EXPECT_STREQ(t.r.niFormatado, "12.345.678/0001-95");
                 }});
    // Ten digits and a space in the responsible column are rejected with 5001.
    c.push_back({"responsible person too short", "12345678.DEC",
                 {morw_1481().em(114, "1234567890 ").corpo()}, 5001, {}, {}});
    // "0X" sets indicadorPeriodo to -1 and the result to 5001.
    c.push_back({"non-numeric number field", "12345678.DEC", {morw_1481().em(112, "0X").corpo()}, 5001, {},
                 [](const Identificacao& t) { EXPECT_EQ(t.r.indicadorPeriodo, -1); }});
    c.push_back({"non-numeric counted generator field", "12345678.DEC", {morw_1481().em(235, "A1B").corpo()}, 5001, {}, {}});
    // "001" at column 235 marks an unofficial generator. It is refused with 5025 in the fake's
    // default environment, and accepted with geradorNaoOficial 1 when ambiente is 4.
    c.push_back({"unofficial generator on production", "12345678.DEC", {morw_1481().em(235, "001").corpo()}, 5025, {}, {}});
    c.push_back({"unofficial generator outside production", "12345678.DEC", {morw_1481().em(235, "001").corpo()}, 0,
                 [](Identificacao& t) { t.ops.ambiente = 4; },
                 [](const Identificacao& t) { EXPECT_EQ(t.r.geradorNaoOficial, 1); }});
    // A declaration on a CD-ROM gives 5044, except in the next row: origem "R" with a sealed type
    // 1515 header.
    c.push_back({"declaration on a CD-ROM", "12345678.DEC", {morw_1481().corpo()}, 5044,
                 [](Identificacao& t) { t.ops.cd_rom = true; }, {}});
    c.push_back({"tax office may read a CD-ROM of 1515", "12345678.DCZ", {"x"}, 0,
                 [](Identificacao& t) {
                     t.ops.cd_rom = true;
                     qnd::copiar_campo(t.r.origem, "R");
                     t.ops.cabecalho_selado = CabecalhoColunas("TOSBTRIM", 0, 2006, 1515, kCnpj).em(111, "0").em(123, "1").em(124, "2006").corpo();
                 },
                 {}});
    // A .DBK backup is refused with 5019, as it also is when the folder search finds only a
    // backup.
    c.push_back({"backup copy", "12345678.DBK", {"x"}, 5019, {}, {}});
    // Two 150-character folder names add 302 characters to the path. Identification returns 5043
    // and leaves the receipt path empty.
    c.push_back({"a folder too long for the record", "12345678.DEC", {}, 5043,
                 [](Identificacao& t) {
                     // The receipt would go to a cut-off, other folder.
                     const fs::path longa = t.pasta / std::string(150, 'a') / std::string(150, 'b');
                     fs::create_directories(longa);
                     qnd::testing::gravar_declaracao(longa / "12345678.DEC", {morw_1481().corpo()});
                     qnd::copiar_campo(t.r.caminhoDeclaracao, (longa / "12345678.DEC").string());
                 },
                 [](const Identificacao& t) { EXPECT_STREQ(t.r.caminhoRecibo, ""); }});
    // A folder under the declaration's name gives the same 5007 as a missing file.
    c.push_back({"a folder where the declaration file should be", "12345678.DEC", {}, 5007,
                 [](Identificacao& t) { fs::create_directory(t.pasta / "12345678.DEC"); }, {}});
    return c;
}

class IdentificacaoPorCaso : public ::testing::TestWithParam<Caso> {};

// The test writes the file when the row has lines; otherwise it only points r at the path. Then
// prepara, identification and confere run in that order, so prepara can replace the file and
// confere sees r and the fake's counters after the call.
TEST_P(IdentificacaoPorCaso, GivesItsCodeAndFields) {
    const Caso& c = GetParam();
    Identificacao t(nome_de_teste(c.nome));
    if (!c.linhas.empty()) t.arquivo(c.arquivo, c.linhas);
    else qnd::copiar_campo(t.r.caminhoDeclaracao, (t.pasta / c.arquivo).string());
    if (c.prepara) c.prepara(t);
    EXPECT_EQ(t.rodar(), c.esperado) << c.nome;
    if (c.confere) c.confere(t);
}

// The name generator reuses nome_de_teste, so each test name matches its folder name.
INSTANTIATE_TEST_SUITE_P(Casos, IdentificacaoPorCaso, ::testing::ValuesIn(casos()),
                         [](const ::testing::TestParamInfo<Caso>& p) { return nome_de_teste(p.param.nome); });

TEST(IdentificacaoBusca, OneDeclarationInTheFolderIsFound) {
    Identificacao t("busca-uma");
    qnd::testing::gravar_declaracao(t.pasta / "12345678.dec", {morw_1481().corpo()});
    fs::create_directory(t.pasta / "pasta.DEC");  // a folder is no declaration
    qnd::testing::gravar_linhas(t.pasta / "leia-me.txt", {"nada"});
    qnd::copiar_campo(t.r.diretorio, t.pasta.string() + "/");
    EXPECT_EQ(t.rodar(), 0);
    EXPECT_STREQ(t.r.nomeArquivo, "12345678.dec");
    EXPECT_EQ(t.r.caminhoDeclaracao, (t.pasta / "12345678.dec").string());
    EXPECT_EQ(t.r.diretorio, t.pasta.string());
}

// Every file holds only "x", so each code comes from what the search counts. Nothing found gives
// 5000 and only a backup gives 5019. Two candidates of any mix (.DEC with .151, two .DEC in either
// case, or .DEC with a lower-case special file) give 5002. Files with other extensions count as
// nothing.
TEST(IdentificacaoBusca, FolderCounts) {
    const struct { const char* nome; std::vector<const char*> arquivos; int esperado; } casos[] = {
        {"vazia", {}, 5000},
        {"copia", {"12345678.DBK"}, 5019},
        {"dec-e-151", {"12345678.DEC", "12345678.151"}, 5002},
        {"duas-dec", {"A.DEC", "B.dec"}, 5002},
        {"dec-e-especial", {"A.DEC", "plvt61.txt"}, 5002},
        {"so-outros", {"A.TXT", "B.XYZ"}, 5000},
    };
    for (const auto& c : casos) {
        Identificacao t(std::string("busca-") + c.nome);
        for (const char* a : c.arquivos) qnd::testing::gravar_linhas(t.pasta / a, {"x"});
        // No trailing '/' here, unlike the single-declaration test; both forms are accepted.
        qnd::copiar_campo(t.r.diretorio, t.pasta.string());
        EXPECT_EQ(t.rodar(), c.esperado) << c.nome;
    }
}

// nomeArquivo is filled from the path even when the file is missing.
TEST(IdentificacaoBusca, MissingFileGives5007) {
    Identificacao t("sem-arquivo");
    qnd::copiar_campo(t.r.caminhoDeclaracao, (t.pasta / "12345678.DEC").string());
    EXPECT_EQ(t.rodar(), 5007);
    EXPECT_STREQ(t.r.nomeArquivo, "12345678.DEC");
}

TEST(IdentificacaoRecibo, ReceiptBesideTheDeclaration) {
    // Each row gives the fake's receipt result, its validation code, the expected result and the
    // expected validation calls. An intact receipt (1) with passing validation gives 5026, a
    // failed receipt check (0) gives 5027, a failing validation returns its own 5001, and -1 gives
    // 0. Validation runs once in every row, whatever the receipt result.
    const struct { int recibo; int validacao; int esperado; int chamadas; } casos[] = {
        {1, 0, 5026, 1}, {0, 0, 5027, 1}, {1, 5001, 5001, 1}, {-1, 0, 0, 1},
    };
    for (const auto& c : casos) {
        Identificacao t("recibo");
        t.arquivo("12345678.DEC", {morw_1481().corpo()});
        qnd::testing::gravar_linhas(t.pasta / "12345678.REC", {"HC"});
        t.ops.recibo = c.recibo;
        t.ops.rc_validacao = c.validacao;
        EXPECT_EQ(t.rodar(), c.esperado) << c.recibo << " " << c.validacao;
        EXPECT_EQ(t.ops.chamadas_validacao, c.chamadas);
    }
    // With no .REC file, recibo = 1 changes nothing: the result is 0 and validation is not called.
    Identificacao sem("sem-recibo");
    sem.arquivo("12345678.DEC", {morw_1481().corpo()});
    sem.ops.recibo = 1;
    EXPECT_EQ(sem.rodar(), 0);
    EXPECT_EQ(sem.ops.chamadas_validacao, 0);
}

}  // namespace
