// The code-table download against a real web server on loopback (Python's
// http.server), its dialog under the offscreen platform, and the export.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "transmission/atualizacao.hpp"
#include "transmission/korvane32.hpp"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so the
// request-log checks compare equal to "" whether the log is empty or absent.
std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Truncates and writes in binary mode, so the "\r\n" endings reach the disk as written.
void gravar(const fs::path& p, const std::string& conteudo) {
    std::ofstream(p, std::ios::binary) << conteudo;
}

// The fixed seed gives the same bytes on every run, and masking to the low eight bits lets any
// byte value appear, so the download is checked on binary data rather than text.
std::string bytes_aleatorios(std::size_t n) {
    std::mt19937 gerador(20050);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gerador() & 0xFF);
    return s;
}

// Each test gets a fresh folder tree, a Python web server child serving raiz_/web, and a local
// table holding "tabela antiga\r\n" that every failing case must leave as it was.
class AtualizacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        raiz_ = qnd::testing::temp_folder("atualizacao");
        publico_ = raiz_ / "web" / "publico" / "korvane";
        local_ = raiz_ / "local";
        fs::create_directories(publico_);
        fs::create_directories(local_);
        registro_ = raiz_ / "pedidos.log";
        // The test learns the server's port by waiting for this file and reading it, so no fixed
        // port is needed.
        const fs::path porta = raiz_ / "porta";
        const std::string script = std::string(QND_SOURCE_DIR) + "/transmission/tests/servidor_http.py";
        const std::string web = (raiz_ / "web").string();
        const std::string p = porta.string();
        const std::string r = registro_.string();
        // In the child, execlp replaces the process; if it fails, _exit(127) ends the child at
        // once without running the parent's test cleanup.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("python3", "python3", script.c_str(), web.c_str(), p.c_str(), r.c_str(), nullptr);
            ::_exit(127);
        }
        // An ASSERT here ends SetUp, but TearDown still runs and stops a child that was started.
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(qnd::testing::wait_until([&] { return fs::exists(porta); }, 15000))
            << "the web server did not start";
        // The file's content is pasted as-is after the colon, so it must hold only the port
        // digits.
        host_ = "127.0.0.1:" + ler(porta);
        tabela_ = local_ / "PLVT2005.DAT";
        gravar(tabela_, "tabela antiga\r\n");
    }

    // SIGTERM then waitpid, so no child outlives its test; with pid_ still -1 after a failed fork,
    // nothing is signalled.
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    kv::PedidoTabelaCodigos pedido(const std::string& nome) const {
        return kv::PedidoTabelaCodigos{host_, nome, tabela_.string()};
    }

    // Nothing but the table in its folder: no temporary file left behind.
    void pasta_limpa() const {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(local_)) nomes.push_back(e.path().filename().string());
        EXPECT_EQ(nomes, std::vector<std::string>{"PLVT2005.DAT"});
    }

    qnd::testing::ScopedNoProxy ambiente_;
    fs::path raiz_, publico_, local_, registro_, tabela_;
    std::string host_;
    pid_t pid_ = -1;
};

