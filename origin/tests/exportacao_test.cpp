// The library as the installer meets it: loaded by name, its ordinals, the
// dialog run by CadastrarOrigem, the file it writes read back by the client,
// and CheckQuendaloftActive against our programs' windows (a real client
// process, through the library and through the wrapper command) and other
// programs' windows on an X server.
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "origin/tests/instalacao.hpp"
#include "origin/textos.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/gui/window_titles.hpp"
#include "platform/loader.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

#ifdef QND_HAVE_XCB
#include "platform/testing/x_server.hpp"
#endif

namespace qnd::origem::testes {
namespace {

using gui::from_latin1;
using Cadastrar = int (*)();
using Verificar = int (*)(const char*);

// The fixture opens the library by name and resolves both exports by symbol. Because SetUp asserts
// both are nonnull, every test in it can call them directly.
class Ostevira : public Instalacao {
protected:
    void SetUp() override {
        // The base SetUp runs first, creating the scratch folders and pointing QND_WINDIR and
        // XDG_RUNTIME_DIR at them before the library is opened.
        Instalacao::SetUp();
        biblioteca_ = Library::open("OSTEVIRA.DLL");
        ASSERT_TRUE(biblioteca_.ok()) << biblioteca_.error();
        cadastrar_ = biblioteca_.function<Cadastrar>("CadastrarOrigem");
        verificar_ = biblioteca_.function<Verificar>("CheckQuendaloftActive");
        ASSERT_NE(cadastrar_, nullptr);
        ASSERT_NE(verificar_, nullptr);
    }

    Library biblioteca_;
    Cadastrar cadastrar_ = nullptr;
    Verificar verificar_ = nullptr;
};

// Each function answers to two ordinals (1 and 3, 2 and 4) and also to an all-capitals symbol
// name. Ordinal 5 resolves to nothing.
TEST_F(Ostevira, OrdinalsAndBothNamesReachTheTwoFunctions) {
    EXPECT_EQ(biblioteca_.ordinal(1), reinterpret_cast<void*>(cadastrar_));
    EXPECT_EQ(biblioteca_.ordinal(3), reinterpret_cast<void*>(cadastrar_));
    EXPECT_EQ(biblioteca_.symbol("CADASTRARORIGEM"), reinterpret_cast<void*>(cadastrar_));
    EXPECT_EQ(biblioteca_.ordinal(2), reinterpret_cast<void*>(verificar_));
    EXPECT_EQ(biblioteca_.ordinal(4), reinterpret_cast<void*>(verificar_));
    EXPECT_EQ(biblioteca_.symbol("CHECKQUENDALOFTACTIVE"), reinterpret_cast<void*>(verificar_));
    EXPECT_EQ(biblioteca_.ordinal(5), nullptr);
    EXPECT_NE(reinterpret_cast<void*>(cadastrar_), reinterpret_cast<void*>(verificar_));
}

// Plays the user of the next modal dialog: notes what it shows, types into
// the fields named and presses a button.
class Usuario {
public:
    // The timer ticks every 10 ms on the event loop. agir therefore runs while a modal dialog is
    // inside its own loop.
    Usuario(std::map<QString, QString> campos, QString botao) : campos_(std::move(campos)), botao_(std::move(botao)) {
        relogio_.setInterval(10);
        QObject::connect(&relogio_, &QTimer::timeout, [this] { agir(); });
        relogio_.start();
    }

    bool viu = false;
    QString legenda;
    std::map<QString, bool> visiveis;

private:
    // agir acts once. The first tick that finds a modal widget records its caption and which line
    // edits are visible, fills those whose object name is a key of campos_, and then queues a
    // click on the button whose text equals botao_.
    void agir() {
        QWidget* d = QApplication::activeModalWidget();
        // viu keeps a later tick from handling the same dialog, or a second one, again.
        if (d == nullptr || viu) return;
        viu = true;
        legenda = d->windowTitle();
        for (auto* campo : d->findChildren<QLineEdit*>()) {
            visiveis[campo->objectName()] = campo->isVisible();
            if (auto it = campos_.find(campo->objectName()); it != campos_.end()) campo->setText(it->second);
        }
        for (auto* b : d->findChildren<QPushButton*>()) {
            if (b->text() == botao_) {
                // The click is queued with a zero delay, so it runs on the next pass of the
                // dialog's loop, after agir has returned.
                QTimer::singleShot(0, b, &QPushButton::click);
                return;
            }
        }
        // This is reached only when no button's text, including its ampersand, equals botao_.
        ADD_FAILURE() << "no button " << botao_.toStdString();
    }

