// The code-table container and its loaders: the scrambling, the rows each
// layout yields and the ones it skips, the lookups, and where tables are read.
#include "core/testing/declaracao_builder.hpp"
#include "platform/paths.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/chave_tabela.hpp"
#include "validators/tables/datas.hpp"
#include "validators/tables/escritor_tabela.hpp"
#include "validators/tables/tabela_codigos_2005.hpp"
#include "validators/tables/tabela_plvt.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace esc = qnd::tabelas::escrita;
using qnd::tabelas::CTabelaCodigos;
using qnd::tabelas::LeiauteTabela;
using qnd::tabelas::TabelaPlvt;

// Writes the bytes exactly as given, creating the parent folders and truncating any old file;
// binary mode keeps CR LF untranslated, and the temporary stream is flushed and closed at the end
// of the statement, before the next line reads the file.
void gravar_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Scrambling 81 zero bytes shows the pattern applied at each position: it must repeat every 40
// bytes (byte 80 again uses the pattern of byte 0), hold no zero byte within a period, and differ
// between its two 20-byte halves.
TEST(Embaralhamento, RepeatsEveryFortyBytesAndUndoesItself) {
    const std::string zeros(81, '\0');
    const std::string chave = qnd::tabelas::embaralhar(zeros);
    EXPECT_EQ(chave.substr(0, 40), chave.substr(40, 40));
    EXPECT_EQ(chave[0], chave[80]) << "byte 80 uses key byte 0 again";
    EXPECT_EQ(chave.substr(0, 40).find('\0'), std::string::npos) << "no place of a table stays in the clear";
    EXPECT_NE(chave.substr(0, 20), chave.substr(20, 20));

    const std::string plano = "0200601abc\r\n101 1234-56 M 20050101 00000000 SSSSSSSS\r\n";
    const std::string uma = qnd::tabelas::embaralhar(plano);
    EXPECT_NE(uma, plano);
    // Scrambling twice gives back the plain text, so one function both scrambles and unscrambles.
    EXPECT_EQ(qnd::tabelas::embaralhar(uma), plano);

    // In pieces, from the place of each piece in the file.
    std::string pedacos = uma;
    // Unscrambling in place in two spans: the second call passes offset 17, so file byte 17 uses
    // pattern position 17 and not 0; the result must equal unscrambling the whole text at once.
    std::span<char> tudo(pedacos);
    qnd::tabelas::DesembaralharTabelaCodigos(tudo.subspan(0, 17), 0);
    qnd::tabelas::DesembaralharTabelaCodigos(tudo.subspan(17), 17);
    EXPECT_EQ(pedacos, plano);
}

