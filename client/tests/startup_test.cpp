// Start-up of the client, from the INI file to the sheet, each case with its
// own installation and every message answered by the scripted responder.
#include "client_fixture.hpp"

#include "platform/gui/window_titles.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>

#ifdef QND_HAVE_XCB
#include "platform/testing/x_server.hpp"
#endif

namespace qnd::client::testes {
namespace {

const std::string kReinstale =
    latin1(u8"Não foi possível executar o programa Quendaloft. Reinstale o aplicativo.").str();
const std::string kSemEspaco =
    latin1(u8"Não existe espaço disponível em disco para execução deste programa.").str();
const std::string kParametro = latin1(
    u8"O programa gerador está passando um parâmetro inválido. Feche o programa gerador de sua "
    u8"aplicação e execute o Quendaloft diretamente a partir do Windows.").str();
const std::string kParametro2 = latin1(
    u8"O programa gerador está passando um parâmetro inválido.\nFeche o programa gerador de sua "
    u8"aplicação e execute o Quendaloft diretamente a partir do Windows.").str();
const std::string kInstancia = latin1(
    u8"Já existe uma instância do Quendaloft aberta. Feche-a e acione novamente a transmissão "
    u8"desta declaração no programa gerador da declaração.").str();

std::string substituir(std::string s, const std::string& de, const std::string& para) {
    for (auto p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
    return s;
}

struct Caso {
    const char* nome;
    const char* ini;                  // nullptr: no INI file
    std::string linha;                // {DECL}: a declaration that exists; {RAIZ}: the test folder
    std::string mensagem;             // the one expected prompt ("" none); {RAIZ} and {DECL} too
    bool folha;                       // the sheet runs
    const char* origem = "A";
    const char* codigo = "";
    int quiosque = 0;
    const char* legenda = "Quendaloft";
    int pagina = 0;
    const char* unidade = "";
};

class Inicio : public Instalacao {
public:
    using Instalacao::programa_;
    using Instalacao::raiz_;

protected:
    int ultimo_status_ = -1;

    void executar(const Caso& c) {
        SCOPED_TRACE(c.nome);
        const fs::path decl_dir = raiz_ / "Declaracoes";
        fs::create_directories(decl_dir);
        const fs::path decl = decl_dir / "Plvt2008.Dec";
        std::ofstream(decl) << "declaracao";
        janelas_->abertas.insert("Gerador");
        if (c.ini) escrever_ini(c.ini);

        auto expandir = [&](const std::string& s) {
            return substituir(substituir(s, "{DECL}", decl.string()), "{RAIZ}", raiz_.string());
        };
        qnd::testing::ScriptedResponder respostas;
        if (!c.mensagem.empty()) respostas.expect(expandir(c.mensagem));

        CQuendaloftApp app(ambiente());
        EXPECT_FALSE(app.InitInstance(expandir(c.linha)));
        ultimo_status_ = app.ExitInstance();
        EXPECT_EQ(vista_.executada, c.folha);
        if (!c.folha) return;
        EXPECT_EQ(app.letra_origem(), c.origem);
        EXPECT_EQ(app.codigo_origem(), c.codigo);
        EXPECT_EQ(app.trava_quiosque(), c.quiosque != 0);
        EXPECT_EQ(vista_.legenda, QString::fromUtf8(c.legenda));
        EXPECT_EQ(vista_.pagina, c.pagina);
        EXPECT_EQ(vista_.unidade, expandir(c.unidade));
        EXPECT_EQ(vista_.sair_habilitado, c.quiosque == 0);
        EXPECT_EQ(vista_.diretorio_atual, fs::canonical(raiz_ / "trabalho"));
    }
};

TEST_F(Inicio, OriginsAndCodes) {
    const Caso casos[] = {
        {"plain user", "[Qnd-lft]\r\nOrigem=A\r\nCodOrigem=\r\n", "", "", true},
        {"unit R", "[Qnd-lft]\r\nOrigem=R\r\nCodOrigem=12345679\r\n", "", "", true, "R", "1234567", 0,
         "Quendaloft - Tolmira"},
        {"unit R bad", "[Qnd-lft]\r\nOrigem=R\r\nCodOrigem=12345670\r\n", "", kReinstale, false},
        {"self-service U", "[Qnd-lft]\r\nOrigem=U\r\nCodOrigem=12345679\r\n", "", "", true, "U", "1234567", 0,
         "Quendaloft - Auto-atendimento Tolmira"},
        {"self-service U bad", "[Qnd-lft]\r\nOrigem=U\r\nCodOrigem=01839483\r\n", "", kReinstale, false},
        {"bank B", "[Qnd-lft]\r\nOrigem=B\r\nCodOrigem=00112343\r\n", "", "", true, "B", "0011234", 0,
         "Quendaloft - Rede Bancária"},
        {"bank B bad", "[Qnd-lft]\r\nOrigem=B\r\nCodOrigem=00112340\r\n", "", kReinstale, false},
        {"lower case and blanks", "[QND-LFT]\r\norigem= b \r\ncodorigem=00112343\r\n", "", "", true, "B",
         "0011234", 0, "Quendaloft - Rede Bancária"},
        {"kiosk W", "[Qnd-lft]\r\nOrigem=W\r\nCodOrigem=12345679\r\n", "", "", true, "U", "1234567", 1,
         "Quendaloft - Auto-atendimento Tolmira"},
        {"kiosk W bad", "[Qnd-lft]\r\nOrigem=W\r\nCodOrigem=12345678\r\n", "", kReinstale, false},
        {"unknown letter", "[Qnd-lft]\r\nOrigem=X\r\nCodOrigem=12345679\r\n", "", "", true},
        {"origin without code", "[Qnd-lft]\r\nOrigem=R\r\n", "", kReinstale, false},
        {"drive remembered", "[Qnd-lft]\r\nHelp=x\r\nPath=y\r\nOrigem=A\r\nDrive=a:\r\n", "", "", true, "A", "", 0, "Quendaloft", 0,
         "A:"},
    };
    for (const auto& c : casos) {
        fs::remove(ini());
        vista_ = {};
        executar(c);
    }
}

TEST_F(Inicio, UnknownLetterIsRewrittenAsPlainUser) {
    executar({"unknown", "[Qnd-lft]\r\nOrigem=Z\r\nCodOrigem=12345679\r\n", "", "", true});
    EXPECT_EQ(valor_ini("Origem"), "A");
    EXPECT_EQ(valor_ini("CodOrigem"), "");
}

TEST_F(Inicio, NoIniFileWritesTheDefaultSection) {
    executar({"no INI", nullptr, "", "", true});
    EXPECT_EQ(valor_ini("Origem"), "A");
    EXPECT_EQ(valor_ini("CodOrigem"), "");
    EXPECT_EQ(valor_ini("Versao"), "200802");
    EXPECT_EQ(valor_ini("ModuloPAR"), "1");
    EXPECT_EQ(valor_ini("Path"), programa_.string());
    EXPECT_EQ(valor_ini("Help"), (programa_ / "quendaloft.ajuda").string());
    EXPECT_EQ(valor_ini("Programa"), (programa_ / "quendaloft").string());
    EXPECT_TRUE(valor_ini("Drive").has_value());
    EXPECT_TRUE(valor_ini("Diretorio").has_value());
}

// A key missing gets its default; every key that has a value keeps it, be
// it where the code tables are kept or the origin an installer stored.
TEST_F(Inicio, DefaultsGoOnlyWhereAKeyHasNoValue) {
    const std::string propria = (raiz_ / "minhas-tabelas").string();
    executar({"Help missing", ("[Qnd-lft]\r\nOrigem=A\r\nPath=" + propria + "\r\nModuloPAR=0\r\nVersao=\r\n").c_str(),
              "", "", true});
    EXPECT_EQ(valor_ini("Path"), propria);
    EXPECT_EQ(valor_ini("ModuloPAR"), "0");
    EXPECT_EQ(valor_ini("Origem"), "A");
    EXPECT_EQ(valor_ini("Help"), (programa_ / "quendaloft.ajuda").string());
    EXPECT_EQ(valor_ini("Versao"), "200802") << "a key without a value is a missing one";

    // An origin whose code is missing: the code's default goes in, the
    // origin stays, and the start still ends with the reinstall message.
    fs::remove(ini());
    vista_ = {};
    executar({"code missing", "[Qnd-lft]\r\nOrigem=R\r\nHelp=x\r\nPath=y\r\n", "", kReinstale, false});
    EXPECT_EQ(valor_ini("Origem"), "R");
    EXPECT_EQ(valor_ini("CodOrigem"), "");
    EXPECT_EQ(valor_ini("Path"), "y");
}

// A section with every key the start-up reads, as the demo's set-up writes
// it, is read without a byte written.
TEST_F(Inicio, ACompleteSectionIsLeftAsItIs) {
    const std::string completa = "[Qnd-lft]\r\nHelp=" + (programa_ / "quendaloft.ajuda").string() +
                                 "\r\nPrograma=" + (programa_ / "quendaloft").string() +
                                 "\r\nVersao=200802\r\nDrive= \r\nDiretorio= \r\nPath=" +
                                 (raiz_ / "windows" / "QNDLFT").string() +
                                 "\r\nModuloPAR=1\r\nOrigem=A\r\nCodOrigem=\r\n";
    executar({"complete", completa.c_str(), "", "", true});
    EXPECT_EQ(qnd::testing::file_contents(ini()), completa);
}

TEST_F(Inicio, NoHelpPagesAsksToReinstallAndWritesNothing) {
    fs::remove_all(programa_ / "quendaloft.ajuda");
    executar({"no help", nullptr, "", kReinstale, false});
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(Inicio, MissingHelpKeyWithoutHelpPagesEndsTheStart) {
    // A key other than the origin missing: the default section cannot be
    // written without the help pages, so the installation is broken.
    fs::remove_all(programa_ / "quendaloft.ajuda");
    executar({"no help key", "[Qnd-lft]\r\nOrigem=A\r\n",
              "", latin1(u8"O caminho onde está instalado o Quendaloft é muito longo.").str(), false});
}

TEST_F(Inicio, SmallVolumeRefusesToStart) {
    const auto capacidade = [&](std::uint64_t bytes) {
        std::ofstream(raiz_ / "windows" / "volumes.ini")
            << "[P:]\r\nRoot=" << programa_.string() << "\r\nKind=fixed\r\nCapacity=" << bytes << "\r\n";
    };
    capacidade(10ull * 1024 * 1024);  // the help page takes a few bytes of it
    executar({"9 MiB free", "[Qnd-lft]\r\nOrigem=A\r\n", "", kSemEspaco, false});
    capacidade(11ull * 1024 * 1024);
    vista_ = {};
    executar({"10 MiB free", "[Qnd-lft]\r\nOrigem=A\r\n", "", "", true});
}

TEST_F(Inicio, CommandLineForms) {
    const char* ini = "[Qnd-lft]\r\nOrigem=A\r\n";
    const Caso casos[] = {
        {"declaration", ini, "Gerador&{DECL}&", "", true, "A", "", 0, "Quendaloft", 1, "{DECL}"},
        {"declaration and rest", ini, "Gerador&  {DECL} &resto", "", true, "A", "", 0, "Quendaloft", 1, "{DECL}"},
        {"no declaration", ini, "Gerador&&", "", true, "A", "", 0, "Quendaloft", 0, ""},
        {"diskette", ini, "Gerador&a:&", "", true, "A", "", 0, "Quendaloft", 0, "A:"},
        {"short name", ini, "Gerador&C:&", "", true, "A", "", 0, "Quendaloft", 0, ""},
        {"one ampersand", ini, "Gerador&{DECL}", kParametro, false},
        {"no ampersand", ini, "Gerador", kParametro, false},
        {"unopenable", ini, "Gerador&{RAIZ}/nada.dec&",
         latin1(u8"Não foi possível abrir o arquivo declaração ").str() + "{RAIZ}/nada.dec" +
             latin1(u8" especificado.").str(),
         false},
        {"caller not found", ini, "Outro&{DECL}&", kParametro2, false},
        {"no caller title", ini, "&{DECL}&", "", true, "A", "", 0, "Quendaloft", 1, "{DECL}"},
        {"folder as declaration", ini, "Gerador&{RAIZ}&",
         latin1(u8"Não foi possível abrir o arquivo declaração ").str() + "{RAIZ}" +
             latin1(u8" especificado.").str(),
         false},
    };
    for (const auto& c : casos) {
        vista_ = {};
        executar(c);
    }
}

TEST_F(Inicio, HandedOverDeclarationIsSplitWithItsCaseKept) {
    escrever_ini("[Qnd-lft]\r\nOrigem=A\r\n");
    janelas_->abertas.insert("Gerador PLVT");
    fs::create_directories(raiz_ / "Decl");
    std::ofstream(raiz_ / "Decl" / "Mensal.Dec") << "x";
    CQuendaloftApp app(ambiente());
    app.InitInstance("Gerador PLVT&" + (raiz_ / "Decl" / "Mensal.Dec").string() + "&");
    ASSERT_TRUE(vista_.executada);
    EXPECT_TRUE(app.declaracao_informada());
    EXPECT_EQ(app.modo_inicio(), 1);
    EXPECT_EQ(app.diretorio_declaracao(), (raiz_ / "Decl").string());
    EXPECT_EQ(app.nome_arquivo_declaracao(), "Mensal.Dec");
    EXPECT_EQ(app.titulo_janela_chamadora(), "Gerador PLVT");
    EXPECT_EQ(fs::current_path(), diretorio_anterior_);  // back where it was started

    // Ending hands the focus back to the caller.
    app.ExitInstance();
    EXPECT_EQ(janelas_->trazidas, 1);
    EXPECT_EQ(janelas_->procuradas.back(), "Gerador PLVT");
}

TEST_F(Inicio, StartedDirectlyLooksForNoCaller) {
    escrever_ini("[Qnd-lft]\r\nOrigem=A\r\n");
    CQuendaloftApp app(ambiente());
    app.InitInstance("");
    ASSERT_TRUE(vista_.executada);
    EXPECT_EQ(app.modo_inicio(), 2);
    EXPECT_EQ(app.contexto_ajuda(), 1000);  // the welcome page took over
    app.ExitInstance();
    EXPECT_TRUE(janelas_->procuradas.empty());
    EXPECT_EQ(janelas_->trazidas, 0);
}

// The exit status tells a script or a calling program how the start ended:
// 0 when the sheet ran, 1 when start-up refused.
TEST_F(Inicio, ExitStatusByHowTheStartEnds) {
    const char* ini = "[Qnd-lft]\r\nOrigem=A\r\n";
    struct Status {
        Caso caso;
        int status;
        std::function<void(Inicio&)> antes = {};
    };
    const Status casos[] = {
        {{"started directly", ini, "", "", true}, 0},
        {{"declaration handed over", ini, "Gerador&{DECL}&", "", true, "A", "", 0, "Quendaloft", 1, "{DECL}"}, 0},
        {{"bad command line", ini, "Gerador&{DECL}", kParametro, false}, 1},
        {{"missing declaration", ini, "Gerador&{RAIZ}/nada.dec&",
          latin1(u8"Não foi possível abrir o arquivo declaração ").str() + "{RAIZ}/nada.dec" +
              latin1(u8" especificado.").str(),
          false},
         1},
        {{"caller's window not found", ini, "Outro&{DECL}&", kParametro2, false}, 1},
        {{"reinstall", "[Qnd-lft]\r\nOrigem=R\r\nCodOrigem=12345670\r\n", "", kReinstale, false}, 1},
        {{"no space", ini, "", kSemEspaco, false},
         1,
         [](Inicio& t) {
             std::ofstream(t.raiz_ / "windows" / "volumes.ini")
                 << "[P:]\r\nRoot=" << t.programa_.string() << "\r\nKind=fixed\r\nCapacity=1048576\r\n";
         }},
    };
    for (const Status& c : casos) {
        SCOPED_TRACE(c.caso.nome);
        fs::remove(raiz_ / "windows" / "volumes.ini");
        vista_ = {};
        if (c.antes) c.antes(*this);
        executar(c.caso);
        EXPECT_EQ(ultimo_status_, c.status);
    }
}

// The program itself: "--help" answers on standard output whatever the
// desktop, and without a desktop the program says so and fails.
TEST(Programa, HelpAndNoDesktop) {
    struct Execucao {
        const char* nome;
        QStringList argumentos;
        bool com_tela;
        int status;
        const char* saida;   // a fragment of standard output ("" none expected)
        const char* erro;    // a fragment of standard error
    };
    const Execucao casos[] = {
        {"help", {"--help"}, true, 0, "quendaloft '<", ""},
        {"help without a desktop", {"--help"}, false, 0, "quendaloft '<", ""},
        {"no desktop", {}, false, 1, "", "nenhuma tela gr\xC3\xA1" "fica"},
        {"no desktop, a declaration handed over", {"Gerador&/x.dec&"}, false, 1, "", "nenhuma tela gr\xC3\xA1" "fica"},
    };
    for (const Execucao& c : casos) {
        SCOPED_TRACE(c.nome);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_CTYPE"}) env.remove(v);
        if (c.com_tela) env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");  // a UTF-8 terminal
        QProcess programa;
        programa.setProcessEnvironment(env);
        programa.start(QString::fromUtf8(QND_OUTPUT_DIR "/quendaloft"), c.argumentos);
        ASSERT_TRUE(programa.waitForFinished(20000));
        EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(programa.exitCode(), c.status);
        const std::string saida = programa.readAllStandardOutput().toStdString();
        const std::string erro = programa.readAllStandardError().toStdString();
        if (*c.saida != 0) {
            EXPECT_NE(saida.find(c.saida), std::string::npos) << saida;
        } else {
            EXPECT_TRUE(saida.empty()) << saida;
        }
        if (*c.erro != 0) {
            EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        }
    }
}

// Runs the exit probe in `modo` (see sonda_saida.cpp): the seconds from its
// window's close to its end; a failed run fails the test and counts as forever.
double segundos_ate_o_fim(const QProcessEnvironment& env, const char* modo) {
    QProcess sonda;
    sonda.setProcessEnvironment(env);
    sonda.start(QString::fromUtf8(QND_SONDA_SAIDA), {QString::fromLatin1(modo)});
    const bool terminou = sonda.waitForFinished(30000);
    const double fim = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    bool lido = false;
    const double fechada = sonda.readAllStandardOutput().trimmed().toDouble(&lido);
    if (!terminou || sonda.exitCode() != 0 || !lido) {
        ADD_FAILURE() << modo << ": the probe did not run its sheet to the end: "
                      << sonda.readAllStandardError().toStdString();
        return 1e9;
    }
    return fim - fechada;
}

// Once its window has closed the program ends at once: a declaration program
// waiting for it (or a user watching it) waits for nothing after "Sair".
TEST_F(Inicio, TheProgramEndsAtOnceAfterItsWindowCloses) {
    // Its own leak check at exit would be timed too; the suite's other runs do it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    for (int vez = 0; vez < 3; ++vez) {
        // Far above the few milliseconds it takes, far below the seconds a wait would add.
        EXPECT_LT(segundos_ate_o_fim(env, "cliente"), 1.0) << vez;
    }
}

#ifdef QND_HAVE_XCB

// On an X11 desktop, whose clipboard manager answers when it likes (this one
// never does): the program still ends at once, also after text was selected
// in its window, which Qt would otherwise hand to the manager first.
class SaidaNaAreaDeTrabalho : public qnd::testing::XServer {};

TEST_F(SaidaNaAreaDeTrabalho, ASelectionDoesNotHoldTheEndBack) {
    const xcb_window_t gerente = window(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "gerente da area de transferencia");
    xcb_set_selection_owner(connection_, gerente, atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
    xcb_flush(connection_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display_));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    for (const char* modo : {"cliente", "selecao"}) {
        // Qt gives a manager five seconds; the program's own end takes milliseconds.
        EXPECT_LT(segundos_ate_o_fim(env, modo), 1.0) << modo;
    }
}

#endif

// A second start while the client runs: the running copy is another process.
class SegundaInstancia : public Instalacao {
protected:
    void TearDown() override {
        if (primeira_.state() != QProcess::NotRunning) {
            primeira_.terminate();
            if (!primeira_.waitForFinished(5000)) primeira_.kill();
            primeira_.waitForFinished(5000);
        }
        Instalacao::TearDown();
    }
    QProcess primeira_;
};

TEST_F(SegundaInstancia, IsRefusedAndTheFirstIsRaised) {
    escrever_ini("[Qnd-lft]\r\nOrigem=R\r\nCodOrigem=12345679\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    primeira_.setProcessEnvironment(env);
    primeira_.start(QString::fromUtf8(QND_OUTPUT_DIR "/quendaloft"), {});
    ASSERT_TRUE(primeira_.waitForStarted(5000));
    const std::string titulo = latin1(u8"Quendaloft - Tolmira").str();
    ASSERT_TRUE(qnd::testing::wait_until([&] { return qnd::window_title_open(titulo); }, 15000))
        << primeira_.readAllStandardError().toStdString();

    {
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(kInstancia);
        CQuendaloftApp app(ambiente());
        app.InitInstance("Gerador&&");
        EXPECT_FALSE(vista_.executada);
        EXPECT_EQ(app.ExitInstance(), 1) << "a declaration program is told the start was refused";
    }
    {
        qnd::testing::ScriptedResponder respostas;  // started directly: no message
        CQuendaloftApp app(ambiente());
        app.InitInstance("");
        EXPECT_FALSE(vista_.executada);
        EXPECT_EQ(app.ExitInstance(), 0) << "the running copy was brought forward, as asked";
    }
    // Another origin's title is not taken.
    escrever_ini("[Qnd-lft]\r\nOrigem=A\r\n");
    CQuendaloftApp app(ambiente());
    app.InitInstance("");
    EXPECT_TRUE(vista_.executada);
}

}  // namespace
}  // namespace qnd::client::testes
