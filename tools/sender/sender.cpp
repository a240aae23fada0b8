// qnd-sender: plays a declaration-producing program. It writes a sample
// declaration that its validator accepts and hands it over as such a program
// does: through the core's send pipeline (EnviarDeclaracao), or by starting
// the client with the declaration on its command line. It says what happened
// in words and exits with 0 only when the declaration was delivered.
//
//   qnd-sender [--type 1800|61|1716|1111] [--folder DIR] [--port N]
//              [--direct | --client] [--sign] [--write-only]
//
// The configuration folder is the system's ($QND_WINDIR, else
// $XDG_CONFIG_HOME/quendaloft): Korvane32.ini must be there, and for the
// send pipeline Qnd-lft.ini with the installation's Path and Origem. They are
// checked before anything is written, so a run that cannot send leaves no
// sample behind. --sign signs through the send pipeline; the client is
// started by a declaration program without a way to ask it for a signature,
// so there the user ticks its box. --write-only writes the sample and sends
// nothing: the demo's user then sends it through the client by hand.
#include "core/amostras/amostras.hpp"
#include "core/dravenol.hpp"
#include "platform/console.hpp"
#include "platform/latin1.hpp"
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
#include <cerrno>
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
    bool so_escrever = false;
};

// `nome`: the name this program was started under (installed, quendaloft-sender).
void uso(std::ostream& saida, const std::string& nome) {
    const std::string margem(nome.size(), ' ');
    saida << "usage: " << nome << " [--type 1800|61|1716|1111] [--folder DIR] [--port N]\n"
          << "       " << margem << " [--direct | --client] [--sign] [--write-only]\n"
          << "  --type T      the sample declaration's type (default 1800)\n"
             "  --folder DIR  where the sample is written; its receipt lands beside it (default: here)\n"
             "  --port N      the reception service's port, written to Porta of Korvane32.ini first\n"
             "  --direct      send through the core's EnviarDeclaracao (the default without a desktop,\n"
             "                and with --sign)\n"
             "  --client      start the client with the declaration (the default on a desktop)\n"
             "  --sign        sign before sending, through the send pipeline (needs a desktop and a\n"
             "                certificate in the store); in the client, tick its box instead\n"
             "  --write-only  write the sample and send nothing (to send it through the client by hand)\n"
             "  --help        this text\n";
}

int uso_errado(const std::string& nome, const std::string& problema) {
    std::cerr << nome << ": " << problema << "\n";
    uso(std::cerr, nome);
    return kUsoErrado;
}

bool numero(const char* texto, int& valor) {
    char* fim = nullptr;
    const long v = std::strtol(texto, &fim, 10);
    if (fim == texto || *fim != '\0' || v < 0 || v > 65535) return false;
    valor = static_cast<int>(v);
    return true;
}

enum class Leitura { Enviar, Ajuda, Errada };

// What is wrong goes to `problema`, for the one line that names it.
Leitura ler_opcoes(int argc, char** argv, Opcoes& o, std::string& problema) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* valor = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool pede_valor = a == "--type" || a == "--folder" || a == "--port";
        if (pede_valor && valor == nullptr) {
            problema = a + " needs a value";
            return Leitura::Errada;
        }
        if (a == "--help" || a == "-h") {
            return Leitura::Ajuda;
        } else if (a == "--type") {
            if (!numero(valor, o.tipo)) {
                problema = std::string("not a type: ") + valor;
                return Leitura::Errada;
            }
            ++i;
        } else if (a == "--folder") {
            o.pasta = valor;
            ++i;
        } else if (a == "--port") {
            int p = 0;
            if (!numero(valor, p) || p == 0) {
                problema = std::string("not a port: ") + valor;
                return Leitura::Errada;
            }
            o.porta = p;
            ++i;
        } else if (a == "--direct") {
            o.modo = Modo::Direto;
        } else if (a == "--client") {
            o.modo = Modo::Cliente;
        } else if (a == "--sign") {
            o.assinar = true;
        } else if (a == "--write-only") {
            o.so_escrever = true;
        } else {
            problema = "unknown option: " + a;
            return Leitura::Errada;
        }
    }
    return Leitura::Enviar;
}

bool definida(const char* nome) {
    const char* v = std::getenv(nome);
    return v != nullptr && *v != '\0';
}

bool ha_area_de_trabalho() { return definida("DISPLAY") || definida("WAYLAND_DISPLAY"); }

// The system's texts are Latin-1, shown in the terminal's own character set.
std::string para_terminal(std::string_view latin1) { return qnd::console::from_latin1(latin1); }