// Of all the lines built here, only a, b, dup and the short line that begins with '1' become rows.
TEST(Tabela2005, RowsAreTheShortLinesThatBeginWithOne) {
    esc::Codigo2005 a{"01", "123456", 'M', "20050100", "00000000", "SNSNSNSN"};
    esc::Codigo2005 b{"02", "654321", 'T', "20050100", "20061200", "NNNNNNNS"};
    esc::Codigo2005 dup = a;
    dup.periodicidade = 'A';
    std::string plano = esc::texto_2005("200601abc", {a, b, dup});
    plano += esc::linha_2005({"03", "111111"}) + " \r\n";         // 41 characters: no row
    plano += "2" + esc::linha_2005({"04", "222222"}).substr(1) + "\r\n";  // another kind
    plano += "105 3333\r33 M\r\n";                                // a lone CR is a character
    plano += esc::linha_2005({"06", "444444"});                   // the last line has no CR LF
    CTabelaCodigos t("PLVT2005.DAT");
    ASSERT_TRUE(t.CarregarTexto(plano));
    // The 41-character line, the kind-2 line and the last line, which lacks CR LF, are all
    // skipped, leaving 4 rows.
    EXPECT_EQ(t.quantidade(), 4u);

    // dup shares group and code with a, so the lookup returning the earlier row with periodicity M
    // shows that the first match in file order wins.
    const auto* r = t.BuscarRegra("01", "123456");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->periodicidade, 'M') << "the first of two rows with one group and code";
    EXPECT_STREQ(r->grupo.data(), "01");
    EXPECT_STREQ(r->codigo.data(), "123456");
    EXPECT_STREQ(r->inicio.data(), "20050100");
    EXPECT_STREQ(r->fim.data(), "00000000");
    EXPECT_STREQ(r->qualificacoes.data(), "SNSNSNSN");
    ASSERT_NE(t.BuscarRegra("02", "654321"), nullptr);
    EXPECT_STREQ(t.BuscarRegra("02", "654321")->fim.data(), "20061200");
    // The group and the code must both match: "654321" exists only under group 02.
    EXPECT_EQ(t.BuscarRegra("01", "654321"), nullptr) << "group and code both count";
    EXPECT_EQ(t.BuscarRegra("03", "111111"), nullptr);
    EXPECT_EQ(t.BuscarRegra("04", "222222"), nullptr);
    EXPECT_EQ(t.BuscarRegra("06", "444444"), nullptr);

    // The short row: its CR is a character (the letter is at 12), and the
    // fields past its end are blanks.
    const auto* curta = t.BuscarRegra("05", "333333");
    ASSERT_NE(curta, nullptr);
    EXPECT_EQ(curta->periodicidade, 'M');
    EXPECT_STREQ(curta->inicio.data(), "        ");
    EXPECT_STREQ(curta->qualificacoes.data(), "        ");
}

// CarregarTexto reports false whenever no row was loaded: for an empty text, a version line alone,
// the line that linha_2005 builds from default fields, and a 2000-character line even though it
// begins with '1'.
TEST(Tabela2005, NoRowNoTable) {
    CTabelaCodigos t("x");
    EXPECT_FALSE(t.CarregarTexto(""));
    EXPECT_FALSE(t.CarregarTexto("0200601abc\r\n"));
    EXPECT_FALSE(t.CarregarTexto(esc::linha_2005({})));
    EXPECT_FALSE(t.CarregarTexto(std::string(2000, '1') + "\r\n")) << "a long line is never a row";
}

// The data folder is wiped first, so each table found later was written by this test.
TEST(TabelaArquivo, ReadFromTheDataFolderOnly) {
    const fs::path pasta = qnd::paths::installation_data_dir();
    fs::remove_all(pasta);
    const fs::path corrente = fs::current_path();
    const std::string plano = esc::texto_2005("200601xyz", {{"01", "123456"}});

    // A table in the current folder is not the installation's.
    const fs::path outra = qnd::testing::pasta_limpa("tabela-corrente");
    gravar_bytes(outra / "PLVT2005.DAT", qnd::tabelas::embaralhar(plano));
    // With the current folder holding a scrambled PLVT2005.DAT, caminho_tabela must still point
    // into the data folder, so both loading and reading the version fail.
    fs::current_path(outra);
    CTabelaCodigos ausente(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela2005));
    EXPECT_FALSE(ausente.Carregar());
    EXPECT_FALSE(qnd::tabelas::versao_tabela(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela2005)));

    // The table writer reports 0 on success; the lower-case name must still be found by the path
    // that kTabela2005 gives.
    ASSERT_EQ(esc::gravar_tabela(pasta / "plvt2005.dat", plano), 0);
    CTabelaCodigos t(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela2005));
    EXPECT_TRUE(t.Carregar()) << "found regardless of case";
    EXPECT_NE(t.BuscarRegra("01", "123456"), nullptr);
    EXPECT_EQ(qnd::tabelas::versao_tabela(t.arquivo()).value_or("none"), "200601xyz");
    fs::current_path(corrente);

    // The version needs the ten bytes it reads from.
    gravar_bytes(pasta / "V.DAT", qnd::tabelas::embaralhar("0123456789"));
    // The version is offsets 1-9 of the unscrambled text, so "0123456789" gives "123456789", while
    // 9 bytes are one too few and give no version.
    EXPECT_EQ(qnd::tabelas::versao_tabela(pasta / "V.DAT").value_or("none"), "123456789");
    gravar_bytes(pasta / "V.DAT", qnd::tabelas::embaralhar("012345678"));
    EXPECT_FALSE(qnd::tabelas::versao_tabela(pasta / "V.DAT"));
    // An empty file and a folder named like a table both fail to load.
    gravar_bytes(pasta / "V.DAT", "");
    EXPECT_FALSE(CTabelaCodigos(pasta / "V.DAT").Carregar());
    fs::create_directories(pasta / "PASTA.DAT");
    EXPECT_FALSE(CTabelaCodigos(pasta / "PASTA.DAT").Carregar()) << "a folder is no table";
}

