// The per-type fields of the fixed-column header, each type's columns
// written out here as the format defines them and checked against what the
// parser puts into the record.
#include "core/cabecalhos.hpp"
#include "core/testing/declaracao_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qnd::core::LinhaCabecalho;

// One field of a type's layout. nome is its code in the table, and de and ate are inclusive
// columns, equal for a single column. For TXT, de holds a length, not a column. G is stretched to
// three columns when the layout is read.
struct Campo {
    std::string nome;  // I X1 P A R X D DT T N C2 TXT DI DF DE G
    int de = 0;
    int ate = 0;       // TXT: the count of characters from column 111
};

// "I 111-112, A 113-116, TXT 124, G 235": the notation of the format.
std::vector<Campo> ler_campos(const std::string& formato) {
    std::vector<Campo> out;
    std::stringstream ss(formato);
    std::string item;
    // Items are separated by commas, and >> skips the blank after each comma. An empty layout
    // yields no items.
    while (std::getline(ss, item, ',')) {
        std::stringstream it(item);
        Campo c;
        std::string faixa;
        it >> c.nome >> faixa;
        const auto traco = faixa.find('-');
        // "N 113" gives de = ate = 113, and "TXT 124" gives de = 124, which is used as a length.
        c.de = std::stoi(faixa.substr(0, traco));
        c.ate = traco == std::string::npos ? c.de : std::stoi(faixa.substr(traco + 1));
        // "G 235" covers columns 235 to 237.
        if (c.nome == "G") c.ate = c.de + 2;
        out.push_back(c);
    }
    return out;
}

// The types that share one layout, that layout, and whether parsing them empties
// identidadeAssinante.
struct Caso {
    std::vector<int> tipos;
    const char* campos;
    bool limpa_assinante;
};

// The last row has an empty layout: those types must leave every per-type field at its default.
const Caso kCasos[] = {
    {{1023, 1130}, "I 111-112, A 113-116, P 117-118, R 119-129, DI 130-137, DF 138-145, DE 146-153", false},
    {{1025}, "I 111-112, R 113-123", false},
    {{1109, 1209}, "C2 111-112, N 113, R 114-127", false},
    {{1112}, "R 111-121, A 122-125, P 126-127", false},
    {{1114, 1116}, "R 111-121", false},
    {{1117, 1118, 1119, 1124}, "R 111-121, DT 122-129, TXT 124", false},
    {{1126}, "R 111-121", false},
    {{1127}, "I 111-112, A 113-116, P 117-118, R 119-129", false},
    {{1128}, "R 111-121, P 122, A 123-126, TXT 27", false},
    {{1131}, "I 111-112, R 113-123, P 124, A 125-128, TXT 54, G 235", false},
    {{1137}, "I 111-112, A 113-116, P 117-118, R 119-129, G 235", false},
    {{1181, 1189, 1196, 1198}, "I 111-112, R 113-123, TXT 40", false},
    {{1200}, "D 111-118, T 120, X 122-131", false},
    {{1220, 1221}, "D 111-118, X 121-130", false},
    {{1230}, "I 111-112, A 113-116, P 117-118, R 119-129, DI 130-137, DF 138-145, DE 146-153, X 156-165, G 235", false},
    {{1281, 1289, 1296, 1298}, "I 111-112, R 113-123, TXT 40", false},
    {{1300}, "G 235, TXT 63, D 111-118, T 120, X 122-131", true},
    {{1309}, "C2 111-112, N 113, R 114-127, TXT 124, G 235", false},
    {{1320, 1321}, "D 111-118, X 122-131, TXT 64, G 235", false},
    {{1338}, "R 111-121, P 122-123, A 124-127, G 235", false},
    {{1339}, "R 111-121, G 235", false},
    {{1381, 1389, 1396, 1398}, "I 111-112, R 113-123, TXT 50, G 235", false},
    {{1420, 1421}, "D 112-119, X 123-132, TXT 64, G 235", false},
    {{1429}, "X1 111, TXT 124, G 235", false},
    {{1430, 1432}, "X1 111, I 112-113, A 114-117, P 118-119, R 120-130, DI 131-138, DF 139-146, DE 147-154, TXT 124, G 235", true},
    {{1481, 1489, 1496}, "X1 111, I 112-113, R 114-124, TXT 50, G 235", false},
    {{1500}, "X1 111, D 112-119, T 121, X 123-132, G 235, TXT 112", true},
    {{1509}, "X1 111, C2 112-113, N 114, R 115-128, TXT 124, G 235", false},
    {{1515}, "X1 111, P 123, A 124-127, TXT 250, G 361", false},
    {{1517, 1518, 1519, 1524}, "X1 111, G 361, R 112-122, DT 123-130, TXT 250", false},
    {{1520, 1521, 1643, 1720, 1721, 1744, 1745}, "X1 111, TXT 250, G 361", false},
    {{1540}, "X1 111, G 361, TXT 250", false},
    {{1581, 1589, 1596}, "X1 111, I 112-113, R 114-124, TXT 250, G 361", false},
    {{1600, 1700}, "X1 111, D 112-119, T 121, X 123-132, G 361, TXT 250", true},
    {{1609, 1709}, "X1 111, C2 112-113, N 114, R 115-128, TXT 250, G 361", false},
    {{1612, 1627}, "X1 111, A 114-117, P 118-119, R 120-130, TXT 250, G 361", false},
    {{1637}, "X1 111, A 114-117, P 118-119, TXT 250, G 361", false},
    {{1638}, "X1 111, P 127-128, A 123-126, TXT 250, G 361", false},
    {{1641}, "X1 111, R 114-124, P 125-126, A 127-130, TXT 250, G 361", false},
    {{1642}, "X1 111, R 114-124, P 125, A 126-129, TXT 250, G 361", false},
    {{1716}, "X1 111, A 123-126, TXT 250, G 361", false},
    {{1717}, "X1 111, P 123-124, A 125-128, TXT 250, G 361", false},
    {{1725, 1746, 1781, 1789, 1796, 1896}, "X1 111, R 114-124, TXT 250, G 361", false},
    {{1730}, "X1 111, I 112-113, A 114-117, P 118-119, R 120-130, DI 131-138, DF 139-146, DE 147-154, TXT 250, G 361", true},
    {{1800}, "X1 111, D 112-119, T 121, X 123-132, G 511, TXT 400", true},
    {{1820}, "X1 111, TXT 412, G 511", false},
    {{1826}, "X1 111, R 114-124, TXT 250, A 123-126, G 361", false},
    {{1880}, "X1 111, TXT 250, R 112-122, G 361", false},
    {{1000, 1099, 1150}, "", false},
};

