#pragma once
// Shared by the older validators' tests: a scratch folder per test, the
// three code tables those declarations use, and one call of an export of
// libTesvarin.so with a return area prepared as the core prepares it.
#include "core/testing/declaracao_builder.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"
#include "validators/legacy/plvt/testing/gerador_plvt.hpp"
#include "validators/tables/escritor_tabela.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qnd::plvt::testes {

namespace fs = std::filesystem;
namespace esc = qnd::tabelas::escrita;
namespace gen = qnd::testing::plvt_antigo;

using Fn7 = int (*)(const char*, const char*, const char*, char*, char*, char*, int);
using FnVersao = int (*)(char*);

inline void escrever(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The tables of the tests' declarations.
inline void instalar_tabelas() {
    const fs::path pasta = qnd::paths::installation_data_dir();
    std::vector<esc::Periodo99> periodos;
    for (const char* ano : {"1999", "2000", "2001", "2002"}) {
        // The first delivery day of a quarter: the first day after it.
        static constexpr const char* kEntregas[] = {"0401", "0701", "1001"};
        for (int t = 0; t < 4; ++t) {
            const std::string entrega =
                t == 3 ? std::to_string(std::stoi(ano) + 1) + "0101" : std::string(ano) + kEntregas[t];
            periodos.push_back({ano, "0" + std::to_string(t + 1), entrega});
        }
    }
    const std::vector<esc::Codigo99> codigos99 = {
        {"21", "12345", 'M', "19990101", "00000000"},  // always, monthly
        {"21", "23456", 'T', "19990100", "00000000"},  // quarterly
        {"31", "34567", 'M', "20030101", "00000000"},  // from 2003
        {"41", "56789", 'T', "19990100", "20021200"},  // a quota
        {"51", "67890", 'D', "19990101", "20011231"},  // daily, up to 2001
    };
    ASSERT_EQ(esc::gravar_tabela(pasta / "PLVT99.DAT", esc::texto_99("200201tst", periodos, codigos99)), 0);
    ASSERT_EQ(esc::gravar_tabela(pasta / "Plvt97.Dat", esc::texto_97({{"21", "12345", 'M', "19970101", "00000000"},
                                                                       {"21", "23456", 'T', "19970100", "00000000"},
                                                                       {"31", "34567", 'M', "19990101", "00000000"}})),
              0);
    ASSERT_EQ(esc::gravar_tabela(pasta / "Plvt96.Dat", esc::texto_96({{"01234", "930101", "000000"},
                                                                       {"05678", "970101", "000000"}})),
              0);
}

struct Resultado {
    int codigo = -1;
    std::string area;  // the 255 characters after the call
    std::string saida10, saida15;
    bool relatorio = false, copia = false;
    std::string textoRelatorio, textoCopia;
};

class Chamada {
public:
    Chamada() : biblioteca_(qnd::Library::open("TESVARIN.DLL")), pasta(qnd::testing::pasta_limpa(qnd::testing::test_name())) {}

    [[nodiscard]] const qnd::Library& biblioteca() const { return biblioteca_; }

    // The call as the core makes it: origin letter at [9], server date at [10..17].
    Resultado validar(const char* funcao, const fs::path& declaracao, char origem = 'A',
                      std::string_view dataServidor = "15082002") {
        Resultado r;
        const auto f = biblioteca_.function<Fn7>(funcao);
        if (f == nullptr) {
            ADD_FAILURE() << "no export " << funcao << ": " << biblioteca_.error();
            return r;
        }
        const fs::path copia = pasta / "11222333.LMP", relatorio = pasta / "ERRO.TXT";
        char saida10[12], saida15[16], area[256];
        std::memset(saida10, '#', sizeof saida10);
        std::memset(saida15, ' ', 15);
        saida15[15] = '\0';
        std::memset(area, ' ', 255);
        area[255] = '\0';
        area[9] = origem;
        std::memcpy(area + 10, dataServidor.data(), std::min<std::size_t>(dataServidor.size(), 8));
        r.codigo = f(declaracao.c_str(), copia.c_str(), relatorio.c_str(), saida10, saida15, area, 2);
        r.area = std::string(area, 255);
        r.saida10 = std::string(saida10, 11);
        r.saida15 = std::string(saida15, 15);
        std::error_code ec;
        r.relatorio = fs::exists(relatorio, ec);
        r.copia = fs::exists(copia, ec);
        if (r.relatorio) r.textoRelatorio = qnd::testing::file_contents(relatorio);
        if (r.copia) r.textoCopia = qnd::testing::file_contents(copia);
        return r;
    }

private:
    qnd::Library biblioteca_;

public:
    fs::path pasta;
};

// The entries of a report, after its heading, summary and rule: "NN - linha
// NNNN text" with each entry's continuation lines joined back.
inline std::vector<std::string> entradas(const std::string& relatorio, std::string* resumo = nullptr) {
    std::vector<std::string> linhas;
    std::size_t de = 0;
    for (std::size_t ate; (ate = relatorio.find("\r\n", de)) != std::string::npos; de = ate + 2) {
        linhas.push_back(relatorio.substr(de, ate - de));
    }
    std::vector<std::string> out;
    for (std::size_t i = 6; i < linhas.size(); ++i) {
        if (linhas[i].compare(0, 3, "   ") == 0 && !out.empty()) {
            out.back() += linhas[i].substr(3);
        } else {
            out.push_back(linhas[i]);
        }
    }
    if (resumo != nullptr && linhas.size() >= 5) *resumo = linhas[3] + "|" + linhas[4];
    return out;
}

}  // namespace qnd::plvt::testes
