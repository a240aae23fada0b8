/*
 * Builds a fresh root folder for each test and points the Windows folder and the XDG runtime, data
 * and config folders into it through environment variables; it also saves the working directory in
 * SetUp and restores it in TearDown. ambiente() returns the start-up environment under test. Its
 * executar_folha hook does not run the sheet: it copies the sheet's caption, active page, initial
 * unit, exit-button state and working directory into vista_ for the test to check. JanelasFalsas
 * answers window lookups from a set the test fills, and records every lookup and bring-to-front.
 */
#pragma once
// A private installation for one test: configuration, data and runtime
// folders in a temporary folder, a program folder with the help pages, and a
// window list the test controls.
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "platform/gui/top_level_windows.hpp"
#include "platform/profile.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qnd::client::testes {

namespace fs = std::filesystem;

class JanelasFalsas : public gui::TopLevelWindows {
public:
    // Records every title looked up, in order. It reports a window as found only when that exact
    // title is in abertas, and the second field of the result is always 0.
    gui::FoundWindow find(std::string_view titulo) override {
        procuradas.emplace_back(titulo);
        return {abertas.count(std::string(titulo)) != 0, 0};
    }
    // Only counts the calls; the window passed is ignored.
    void bring_to_front(const gui::FoundWindow&) override { ++trazidas; }

    std::set<std::string> abertas;
    std::vector<std::string> procuradas;
    int trazidas = 0;
};

// What the sheet looked like when start-up ran it.
struct FolhaVista {
    // The defaults stay in place when the hook never runs. executada therefore tells whether the
    // other fields hold anything real.
    bool executada = false;
    QString legenda;
    int pagina = -1;
    std::string unidade;
    bool sair_habilitado = true;
    fs::path diretorio_atual;
};

class Instalacao : public ::testing::Test {
protected:
    void SetUp() override {
        raiz_ = fs::path(qnd::testing::temp_folder("cliente"));
        // Keeping each ScopedEnv in variaveis_ holds its setting until TearDown clears the vector.
        const auto apontar = [this](const char* variavel, const char* pasta) {
            variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>(variavel, (raiz_ / pasta).string()));
        };
        apontar("QND_WINDIR", "windows");
        apontar("XDG_RUNTIME_DIR", "run");
        apontar("XDG_DATA_HOME", "data");
        apontar("XDG_CONFIG_HOME", "config");
        for (const char* d : {"windows", "run", "data", "config", "programa"}) fs::create_directories(raiz_ / d);
        // replace sets owner-only permissions, dropping the group and other bits, as the XDG
        // convention expects of a runtime folder.
        fs::permissions(raiz_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        programa_ = raiz_ / "programa";
        instalar_ajuda();
        // Saved because start-up may change the working directory, which the hook records.
        // TearDown restores it before it drops the variables, so later tests start from the same
        // place.
        diretorio_anterior_ = fs::current_path();
        janelas_ = std::make_shared<JanelasFalsas>();
    }

    void TearDown() override {
        fs::current_path(diretorio_anterior_);
        variaveis_.clear();
    }

    void instalar_ajuda() {
        fs::create_directories(programa_ / "quendaloft.ajuda");
        std::ofstream(programa_ / "quendaloft.ajuda" / "index.html") << "<html></html>";
    }

    fs::path ini() const { return raiz_ / "windows" / "Qnd-lft.ini"; }

    void escrever_ini(const std::string& conteudo) {
        // Binary mode passes a test's "\r\n" line ends to the file unchanged.
        std::ofstream(ini(), std::ios::binary) << conteudo;
    }

    std::optional<std::string> valor_ini(const char* chave) const {
        return qnd::profile::get(ini(), "Qnd-lft", chave);
    }

    // The work folder "trabalho" is not among the folders SetUp creates. Both hooks capture this,
    // so they read tipo_ambiente_ and vista_ when they are called, and a test may change
    // tipo_ambiente_ after building the environment.
    AmbienteInicio ambiente() {
        AmbienteInicio a;
        a.diretorio_programa = programa_;
        a.nome_programa = "quendaloft";
        a.diretorio_trabalho = raiz_ / "trabalho";
        a.tipo_ambiente = [this] { return tipo_ambiente_; };
        a.janelas = janelas_;
        a.executar_folha = [this](CQuendaloftDlg& folha) {
            vista_.executada = true;
            vista_.legenda = folha.windowTitle();
            vista_.pagina = folha.get_active_index();
            vista_.unidade = folha.unidade_inicial();
            vista_.sair_habilitado = folha.botao(CQuendaloftDlg::kSair)->isEnabled();
            vista_.diretorio_atual = fs::current_path();
        };
        return a;
    }

    fs::path raiz_;
    fs::path programa_;
    fs::path diretorio_anterior_;
    int tipo_ambiente_ = 0;
    std::shared_ptr<JanelasFalsas> janelas_;
    FolhaVista vista_;
    std::vector<std::unique_ptr<qnd::testing::ScopedEnv>> variaveis_;
};

}  // namespace qnd::client::testes
