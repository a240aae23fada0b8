// qnd-screenshots: pictures of the client's pages and of the file, print and
// password dialogs as a user of a Portuguese desktop sees them (Qt's own
// texts included), for the documentation. Run by make-screenshots.sh, which
// gives it a configuration folder of its own and the offscreen platform.
//
//   qnd-screenshots OUTPUT-FOLDER DECLARATIONS-FOLDER
#include "client/impressao_recibo.hpp"
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "core/registro_declaracao.hpp"
#include "core/amostras/amostras.hpp"
#include "platform/gui/application.hpp"
#include "platform/gui/message_box.hpp"
#include "platform/gui/qt_translations.hpp"
#include "platform/latin1.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/secret_text.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// The pictures the tour takes.
constexpr int kPictures = 7;

fs::path g_output;
int g_saved = 0;

void save(QWidget* widget, const char* name) {
    const fs::path file = g_output / (std::string(name) + ".png");
    if (widget->grab().save(QString::fromStdString(file.string()), "PNG")) {
        std::printf("%s\n", file.c_str());
        ++g_saved;
    } else {
        std::fprintf(stderr, "qnd-screenshots: cannot write %s\n", file.c_str());
    }
}

// Lets the window settle (layouts, the file list read in the background).
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs `act` on the next modal window of type T, once it has settled.
template <class T>
void when_shown(int settle_ms, std::function<void(T*)> act) {
    auto* watch = new QTimer;
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [watch, settle_ms, act] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        watch->stop();
        watch->deleteLater();
        QTimer::singleShot(0, window, [window, settle_ms, act] {
            settle(settle_ms);
            act(window);
        });
    });
    watch->start();
}

// The prompt service shows no box on a platform that draws nowhere (nobody
// could answer it), so the password picture is taken through a responder
// that shows the very box a user on a desktop gets; the tour closes it.
class ShowsSecretBox final : public qnd::PromptResponder {
public:
    int answer(const qnd::Prompt& prompt) override { return qnd::cancelling_answer(prompt.buttons); }
    bool answer_secret(const qnd::SecretPrompt& prompt, qnd::SecretText& secret) override {
        return qnd::gui::show_secret_box(prompt, secret);
    }
};

// Installed for one step of the tour only: the client's own prompts keep
// the service's answers.
class ScopedResponder {
public:
    explicit ScopedResponder(qnd::PromptResponder* responder) : previous_(qnd::set_prompt_responder(responder)) {}
    ~ScopedResponder() { qnd::set_prompt_responder(previous_); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    qnd::PromptResponder* previous_;
};

QPushButton* button_containing(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().contains(text)) return b;
    return nullptr;
}

// The receipt of a corporate return, the kind this program prints itself.
RegistroDeclaracao receipt_record() {
    RegistroDeclaracao r{};
    r.tipoDeclaracao = 61;
    r.anoExercicio = 1996;
    auto copy = [](char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); };
    copy(r.niFormatado, sizeof r.niFormatado, "11.222.333/0001-81");
    copy(r.nomeContribuinte, sizeof r.nomeContribuinte, "EMPRESA DE DEMONSTRACAO LTDA");
    copy(r.dataRecibo, sizeof r.dataRecibo, "15/04/1996");
    copy(r.horaRecibo, sizeof r.horaRecibo, "10:20:30");
    copy(r.codigoAutenticacao, sizeof r.codigoAutenticacao, "1234567890");
    copy(r.numeroControle, sizeof r.numeroControle, "0123456789");
    copy(r.nomeArquivo, sizeof r.nomeArquivo, "12345678.DEC");
    return r;
}

