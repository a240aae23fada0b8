// The README's demo run as a user on a machine without a desktop runs it
// (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), against this build: it
// must deliver a declaration and print its receipt, stop the server it
// started, keep its keys from one run to the next and never rewrite
// settings it finds in its folder.
#include "core/dravenol.hpp"
#include "platform/profile.hpp"
#include "platform/testing/command.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qnd::testing::shell_quoted;

struct Execucao {
    int status = -1;
    std::string saida;
};

// Runs a command line with the environment a user's shell without a desktop
// has: none of the display variables, no library folder of the tests.
Execucao rodar(const std::string& comando) {
    const std::string linha = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QND_LIBDIR -u QND_WINDIR " + comando + " 2>&1";
    Execucao e;
    FILE* p = ::popen(linha.c_str(), "r");
    if (p == nullptr) return e;
    char bloco[4096];
    std::size_t n = 0;
    while ((n = std::fread(bloco, 1, sizeof bloco, p)) > 0) e.saida.append(bloco, n);
    const int st = ::pclose(p);
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return e;
}

Execucao demo(const fs::path& pasta, const std::string& extra = "") {
    return rodar(std::string("sh ") + QND_DEMO_SCRIPT + " --folder " + shell_quoted(pasta.string()) + " --out " +
                 shell_quoted(QND_OUTPUT_DIR) + " " + extra);
}

void gravar(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// What a run printed about its receipt and server.
struct Relato {
    fs::path recibo;
    int porta = 0;
};

Relato relato(const std::string& saida) {
    Relato r;
    std::smatch m;
    if (std::regex_search(saida, m, std::regex("receipt: ([^\n]+)\n"))) r.recibo = m[1].str();
    if (std::regex_search(saida, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) r.porta = std::stoi(m[1].str());
    return r;
}

bool alguem_escuta(int porta) {
    const std::string comando = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(porta);
    return rodar("bash -c " + shell_quoted(comando)).status == 0;
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = qnd::testing::scratch_folder();
        // The key-media kit's shared state stays this test's own.
        ::setenv("QND_SHM_PREFIX", ("demo" + std::to_string(::getpid())).c_str(), 1);
    }
    fs::path pasta_;
};

TEST_F(Demo, DeliversPrintsTheReceiptAndKeepsItsKeys) {
    const Execucao primeira = demo(pasta_);
    ASSERT_EQ(primeira.status, 0) << primeira.saida;
    EXPECT_NE(primeira.saida.find("no desktop"), std::string::npos) << primeira.saida;
    EXPECT_NE(primeira.saida.find("result: 0 (delivered)"), std::string::npos) << primeira.saida;
    // The demo starts the server itself: the set-up's hint to start it by hand would mislead.
    EXPECT_EQ(primeira.saida.find("start it with"), std::string::npos) << primeira.saida;
    const Relato r1 = relato(primeira.saida);
    ASSERT_TRUE(fs::is_regular_file(r1.recibo)) << primeira.saida;
    EXPECT_EQ(r1.recibo.parent_path(), pasta_ / "declaracoes" / "1");
    // The receipt's contents are printed after its path.
    const std::string recibo = qnd::testing::file_contents(r1.recibo);
    EXPECT_NE(primeira.saida.find(recibo.substr(0, recibo.find('\n'))), std::string::npos);
    EXPECT_FALSE(alguem_escuta(r1.porta)) << "the server the demo started is still there";
    EXPECT_FALSE(fs::exists(pasta_ / "servidor.porta")) << "where the server said its port is left behind";

    const std::string chave = qnd::testing::file_contents(pasta_ / "config" / "kvt.dat");
    const std::string servidor = qnd::testing::file_contents(pasta_ / "config" / "recepcao" / "servidor.pem");
    const std::string korvane = qnd::testing::file_contents(pasta_ / "config" / "Korvane32.ini");

    // A key-file maker stopped between its two replacements leaves the
    // public half of another pair beside the key file: the set-up of the
    // next run puts it right, or the server would refuse the session.
    const fs::path publica = pasta_ / "config" / "recepcao" / "kvt-public.pem";
    const std::string publica_certa = qnd::testing::file_contents(publica);
    const std::string outro_par = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 2>/dev/null | "
                                  "openssl pkey -pubout -out " + shell_quoted(publica.string());
    ASSERT_EQ(rodar("sh -c " + shell_quoted(outro_par)).status, 0);
    ASSERT_NE(qnd::testing::file_contents(publica), publica_certa);

    const Execucao segunda = demo(pasta_, "--type 61");
    ASSERT_EQ(segunda.status, 0) << segunda.saida;
    EXPECT_NE(segunda.saida.find("keys kept"), std::string::npos) << segunda.saida;
    EXPECT_EQ(qnd::testing::file_contents(publica), publica_certa);
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "config" / "kvt.dat"), chave);
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "config" / "recepcao" / "servidor.pem"), servidor);
    const Relato r2 = relato(segunda.saida);
    EXPECT_EQ(r2.recibo.parent_path(), pasta_ / "declaracoes" / "2");

    // Only the port of the run changed in the settings: the receipt key is
    // the same, so the first run's receipt still checks out.
    std::string antes = korvane, depois = qnd::testing::file_contents(pasta_ / "config" / "Korvane32.ini");
    const std::regex porta("Porta=[0-9]+");
    EXPECT_EQ(std::regex_replace(antes, porta, ""), std::regex_replace(depois, porta, ""));
    ::setenv("QND_WINDIR", (pasta_ / "config").c_str(), 1);
    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.caminhoRecibo, r1.recibo.string());
    qnd::copiar_campo(r.niContribuinte, "12345678909");
    qnd::copiar_campo(r.numeroControle, "0123456789");
    r.tipoDeclaracao = 1800;
    EXPECT_EQ(::LeArquivoRecibo(&r), 1);
    ::unsetenv("QND_WINDIR");

    // Both deliveries are in the server's store, in the demo's folder.
    int guardadas = 0;
    for (const auto& e : fs::directory_iterator(pasta_ / "config" / "recepcao" / "recebidos")) {
        guardadas += e.path().extension() == ".sel" ? 1 : 0;
    }
    EXPECT_EQ(guardadas, 2);
}

