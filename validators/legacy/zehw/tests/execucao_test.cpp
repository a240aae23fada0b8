// The entry as every member shares it: the special-situation result, the
// fourteen-line cap of the report, files that cannot be opened or made, what
// goes back to the caller, and files that must pass although they look odd.
#include "validators/legacy/zehw/cnpj.hpp"
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include "platform/text/crc32.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>

namespace qnd::zehw::teste {
namespace {

namespace fs = std::filesystem;

// Each case names one header change and one call. It gives the column to overwrite, the text to
// put there, the n and area byte 9 passed to the validator, and the return code expected.
struct CasoEspecial {
    const char* nome;
    int ano;
    int formulario;
    std::size_t coluna;
    const char* valor;
    Chamada chamada;
    int esperado;
};

TEST(SituacaoEspecial, EndsAfterTheHeaderWith102) {
    const CasoEspecial casos[] = {
        {"1999 form I, situation 3", 99, 1, 10, "3", {2, 'C'}, 102},
        {"1999 form I, situation 3, area marked R", 99, 1, 10, "3", {2, 'R'}, 0},
        {"1999 form I, situation 3, n 1", 99, 1, 10, "3", {1, 'C'}, 0},
        {"1999 form I, situation 0", 99, 1, 10, "0", {2, 'C'}, 0},
        {"1999 form III, situation 1", 99, 3, 10, "1", {2, 'A'}, 102},
        {"1998 form I, situation 5", 98, 1, 10, "5", {2, 'A'}, 102},
        {"1998 form II, year 98", 98, 2, 6, "98", {2, 'A'}, 102},
        {"1998 form II, year 97", 98, 2, 6, "97", {2, 'A'}, 0},
        {"1998 form III, year 98, area marked R", 98, 3, 6, "98", {2, 'R'}, 0},
        {"1998 form IV, year 98", 98, 4, 6, "98", {2, ' '}, 102},
        {"1999 form II has no such rule", 99, 2, 10, "3", {2, 'A'}, 0},
        {"1999 form IV has no such rule", 99, 4, 10, "3", {2, 'A'}, 0},
        {"1997 reads no n", 97, 1, 10, "3", {2, 'A'}, 0},
    };
    for (const CasoEspecial& c : casos) {
        SCOPED_TRACE(c.nome);
        Declaracao d = gerar(c.ano, c.formulario);
        trocar(d.registros[0], c.coluna, c.valor);
        // selar recomputes the trailer after the change, so the header value is the file's only
        // departure from a valid one.
        selar(d);
        const Resultado r = validar(c.ano, c.formulario, arquivo(d), c.chamada);
        EXPECT_EQ(r.rc, c.esperado) << r.relatorio;
        // On 102, area byte 0 becomes 0x96 and no copy is left. The report holds only its end
        // byte, and both output fields keep the caller's spaces.
        if (c.esperado == 102) {
            EXPECT_EQ(static_cast<unsigned char>(r.area[0]), 0x96);
            EXPECT_FALSE(r.tem_copia);
            EXPECT_EQ(r.relatorio, "\x1A") << "no error line, only the end of the report";
            EXPECT_EQ(r.controle, "          ");
            EXPECT_EQ(r.crc_copia, "               ");
        }
    }
}

TEST(SituacaoEspecial, TakesOverEarlierErrorsOfTheHeader) {
    Declaracao d = gerar(99, 1, [] {
        Opcoes o;
        o.situacao = '4';
        return o;
    }());
    // The year "95" at columns 6-7 is a header error. Even so, the report lists a single line,
    // code 15 on record 1, instead of a line for the year.
    trocar(d.registros[0], 6, "95");
    selar(d);
    const Resultado r = validar(99, 1, arquivo(d), {2, 'A'});
    EXPECT_EQ(r.rc, 102);
    EXPECT_EQ(linhas_de_erro(r.relatorio), (std::vector<std::string>{"15 - 0001"}));
    EXPECT_EQ(r.relatorio.back(), '\x1A');
}

TEST(Relatorio, FifteenErrorsAgainstTheFourteenLineCap) {
    struct Caso {
        int ano;
        int formulario;
        std::size_t listadas;
    };
    // listadas counts how many of the fifteen errors the report shows. The 1999, 1996 and 1995
    // members stop at fourteen lines, while the 1998 and 1997 members list all fifteen.
    const Caso casos[] = {{99, 1, 14}, {99, 3, 14}, {98, 1, 15}, {98, 2, 15}, {97, 2, 15},
                          {97, 1, 15}, {96, 2, 14}, {96, 1, 14}, {95, 2, 14}, {95, 3, 14}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(nome_validador(c.ano, c.formulario));
        const Declaracao d = gerar(c.ano, c.formulario);
        std::string bytes = arquivo(d);
        // Records 2 to 16 with a spoiled control value.
        for (std::size_t i = 1; i <= 15; ++i) {
            // The byte right after record i's text is the first digit of its control value.
            // Switching it between '0' and '1' spoils that value and nothing else.
            const std::size_t em = inicio(d, i) + d.registros[i].size();
            bytes[em] = bytes[em] == '0' ? '1' : '0';
        }
        const Resultado r = validar(c.ano, c.formulario, bytes);
        EXPECT_EQ(r.rc, 1);
        const auto linhas = linhas_de_erro(r.relatorio);
        EXPECT_EQ(linhas.size(), c.listadas) << r.relatorio;
        // find and rfind agree only when the phrase occurs at most once, so the program line is
        // not repeated for each error.
        EXPECT_EQ(r.relatorio.find("Grave novamente"), r.relatorio.rfind("Grave novamente")) << "asked once";
        EXPECT_EQ(r.relatorio.substr(0, 2), "  ");
    }
}

TEST(Arquivos, WhatCannotBeOpenedOrMade) {
    const qnd::Library lib = qnd::Library::open("TESVARIN.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    // The name is looked up in upper case, unlike validar's "ValidaPj99F1", and must still
    // resolve.
    const auto valida = lib.function<FnValidador>("VALIDAPJ99F1");
    ASSERT_NE(valida, nullptr);
    const fs::path pasta = pasta_do_teste();
    const fs::path dec = pasta / "D.DEC", lmp = pasta / "C.LMP", erro = pasta / "ERRO.TXT";
    gravar_arquivo(dec, arquivo(gerar(99, 1)));
    const fs::path fifo = pasta / "FIFO.DEC";
    fs::remove(fifo);
    // The pipe exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Every case that leaves a report expects this same two-line text. That includes the case
    // where the copy cannot be made, which reports error 01 on record 0000 as if the declaration
    // had failed to open.
    const std::string abertura = "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW99 \r\n"
                                 "01 - 0000 Erro na abertura do Arquivo-Declara\xE7\xE3o\r\n";
    struct Caso {
        const char* nome;
        fs::path declaracao, copia, relatorio;
        int rc;
        char area0;
        const char* texto;  // the report, nullptr when none is left
    };
    // When the report cannot be created, no file is left and area byte 0 stays a space. In the
    // four other cases the report is written and byte 0 becomes '1'. All five return 1.
    const Caso casos[] = {
        {"report cannot be made", dec, lmp, pasta / "nada" / "ERRO.TXT", 1, ' ', nullptr},
        {"declaration missing", pasta / "NADA.DEC", lmp, erro, 1, '1', abertura.c_str()},
        {"declaration is a pipe", fifo, lmp, erro, 1, '1', abertura.c_str()},
        {"declaration is a folder", pasta, lmp, erro, 1, '1', abertura.c_str()},
        {"copy cannot be made", dec, pasta / "nada" / "C.LMP", erro, 1, '1', abertura.c_str()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove(erro);
        fs::remove(lmp);
        std::string d = c.declaracao.string(), l = c.copia.string(), e = c.relatorio.string();
        char controle[11] = "          ";
        char crc[16] = "               ";
        // The area is 255 spaces with a closing zero, as validar builds it. Here byte 9 stays a
        // space instead of 'A'.
        std::array<char, 256> area{};
        area.fill(' ');
        area[255] = '\0';
        EXPECT_EQ(valida(d.data(), l.data(), e.data(), controle, crc, area.data(), 1), c.rc);
        EXPECT_EQ(area[0], c.area0);
        EXPECT_FALSE(fs::exists(lmp));
        EXPECT_EQ(fs::exists(erro), c.texto != nullptr);
        if (c.texto != nullptr) {
            EXPECT_EQ(qnd::testing::file_contents(erro), c.texto);
        }
        // The control field keeps the caller's spaces on every failure.
        EXPECT_STREQ(controle, "          ");
    }
}

TEST(Devolucao, CopyCrcOfZeroLeavesTheCallersText) {
    // Free trailer bytes bring the copy's CRC to zero; the trailer's own
    // control value is not in the copy.
    Declaracao d = gerar(98, 2);
    std::array<std::size_t, 12> posicoes{};
    // Trailer columns 60 to 71 give twelve bytes, 48 adjustable bits, toward a 32-bit target.
    for (std::size_t k = 0; k < posicoes.size(); ++k) posicoes[k] = 60 + k;
    // The lambda holds d by reference, so each evaluation that ajustar makes sees the trailer as
    // changed so far.
    ASSERT_TRUE(ajustar(d.registros.back(), posicoes, [&d] { return std::uint64_t{crc_da_copia(d)}; }, 0));
    const Resultado r = validar(98, 2, arquivo(d));
    EXPECT_EQ(r.rc, 0) << r.relatorio;
    // A zero CRC leaves out15 as the caller's fifteen spaces. The file control value still comes
    // back from trailer columns 94 to 103.
    EXPECT_EQ(r.crc_copia, "               ");
    EXPECT_EQ(r.controle, d.registros.back().substr(94, 10));
    EXPECT_EQ(qnd::crc32_of(r.copia.data(), r.copia.size()), 0u);
}

TEST(Aceitacao, FilesThatLookOddButPass) {
    // com applies one change to a generated file and then reseals it, so the trailer's counts and
    // control value match the change.
    const auto com = [](int ano, int formulario, std::function<void(Declaracao&)> mudar, Opcoes o = {}) {
        Declaracao d = gerar(ano, formulario, o);
        mudar(d);
        selar(d);
        return std::tuple{ano, formulario, d};
    };
    Opcoes sem_grupo;
    sem_grupo.registros_por_grupo = 0;
    const std::vector<std::tuple<int, int, Declaracao>> casos = {
        com(98, 2, [](Declaracao& d) { trocar(d.registros[0], 10, "/"); }),
        com(96, 4, [](Declaracao& d) { trocar(d.registros[0], 10, "6"); }),
        com(99, 1, [](Declaracao& d) { trocar(d.registros[0], 89, kCnpjGeradorExterno); }),
        com(97, 2, [](Declaracao& d) { trocar(d.registros[0], 85, kCnpjGeradorExterno); }),
        com(97, 1,
            [](Declaracao& d) {
                const auto i = static_cast<std::ptrdiff_t>(indice(d, "R13001"));
                d.registros.erase(d.registros.begin() + i, d.registros.begin() + i + 2);
            }),
        com(97, 4, [](Declaracao& d) { trocar(d.registros.back(), 28, "XY"); }),
        com(99, 2, [](Declaracao& d) { d.recibo.back() = "REC999 anything at all"; }),
        com(99, 3, [](Declaracao& d) { d.recibo.push_back("RECAFTER the closing line"); }),
        com(96, 2, [](Declaracao&) {}, sem_grupo),
    };
    for (const auto& [ano, formulario, d] : casos) {
        SCOPED_TRACE(nome_validador(ano, formulario));
        const Resultado r = validar(ano, formulario, arquivo(d));
        EXPECT_EQ(r.rc, 0) << r.relatorio;
    }
}

TEST(Relatorio, FirstLineNamesTheProgramAsFarAsTheHeaderTells) {
    struct Caso {
        int ano;
        int formulario;
        std::size_t coluna;
        const char* valor;
        const char* programa;
    };
    // The program named in the first report line follows the form type at header column 8, or
    // column 48 for 1995 form IV. An unknown type "6" or a bad year "90" leaves only "ZEHW99 ".
    const Caso casos[] = {
        {99, 1, 8, "3", "ZEHW99 Arbitrado."},
        {99, 1, 8, "4", "ZEHW99 Real/Arbitrado."},
        {98, 1, 8, "2", "ZEHW98 Presumido."},
        {99, 1, 8, "6", "ZEHW99 "},
        {99, 1, 6, "90", "ZEHW99 "},  // the year is checked before the form type
        {99, 3, 8, "7", "Declara\xE7\xF5" "es Simplificadas PJ99-Imunes/Isentas"},
        {98, 4, 8, "8", "Declara\xE7\xF5" "es Simplificadas PJ98-Inativas"},
        {97, 3, 8, "3", "ZEHW/97 Lucro Presumido/Arbitrado."},
        {96, 3, 8, "3", "ZEHW/97 Lucro Presumido/Arbitrado."},
        {95, 4, 48, "1", "ZEHW/97 Sociedade Civil."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.programa);
        Declaracao d = gerar(c.ano, c.formulario);
        trocar(d.registros[0], c.coluna, c.valor);
        selar(d);
        std::string bytes = arquivo(d);
        bytes.resize(bytes.size() - 3);  // the last record loses its line end: one error at least
        const Resultado r = validar(c.ano, c.formulario, bytes);
        // The cut line end ensures a report exists, so its first line can be read.
        ASSERT_EQ(r.rc, 1);
        EXPECT_EQ(r.relatorio.substr(0, r.relatorio.find("\r\n")),
                  std::string("  Grave novamente a declara\xE7\xE3o pelo programa ") + c.programa);
    }
}

}  // namespace
}  // namespace qnd::zehw::teste