    std::map<QString, QString> campos_;
    QString botao_;
    QTimer relogio_;
};

const QString kOk = QStringLiteral("&OK");
const QString kCancelar = QStringLiteral("&Cancelar");

// Only origins R, U and B are asked. Case and surrounding spaces do not matter, and only the first
// character counts. Other letters, an empty or missing Origem, another section or no file all
// return 0 without a dialog. Because Usuario cancels, every case returns 0 and leaves the bytes as
// written.
TEST_F(Ostevira, CadastrarOrigemAsksOnlyOriginsThatHaveACode) {
    struct Caso {
        const char* ini;     // nullptr: no file
        bool pergunta;
    };
    const Caso casos[] = {
        {"[Qnd-lft]\r\nOrigem=A\r\nCodOrigem=\r\n", false},
        {"[Qnd-lft]\r\nOrigem=W\r\nCodOrigem=\r\n", false},
        {"[Qnd-lft]\r\nOrigem=J\r\n", false},
        {"[Qnd-lft]\r\nOrigem=\r\n", false},
        {"[Qnd-lft]\r\nVersao=200802\r\n", false},
        {"[Outra]\r\nOrigem=R\r\n", false},
        {nullptr, false},
        {"[Qnd-lft]\r\nOrigem=R\r\n", true},
        {"[QND-LFT]\r\norigem = u \r\n", true},
        {"[Qnd-lft]\r\nOrigem=Rede\r\n", true},   // one character is read
        {"[Qnd-lft]\r\nOrigem=b\r\n", true},
    };
    for (const auto& c : casos) {
        const char* nome = c.ini != nullptr ? c.ini : "no file";
        // Removing the file left by the previous case lets the nullptr case really start with no
        // file.
        std::filesystem::remove(ini());
        if (c.ini != nullptr) escrever_ini(c.ini);
        // The dialog runs on this platform only for a test's script.
        qnd::testing::ScriptedResponder script;
        Usuario usuario({{"1000", "12345679"}, {"1001", "001"}, {"1002", "12343"}}, kCancelar);
        EXPECT_EQ(cadastrar_(), 0) << nome;
        // Running pending events lets a tick or queued click still waiting after cadastrar_
        // returns take effect before viu is checked.
        QApplication::processEvents();
        EXPECT_EQ(usuario.viu, c.pergunta) << nome;
        // Neither a cancelled dialog nor an origin without a code writes.
        EXPECT_EQ(std::filesystem::exists(ini()), c.ini != nullptr) << nome;
        if (c.ini != nullptr) {
            // The comparison is byte for byte, so even rewriting the same values with other
            // spacing or line endings would fail.
            EXPECT_EQ(bytes_ini(), c.ini) << nome;
        }
    }
}

// What the client makes of the file the library wrote.
struct Leitura {
    bool executou = false;
    std::string letra, codigo;
};

// cliente_le starts the client against the scratch installation with tipo_ambiente 0 and an
// executar_folha that only records it was reached. It runs InitInstance and returns the origin
// letter and code the client read.
Leitura cliente_le(const std::filesystem::path& programa, const std::filesystem::path& trabalho) {
    Leitura l;
    client::AmbienteInicio a;
    a.diretorio_programa = programa;
    a.diretorio_trabalho = trabalho;
    a.tipo_ambiente = [] { return 0; };
    a.executar_folha = [&](client::CQuendaloftDlg&) { l.executou = true; };
    // The current directory is saved and restored afterwards, so a change made while the client
    // starts does not leak into later cases.
    const auto antes = std::filesystem::current_path();
    {
        qnd::testing::ScriptedResponder nada;   // a refused start would show its message
        client::CQuendaloftApp app(std::move(a));
        app.InitInstance("");
        l.letra = app.letra_origem();
        l.codigo = app.codigo_origem();
    }
    std::filesystem::current_path(antes);
    return l;
}

// Lower-case u is read back as U. For R and U the client keeps the first seven of the eight digits
// typed, so "01839489" gives "0183948". For B, bank "001" and agency "12343" give "0011234": the
// bank's three digits, then the agency's first four.
TEST_F(Ostevira, TheCodeStoredIsTheOneTheClientThenReads) {
    struct Caso {
        const char* origem;   // as the installer left it
        std::map<QString, QString> campos;
        QString legenda;
        const char* letra;    // as the client reads it
        const char* codigo;   // the 7 digits it keeps
    };
    const Caso casos[] = {
        {"u", {{"1000", "01839489"}}, from_latin1(texto::kTituloUnidade), "U", "0183948"},
        {"R", {{"1000", "12345679"}}, from_latin1(texto::kTituloUnidade), "R", "1234567"},
        {"B", {{"1001", "001"}, {"1002", "12343"}}, from_latin1(texto::kTituloBanco), "B", "0011234"},
    };
    for (const auto& c : casos) {
        escrever_ini(std::string("[Qnd-lft]\r\nOrigem=") + c.origem + "\r\nCodOrigem=\r\n");
        qnd::testing::ScriptedResponder script;
        Usuario usuario(c.campos, kOk);
        // A return of 1 means the dialog was confirmed and the code was stored.
        EXPECT_EQ(cadastrar_(), 1) << c.origem;
        EXPECT_EQ(usuario.legenda, c.legenda) << c.origem;
        // Field 1000 is expected visible exactly when the case fills it, and likewise field 1001.
        EXPECT_EQ(usuario.visiveis["1000"], c.campos.count("1000") == 1) << c.origem;
        EXPECT_EQ(usuario.visiveis["1001"], c.campos.count("1001") == 1) << c.origem;

        // The client reads the Qnd-lft.ini the library has just written in the same scratch
        // installation.
        const auto depois = cliente_le(raiz_ / "programa", raiz_ / "trabalho");
        EXPECT_TRUE(depois.executou) << c.origem;
        EXPECT_EQ(depois.letra, c.letra) << c.origem;
        EXPECT_EQ(depois.codigo, c.codigo) << c.origem;
    }
}

// The argument is a list of titles separated by '&'. Each nonempty piece must equal a registered
// title exactly, in case and length, though either Latin-1 or UTF-8 is accepted. A result of 1
// means some piece matched.
TEST_F(Ostevira, CheckQuendaloftActiveLooksUpEachPieceExactly) {
    const WindowTitleRegistration cliente("Quendaloft - Rede Banc\xE1ria");   // Latin-1, as the client registers
    // The untitled registration gives an empty piece something it could match, so the
    // skipped-piece cases below really test the skipping.
    const WindowTitleRegistration sem_titulo("");
    struct Caso {
        const char* titulos;
        int aberto;
    };
    const Caso casos[] = {
        {"Quendaloft - Rede Banc\xE1ria", 1},
        {"Quendaloft - Rede Banc\xC3\xA1ria", 1},   // the same title in UTF-8, as a script passes it
        {"Quendaloft&Gerador&Quendaloft - Rede Banc\xE1ria", 1},
        {"Quendaloft - Rede Banc\xE1ria&", 1},
        {"Quendaloft - Rede Banc?ria", 0},
        {"Quendaloft - Rede Banc\xE1ri", 0},
        {"quendaloft - rede banc\xE1ria", 0},
        {"Quendaloft - Rede Banc\xE1ria ", 0},
        {"Quendaloft&Gerador", 0},
        // Empty pieces would match the untitled window: they are skipped.
        {"", 0},
        {"&", 0},
        {"Gerador&&", 0},
    };
    for (const auto& c : casos) EXPECT_EQ(verificar_(c.titulos), c.aberto) << c.titulos;
    EXPECT_EQ(verificar_(nullptr), 0);

    // The list is read up to 1,023 bytes: a title past them is cut.
    const std::string titulo = "Quendaloft - Rede Banc\xE1ria";
    // cabe is exactly 1,023 bytes: 1023 - size - 1 filler bytes, the separator, and then the
    // title, whose last byte is the 1,023rd. One extra leading byte pushes that last byte out. The
    // piece read becomes the title minus its final character, and nothing matches.
    const std::string cabe = std::string(1023 - titulo.size() - 1, 'x') + "&" + titulo;
    EXPECT_EQ(verificar_(cabe.c_str()), 1);
    EXPECT_EQ(verificar_(("y" + cabe).c_str()), 0);
}

// A real client, started as an installer would find it running.
class ClienteAberto : public Ostevira {
protected:
    // A client left running by a failed assertion is killed, with up to five seconds to exit,
    // before the base TearDown restores the environment.
    void TearDown() override {
        if (cliente_.state() != QProcess::NotRunning) {
            cliente_.kill();
            cliente_.waitForFinished(5000);
        }
        Ostevira::TearDown();
    }