void tour(qnd::client::CQuendaloftDlg& sheet, const fs::path& declaration) {
    using Sheet = qnd::client::CQuendaloftDlg;
    settle(300);
    save(&sheet, "01-boas-vindas");

    sheet.botao(Sheet::kAvancar)->click();
    settle(200);
    save(&sheet, "02-envio");

    when_shown<QFileDialog>(0, [declaration](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(declaration.parent_path().string()));
        settle(700);
        save(dialog, "03-escolha-da-declaracao");
        // Typed, as a user would: the name field is what the dialog reads.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(declaration.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    button_containing(&sheet, QStringLiteral("Pesquisar"))->click();
    settle(500);
    // A declaration the client cannot identify (its validator library not
    // built) sends it back to its first page: no picture of that.
    if (sheet.get_active_index() == 1) {
        save(&sheet, "04-envio-identificada");
    } else {
        std::fprintf(stderr, "qnd-screenshots: the client did not identify %s (is its validator built?)\n",
                     declaration.c_str());
    }

    when_shown<QPrintDialog>(200, [](QPrintDialog* dialog) {
        save(dialog, "05-impressao");
        if (QPushButton* options = button_containing(dialog, QStringLiteral(">>"))) {
            options->click();
            settle(300);
            save(dialog, "06-impressao-opcoes");
        }
        dialog->reject();
    });
    qnd::client::CImpressaoRecibo printing;
    (void)printing.ImprimirRecibo(receipt_record(), &sheet);

    when_shown<QDialog>(200, [](QDialog* dialog) {
        save(dialog, "07-senha");
        dialog->reject();
    });
    qnd::SecretPrompt password;
    password.caption = "Quendaloft";
    password.text = qnd::latin1(u8"Digite a senha da chave privada do certificado FULANO DE TAL:11144477735.").str();
    password.owner = &sheet;
    qnd::SecretText secret;
    {
        ShowsSecretBox box;
        const ScopedResponder shown(&box);
        (void)qnd::ask_secret(password, secret);
    }

    sheet.set_active_page(0);
    sheet.reject();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: qnd-screenshots OUTPUT-FOLDER DECLARATIONS-FOLDER\n"
                  "Saves PNG pictures of the client's pages and its file, print and password dialogs.\n"
                  "Run through tools/screenshots/make-screenshots.sh.");
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: qnd-screenshots OUTPUT-FOLDER DECLARATIONS-FOLDER\n", stderr);
        return 2;
    }
    // Without a display Qt would end the process in its start-up.
    if (!qnd::gui::display_available()) {
        std::fputs("qnd-screenshots: no display to draw with (DISPLAY or WAYLAND_DISPLAY): "
                   "run it through tools/screenshots/make-screenshots.sh, which draws offscreen\n",
                   stderr);
        return 1;
    }
    g_output = argv[1];
    const fs::path declarations = argv[2];
    std::error_code ec;
    fs::create_directories(g_output, ec);
    fs::create_directories(declarations, ec);

    QApplication app(argc, argv);
    qnd::gui::install_qt_translations(app);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    const auto sample = qnd::amostras::escrever_amostra(1800, fs::absolute(declarations));
    if (!sample) {
        std::fprintf(stderr, "qnd-screenshots: cannot write a declaration into %s\n", declarations.c_str());
        return 1;
    }
    // The file chooser starts in the declarations' folder.
    if (!qnd::profile::write_string(qnd::profile::config_file("Qnd-lft.ini"), "Qnd-lft", "Diretorio",
                                    fs::absolute(declarations).string())) {
        std::fprintf(stderr, "qnd-screenshots: cannot write the client's settings\n");
        return 1;
    }

    auto environment = qnd::client::ambiente_padrao(argv[0]);
    environment.nome_programa = "quendaloft";
    environment.tipo_ambiente = [] { return 0; };
    environment.executar_folha = [&](qnd::client::CQuendaloftDlg& sheet) {
        QTimer::singleShot(0, &sheet, [&sheet, &sample] { tour(sheet, sample->arquivo); });
        sheet.exec();
    };
    qnd::client::CQuendaloftApp client(std::move(environment));
    client.InitInstance("");
    if (g_saved != kPictures) {
        std::fprintf(stderr, "qnd-screenshots: made %d of the %d pictures\n", g_saved, kPictures);
        return 1;
    }
    return 0;
}