TEST(TabelaPlvt99, DeliveryPeriodsAndCodeRows) {
    const std::string plano =
        esc::texto_99("199901abc",
                      {{"1999", "01", "19990415"}, {"1999", "02", "19990715"}, {"1999", "03", "19991015"}},
                      {{"21", "12345", 'T', "19990100", "00000000"},
                       {"21", "12345", 'M', "19990101", "19991231"},
                       {"31", "54321", 'M', "00000000", "00000000"}}) +
        "9 a comment line of another kind\r\n2\r\n";
    // Kind '9' is skipped; the bare "2" is a code row of 24 blanks, so 3 code rows plus it make 4.
    TabelaPlvt t(LeiauteTabela::Plvt99);
    t.carregar_texto(plano);
    EXPECT_EQ(t.versao(), "199901abc");
    EXPECT_EQ(t.periodos().size(), 3u);
    ASSERT_EQ(t.codigos().size(), 4u) << "a bare kind character is a row of blanks";

    // The key "199902" matches the row with year 1999 and quarter 02, giving its date 19990715.
    const auto achado = t.data_entrega("199902");
    EXPECT_TRUE(achado.achado);
    EXPECT_EQ(achado.data, "19990715");
    // "200001" is not in the table, so the fields of the last period row, quarter 03 of 1999, are
    // returned.
    const auto fora = t.data_entrega("200001");
    EXPECT_FALSE(fora.achado);
    EXPECT_EQ(fora.trimestre, "03") << "the last row's quarter and year for the message";
    EXPECT_EQ(fora.ano, "1999");
    EXPECT_EQ(fora.data, "19991015") << "and its date for the comparison";
    // A table with no period row finds nothing.
    EXPECT_FALSE(TabelaPlvt(LeiauteTabela::Plvt99).data_entrega("199901").achado);

    // Span 0-8 takes the periodicity into account, so row 0 (periodicity T) is passed over and row
    // 1 is returned.
    EXPECT_EQ(t.buscar_codigo("2112345M", 0, 8), 1u);
    EXPECT_EQ(t.buscar_codigo("2112345", 0, 7), 0u);
    EXPECT_EQ(t.buscar_codigo("2112345", 0, 7, 1), 1u) << "the search resumes after a match";
    EXPECT_EQ(t.buscar_codigo("2112345", 0, 7, 2), TabelaPlvt::npos);
    // Only characters 2-6 are compared, on the key and on the row alike, so the key's "xx" is
    // ignored.
    EXPECT_EQ(t.buscar_codigo("xx54321", 2, 5), 2u) << "the code alone";
    // A span of 30 goes past the 24-character rows, so nothing matches.
    EXPECT_EQ(t.buscar_codigo("3154321", 0, 30), TabelaPlvt::npos) << "a span past the row";
}

