/*
 * Checks the code tables tabela_tipos and tabela_extensoes against fixed counts and rows, and
 * their lookups buscar_tipo and buscar_extensao, which must return the address of the table's own
 * row for each key and nullptr for any key not in it. Both tables must be in strictly increasing
 * strcmp order, which also rules out duplicate keys.
 */
#include "core/tabelas.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using qnd::core::buscar_extensao;
using qnd::core::buscar_tipo;
using qnd::core::tabela_extensoes;
using qnd::core::tabela_tipos;

TEST(TabelaTipos, SortedInByteOrderWithTheRowsByValidator) {
    const auto tipos = tabela_tipos();
    ASSERT_EQ(tipos.size(), 142u);
    for (std::size_t i = 1; i < tipos.size(); ++i) {
        // Strictly less, so the order is byte order and no identifier appears twice.
        EXPECT_LT(std::strcmp(tipos[i - 1].identificador, tipos[i].identificador), 0)
            << tipos[i - 1].identificador << " / " << tipos[i].identificador;
    }
    std::map<std::string, int> por_validador;
    int sem_verificacao = 0;
    for (const auto& t : tipos) {
        // Counts rows per library and function pair, keyed as "library/function".
        por_validador[std::string(t.biblioteca) + "/" + t.funcao]++;
        // Rows with verifica_nome 0; six are expected.
        sem_verificacao += t.verifica_nome == 0;
        // Rows using these three functions must carry control column 101, 137 or 141, while
        // TESVARIN rows carry 0.
        const bool forma10 = std::strcmp(t.funcao, "VLValida") == 0 || std::strcmp(t.funcao, "ValidarArquivo") == 0 ||
                             std::strcmp(t.funcao, "Validacao") == 0;
        if (std::strcmp(t.biblioteca, "TESVARIN") == 0) {
            EXPECT_EQ(t.colunaControle, 0) << t.identificador;
        }
        if (forma10) {
            EXPECT_TRUE(t.colunaControle == 101 || t.colunaControle == 137 || t.colunaControle == 141) << t.identificador;
        }
        // The lookup must return the row itself, not an equal copy elsewhere.
        EXPECT_EQ(buscar_tipo(t.identificador), &t) << t.identificador;
    }
    EXPECT_EQ(por_validador["VELTRA32/VLValida"], 111);
    EXPECT_EQ(por_validador["UMBREVIX/VLValida"], 2);
    EXPECT_EQ(por_validador["ZEZUZOV08/Validacao"], 1);
    EXPECT_EQ(por_validador["Tramelon/ValidarArquivo"], 1);
    EXPECT_EQ(por_validador["TESVARIN/ValidaPj98F1"], 5);
    EXPECT_EQ(por_validador["TESVARIN/ValidaPar99"], 2);
    int tesvarin = 0;
    for (const auto& [chave, n] : por_validador) tesvarin += chave.starts_with("TESVARIN/") ? n : 0;
    // The counts add up to the whole table: 111 + 2 + 1 + 1 + 27 = 142, so every row uses one of
    // the three functions above or a TESVARIN function.
    EXPECT_EQ(tesvarin, 27);
    EXPECT_EQ(sem_verificacao, 6);
}