    // wrapper runs the qnd-origin command and keeps both output streams in saida_wrapper_ for
    // failure messages. It returns the exit code, or -1 when the process did not exit normally.
    int wrapper(const QStringList& argumentos) {
        QProcess p;
        p.start(QString::fromUtf8(QND_OUTPUT_DIR "/qnd-origin"), argumentos);
        EXPECT_TRUE(p.waitForFinished(10000));
        saida_wrapper_ = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QProcess cliente_;
    QByteArray saida_wrapper_;
};

TEST_F(ClienteAberto, IsSeenWhileTheClientRunsAndNotAfterItEnds) {
    // Storing a bank code first through the dialog means the client started below reads a
    // configured Qnd-lft.ini.
    escrever_ini("[Qnd-lft]\r\nOrigem=B\r\nCodOrigem=\r\n");
    {
        qnd::testing::ScriptedResponder script;
        Usuario usuario({{"1001", "001"}, {"1002", "12343"}}, kOk);
        ASSERT_EQ(cadastrar_(), 1);
    }
    const char* titulos = "Gerador IRPF&Quendaloft - Rede Banc\xE1ria";
    // The command gets the same list as UTF-8 text through its arguments, while the library is
    // called with Latin-1 bytes.
    const QString titulos_script = QString::fromUtf8("Gerador IRPF&Quendaloft - Rede Bancária");
    EXPECT_EQ(verificar_(titulos), 0);
    EXPECT_EQ(wrapper({"CheckQuendaloftActive", titulos_script}), 0) << saida_wrapper_.toStdString();

    cliente_.start(QString::fromUtf8(QND_OUTPUT_DIR "/quendaloft"), {});
    ASSERT_TRUE(cliente_.waitForStarted(5000));
    // The client's title appears some time after start, so the check is polled for up to 15
    // seconds, and the client's stderr is shown if it never appears.
    ASSERT_TRUE(qnd::testing::wait_until([&] { return verificar_(titulos) == 1; }, 15000))
        << cliente_.readAllStandardError().toStdString();
    EXPECT_EQ(wrapper({"CheckQuendaloftActive", titulos_script}), 1) << saida_wrapper_.toStdString();
    // The all-capitals command name is accepted too. "Quendaloft" alone is no whole title, so it
    // gives 0.
    EXPECT_EQ(wrapper({"CHECKQUENDALOFTACTIVE", "Quendaloft"}), 0) << saida_wrapper_.toStdString();

    cliente_.terminate();
    ASSERT_TRUE(cliente_.waitForFinished(10000));
    EXPECT_EQ(verificar_(titulos), 0);
    EXPECT_EQ(wrapper({"CheckQuendaloftActive", titulos_script}), 0) << saida_wrapper_.toStdString();
}

// Origin A needs no code, so CadastrarOrigem through the command returns 0. Wrong argument counts
// and unknown commands exit with 2, --help with 0, and every one of them prints the usage line.
TEST_F(ClienteAberto, TheWrapperReturnsWhatTheExportReturns) {
    escrever_ini("[Qnd-lft]\r\nOrigem=A\r\n");
    EXPECT_EQ(wrapper({"CadastrarOrigem"}), 0);
    struct Caso {
        QStringList argumentos;
        int status;
    };
    const Caso erros[] = {
        {{}, 2},
        {{"CheckQuendaloftActive"}, 2},
        {{"CadastrarOrigem", "x"}, 2},
        {{"Outro"}, 2},
        {{"--help"}, 0},
    };
    for (const auto& c : erros) {
        EXPECT_EQ(wrapper(c.argumentos), c.status) << c.argumentos.join(' ').toStdString();
        EXPECT_TRUE(saida_wrapper_.contains("usage: qnd-origin")) << c.argumentos.join(' ').toStdString();
    }
}

// An installer script run where nothing is drawn gets its answer at once, as
// with no display, instead of waiting for ever on a dialog nobody sees.
TEST_F(ClienteAberto, NoDialogWherePlatformDrawsNowhere) {
    // Clearing both display variables leaves QT_QPA_PLATFORM as the only thing that decides where
    // the child draws.
    const qnd::testing::ScopedEnv tela("DISPLAY", std::nullopt);
    const qnd::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    for (const char* plataforma : {"offscreen", "minimal"}) {
        // One origin asks for a unit code and the other for a bank code. In each case the file
        // must keep its exact bytes, since nothing was confirmed.
        for (const char* ini : {"[Qnd-lft]\r\nOrigem=R\r\nCodOrigem=\r\n", "[Qnd-lft]\r\nOrigem=B\r\n"}) {
            SCOPED_TRACE(std::string(plataforma) + " " + ini);
            const qnd::testing::ScopedEnv qpa("QT_QPA_PLATFORM", plataforma);
            escrever_ini(ini);
            EXPECT_EQ(wrapper({"CadastrarOrigem"}), 0) << saida_wrapper_.toStdString();
            EXPECT_EQ(bytes_ini(), ini);
        }
    }
    // The library inside this program, on the offscreen platform, answers at
    // once too while no script stands in for the user.
    escrever_ini("[Qnd-lft]\r\nOrigem=U\r\n");
    bool dialogo = false;
    // vigia rejects and records any modal dialog that appears. A dialog that did open would then
    // end the call instead of hanging the test.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogo = true;
            d->reject();
        }
    });
    vigia.start(10);
    EXPECT_EQ(cadastrar_(), 0);
    EXPECT_FALSE(dialogo);
}

