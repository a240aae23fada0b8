// qnd-sender: plays a declaration-producing program. It writes a sample
// declaration that its validator accepts and hands it over as such a program
// does: through the core's send pipeline (EnviarDeclaracao), or by starting
// the client with the declaration on its command line. It says what happened
// in words and exits with 0 only when the declaration was delivered.
//
//   qnd-sender [--type 1800|61|1716|1111] [--folder DIR] [--port N]
//              [--direct | --client] [--sign]
//
// The configuration folder is the system's ($QND_WINDIR, else
// $XDG_CONFIG_HOME/quendaloft): Qnd-lft.ini and Korvane32.ini must be there.
#include "core/dravenol.hpp"
#include "core/testing/amostras.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/gui/qt_translations.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/read_file.hpp"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kEntregue = 0;
constexpr int kNaoEntregue = 1;
constexpr int kUsoErrado = 2;
// The caller's window, which the client looks up by this title.
constexpr const char* kTitulo = "Quendaloft demo sender";

enum class Modo { Automatico, Direto, Cliente };

struct Opcoes {
    int tipo = 1800;
    fs::path pasta = ".";
    std::optional<int> porta;
    Modo modo = Modo::Automatico;
    bool assinar = false;
};

// The offscreen platform notes on every dialog that it cannot pass size
// hints on; that says nothing to the user.
QtMessageHandler g_tratador_qt = nullptr;
void sem_ruido(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (texto.contains(QLatin1String("propagateSizeHints"))) return;
    g_tratador_qt(tipo, contexto, texto);
}

void uso(std::ostream& saida) {
    saida << "usage: qnd-sender [--type 1800|61|1716|1111] [--folder DIR] [--port N]\n"
             "                  [--direct | --client] [--sign]\n"
             "  --type T      the sample declaration's type (default 1800)\n"
             "  --folder DIR  where the sample is written; its receipt lands beside it (default: here)\n"
             "  --port N      the reception service's port, written to Porta of Korvane32.ini first\n"
             "  --direct      send through the core's EnviarDeclaracao (the default without a desktop)\n"
             "  --client      start the client with the declaration (the default on a desktop)\n"
             "  --sign        sign before sending (needs a desktop and a certificate in the store)\n"
             "  --help        this text\n";
}

int uso_errado(const std::string& problema) {
    std::cerr << "qnd-sender: " << problema << "\n";
    uso(std::cerr);
    return kUsoErrado;
}

bool numero(const char* texto, int& valor) {
    char* fim = nullptr;
    const long v = std::strtol(texto, &fim, 10);
    if (fim == texto || *fim != '\0' || v < 0 || v > 65535) return false;
    valor = static_cast<int>(v);
    return true;
}

enum class Leitura { enviar, ajuda, errada };

// What is wrong goes to `problema`, for the one line that names it.
Leitura ler_opcoes(int argc, char** argv, Opcoes& o, std::string& problema) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* valor = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool pede_valor = a == "--type" || a == "--folder" || a == "--port";
        if (pede_valor && valor == nullptr) {
            problema = a + " needs a value";
            return Leitura::errada;
        }
        if (a == "--help" || a == "-h") {
            return Leitura::ajuda;
        } else if (a == "--type") {
            if (!numero(valor, o.tipo)) {
                problema = std::string("not a type: ") + valor;
                return Leitura::errada;
            }
            ++i;
        } else if (a == "--folder") {
            o.pasta = valor;
            ++i;
        } else if (a == "--port") {
            int p = 0;
            if (!numero(valor, p) || p == 0) {
                problema = std::string("not a port: ") + valor;
                return Leitura::errada;
            }
            o.porta = p;
            ++i;
        } else if (a == "--direct") {
            o.modo = Modo::Direto;
        } else if (a == "--client") {
            o.modo = Modo::Cliente;
        } else if (a == "--sign") {
            o.assinar = true;
        } else {
            problema = "unknown option: " + a;
            return Leitura::errada;
        }
    }
    return Leitura::enviar;
}