TEST(TabelaPlvt99, ValidityTriesEveryRowOfTheCode) {
    const std::vector<esc::Codigo99> linhas = {
        {"21", "11111", 'M', "00000000", "00000000"},  // 0: always
        {"21", "22222", 'M', "19990301", "00000000"},  // 1: from March 1999
        {"21", "33333", 'M', "00000000", "19990331"},  // 2: up to March 1999
        {"21", "44444", 'M', "19990101", "19990131"},  // 3: January 1999 ...
        {"21", "55555", 'M', "19990101", "19990131"},  // 4
        {"21", "44444", 'A', "20000101", "20001231"},  // 5: another periodicity, not tried
        {"21", "44444", 'M', "19990701", "19990731"},  // 6: ... and July 1999
        {"21", "66666", 'T', "199902  ", "199903  "},  // 7: quarters 2 and 3 of 1999
    };
    // Tracing row 3 at 19990715: row 3 covers January only; row 4 has another code; row 5 has
    // periodicity A; row 6 covers July, so the code is valid. Started at row 6, the January date
    // fails, because rows before the index are never tried.
    TabelaPlvt t(LeiauteTabela::Plvt99);
    t.carregar_texto(esc::texto_99("v", {}, linhas));
    const struct {
        std::size_t linha;
        const char* data;
        std::size_t tamanho;
        bool valido;
    } casos[] = {
        {0, "18000101", 8, true},  {1, "19990301", 8, true},  {1, "19990228", 8, false},
        {2, "19990331", 8, true},  {2, "19990401", 8, false}, {3, "19990115", 8, true},
        {3, "19990715", 8, true},  {3, "19990615", 8, false}, {3, "20000615", 8, false},
        {6, "19990115", 8, false}, {7, "199902", 6, true},    {7, "199904", 6, false},
        {7, "199901", 6, false},
    };
    // Row 7's quarter bounds are compared on 6 characters: "199902" lies within 199902-199903,
    // while 199901 and 199904 fall outside.
    for (const auto& c : casos) {
        EXPECT_EQ(t.vigente(c.linha, c.data, c.tamanho), c.valido) << "row " << c.linha << " at " << c.data;
    }
    // An index past the last row gives false.
    EXPECT_FALSE(t.vigente(99, "19990101", 8));
}

TEST(TabelaPlvtAntiga, OlderLayoutsAndTheirBuffer) {
    // Plvt96.Dat rows are 17 characters with YYMMDD dates compared on 6 characters.
    TabelaPlvt t96(LeiauteTabela::Plvt96);
    t96.carregar_texto(esc::texto_96({{"01234", "950101", "961231"}, {"05678", "000000", "000000"},
                                      {"01234", "970101", "000000"}}));
    ASSERT_EQ(t96.codigos().size(), 3u);
    EXPECT_EQ(t96.buscar_codigo("05678", 0, 5), 1u);
    EXPECT_EQ(t96.inicio(0), "950101");
    EXPECT_EQ(t96.fim(0), "961231");
    // At 980615, row 0 has ended at 961231, row 1 has another code, and row 2 (same code, from
    // 970101, no end) makes it valid; 940615 precedes both starts of code 01234.
    EXPECT_TRUE(t96.vigente(0, "960615", 6));
    EXPECT_FALSE(t96.vigente(0, "940615", 6));
    EXPECT_TRUE(t96.vigente(0, "980615", 6)) << "the code's later row";

    TabelaPlvt t97(LeiauteTabela::Plvt97);
    // Plvt97.Dat rows have the 24-character layout, so the start field is at 8-15, as in
    // PLVT99.DAT.
    t97.carregar_texto(esc::texto_97({{"21", "12345", 'M', "19970101", "00000000"}}));
    EXPECT_EQ(t97.buscar_codigo("2112345M", 0, 8), 0u);
    EXPECT_EQ(t97.inicio(0), "19970101");

    // Only the first 3,600 bytes of the older tables are read.
    std::vector<esc::Codigo96> muitos;
    // Each row takes 17 characters plus CR LF, 19 bytes: 189 whole rows fill 3,591 bytes, and the
    // 9 bytes left begin row 190, code 10000 + 189 = 10189.
    for (int i = 0; i < 300; ++i) muitos.push_back({std::to_string(10000 + i), "000000", "000000"});
    const fs::path arquivo = qnd::paths::installation_data_dir() / "Plvt96.Dat";
    ASSERT_EQ(esc::gravar_tabela(arquivo, esc::texto_96(muitos)), 0);
    TabelaPlvt lida(LeiauteTabela::Plvt96);
    ASSERT_EQ(lida.carregar(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela96)), qnd::tabelas::Carga::Ok);
    EXPECT_EQ(lida.codigos().size(), 3600u / 19 + 1) << "the last row cut by the buffer still counts";
    EXPECT_EQ(lida.codigos().back().substr(0, 5), "10189");
    // A file that does not exist loads as Ausente rather than failing in another way.
    EXPECT_EQ(TabelaPlvt(LeiauteTabela::Plvt99).carregar(qnd::paths::installation_data_dir() / "NADA.DAT"),
              qnd::tabelas::Carga::Ausente);
}