TEST_F(Demo, SettingsFoundInItsFolderAreNotRewritten) {
    fs::create_directories(pasta_ / "config");
    const std::string qnd_lft = "; a user's own settings\r\n[Qnd-lft]\r\nOrigem=a\r\nCodOrigem=\r\nPath=" +
                                (pasta_ / "instalacao").string() + "\r\n";
    gravar(pasta_ / "config" / "Qnd-lft.ini", qnd_lft);
    const Execucao e = demo(pasta_);
    ASSERT_EQ(e.status, 0) << e.saida;
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "config" / "Qnd-lft.ini"), qnd_lft);
}

// A command line the demo cannot carry out is refused before it makes its
// folder, its keys or its server, and before it writes the port of a run
// into settings that are there already.
TEST_F(Demo, RefusesWhatItWillNotDoBeforeSettingAnythingUp) {
    const fs::path existente = pasta_ / "existente";
    fs::create_directories(existente / "config");
    const std::string korvane = "[Recepcao]\r\nPorta=3456\r\n";
    gravar(existente / "config" / "Korvane32.ini", korvane);
    const fs::path sem_raiz = pasta_ / "sem-raiz.txt";
    gravar(sem_raiz, "hello\n");
    const struct {
        std::string argumentos;
        std::string motivo;
    } casos[] = {
        {"--type 9999", "demo: no sample of type 9999 (1800, 61, 1716 or 1111)\n"},
        {"--client --sign", "demo: --sign cannot reach the client: tick \"Assinar a declara"},
        {"--client", "demo: --client needs a desktop"},
        {"--sign", "demo: --sign needs a desktop"},
        {"--accepted-root nenhuma.txt", "demo: --accepted-root: cannot read nenhuma.txt: No such file or directory\n"},
        {"--accepted-root " + shell_quoted(sem_raiz.string()),
         "demo: --accepted-root: " + sem_raiz.string() + " holds no root filter line"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.argumentos);
        const fs::path nova = pasta_ / "nova";
        const Execucao e = demo(nova, c.argumentos);
        EXPECT_EQ(e.status, 2) << e.saida;
        EXPECT_EQ(e.saida.find(c.motivo), 0u) << e.saida;
        EXPECT_FALSE(fs::exists(nova)) << "made the demo's folder";

        const Execucao outra = demo(existente, c.argumentos);
        EXPECT_EQ(outra.status, 2) << outra.saida;
        EXPECT_EQ(qnd::testing::file_contents(existente / "config" / "Korvane32.ini"), korvane);
        std::vector<std::string> conteudo;
        for (const auto& entrada : fs::recursive_directory_iterator(existente))
            conteudo.push_back(fs::relative(entrada.path(), existente).string());
        EXPECT_EQ(conteudo, std::vector<std::string>({"config", "config/Korvane32.ini"}));
    }
}

