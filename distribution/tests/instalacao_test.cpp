// The system installed into a folder of its own with `cmake --install`, as a
// user installs it, and run from there with an environment that names
// nothing of the build: the programs must find their libraries, help pages
// and one another from where they lie.
#include "platform/gui/window_titles.hpp"
#include "platform/profile.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ler(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << in.rdbuf();
    return conteudo.str();
}

// A program started with exactly the environment given (nothing inherited),
// its standard output and error in files of its own.
class Processo {
public:
    Processo(const std::vector<std::string>& argv, const std::vector<std::string>& ambiente, const fs::path& saida)
        : saida_(saida), erros_(saida.string() + ".err") {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const auto& e : ambiente) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, erros_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, args[0], &acoes, nullptr, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&acoes);
    }
    ~Processo() { encerrar(SIGKILL); }
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    bool iniciado() const { return pid_ > 0; }
    // Still running; once it has ended, its status is kept for esperar().
    bool vivo() {
        if (pid_ <= 0 || terminou_) return false;
        terminou_ = ::waitpid(pid_, &estado_, WNOHANG) == pid_;
        return !terminou_;
    }
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int esperar() {
        if (pid_ <= 0) return -1;
        if (!terminou_) {
            while (::waitpid(pid_, &estado_, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        return WIFEXITED(estado_) ? WEXITSTATUS(estado_) : 128 + WTERMSIG(estado_);
    }
    int encerrar(int sinal) {
        if (pid_ <= 0) return -1;
        if (!terminou_) ::kill(pid_, sinal);
        return esperar();
    }
    std::string saida() const { return ler(saida_); }
    std::string erros() const { return ler(erros_); }

private:
    pid_t pid_ = -1;
    bool terminou_ = false;
    int estado_ = 0;
    fs::path saida_;
    fs::path erros_;
};

struct Resultado {
    int codigo;
    std::string saida;
    std::string erros;
};

class Instalado : public ::testing::Test {
protected:
    // One installation per test program; every case runs from it. The
    // installations of cases run side by side take turns: each one rewrites
    // the build's list of installed files, which is kept with its prefix.
    static void SetUpTestSuite() {
        prefixo_ = new fs::path(qnd::testing::scratch_root() / "prefixo");
        fs::remove_all(*prefixo_);
        fs::create_directories(prefixo_->parent_path());
        const std::string comando = "flock '" QND_BUILD_DIR "/install_manifest.txt.lock' sh -c \"'" QND_CMAKE_COMMAND
                                    "' --install '" QND_BUILD_DIR "' --prefix '" + prefixo_->string() +
                                    "' > '" + prefixo_->string() + ".log' 2>&1 && cp '" QND_BUILD_DIR
                                    "/install_manifest.txt' '" + prefixo_->string() + ".manifest'\"";
        instalou_ = std::system(comando.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete prefixo_;
        prefixo_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(instalou_) << ler(prefixo_->string() + ".log");
        casa_ = qnd::testing::scratch_folder();
        for (const char* d : {"windows", "config", "data", "run"}) fs::create_directories(casa_ / d);
        fs::permissions(casa_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // The test reads the window titles where the programs write them.
        runtime_ = std::make_unique<qnd::testing::ScopedEnv>("XDG_RUNTIME_DIR", (casa_ / "run").string());
    }

    const fs::path& prefixo() const { return *prefixo_; }
    fs::path bin(const char* programa) const { return prefixo() / "bin" / programa; }
    fs::path bibliotecas() const { return prefixo() / QND_INSTALL_LIBDIR; }
    fs::path windows() const { return casa_ / "windows"; }

    // The environment of a user's session: no library folder, no build path.
    std::vector<std::string> ambiente(bool tela = false) const {
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + casa_.string(),
            "LANG=C.UTF-8",
            "QND_WINDIR=" + windows().string(),
            "XDG_CONFIG_HOME=" + (casa_ / "config").string(),
            "XDG_DATA_HOME=" + (casa_ / "data").string(),
            "XDG_RUNTIME_DIR=" + (casa_ / "run").string(),
            "QND_SHM_PREFIX=instalado" + std::to_string(::getpid()),
        };
        if (tela) env.emplace_back("QT_QPA_PLATFORM=offscreen");
        // A sanitizer build's settings go on to its programs.
        std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
        for (const char* v : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* valor = std::getenv(v)) env.push_back(std::string(v) + "=" + valor);
        }
        return env;
    }

    Resultado executar(const std::vector<std::string>& argv, bool tela = false) {
        Processo p(argv, ambiente(tela), casa_ / ("saida-" + std::to_string(++execucoes_)));
        if (!p.iniciado()) return {-1, "", "not started: " + argv.front()};
        const int codigo = p.esperar();
        return {codigo, p.saida(), p.erros()};
    }

    fs::path casa_;
    std::unique_ptr<qnd::testing::ScopedEnv> runtime_;
    int execucoes_ = 0;

    static fs::path* prefixo_;
    static bool instalou_;
};

fs::path* Instalado::prefixo_ = nullptr;
bool Instalado::instalou_ = false;

// The run paths of an ELF file as readelf shows them ("" when it has none).
std::vector<std::string> caminhos_de_execucao(const fs::path& arquivo) {
    std::vector<std::string> caminhos;
    const std::string comando = "readelf -d '" + arquivo.string() + "' 2>/dev/null";
    FILE* f = ::popen(comando.c_str(), "r");
    if (f == nullptr) return {"(readelf did not run)"};
    std::string texto;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) texto.append(buf, n);
    ::pclose(f);
    static const std::regex kLinha(R"(\((?:RPATH|RUNPATH)\)[^\[]*\[([^\]]*)\])");
    for (std::sregex_iterator it(texto.begin(), texto.end(), kLinha), fim; it != fim; ++it) caminhos.push_back((*it)[1]);
    return caminhos;
}

bool eh_elf(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    char magica[4] = {};
    in.read(magica, 4);
    return in && magica[0] == 0x7F && magica[1] == 'E' && magica[2] == 'L' && magica[3] == 'F';
}

TEST_F(Instalado, ProgramsLibrariesAndSharedFilesLieWhereADebianSystemExpectsThem) {
    const char* presentes[] = {
        "bin/quendaloft",
        "bin/quendaloft-reception-server",
        "bin/quendaloft-keyfile",
        "bin/quendaloft-certificate-import",
        "bin/quendaloft-demo-setup",
        "bin/quendaloft-origin",
        "bin/quendaloft-demo",
        "bin/quendaloft-sender",
        "share/quendaloft/quendaloft.ajuda/index.html",
        "share/quendaloft/quendaloft.ajuda/1300.html",
        "share/quendaloft/tabelas/PLVT99.DAT",
        "share/quendaloft/tabelas/Plvt97.Dat",
        "share/quendaloft/tabelas/Plvt96.Dat",
        "share/applications/quendaloft.desktop",
        "share/icons/hicolor/64x64/apps/quendaloft.png",
        "share/doc/quendaloft/copyright",
        "share/doc/quendaloft/changelog.gz",
        "share/man/man1/quendaloft.1.gz",
        "share/man/man1/quendaloft-reception-server.1.gz",
    };
    for (const char* p : presentes) EXPECT_TRUE(fs::is_regular_file(prefixo() / p)) << p;
    for (const auto& entrada : fs::directory_iterator(prefixo() / "bin")) {
        EXPECT_TRUE(entrada.path().filename().string().starts_with("quendaloft")) << entrada.path();
        EXPECT_NE(entrada.status().permissions() & fs::perms::others_exec, fs::perms::none) << entrada.path();
    }

    // Every library the build makes is installed, but those that exist only
    // for tests; nothing lies beside the programs but programs.
    const std::set<std::string> so_de_teste = {"libValidadorFalso.so", "libQndLoaderProbe.so",
                                               "libQndLoaderProbeBare.so", "libFerusk32Scripted.so"};
    int instaladas = 0;
    for (const auto& entrada : fs::directory_iterator(QND_OUTPUT_DIR)) {
        const std::string nome = entrada.path().filename().string();
        if (entrada.path().extension() != ".so") continue;
        const bool instalada = fs::exists(bibliotecas() / nome);
        EXPECT_EQ(instalada, so_de_teste.count(nome) == 0) << nome;
        instaladas += instalada ? 1 : 0;
    }
    EXPECT_GT(instaladas, 10);
    EXPECT_TRUE(fs::is_regular_file(bibliotecas() / "libDravenol.so"));
    EXPECT_FALSE(fs::exists(bibliotecas() / "libValidadorFalso.so"));

    // Nothing installed reaches back into the build: every run path is the
    // file's own folder or a folder relative to it.
    for (const auto& entrada : fs::recursive_directory_iterator(prefixo())) {
        if (!entrada.is_regular_file() || !eh_elf(entrada.path())) continue;
        for (const auto& caminho : caminhos_de_execucao(entrada.path()))
            EXPECT_TRUE(caminho.starts_with("$ORIGIN")) << entrada.path() << ": " << caminho;
    }
    // And the installation wrote nothing outside its prefix.
    std::istringstream manifesto(ler(prefixo().string() + ".manifest"));
    int instalados = 0;
    for (std::string linha; std::getline(manifesto, linha); ++instalados)
        EXPECT_TRUE(linha.starts_with(prefixo().string() + "/")) << linha;
    EXPECT_GT(instalados, 20);
}

// Every installed program and script answers --help without a desktop,
// naming itself as installed, and writes nothing.
TEST_F(Instalado, EveryProgramAnswersHelpUnderItsInstalledName) {
    int programas = 0;
    for (const auto& entrada : fs::directory_iterator(prefixo() / "bin")) {
        const std::string nome = entrada.path().filename().string();
        SCOPED_TRACE(nome);
        const Resultado r = executar({entrada.path().string(), "--help"});
        EXPECT_EQ(r.codigo, 0) << r.erros;
        EXPECT_EQ(r.erros, "");
        EXPECT_NE(r.saida.find(nome + " "), std::string::npos) << r.saida;
        for (const char* pasta : {"windows", "config", "data"}) EXPECT_TRUE(fs::is_empty(casa_ / pasta)) << pasta;
        ++programas;
    }
    EXPECT_EQ(programas, 8);
    const Resultado cliente = executar({bin("quendaloft").string(), "--help"});
    EXPECT_NE(cliente.saida.find("uso: quendaloft\n"), std::string::npos) << cliente.saida;
    EXPECT_NE(cliente.saida.find("transmiss\xC3\xA3o"), std::string::npos) << "accents for the UTF-8 locale";
    EXPECT_EQ(executar({bin("quendaloft-sender").string(), "--help"}).saida.find("usage: quendaloft-sender "), 0u);
    // The demo shows its installed form alone: no checkout path, no folder
    // of built programs to name.
    const Resultado demo = executar({bin("quendaloft-demo").string(), "--help"});
    EXPECT_EQ(demo.saida.find("usage: quendaloft-demo [--folder DIR]"), 0u) << demo.saida;
    for (const char* build_only : {"tools/sender", "--out", "build/out"})
        EXPECT_EQ(demo.saida.find(build_only), std::string::npos) << build_only << "\n" << demo.saida;
    const Resultado out = executar({bin("quendaloft-demo").string(), "--out", "/tmp"});
    EXPECT_EQ(out.codigo, 2);
    EXPECT_EQ(out.erros.find("demo: unknown option: --out"), 0u) << out.erros;
}

// Started through a link under another name, the client still finds its
// help pages: it goes by the file it is, not by the name it was called.
TEST_F(Instalado, ClientStartedThroughALinkUnderAnotherNameFindsItsHelp) {
    fs::create_directories(casa_ / "atalhos");
    const fs::path atalho = casa_ / "atalhos" / "transmissor";
    fs::create_symlink(bin("quendaloft"), atalho);

    Processo cliente({atalho.string()}, ambiente(true), casa_ / "cliente");
    ASSERT_TRUE(cliente.iniciado());
    // The sheet opens only once the help pages were found; without them the
    // start ends at the reinstall message.
    qnd::testing::wait_until([&] { return qnd::window_title_open("Quendaloft") || !cliente.vivo(); }, 30000);
    const bool aberto = qnd::window_title_open("Quendaloft");
    const std::string erros = cliente.erros();
    const int status = cliente.encerrar(SIGTERM);
    ASSERT_TRUE(aberto) << "status " << status << ": " << erros;

    const fs::path real = fs::canonical(prefixo());
    const fs::path ini = windows() / "Qnd-lft.ini";
    EXPECT_EQ(qnd::profile::get(ini, "Qnd-lft", "Help"), (real / "share/quendaloft/quendaloft.ajuda").string());
    EXPECT_EQ(qnd::profile::get(ini, "Qnd-lft", "Programa"), (real / "bin/quendaloft").string());
    // The installed program's folder is not the user's: the code tables go
    // to a folder of the user's own.
    EXPECT_EQ(qnd::profile::get(ini, "Qnd-lft", "Path"), (windows() / "QNDLFT").string());
}

// The demo as the README runs it, from the installation: its set-up, the
// installed reception server, and a sample declaration that the demo's
// declaration program sends through the core's send pipeline (identification,
// validation, sealing, transmission), every library loaded from the
// installation's library folder.
TEST_F(Instalado, DemoSendsThroughThePipelineToTheInstalledServer) {
    const fs::path pasta = casa_ / "demo";
    const Resultado r = executar({bin("quendaloft-demo").string(), "--folder", pasta.string()});
    ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
    EXPECT_NE(r.saida.find("== delivered"), std::string::npos) << r.saida;
    std::smatch recibo;
    ASSERT_TRUE(std::regex_search(r.saida, recibo, std::regex("receipt: ([^\n]+)\n"))) << r.saida;
    EXPECT_TRUE(fs::is_regular_file(recibo[1].str())) << recibo[1].str();
    EXPECT_TRUE(recibo[1].str().starts_with(pasta.string())) << "the receipt lands beside the sample";
    // The server the demo started from the installation kept the declaration.
    EXPECT_TRUE(fs::is_regular_file(pasta / "config" / "recepcao" / "recebidos" / "1.sel"));
    EXPECT_NE(ler(pasta / "servidor.log").find("reply 302"), std::string::npos) << ler(pasta / "servidor.log");
}

// The validators find the code tables the installation ships while the
// user's data folder has none; a table there (a downloaded update) comes first.
TEST_F(Instalado, ValidatorsFindTheShippedCodeTables) {
    const std::vector<std::string> versao = {QND_SONDA, "versao-plvt", (bibliotecas() / "libTesvarin.so").string()};
    const Resultado enviada = executar(versao);
    EXPECT_EQ(enviada.codigo, 0) << enviada.erros;
    EXPECT_EQ(enviada.saida, "200201ins\n");

    fs::create_directories(windows() / "QNDLFT");
    std::string propria = ler(prefixo() / "share/quendaloft/tabelas/PLVT99.DAT");
    ASSERT_GT(propria.size(), 10u);
    propria[4] = static_cast<char>(propria[4] ^ '2' ^ '9');  // "200201ins" becomes "200901ins"
    std::ofstream(windows() / "QNDLFT" / "plvt99.dat", std::ios::binary) << propria;
    const Resultado local = executar(versao);
    EXPECT_EQ(local.codigo, 0) << local.erros;
    EXPECT_EQ(local.saida, "200901ins\n");
}

}  // namespace
