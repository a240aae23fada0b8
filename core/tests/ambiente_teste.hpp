#pragma once
// Shared by the validation, preparation and receipt tests: a scratch folder
// with its own configuration folder, an environment variable set for one
// test, and the tax-table question the preparation tests answer.
#include "core/testing/declaracao_builder.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qnd::core::testes {

using VariavelAmbiente = qnd::testing::ScopedEnv;

// A folder for the test and a configuration folder inside it.
struct Pastas {
    std::filesystem::path raiz;
    std::filesystem::path config;
    VariavelAmbiente windir;

    // Under the running test's own name, since CTest runs tests side by side.
    explicit Pastas(const std::string& nome)
        : raiz(qnd::testing::pasta_limpa(qnd::testing::test_name() + "/" + nome)), config(raiz / "config"),
          windir("QND_WINDIR", (raiz / "config").string()) {
        std::filesystem::create_directories(config);
    }
};

// The question before the tax table is brought up to the server's version.
inline const std::string kPerguntaTabelaDesatualizada =
    "A vers\xE3o da sua tabela de tributos PLVT est\xE1 desatualizada.\nPara validar esta declara\xE7\xE3o, \xE9 preciso "
    "atualizar esta tabela.\nDeseja atualiz\xE1-la agora? ";

inline void gravar_texto(const std::filesystem::path& p, const std::string& texto) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << texto;
}

}  // namespace qnd::core::testes
