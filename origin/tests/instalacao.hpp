#pragma once
// A private installation for one test: its configuration folder (with the
// client's Qnd-lft.ini), its runtime folder (so the open-window registry is
// the test's own), and a program folder with the help pages the client looks
// for. The data folder is the test program's own (CTest gives each one).
#include "platform/profile.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qnd::origem::testes {

namespace fs = std::filesystem;

class Instalacao : public ::testing::Test {
protected:
    void SetUp() override {
        raiz_ = qnd::testing::scratch_folder();
        for (const char* d : {"windows", "run", "programa/quendaloft.ajuda"})
            fs::create_directories(raiz_ / d);
        fs::permissions(raiz_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(raiz_ / "programa" / "quendaloft.ajuda" / "index.html") << "<html></html>";
        apontar("QND_WINDIR", raiz_ / "windows");
        apontar("XDG_RUNTIME_DIR", raiz_ / "run");
    }

    void TearDown() override { variaveis_.clear(); }

    void apontar(const char* variavel, const fs::path& pasta) {
        variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>(variavel, pasta.string()));
    }

    fs::path ini() const { return raiz_ / "windows" / "Qnd-lft.ini"; }

    void escrever_ini(const std::string& conteudo) const { std::ofstream(ini(), std::ios::binary) << conteudo; }

    std::string bytes_ini() const { return read_regular_file(ini(), 1 << 16).bytes; }

    std::optional<std::string> valor_ini(const char* chave) const { return profile::get(ini(), "Qnd-lft", chave); }

    fs::path raiz_;
    std::vector<std::unique_ptr<qnd::testing::ScopedEnv>> variaveis_;
};

}  // namespace qnd::origem::testes