// What the table writer counts as the code rows of a table: only rows of
// the layout its name gives, whole, within what the validators read.
TEST(LinhasDeCodigo, RowsOfTheLayoutTheNameGives) {
    const esc::Codigo2005 c2005{"01", "123456", 'M', "20050100", "00000000", "SSSSSSSS"};
    const esc::Codigo99 c99{"21", "12345", 'M', "19970101", "00000000"};
    const esc::Codigo96 c96{"01234", "950101", "961231"};
    const std::vector<esc::Periodo99> periodos = {{"1999", "01", "19990401"}};
    // Unlike the loader, which keeps row 190 cut off by the buffer, the writer's count takes only
    // the 3600 / 19 = 189 whole rows.
    std::vector<esc::Codigo96> muitos(300, c96);
    const struct {
        const char* nome;
        const char* tabela;
        std::string plano;
        std::optional<std::size_t> linhas;
    } casos[] = {
        {"2005 rows", "PLVT2005.DAT", esc::texto_2005("200601abc", {c2005, c2005}), 2},
        {"the name in another case", "plvt2005.dat", esc::texto_2005("200601abc", {c2005}), 1},
        {"a version line alone", "PLVT2005.DAT", esc::texto_2005("200601abc", {}), 0},
        {"a 2005 row one character short", "PLVT2005.DAT", esc::linha_2005(c2005).substr(0, 39) + "\r\n", 0},
        {"1999 code rows", "PLVT99.DAT", esc::texto_99("200201ins", periodos, {c99, c99, c99}), 3},
        {"1999 periods without codes", "PLVT99.DAT", esc::texto_99("200201ins", periodos, {}), 0},
        {"1997 rows", "Plvt97.Dat", esc::texto_97({c99}), 1},
        {"1996 rows in a 1997 table", "Plvt97.Dat", esc::texto_96({c96, c96}), 0},
        {"1997 rows in a 1996 table", "Plvt96.Dat", esc::texto_97({c99}), 0},
        {"1996 rows read up to 3,600 bytes", "Plvt96.Dat", esc::texto_96(muitos), 3600u / 19},
        {"a name the validators never read", "OUTRA.DAT", esc::texto_96({c96}), std::nullopt},
    };
    // nullopt marks a name the validators never read; zero marks a table of a known layout with no
    // whole row of that layout, as when a 17-character row sits in a 24-character table or the
    // reverse.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(esc::linhas_de_codigo(c.tabela, c.plano), c.linhas);
    }
}

// DDMMYYYY dates follow the Gregorian leap rules (2004 and 2000 leap, 1900 not); 1899 is rejected
// and 9999 accepted, and a non-digit or a length other than 8 fails.
TEST(Datas, CalendarDates) {
    const struct {
        const char* texto;
        bool valida;
    } casos[] = {
        {"31012005", true},  {"29022004", true},  {"29022005", false}, {"29021900", false}, {"29022000", true},
        {"31042005", false}, {"00012005", false}, {"01132005", false}, {"01001999", false}, {"0101200a", false},
        {"01011899", false}, {"31129999", true},  {"0101200", false},  {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(qnd::tabelas::data_ddmmaaaa_valida(c.texto), c.valida) << c.texto;
    // The YYYYMMDD check applies the same calendar to the reordered fields.
    EXPECT_TRUE(qnd::tabelas::data_aaaammdd_valida("20040229"));
    EXPECT_FALSE(qnd::tabelas::data_aaaammdd_valida("20050229"));
}

}  // namespace