// A set-up that fails (here a build without its key-file tool) takes the
// demo's folder away again when the run made it.
TEST_F(Demo, ASetUpThatFailsTakesAwayTheFolderItMade) {
    const fs::path sem_ferramenta = pasta_ / "out";
    fs::create_directories(sem_ferramenta);
    for (const char* programa : {"qnd-sender", "reception-server"}) {
        gravar(sem_ferramenta / programa, "#!/bin/sh\nexit 0\n");
        fs::permissions(sem_ferramenta / programa, fs::perms::owner_all);
    }
    const fs::path nova = pasta_ / "nova" / "demo";
    const Execucao e = rodar(std::string("sh ") + QND_DEMO_SCRIPT + " --folder " + shell_quoted(nova.string()) +
                             " --out " + shell_quoted(sem_ferramenta.string()));
    EXPECT_EQ(e.status, 1) << e.saida;
    EXPECT_NE(e.saida.find("build first"), std::string::npos) << e.saida;
    EXPECT_FALSE(fs::exists(pasta_ / "nova")) << "the demo's folder left";
}

// The set-up finds the checkout's built programs from whatever folder it is
// run in: with the keys made, it mends the public half with the checkout's
// key-file tool and prints the command that starts the server.
TEST_F(Demo, TheSetUpRunsFromAnyFolder) {
    ASSERT_EQ(demo(pasta_).status, 0);
    // A checkout whose build/out is this build's.
    const fs::path checkout = pasta_ / "checkout";
    fs::create_directories(checkout / "tools" / "reception-server");
    fs::create_directories(checkout / "build");
    fs::copy_file(std::string(QND_SOURCE_DIR) + "/tools/reception-server/demo-setup.sh",
                  checkout / "tools" / "reception-server" / "demo-setup.sh");
    fs::create_directory_symlink(QND_OUTPUT_DIR, checkout / "build" / "out");
    const fs::path outra = pasta_ / "outra";
    fs::create_directories(outra);
    // A public half that is not the key file's: the set-up writes it again.
    gravar(pasta_ / "config" / "recepcao" / "kvt-public.pem", "not the key file's\n");

    const std::string linha = "cd " + shell_quoted(outra.string()) + " && QND_WINDIR=" +
                              shell_quoted((pasta_ / "config").string()) +
                              " sh ../checkout/tools/reception-server/demo-setup.sh";
    const Execucao e = rodar("sh -c " + shell_quoted(linha));
    ASSERT_EQ(e.status, 0) << e.saida;
    EXPECT_NE(e.saida.find("already set up"), std::string::npos) << e.saida;
    EXPECT_NE(e.saida.find("/checkout/build/out/reception-server' --server-key"), std::string::npos) << e.saida;
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "config" / "recepcao" / "kvt-public.pem").rfind("-----BEGIN PUBLIC KEY-----", 0),
              0u)
        << "the public half not mended";
    EXPECT_TRUE(fs::is_empty(outra));
}

// Transmission settings of another installation are never replaced by the
// set-up without --new-keys, and nothing is sent with keys it did not make.
TEST_F(Demo, ForeignTransmissionSettingsStopTheSetUp) {
    fs::create_directories(pasta_ / "config");
    const std::string alheio = "[Recepcao]\r\nServidor0=10.0.0.1\r\n";
    gravar(pasta_ / "config" / "Korvane32.ini", alheio);
    const Execucao e = demo(pasta_);
    EXPECT_NE(e.status, 0) << e.saida;
    EXPECT_NE(e.saida.find("--new-keys"), std::string::npos) << e.saida;
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "config" / "Korvane32.ini"), alheio);
    std::vector<std::string> deixado;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta_))
        deixado.push_back(fs::relative(entrada.path(), pasta_).string());
    EXPECT_EQ(deixado, std::vector<std::string>({"config", "config/Korvane32.ini"})) << "the run's folders left";

    const Execucao nova = demo(pasta_, "--new-keys");
    ASSERT_EQ(nova.status, 0) << nova.saida;
    EXPECT_NE(qnd::testing::file_contents(pasta_ / "config" / "Korvane32.ini"), alheio);
}

}  // namespace