bool definida(const char* nome) {
    const char* v = std::getenv(nome);
    return v != nullptr && *v != '\0';
}

bool ha_area_de_trabalho() { return definida("DISPLAY") || definida("WAYLAND_DISPLAY"); }

// The system's texts are Latin-1; the terminal reads UTF-8.
std::string para_terminal(std::string_view latin1) { return qnd::gui::from_latin1(latin1).toStdString(); }


std::string descricao(int resultado) {
    switch (resultado) {
        case 0: return "delivered";
        case 2: return "delivered late, with a fine";
        case 5026: return "already delivered before";
        default: return "not delivered";
    }
}

// The receipt beside the declaration, shown whole.
bool mostrar_recibo(const fs::path& recibo) {
    // A receipt is a few lines; anything far larger is not one.
    constexpr std::size_t kLimiteRecibo = 64 * 1024;
    const qnd::ReadResult lido = qnd::read_regular_file(recibo, kLimiteRecibo);
    if (!lido.ok()) {
        std::cout << "no receipt at " << recibo.string() << "\n";
        return false;
    }
    std::cout << "receipt: " << recibo.string() << "\n" << para_terminal(lido.bytes);
    return true;
}

int enviar_direto(const qnd::testing::Amostra& a, bool assinar) {
    std::array<char, 1024> mensagem{};
    if (a.tipo == 1111) {
        // A statement of this type hands its text to the core in the message buffer.
        const std::string texto = "1111:" + a.texto1111;
        std::memcpy(mensagem.data(), texto.data(), std::min(texto.size(), mensagem.size() - 1));
    }
    int resultado = 0;
    if (assinar) {
        // The signer's dialog needs a window to belong to.
        int argc = 1;
        char nome[] = "qnd-sender";
        char* argv[] = {nome, nullptr};
        QApplication app(argc, argv);
        qnd::gui::install_qt_translations(app);
        // The program's window, as a declaration program's would be: it says
        // what is going on, sized to its text rather than an empty frame.
        QWidget janela;
        janela.setWindowTitle(QString::fromLatin1(kTitulo));
        auto* layout = new QVBoxLayout(&janela);
        layout->addWidget(new QLabel(QStringLiteral("Signing and sending the declaration %1.")
                                         .arg(QString::fromStdString(a.arquivo.string())),
                                     &janela));
        janela.adjustSize();
        janela.show();
        std::array<char, 128> assunto{};
        std::cout << "sending through EnviarDeclaracaoEx, signed\n" << std::flush;
        resultado = EnviarDeclaracaoEx(&janela, a.arquivo.c_str(), 1, mensagem.data(), assunto.data());
        if (assunto[0] != '\0') std::cout << "signed by: " << para_terminal(assunto.data()) << "\n";
    } else {
        std::cout << "sending through EnviarDeclaracao\n" << std::flush;
        resultado = EnviarDeclaracao(a.arquivo.c_str(), mensagem.data());
    }
    mensagem.back() = '\0';
    std::cout << "result: " << resultado << " (" << descricao(resultado) << ")\n";
    std::cout << "message:\n" << para_terminal(mensagem.data()) << "\n";
    const bool entregue = resultado == 0 || resultado == 2;
    if (entregue && !mostrar_recibo(a.arquivo.parent_path() / a.recibo)) return kNaoEntregue;
    return entregue ? kEntregue : kNaoEntregue;
}