#ifdef QND_HAVE_XCB

// The fixture adds nothing to XServer; the test uses that fixture's window, atom, publish and
// display members.
class OutrosProgramas : public qnd::testing::XServer {};

TEST_F(OutrosProgramas, AreSeenThroughTheWindowManagersListAndOnlyThrough) {
    auto biblioteca = Library::open("OSTEVIRA.DLL");
    ASSERT_TRUE(biblioteca.ok()) << biblioteca.error();
    // Here the check is resolved by ordinal 4, and DISPLAY points at the private server so the
    // check looks at that server's windows.
    const auto verificar = biblioteca.function<Verificar>(4);
    ASSERT_NE(verificar, nullptr);
    const qnd::testing::ScopedEnv tela("DISPLAY", display_);

    const xcb_window_t gerador = window(atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Gerador Declara\xC3\xA7\xC3\xA3o");
    xcb_flush(connection_);
    // No window manager: no list, and nothing is taken as open.
    EXPECT_EQ(verificar("Gerador Declara\xE7\xE3o"), 0);

    publish({gerador});
    // Once the window is published, it counts as open under either encoding of its title. A prefix
    // of the title, or a list of only separators, still gives 0.
    EXPECT_EQ(verificar("Outro&Gerador Declara\xE7\xE3o"), 1);
    EXPECT_EQ(verificar("Outro&Gerador Declara\xC3\xA7\xC3\xA3o"), 1);
    EXPECT_EQ(verificar("Outro&Gerador"), 0);
    EXPECT_EQ(verificar("&&"), 0);
}

#endif

}  // namespace
}  // namespace qnd::origem::testes