namespace {

// A sample sent through the send pipeline with the settings of the demo's
// folder, from its work folder, as the demo's own sender sends it.
Execucao enviar_com_a_demo(const fs::path& demo_pasta, const fs::path& destino) {
    const fs::path config = fs::canonical(demo_pasta / "config");
    return rodar("sh -c " + shell_quoted("cd " + shell_quoted((demo_pasta / "trabalho").string()) + " && QND_WINDIR=" +
                                         shell_quoted(config.string()) + " XDG_DATA_HOME=" +
                                         shell_quoted((demo_pasta / "dados").string()) + " " + QND_OUTPUT_DIR +
                                         "/qnd-sender --direct --folder " + shell_quoted(destino.string())));
}

// The client's settings the demo wrote: every key the client's start-up
// reads, so that its first start writes nothing over them.
TEST_F(Demo, WritesEveryKeyTheClientReads) {
    const Execucao e = demo(pasta_);
    ASSERT_EQ(e.status, 0) << e.saida;
    const fs::path ini = pasta_ / "config" / "Qnd-lft.ini";
    const auto valor = [&](const char* chave) { return qnd::profile::get(ini, "Qnd-lft", chave); };
    for (const char* chave : {"Help", "Programa", "Versao", "Drive", "Diretorio", "Path", "ModuloPAR", "Origem", "CodOrigem"}) {
        EXPECT_TRUE(valor(chave).has_value()) << chave;
    }
    const fs::path saida = fs::canonical(QND_OUTPUT_DIR);
    EXPECT_EQ(valor("Help"), (saida / "quendaloft.ajuda").string());
    EXPECT_TRUE(fs::is_regular_file(*valor("Help") + "/index.html")) << "the client refuses to start without its help";
    EXPECT_EQ(valor("Programa"), (saida / "quendaloft").string());
    EXPECT_EQ(valor("Versao"), "200802");
    EXPECT_EQ(valor("ModuloPAR"), "1");
    EXPECT_EQ(valor("Origem"), "A");
    EXPECT_EQ(valor("Path"), (fs::canonical(pasta_) / "config" / "QNDLFT").string());
    EXPECT_TRUE(fs::is_regular_file(*valor("Path") + "/PLVT99.DAT")) << "the shipped code tables are where Path says";
}

// A program started as a shell reads a command line, in a folder of its
// own, with nothing of the test's environment but PATH.
class Comando {
public:
    Comando(const std::string& shell, const std::string& linha, const fs::path& pasta) : saida_(pasta / "saida") {
        const std::string completa = "cd " + shell_quoted(pasta.string()) + " && exec " + linha;
        const char* argv[] = {shell.c_str(), "-c", completa.c_str(), nullptr};
        const std::string path = std::string("PATH=") + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
        const std::string home = "HOME=" + (pasta / "casa").string();
        const char* env[] = {path.c_str(), home.c_str(), nullptr};
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, (saida_.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&pid_, shell.c_str(), &acoes, nullptr, const_cast<char**>(argv), const_cast<char**>(env)) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&acoes);
    }
    ~Comando() { (void)parar(); }

