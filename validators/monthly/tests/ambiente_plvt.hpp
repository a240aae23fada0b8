/*
 * Chamada opens the library once, looks up VLValida and gets a scratch folder named after the
 * running test. validar and validar_em prefill the caller-owned buffers with marker bytes, make
 * one call, and then gather the return code, those buffers and the report and copy files into a
 * Resultado for the test to compare. tabela_padrao is separate and is called before a Chamada is
 * built. It puts the code table in place that the library reads when it validates, so cases that
 * remove or replace the table do not affect the next case.
 */
#pragma once
// Shared by the validator's tests: a scratch folder per test, the code table
// the tests' declarations use, and one call of VLValida through the library.
#include "core/testing/declaracao_builder.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"
#include "validators/monthly/testing/declaracao_plvt_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qnd::umbrevix::testes {

namespace fs = std::filesystem;

using FnVLValida = int (*)(const char*, const char*, const char*, char*, char*, int, int, const char*, const char*,
                           const char*);
using FnVersaoPlvt = int (*)(char*);

// The codes the tests' declarations report (period 03/2006, qualification 7).
inline void tabela_padrao() {
    // Each row gives a group, a code, a periodicity letter, a start and an end as year, month and
    // day (all zeros for an open end), and one S or N per qualification 1 to 8. So 'SSSSSSNS'
    // forbids only qualification 7, and '20060310' starts on 10/03/2006.
    qnd::testing::plvt::instalar_tabela(
        "200601tst", {
                         {"01", "123456", 'M', "20050100", "00000000", "SSSSSSSS"},  // always fine
                         {"01", "234567", 'T', "20050100", "00000000", "SSSSSSSS"},  // quarterly
                         {"01", "345678", 'M', "20070100", "00000000", "SSSSSSSS"},  // from 2007
                         {"01", "456789", 'M', "20050100", "00000000", "SSSSSSNS"},  // not for 7
                         {"02", "567890", 'M', "00000000", "20051200", "SSSSSSSS"},  // up to 2005
                         {"01", "678901", 'D', "20050100", "00000000", "SSSSSSSS"},  // daily
                         {"01", "789012", 'D', "20060310", "00000000", "SSSSSSSS"},  // from 10/03/2006
                     });
}

// What one call leaves behind. codigo stays -1 until the exported function has returned.
struct Resultado {
    int codigo = -1;
    std::string controle;  // the 11 bytes of argument 4
    std::string area_a;     // argument 5 after the call
    bool relatorio = false;
    bool copia = false;
    std::string texto_relatorio;
    std::string texto_copia;
};

class Chamada {
public:
    // biblioteca_ is declared first, so the library is open before the folder is prepared.
    // vlvalida_ is resolved in the body and stays null when the library or the export is absent;
    // ok() reports that case.
    Chamada() : biblioteca_(qnd::Library::open("UMBREVIX.DLL")), pasta(qnd::testing::pasta_limpa(qnd::testing::test_name())) {
        vlvalida_ = biblioteca_.function<FnVLValida>("VLValida");
    }

    [[nodiscard]] bool ok() const { return vlvalida_ != nullptr; }
    [[nodiscard]] const qnd::Library& biblioteca() const { return biblioteca_; }

    // The defaults describe the monthly declaration: type 1430, marker PLVTM and the control
    // number at column 101. The copy and the report go into the test's own folder.
    Resultado validar(const fs::path& declaracao, int tipo = 1430, const char* marca = "PLVTM", int coluna = 101) {
        return validar_em(declaracao, pasta / "11222333.LMP", pasta / "ERRO.TXT", tipo, marca, coluna);
    }

    Resultado validar_em(const fs::path& declaracao, const fs::path& copia, const fs::path& relatorio, int tipo,
                         const char* marca, int coluna) {
        Resultado r;
        // Sixteen '#' bytes let the test see exactly how far the library wrote. r.controle keeps
        // the first 11 bytes, and a changed twelfth byte is flagged inside that text so a
        // comparison fails.
        char controle[16];
        std::memset(controle, '#', sizeof controle);
        // Area A is 15 blanks plus a NUL. The tests expect it back unchanged.
        char area_a[16];
        std::memset(area_a, ' ', 15);
        area_a[15] = '\0';
        // The last two strings are the keys of the two trailer lines, the declaration's T9 and the
        // receipt's R9, as in base()'s line layout.
        r.codigo = vlvalida_(declaracao.c_str(), copia.c_str(), relatorio.c_str(), controle, area_a, coluna, tipo,
                             marca, "T9", "R9");
        r.controle = std::string(controle, 11);
        if (controle[11] != '#') r.controle += "!past 11 bytes";
        r.area_a = area_a;
        // ec keeps fs::exists from throwing when a path cannot be inspected; such a path counts as
        // absent.
        std::error_code ec;
        r.relatorio = fs::exists(relatorio, ec);
        r.copia = fs::exists(copia, ec);
        // A file is read only when it exists, so an absent report or copy leaves its text empty.
        if (r.relatorio) r.texto_relatorio = qnd::testing::file_contents(relatorio);
        if (r.copia) r.texto_copia = qnd::testing::file_contents(copia);
        return r;
    }

private:
    qnd::Library biblioteca_;
    FnVLValida vlvalida_ = nullptr;

public:
    // The folder is public so tests can write declarations into it and check which files remain
    // after a call.
    fs::path pasta;
};

}  // namespace qnd::umbrevix::testes