// Trims blanks at both ends. An all-blank or empty string becomes empty.
std::string aparado(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TEST(CabecalhoColunasPorTipo, EveryTypeReadsItsOwnColumnsAndNoOthers) {
    for (const Caso& caso : kCasos) {
        for (const int tipo : caso.tipos) {
            qnd::testing::CabecalhoColunas h("TESTE", 1, 2008, tipo, "12345678000195", 2, 530);
            // Digits everywhere from column 111, so every field reads as a number,
            // and a blank run inside the free text to see the trimming.
            for (int col = 111; col < 530; ++col) h.em(static_cast<std::size_t>(col), std::to_string((col * 7 + tipo) % 10));
            const std::string linha = h.corpo();
            // Columns are string indices, and both ends are included.
            const auto sub = [&linha](int de, int ate) { return linha.substr(static_cast<std::size_t>(de), static_cast<std::size_t>(ate - de + 1)); };

            RegistroDeclaracao r;
            qnd::reset(r);
            std::strcpy(r.identidadeAssinante, "assinante");
            std::strcpy(r.nomeArquivo, "12345678.DEC");
            std::strcpy(r.diretorio, "/pasta");
            ASSERT_EQ(qnd::core::ler_cabecalho_colunas(r, LinhaCabecalho(linha)), 0) << tipo;

            // Numbers are compared as text, so every field, read or not, goes through one map.
            std::map<std::string, std::string> lido = {
                {"I", std::to_string(r.indicadorPeriodo)}, {"X1", std::to_string(r.indicadorAuxiliar)},
                {"P", std::to_string(r.periodo)}, {"A", std::to_string(r.anoPeriodo)},
                {"T", std::to_string(r.indicadorTipo)}, {"N", std::to_string(r.naturezaDeclarante)},
                {"G", std::to_string(r.geradorNaoOficial)}, {"R", r.niResponsavel}, {"X", r.numeroAuxiliar},
                {"D", r.dataNascimento}, {"DT", r.dataTransmissao}, {"C2", r.campoCabecalho2},
                {"DI", r.dataInicio}, {"DF", r.dataFim}, {"DE", r.dataEvento}, {"TXT", r.textoLivre},
            };
            // The values a field must keep when its type does not read it. Every entry is
            // compared, so a type reading a column outside its layout fails here.
            std::map<std::string, std::string> esperado = {
                {"I", "0"}, {"X1", "-1"}, {"P", "-1"}, {"A", "-1"}, {"T", "-1"}, {"N", "2"}, {"G", "0"},
                {"R", ""}, {"X", ""}, {"D", ""}, {"DT", ""}, {"C2", ""}, {"DI", ""}, {"DF", ""}, {"DE", ""}, {"TXT", ""},
            };
            for (const Campo& c : ler_campos(caso.campos)) {
                if (c.nome == "TXT") {
                    // TXT is the text from column 111 for the given length, trimmed: "TXT 124"
                    // covers columns 111 to 234.
                    esperado["TXT"] = aparado(sub(111, 111 + c.de - 1));
                } else if (c.nome == "R" || c.nome == "X") {
                    esperado[c.nome] = aparado(sub(c.de, c.ate));
                } else if (c.nome == "D" || c.nome == "DT" || c.nome == "C2" || c.nome == "DI" || c.nome == "DF" || c.nome == "DE") {
                    // Dates and C2 are kept exactly as written, blanks included.
                    esperado[c.nome] = sub(c.de, c.ate);
                } else {
                    // stoi drops leading zeros, so "07" is expected as "7".
                    esperado[c.nome] = std::to_string(std::stoi(sub(c.de, c.ate)));
                }
            }
            for (const auto& [nome, valor] : esperado) EXPECT_EQ(lido[nome], valor) << "type " << tipo << " field " << nome;
            EXPECT_EQ(r.identidadeAssinante[0] == '\0', caso.limpa_assinante) << tipo;
            // Only type 1880 sets volumeSeguinte, and only when column 123, just past its R field,
            // is not '0'.
            EXPECT_EQ(r.volumeSeguinte, tipo == 1880 && linha[123] != '0' ? 1 : 0) << tipo;
        }
    }
}

TEST(CabecalhoColunasPorTipo, BaseFields) {
    // Marker "ZEHQ", layout 2008, year 2007, type 1800, and an eleven-digit number padded with
    // blanks, which is expected trimmed.
    qnd::testing::CabecalhoColunas h("ZEHQ", 2008, 2007, 1800, "  12345678909 ", 1);
    h.situacao(1).versao(209).nome("  FULANO DE TAL  ").controle("9988776655").em(99, "XY");
    // Values for type 1800's own columns: X1 111, D 112-119, T 121, X 123-132 and G from 511.
    h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
    RegistroDeclaracao r;
    qnd::reset(r);
    std::strcpy(r.nomeArquivo, "12345678.dec");
    std::strcpy(r.diretorio, "/pasta/Sub");
    ASSERT_EQ(qnd::core::ler_cabecalho_colunas(r, LinhaCabecalho(h.corpo())), 0);
    EXPECT_STREQ(r.marcaCabecalho, "ZEHQ");
    EXPECT_EQ(r.numeroLeiaute, 2008);
    // The program name is the marker, a blank, then the layout number.
    EXPECT_STREQ(r.nomePrograma, "ZEHQ 2008");
    EXPECT_EQ(r.anoExercicio, 2007);
    EXPECT_EQ(r.tipoDeclaracao, 1800);
    EXPECT_EQ(r.situacaoDeclaracao, 1);
    EXPECT_STREQ(r.niContribuinte, "12345678909");
    EXPECT_EQ(r.naturezaDeclarante, 1);
    EXPECT_EQ(r.versaoPrograma, 209);
    EXPECT_STREQ(r.nomeContribuinte, "FULANO DE TAL");
    EXPECT_STREQ(r.campoCabecalho1, "XY");
    EXPECT_STREQ(r.numeroControle, "9988776655");
    // The receipt is the directory, '/', the file's stem and ".REC", whatever the case of the
    // declaration's extension.
    EXPECT_STREQ(r.caminhoRecibo, "/pasta/Sub/12345678.REC");

    // With no directory, no '/' is added.
    std::strcpy(r.diretorio, "");
    ASSERT_EQ(qnd::core::ler_cabecalho_colunas(r, LinhaCabecalho(h.corpo())), 0);
    EXPECT_STREQ(r.caminhoRecibo, "12345678.REC") << "a relative declaration keeps its receipt beside it";

    // A layout number of zero: the marker alone names the program.
    qnd::testing::CabecalhoColunas sem("PLVTM", 0, 2005, 1430, "12345678000195");
    qnd::reset(r);
    // Type 1430 with nothing written past the base fails with 5001, yet the base fields are still
    // filled, as the next lines check.
    EXPECT_EQ(qnd::core::ler_cabecalho_colunas(r, LinhaCabecalho(sem.corpo())), 5001) << "blank number fields of 1430";
    EXPECT_EQ(r.numeroLeiaute, 0);
    EXPECT_STREQ(r.nomePrograma, "PLVTM");
    EXPECT_STREQ(r.dataInicio, "        ") << "dates are read as they stand";
}

}  // namespace

// An empty view, with or without bytes behind it, reads as a blank line.
TEST(LinhaCabecalhoVazia, EmptyViewReadsAsBlankLine) {
    // A default view and a zero-length view over real bytes must both behave as an empty line.
    for (const std::string_view vazia : {std::string_view(), std::string_view("", 0)}) {
        const LinhaCabecalho h(vazia);
        EXPECT_EQ(h.campo(0, 10), "");
        EXPECT_EQ(h.em(0), '\0');
        EXPECT_FALSE(h.comeca("X"));
    }
}
