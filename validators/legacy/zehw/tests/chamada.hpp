#pragma once
// Calls a validator of the library the way the core does (by name, through
// the loader) over a declaration given as bytes, and collects everything it
// leaves behind.
#include "platform/testing/scratch.hpp"
#include "platform/loader.hpp"
#include "platform/testing/file_contents.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qnd::zehw::teste {

using FnValidador = int (*)(char*, char*, char*, char*, char*, char*, int);

inline void gravar_arquivo(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string nome_validador(int ano, int formulario) {
    return "ValidaPj" + std::to_string(ano) + "F" + std::to_string(formulario);
}

struct Resultado {
    int rc = -1;
    bool tem_relatorio = false;
    std::string relatorio;
    bool tem_copia = false;
    std::string copia;
    std::string controle;   // out10, as the validator left it
    std::string crc_copia;  // out15
    std::string area;       // the return area after the call
};

struct Chamada {
    int n = 1;
    char area9 = 'A';
};

// A scratch folder of the running test.
inline std::filesystem::path pasta_do_teste() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path p = qnd::testing::scratch_root() / "zehw" /
                                    (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(p);
    return p;
}

inline Resultado validar(int ano, int formulario, const std::string& bytes, Chamada c = {}) {
    const qnd::Library lib = qnd::Library::open("TESVARIN.DLL");
    EXPECT_TRUE(lib.ok()) << lib.error();
    const auto fn = lib.function<FnValidador>(nome_validador(ano, formulario).c_str());
    EXPECT_NE(fn, nullptr);
    Resultado r;
    if (fn == nullptr) return r;
    const std::filesystem::path pasta = pasta_do_teste();
    const std::filesystem::path dec = pasta / "DECLARACAO.DEC";
    const std::filesystem::path lmp = pasta / "12345678.LMP";
    const std::filesystem::path erro = pasta / "ERRO.TXT";
    gravar_arquivo(dec, bytes);
    std::filesystem::remove(lmp);
    std::filesystem::remove(erro);
    std::string d = dec.string(), l = lmp.string(), e = erro.string();
    char controle[11] = "          ";
    char crc[16] = "               ";
    std::string area(255, ' ');
    area[9] = c.area9;
    area.push_back('\0');
    r.rc = fn(d.data(), l.data(), e.data(), controle, crc, area.data(), c.n);
    r.tem_relatorio = std::filesystem::exists(erro);
    if (r.tem_relatorio) r.relatorio = qnd::testing::file_contents(erro);
    r.tem_copia = std::filesystem::exists(lmp);
    if (r.tem_copia) r.copia = qnd::testing::file_contents(lmp);
    r.controle = controle;
    r.crc_copia = crc;
    r.area = area.substr(0, 255);
    return r;
}

// The error lines of a report, each cut to its code and record number
// ("13 - 0002"); the first line (record again by the program) and the end
// byte left out.
inline std::vector<std::string> linhas_de_erro(const std::string& relatorio) {
    std::vector<std::string> linhas;
    std::size_t de = 0;
    bool primeira = true;
    for (std::size_t fim; (fim = relatorio.find("\r\n", de)) != std::string::npos; de = fim + 2) {
        if (primeira) {
            primeira = false;
            continue;
        }
        linhas.push_back(relatorio.substr(de, 9));
    }
    return linhas;
}

}  // namespace qnd::zehw::teste
