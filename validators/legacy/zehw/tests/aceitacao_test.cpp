// Every member accepts the files the generator makes for it, leaves the
// validated copy (the records without their control values) and hands back
// the file's control value and the copy's CRC.
#include "validators/legacy/zehw/testing/gerador_zehw.hpp"
#include "validators/legacy/zehw/tests/chamada.hpp"

#include "platform/text/crc32.hpp"

#include <gtest/gtest.h>

namespace qnd::zehw::teste {
namespace {

// The validated copy the validator should leave is every record's text in order, each followed by
// CR LF, with no control values and no receipt lines. The 1997 copy also ends in one 0x1A byte
// after its last line.
std::string copia_esperada(const Declaracao& d) {
    std::string c;
    for (const std::string& r : d.registros) c += r + "\r\n";
    if (d.ano == 97) c += '\x1A';
    return c;
}

struct Caso {
    int ano;
    int formulario;
    Opcoes opcoes;
};

TEST(Aceitacao, EveryMemberAcceptsAWellMadeFile) {
    std::vector<Caso> casos;
    // Each year from 95 to 99 with each of forms 1 to 4 at default options gives twenty cases. The
    // option variants below are added after them.
    for (int ano = 95; ano <= 99; ++ano) {
        for (int f = 1; f <= 4; ++f) casos.push_back({ano, f, {}});
    }
    Opcoes completa;
    completa.tabela_completa_1995 = true;
    casos.push_back({95, 1, completa});
    Opcoes sem_opcionais;
    sem_opcionais.grupos_opcionais = false;
    casos.push_back({97, 1, sem_opcionais});
    Opcoes um_por_grupo;
    um_por_grupo.registros_por_grupo = 1;
    for (const auto& [ano, f] : {std::pair{99, 1}, {99, 2}, {99, 3}, {98, 3}, {97, 2}, {96, 1}}) {
        casos.push_back({ano, f, um_por_grupo});
    }
    Opcoes muitos;
    muitos.registros_por_grupo = 12;
    casos.push_back({99, 1, muitos});
    casos.push_back({96, 4, muitos});

    for (const Caso& c : casos) {
        SCOPED_TRACE(nome_validador(c.ano, c.formulario));
        const Declaracao d = gerar(c.ano, c.formulario, c.opcoes);
        const Resultado r = validar(c.ano, c.formulario, arquivo(d));
        EXPECT_EQ(r.rc, 0) << r.relatorio;
        EXPECT_EQ(r.area[0], '0');
        EXPECT_FALSE(r.tem_relatorio);
        ASSERT_TRUE(r.tem_copia);
        EXPECT_EQ(r.copia, copia_esperada(d));
        EXPECT_EQ(r.crc_copia, qnd::crc_text(crc_da_copia(d)));
        // The expected file control value depends on the member. For 1995 it is the generator's
        // "04217" padded to "0000004217". For 1996 it is five trailer bytes at column 102, padded
        // with zeros. For 1999 forms II and IV it is ten header bytes at column 137. Every other
        // member takes ten trailer bytes, at column 97 for 1997 form I, 102 for the other 1997
        // forms and 94 otherwise.
        std::string esperado;
        if (c.ano == 95) {
            esperado = "0000004217";
        } else if (c.ano == 96) {
            esperado = "00000" + d.registros.back().substr(102, 5);
        } else if (c.ano == 99 && (c.formulario == 2 || c.formulario == 4)) {
            esperado = d.registros.front().substr(137, 10);
        } else {
            const std::size_t coluna = c.ano == 97 ? (c.formulario == 1 ? 97 : 102) : 94;
            esperado = d.registros.back().substr(coluna, 10);
        }
        EXPECT_EQ(r.controle, esperado);
        // Area index 9 holds the 'A' that validar writes by default, which sits at index 8 once
        // byte 0 is cut off. All other bytes stay spaces.
        EXPECT_EQ(r.area.substr(1), std::string(254, ' ').replace(8, 1, "A")) << "only byte 0 of the area is written";
    }
}

TEST(Aceitacao, The1995FilesHaveTheirTablesRecordCounts) {
    Opcoes completa;
    completa.tabela_completa_1995 = true;
    EXPECT_EQ(gerar(95, 1, completa).registros.size(), 491u);
    EXPECT_EQ(gerar(95, 1).registros.size(), 138u);
    EXPECT_EQ(gerar(95, 2).registros.size(), 61u);
    EXPECT_EQ(gerar(95, 3).registros.size(), 164u);
    EXPECT_EQ(gerar(95, 4).registros.size(), 44u);
    // A full-table file is refused by the short table, and the other way round.
    Declaracao d = gerar(95, 1, completa);
    // arquivo writes a fresh control value for the changed header, so only the table code differs.
    // With the full table, "999" still passes and "001" is refused.
    d.registros[0].replace(48, 3, "999");
    EXPECT_EQ(validar(95, 1, arquivo(d)).rc, 0);
    d.registros[0].replace(48, 3, "001");
    EXPECT_EQ(validar(95, 1, arquivo(d)).rc, 1);
    Declaracao curta = gerar(95, 1);
    curta.registros[0].replace(48, 3, "000");
    EXPECT_EQ(validar(95, 1, arquivo(curta)).rc, 1);
}

}  // namespace
}  // namespace qnd::zehw::teste