// What the mode needs from the configuration folder, checked before the
// sample is written (the folder is looked in, not made); the problem, or
// empty when all is there. The client writes its own Qnd-lft.ini at its
// first start; the send pipeline refuses a declaration without the
// installation's Path and Origem ("Reinstale o aplicativo").
std::string falta_configuracao(Modo modo) {
    const fs::path pasta = qnd::paths::config_dir_location();
    const fs::path korvane = qnd::paths::find_ignoring_case(pasta, "Korvane32.ini");
    std::error_code ec;
    if (!fs::is_regular_file(korvane, ec)) return "no transmission settings at " + korvane.string();
    if (modo == Modo::Cliente) return {};
    const fs::path ini = qnd::paths::find_ignoring_case(pasta, "Qnd-lft.ini");
    const std::string origem = qnd::profile::get(ini, "Qnd-lft", "Origem").value_or("");
    const char* falta = qnd::paths::configured_installation_data_dir().empty()  ? "Path"
                        : origem.find_first_not_of(' ') == std::string::npos ? "Origem"
                                                                               : nullptr;
    if (falta == nullptr) return {};
    return std::string("no ") + falta + " in [Qnd-lft] of " + ini.string() +
           ": the send pipeline would refuse the declaration";
}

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

int enviar_direto(const qnd::amostras::Amostra& a, bool assinar) {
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

int enviar_pelo_cliente(const qnd::amostras::Amostra& a) {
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
    const std::string nome = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-sender");
    Opcoes o;
    std::string problema;
    switch (ler_opcoes(argc, argv, o, problema)) {
        case Leitura::Ajuda: uso(std::cout, nome); return 0;
        case Leitura::Errada: return uso_errado(nome, problema);
        case Leitura::Enviar: break;
    }
    const auto& tipos = qnd::amostras::tipos_de_amostra();
    if (std::find(tipos.begin(), tipos.end(), o.tipo) == tipos.end()) {
        std::cerr << nome << ": no sample of type " << o.tipo << " (1800, 61, 1716 or 1111)\n";
        return kUsoErrado;
    }
    if (o.assinar && o.modo == Modo::Cliente) {
        static constexpr auto kCaixa = qnd::latin1(u8"Assinar a declaração digitalmente");
        std::cerr << nome << ": --sign cannot reach the client: tick \"" << para_terminal(kCaixa.view())
                  << "\" there before \"Enviar\", or sign with --direct\n";
        return kUsoErrado;
    }
    if (o.so_escrever && (o.assinar || o.modo != Modo::Automatico)) {
        return uso_errado(nome, "--write-only sends nothing: it takes no --sign, --direct or --client");
    }
    const bool area = ha_area_de_trabalho();
    if (o.modo == Modo::Automatico) o.modo = area && !o.assinar ? Modo::Cliente : Modo::Direto;
    if ((o.modo == Modo::Cliente || o.assinar) && !area && !o.so_escrever) {
        std::cerr << nome << ": " << (o.assinar ? "signing" : "the client") << " needs a desktop (DISPLAY or WAYLAND_DISPLAY)\n";
        return kUsoErrado;
    }
    // The client started by hand writes its own Qnd-lft.ini; the port it
    // reaches is still written to Korvane32.ini.
    if (const std::string falta = falta_configuracao(o.so_escrever ? Modo::Cliente : o.modo); !falta.empty()) {
        std::cerr << nome << ": " << falta << "\n";
        return kNaoEntregue;
    }

    // The sample's folder is made when missing, never the folders it would
    // lie in: a mistyped path is refused before the port is written.
    std::error_code ec;
    if (const fs::path pai = o.pasta.has_parent_path() ? o.pasta.parent_path() : fs::path(".");
        !fs::is_directory(o.pasta, ec) && !fs::is_directory(pai, ec)) {
        std::cerr << nome << ": cannot make the folder " << o.pasta.string() << ": "
                  << std::strerror(fs::exists(pai, ec) ? ENOTDIR : ENOENT) << "\n";
        return kNaoEntregue;
    }

    if (o.porta) {
        const fs::path korvane = qnd::profile::config_file("Korvane32.ini");
        if (!qnd::profile::write_string(korvane, "Recepcao", "Porta", std::to_string(*o.porta))) {
            std::cerr << nome << ": cannot write " << korvane.string() << "\n";
            return kNaoEntregue;
        }
    }

    const bool feita = fs::create_directory(o.pasta, ec);
    const auto amostra = qnd::amostras::escrever_amostra(o.tipo, fs::absolute(o.pasta, ec));
    if (!amostra) {
        std::cerr << nome << ": cannot write the sample into " << o.pasta.string() << "\n";
        if (feita) fs::remove(o.pasta, ec);  // only when empty
        return kNaoEntregue;
    }
    std::cout << "sample: " << amostra->descricao << "\nwritten: " << amostra->arquivo.string() << "\n";
    if (o.so_escrever) return kEntregue;

    if (o.modo == Modo::Cliente) return enviar_pelo_cliente(*amostra);
    if (!area) {
        // The pipeline then shows no window: the transmission runs without
        // its dialog, and a question gets its cancelling answer, its text printed.
        std::cout << "no desktop: the declaration goes without any window\n";
    }
    return enviar_direto(*amostra, o.assinar);
}