    // Stopped as a terminal's user stops it; its exit status (-1 when it did
    // not exit, or was stopped before).
    int parar() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    // The port it says it listens on; 0 when it has not said so within the limit.
    int porta(std::chrono::seconds limite) const {
        const auto fim = std::chrono::steady_clock::now() + limite;
        std::smatch m;
        while (std::chrono::steady_clock::now() < fim) {
            const std::string dito = qnd::testing::file_contents(saida_);
            if (std::regex_search(dito, m, std::regex("listening on port ([0-9]+)\n"))) return std::stoi(m[1].str());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    std::string erros() const { return qnd::testing::file_contents(saida_.string() + ".err"); }
    std::string dito() const { return qnd::testing::file_contents(saida_); }

    // Waits until its output holds `texto`; false when it has not within the limit.
    bool disse(const std::string& texto, std::chrono::seconds limite) const {
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (std::chrono::steady_clock::now() < fim) {
            if (dito().find(texto) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    fs::path saida_;
    pid_t pid_ = -1;
};

// The command the set-up prints starts, as printed and from anywhere, the
// server that the demo's settings reach: on the port they name, with the
// receipts' key of the demo's folder, so a declaration sent with those
// settings comes back with a receipt that checks out.
TEST_F(Demo, TheServerCommandTheSetUpPrintsWorksAsPrinted) {
    const fs::path demo_pasta = pasta_ / "pasta d'a demo";
    ASSERT_EQ(demo(demo_pasta).status, 0);
    const fs::path config = fs::canonical(demo_pasta / "config");
    const Execucao preparo = rodar("QND_WINDIR=" + shell_quoted(config.string()) + " sh " +
                                   shell_quoted(std::string(QND_SOURCE_DIR) + "/tools/reception-server/demo-setup.sh") +
                                   " " + shell_quoted(QND_OUTPUT_DIR));
    ASSERT_EQ(preparo.status, 0) << preparo.saida;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(preparo.saida, m, std::regex("start it with:\n  ([^\n]+)\n"))) << preparo.saida;
    const std::string comando = m[1].str();
    const int porta = qnd::profile::get_int(config / "Korvane32.ini", "Recepcao", "Porta", 0);
    ASSERT_NE(porta, 0);

    for (const std::string shell : {"sh", "bash"}) {
        SCOPED_TRACE(shell);
        const fs::path outro = pasta_ / ("outro-" + shell);
        fs::create_directories(outro);
        Comando servidor(shell, comando, outro);
        ASSERT_EQ(servidor.porta(std::chrono::seconds(30)), porta) << comando << "\n" << servidor.erros();
        const Execucao envio = enviar_com_a_demo(demo_pasta, outro / "decl");
        EXPECT_EQ(envio.status, 0) << envio.saida;
        EXPECT_NE(envio.saida.find("result: 0 (delivered)"), std::string::npos) << envio.saida;
    }
}

// For the client started by hand, --serve sends nothing: it writes a sample,
// keeps the server on the port it wrote into the demo's settings, says how
// to start the client with those settings, and stops the server when its
// user stops it.
TEST_F(Demo, ServeKeepsTheServerForTheClientByHandUntilStopped) {
    ASSERT_EQ(demo(pasta_).status, 0);
    const fs::path config = fs::canonical(pasta_ / "config");
    const auto guardadas = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(config / "recepcao" / "recebidos")) n += e.path().extension() == ".sel";
        return n;
    };
    const int antes = guardadas();

    const fs::path fora = pasta_ / "fora";
    fs::create_directories(fora);
    Comando servindo("sh",
                     "sh " + shell_quoted(QND_DEMO_SCRIPT) + " --serve --folder " + shell_quoted(pasta_.string()) +
                         " --out " + shell_quoted(QND_OUTPUT_DIR),
                     fora);
    ASSERT_TRUE(servindo.disse("Ctrl+C stops the server", std::chrono::seconds(60))) << servindo.dito() << servindo.erros();
    const std::string dito = servindo.dito();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dito, m, std::regex("written: ([^\n]+)\n"))) << dito;
    const fs::path amostra = m[1].str();
    EXPECT_EQ(amostra.parent_path(), fs::canonical(pasta_) / "declaracoes" / "2");
    EXPECT_TRUE(fs::is_regular_file(amostra));
    EXPECT_FALSE(fs::exists(amostra.parent_path() / "12345678.REC")) << "sent, not left for the client";
    EXPECT_EQ(guardadas(), antes);
    ASSERT_TRUE(std::regex_search(dito, m, std::regex("\n   (env QND_WINDIR=[^\n]+)\n"))) << dito;
    const std::string cliente = m[1].str();
    EXPECT_EQ(cliente, "env QND_WINDIR=" + shell_quoted(config.string()) + " XDG_DATA_HOME=" +
                           shell_quoted((fs::canonical(pasta_) / "dados").string()) + " " +
                           shell_quoted((fs::canonical(QND_OUTPUT_DIR) / "quendaloft").string()));