int enviar_pelo_cliente(const qnd::testing::Amostra& a) {
    int argc = 1;
    char nome[] = "qnd-sender";
    char* argv[] = {nome, nullptr};
    QApplication app(argc, argv);
    qnd::gui::install_qt_translations(app);
    QWidget janela;
    janela.setWindowTitle(QString::fromLatin1(kTitulo));
    auto* layout = new QVBoxLayout(&janela);
    layout->addWidget(new QLabel(QStringLiteral("The client has the declaration %1.\nSend it there with \"Enviar\".")
                                     .arg(QString::fromStdString(a.arquivo.string())),
                                 &janela));
    janela.show();

    const fs::path cliente = qnd::paths::program_dir() / "quendaloft";
    QProcess processo;
    processo.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&processo, &QProcess::finished, &app, &QApplication::quit);
    QObject::connect(&processo, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) app.quit();
    });
    // The client's command line from a declaration program: its window's
    // title, the declaration, and an ending ampersand.
    const QString linha = QString::fromLatin1(kTitulo) + '&' + QString::fromStdString(a.arquivo.string()) + '&';
    // The client looks our window up by its title, so it starts once the
    // window is on the screen and the window manager has had a moment to list it.
    QTimer espera;
    espera.setInterval(50);
    QObject::connect(&espera, &QTimer::timeout, &app, [&] {
        if (janela.windowHandle() == nullptr || !janela.windowHandle()->isExposed()) return;
        espera.stop();
        QTimer::singleShot(300, &app, [&] {
            std::cout << "starting " << cliente.string() << " '" << linha.toStdString() << "'\n" << std::flush;
            processo.start(QString::fromStdString(cliente.string()), {linha});
        });
    });
    espera.start();
    app.exec();
    if (processo.error() == QProcess::FailedToStart) {
        std::cout << "the client could not be started\n";
        return kNaoEntregue;
    }
    std::cout << "the client ended with status " << processo.exitCode() << "\n";
    return mostrar_recibo(a.arquivo.parent_path() / a.recibo) ? kEntregue : kNaoEntregue;
}

}  // namespace

int main(int argc, char** argv) {
    g_tratador_qt = qInstallMessageHandler(sem_ruido);
    Opcoes o;
    std::string problema;
    switch (ler_opcoes(argc, argv, o, problema)) {
        case Leitura::ajuda: uso(std::cout); return 0;
        case Leitura::errada: return uso_errado(problema);
        case Leitura::enviar: break;
    }
    const auto& tipos = qnd::testing::tipos_de_amostra();
    if (std::find(tipos.begin(), tipos.end(), o.tipo) == tipos.end()) {
        std::cerr << "qnd-sender: no sample of type " << o.tipo << " (1800, 61, 1716 or 1111)\n";
        return kUsoErrado;
    }
    const bool area = ha_area_de_trabalho();
    if (o.modo == Modo::Automatico) o.modo = area ? Modo::Cliente : Modo::Direto;
    if ((o.modo == Modo::Cliente || o.assinar) && !area) {
        std::cerr << "qnd-sender: " << (o.assinar ? "signing" : "the client") << " needs a desktop (DISPLAY or WAYLAND_DISPLAY)\n";
        return kUsoErrado;
    }

    if (o.porta) {
        const fs::path korvane = qnd::profile::config_file("Korvane32.ini");
        std::error_code ec;
        if (!fs::is_regular_file(korvane, ec)) {
            std::cerr << "qnd-sender: no transmission settings at " << korvane.string() << "\n";
            return kNaoEntregue;
        }
        if (!qnd::profile::write_string(korvane, "Recepcao", "Porta", std::to_string(*o.porta))) {
            std::cerr << "qnd-sender: cannot write " << korvane.string() << "\n";
            return kNaoEntregue;
        }
    }

    std::error_code ec;
    fs::create_directories(o.pasta, ec);
    const auto amostra = qnd::testing::escrever_amostra(o.tipo, fs::absolute(o.pasta, ec));
    if (!amostra) {
        std::cerr << "qnd-sender: cannot write the sample into " << o.pasta.string() << "\n";
        return kNaoEntregue;
    }
    std::cout << "sample: " << amostra->descricao << "\nwritten: " << amostra->arquivo.string() << "\n";

    if (o.modo == Modo::Cliente) return enviar_pelo_cliente(*amostra);
    if (!area && !definida("QT_QPA_PLATFORM")) {
        // Without a desktop the pipeline's dialogs run unseen, and every
        // question is answered by its cancelling button, its text printed.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::cout << "no desktop: the dialogs run unseen (Qt's offscreen platform)\n";
    }
    return enviar_direto(*amostra, o.assinar);
}