TEST(TabelaTipos, TheRowsAsTheyStand) {
    const struct { const char* id; int codigo; const char* rotulo; const char* biblioteca; const char* funcao; int coluna; int verifica; } linhas[] = {
        {"0PLVT61", 531, "CNPJ", "TESVARIN", "ValidaPlvt61", 0, 0},
        {"KOLVEX6", 32, "CNPJ", "TESVARIN", "ValidaPlvt9694", 0, 0},
        {"PLVT2002", 1130, "CNPJ", "TESVARIN", "ValidaPlvt20", 0, 1},
        {"PLVT", 1230, "CNPJ", "TESVARIN", "ValidaPlvt30", 0, 1},
        {"PLVTM", 9999, "CNPJ", "UMBREVIX", "VLValida", 101, 1},
        {"PLVTS", 9999, "CNPJ", "UMBREVIX", "VLValida", 101, 1},
        {"TOSBTRIM", 1515, "CNPJ", "Tramelon", "ValidarArquivo", 101, 1},
        {"KMRO2008", 1880, "CNPJ/CPF", "ZEZUZOV08", "Validacao", 101, 1},
        {"ZEHQ2008", 1800, "CPF", "VELTRA32", "VLValida", 101, 1},
        {"MORW2001J", 1081, "CNPJ", "VELTRA32", "VLValida", 141, 1},
    };
    for (const auto& l : linhas) {
        const auto* t = buscar_tipo(l.id);
        ASSERT_NE(t, nullptr) << l.id;
        EXPECT_EQ(t->codigo, l.codigo) << l.id;
        EXPECT_STREQ(t->rotuloIdentificacao, l.rotulo) << l.id;
        EXPECT_STREQ(t->biblioteca, l.biblioteca) << l.id;
        EXPECT_STREQ(t->funcao, l.funcao) << l.id;
        EXPECT_EQ(t->colunaControle, l.coluna) << l.id;
        EXPECT_EQ(t->verifica_nome, l.verifica) << l.id;
    }
    EXPECT_STREQ(buscar_tipo("0PLVT61")->rotuloNome, "Raz\xE3o Social");
    EXPECT_STREQ(buscar_tipo("KMRO2008")->rotuloNome, "Nome Empresarial/Nome");
    // Exact match only: "PLVT2" is refused although PLVT and PLVT2002 exist, and so is the empty
    // string.
    for (const char* ausente : {"KOLVEX1", "KOLVEX2", "KOLVEX3", "KOLVEX4", "", "ZZZZZZZZZ", "PLVT2"}) {
        EXPECT_EQ(buscar_tipo(ausente), nullptr) << ausente;
    }
}

// The older corporate-group headers carry their layout number inside the
// 8-character marker (columns 4-7 for 1081-1089, 2-5 for 1096 and 1098), so
// every row of those types needs digits there, or the number sent is -1.
TEST(TabelaTipos, CorporateGroupMarkersCarryTheirLayoutNumber) {
    std::map<int, int> linhas;
    for (const auto& t : tabela_tipos()) {
        const int c = t.codigo;
        if (!((c >= 1081 && c <= 1089) || c == 1096 || c == 1098)) continue;
        ++linhas[c];
        const std::string id = t.identificador;
        // The four digits start at index 4 for 1081 to 1089 and at index 2 for 1096 and 1098;
        // MORW2001J, type 1081, has "2001" at indices 4 to 7.
        const std::size_t col = c <= 1089 ? 4 : 2;
        // Checks the length before indexing so a short identifier fails instead of reading past
        // its end.
        ASSERT_GE(id.size(), col + 4) << id;
        for (std::size_t i = col; i < col + 4; ++i) {
            EXPECT_TRUE(id[i] >= '0' && id[i] <= '9') << id << " for type " << c;
        }
    }
    // Every type in the group needs at least one row; operator[] gives 0 for a type never seen.
    for (const int c : {1081, 1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1096, 1098}) {
        EXPECT_GE(linhas[c], 1) << c;
    }
}

TEST(TabelaExtensoes, SortedWithSeventyOneFlagged) {
    const auto ext = tabela_extensoes();
    ASSERT_EQ(ext.size(), 184u);
    int marcadas = 0;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        EXPECT_EQ(std::strlen(ext[i].extensao), 3u);
        if (i > 0) {
            EXPECT_LT(std::strcmp(ext[i - 1].extensao, ext[i].extensao), 0) << ext[i].extensao;
        }
        // Sums the deslocada flags; 71 of the 184 rows are expected to be flagged.
        marcadas += ext[i].deslocada;
        EXPECT_EQ(buscar_extensao(ext[i].extensao), &ext[i]);
    }
    EXPECT_EQ(marcadas, 71);
    // Extensions that must be present, covering digits, letters and mixed forms.
    for (const char* e : {"150", "151", "890", "891", "A10", "A13", "C00", "C91", "J00", "V11", "E1O", "E1R", "F1O",
                          "F9R", "G0O", "S1O", "Z1R", "DCZ", "DEC", "DFN", "DFR", "DFS", "OVU", "REF"}) {
        EXPECT_NE(buscar_extensao(e), nullptr) << e;
    }
    EXPECT_EQ(buscar_extensao("J01")->deslocada, 1);
    EXPECT_EQ(buscar_extensao("151")->deslocada, 0);
    // DBK and TXT are not in the table.
    EXPECT_EQ(buscar_extensao("DBK"), nullptr);
    EXPECT_EQ(buscar_extensao("TXT"), nullptr);
}

}  // namespace