    // The port it serves is the one the demo's settings now name: the
    // sample sent with them is delivered.
    const int porta = relato(dito).porta;
    ASSERT_NE(porta, 0) << dito;
    EXPECT_EQ(qnd::profile::get_int(config / "Korvane32.ini", "Recepcao", "Porta", 0), porta);
    const Execucao envio = enviar_com_a_demo(pasta_, fora / "decl");
    EXPECT_EQ(envio.status, 0) << envio.saida;
    EXPECT_EQ(guardadas(), antes + 1);

    EXPECT_EQ(servindo.parar(), 0) << servindo.dito() << servindo.erros();
    EXPECT_NE(servindo.dito().find("reception server stopped"), std::string::npos) << servindo.dito();
    EXPECT_FALSE(alguem_escuta(porta)) << "the server outlived the demo";
    EXPECT_FALSE(fs::exists(pasta_ / "servidor.porta"));
}

// The root the demo's server names as accepted: kept in the demo's folder,
// named in the command the set-up prints, run after run; a file that holds
// no root filter line is refused before anything is made.
TEST_F(Demo, AcceptedRootIsKeptForTheServerAndAFileWithoutOneIsRefused) {
    const std::string linha = "A1B2C3D4E5F60718293A4B5C6D7E8F9012345678;1234abcd;AC Raiz de Teste Quendaloft;";
    gravar(pasta_ / "raiz.txt", linha + "\n");
    const std::string preparo = "sh " + shell_quoted(std::string(QND_SOURCE_DIR) + "/tools/reception-server/demo-setup.sh");
    const auto preparar = [&](const fs::path& config, const std::string& extra) {
        return rodar("QND_WINDIR=" + shell_quoted(config.string()) + " " + preparo + " " + extra + " " + shell_quoted(QND_OUTPUT_DIR));
    };

    struct Caso {
        const char* nome;
        std::string conteudo;  // empty: no file at all
        const char* motivo;
    };
    const Caso ruins[] = {
        {"no file", "", ": No such file or directory\n"},
        {"not a filter line", "hello\n", " holds no root filter line"},
        {"a filter line without its name", "A1B2C3;1234;\n", " holds no root filter line"},
        {"a name that runs past its end", "A1B2C3;1234;AC Raiz;mais\n", " holds no root filter line"},
    };
    for (const Caso& c : ruins) {
        SCOPED_TRACE(c.nome);
        const fs::path arquivo = pasta_ / "ruim.txt";
        fs::remove(arquivo);
        if (!c.conteudo.empty()) gravar(arquivo, c.conteudo);
        const fs::path config = pasta_ / "ruim";
        const Execucao e = preparar(config, "--accepted-root " + shell_quoted(arquivo.string()));
        EXPECT_EQ(e.status, 2) << e.saida;
        EXPECT_NE(e.saida.find(arquivo.string() + c.motivo), std::string::npos) << e.saida;
        EXPECT_FALSE(fs::exists(config)) << "made the configuration folder";
    }

    const fs::path config = pasta_ / "config";
    const Execucao primeira = preparar(config, "--accepted-root " + shell_quoted((pasta_ / "raiz.txt").string()));
    ASSERT_EQ(primeira.status, 0) << primeira.saida;
    EXPECT_NE(primeira.saida.find("accepted certificate root: AC Raiz de Teste Quendaloft"), std::string::npos)
        << primeira.saida;
    EXPECT_EQ(qnd::testing::file_contents(config / "recepcao" / "raiz-aceita.txt"), linha + "\n");
    const std::string versao = "--version-text " + shell_quoted("0;0;" + linha);
    EXPECT_NE(primeira.saida.find(versao), std::string::npos) << primeira.saida;
    const Execucao segunda = preparar(config, "");
    ASSERT_EQ(segunda.status, 0) << segunda.saida;
    EXPECT_NE(segunda.saida.find(versao), std::string::npos) << segunda.saida;
}

}  // namespace