// An odd length, 307217 bytes, so the last chunk is partial for any power-of-two buffer size.
TEST_F(AtualizacaoTest, DownloadsTheTableByteForByteWithItsProgress) {
    const std::string conteudo = bytes_aleatorios(300 * 1024 + 17);
    gravar(publico_ / "PLVT2005.DAT", conteudo);

    kv::CAtualizacaoDlg dlg(pedido("PLVT2005.DAT"));
    int maior = 0;
    QTimer observador;
    QObject::connect(&observador, &QTimer::timeout, [&] { maior = std::max(maior, dlg.progresso()->value()); });
    observador.start(1);
    const int r = dlg.exec();
    EXPECT_EQ(r, 200);
    EXPECT_EQ(dlg.progresso()->value(), 100);
    // Compared with == inside EXPECT_TRUE, so a failure does not print both 300 KiB strings.
    EXPECT_TRUE(ler(tabela_) == conteudo) << "the table differs from the server's file";
    pasta_limpa();

    const std::string log = ler(registro_);
    // Each expected text ends with "\n", so it must match the logged line through its end: a
    // longer value would not pass.
    EXPECT_NE(log.find("GET /publico/korvane/PLVT2005.DAT HTTP/1.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("User-Agent: Korvane32\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Accept: */*\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Pragma: no-cache\n"), std::string::npos) << log;
}

// Each failure code comes back as the return value, and the table and folder must be untouched, so
// a partial body must never replace the table or stay behind as a temporary file.
TEST_F(AtualizacaoTest, FailuresLeaveTheOldTableAsItWas) {
    struct Caso {
        const char* nome;
        int esperado;
    };
    const Caso casos[] = {
        {"AUSENTE.DAT", 404},
        {"corte.dat", 12030},   // the server closes in the middle of the body
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(kv::atualizar_tabela(pedido(c.nome)), c.esperado);
        EXPECT_EQ(ler(tabela_), "tabela antiga\r\n");
        pasta_limpa();
    }
}

TEST_F(AtualizacaoTest, ANameThatIsNoFileIsNotAsked) {
    // Dot segments would be resolved away and an empty name asks for the
    // folder: either way the answer would be some other object, a listing
    // say, written over the table.
    gravar(publico_ / "index.html", "listagem");
    for (const char* nome : {"", ".", ".."}) {
        SCOPED_TRACE(std::string("name '") + nome + "'");
        // All three names give 12005, and the empty log after the loop shows the check comes
        // before any connection.
        EXPECT_EQ(kv::atualizar_tabela(pedido(nome)), 12005);
        EXPECT_EQ(ler(tabela_), "tabela antiga\r\n");
        pasta_limpa();
    }
    EXPECT_EQ(ler(registro_), "") << "the server was asked";
}

TEST_F(AtualizacaoTest, NoServerListeningGivesTheConnectError) {
    // A port that was free a moment ago.
    kv::PedidoTabelaCodigos p = pedido("PLVT2005.DAT");
    p.servidor_web = "127.0.0.1:1";
    EXPECT_EQ(kv::atualizar_tabela(p), 12029);
    EXPECT_EQ(ler(tabela_), "tabela antiga\r\n");
}

TEST_F(AtualizacaoTest, AnswerWithoutLengthIsStillWritten) {
    kv::CAtualizacaoDlg dlg(pedido("semtamanho.dat"));
    EXPECT_EQ(dlg.exec(), 200);
    std::string esperado;
    // The expected body is 50 runs of 1000 bytes valued 0 to 49, 50000 bytes in all.
    for (int i = 0; i < 50; ++i) esperado += std::string(1000, static_cast<char>(i));
    EXPECT_TRUE(ler(tabela_) == esperado);
    // Without a length the bar only shows activity.
    EXPECT_EQ(dlg.progresso()->maximum(), 0);
}

TEST_F(AtualizacaoTest, CancelStopsTheWorkerAndKeepsTheOldTable) {
    kv::CAtualizacaoDlg dlg(pedido("lento.dat"));
    // Going through qnd::latin1 and back with fromLatin1 gives the accented text as a QString, so
    // the dialog must show the same characters.
    EXPECT_EQ(dlg.windowTitle(), QString::fromLatin1(qnd::latin1(u8"Atualização").c_str()));
    EXPECT_EQ(dlg.status()->text(),
              QString::fromLatin1(qnd::latin1(u8"Atualizando a Tabela de Tributos da PLVT...").c_str()));
    QTimer observador;
    bool cancelado = false;
    QObject::connect(&observador, &QTimer::timeout, [&] {
        // Waiting for a value of at least 1 puts the cancel in the middle of the download; the
        // flag makes it happen only once.
        if (cancelado || dlg.progresso()->value() < 1) return;
        cancelado = true;
        qnd::testing::save_screenshot(&dlg, "atualizacao");
        dlg.botao_cancelar()->click();
    });
    observador.start(5);
    // 2000 is the result of a cancelled download, for the button and for Escape alike.
    EXPECT_EQ(dlg.exec(), 2000);
    EXPECT_TRUE(cancelado);
    EXPECT_EQ(ler(tabela_), "tabela antiga\r\n");
    pasta_limpa();
}

TEST_F(AtualizacaoTest, EscapeCancelsLikeTheButton) {
    kv::CAtualizacaoDlg dlg(pedido("lento.dat"));
    // The key press comes 100 ms after exec() has started its loop; parenting the timer on dlg
    // drops it if the dialog goes first.
    QTimer::singleShot(100, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), 2000);
    EXPECT_EQ(ler(tabela_), "tabela antiga\r\n");
}

TEST_F(AtualizacaoTest, GoesThroughTheProxyOfTheEnvironment) {
    gravar(publico_ / "PLVT2005.DAT", "tabela nova\r\n");
    ::setenv("http_proxy", ("http://" + host_).c_str(), 1);
    kv::PedidoTabelaCodigos p = pedido("PLVT2005.DAT");
    // The .invalid name cannot resolve, so only the proxy from http_proxy can deliver the request,
    // and the log must show the absolute URL a proxy receives.
    p.servidor_web = "tabelas.invalid";
    EXPECT_EQ(kv::atualizar_tabela(p), 200);
    EXPECT_EQ(ler(tabela_), "tabela nova\r\n");
    const std::string log = ler(registro_);
    EXPECT_NE(log.find("GET http://tabelas.invalid/publico/korvane/PLVT2005.DAT HTTP/1.1\n"), std::string::npos)
        << log;
}

TEST_F(AtualizacaoTest, LocalFileThatCannotBeMadeGivesItsCause) {
    kv::PedidoTabelaCodigos p = pedido("PLVT2005.DAT");
    p.caminho_local = (raiz_ / "nao-existe" / "PLVT2005.DAT").string();
    EXPECT_EQ(kv::atualizar_tabela(p), 3);   // bad path
    // The empty log shows the local file is made before the server is asked.
    EXPECT_EQ(ler(registro_), "") << "the server was asked although the file could not be made";
}

TEST_F(AtualizacaoTest, TheExportReadsTheWebHostFromTheSettings) {
    const std::string conteudo = bytes_aleatorios(10000);
    gravar(publico_ / "PLVT2005.DAT", conteudo);
    const fs::path config = raiz_ / "config";
    fs::create_directories(config);
    gravar(config / "Korvane32.ini", "[Recepcao]\r\nServidorWeb=" + host_ + "\r\n");
    int r = 0;
    {
        // The scope restores QND_WINDIR before the checks, so the settings file is found only
        // during the call.
        const qnd::testing::ScopedEnv windir("QND_WINDIR", config.string());
        r = KVAtualizaTabelaCodigos("PLVT2005.DAT", tabela_.c_str());
    }
    EXPECT_EQ(r, 200);
    EXPECT_TRUE(ler(tabela_) == conteudo);
    // The upper-case export with an empty local path gives the bad-path code 3.
    EXPECT_EQ(KVATUALIZATABELACODIGOS("PLVT2005.DAT", ""), 3);
}

TEST(PedidoTabelaCodigos, TheRemoteNameIsOnePathSegment) {
    const kv::PedidoTabelaCodigos p{"web.example:8080", "a b/../x?y", "t"};
    // The name is percent-encoded as one path segment: space, slash and question mark become %20,
    // %2F and %3F, so ".." cannot climb out of /publico/korvane/.
    EXPECT_EQ(p.url(), "http://web.example:8080/publico/korvane/a%20b%2F..%2Fx%3Fy");
}

}  // namespace
