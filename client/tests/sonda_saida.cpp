// Measures how long a program takes to end once its window has closed.
//   sonda_saida_cliente cliente   the client as its program runs it (the real
//                                 start-up, libraries and Qt application), "Sair"
//                                 pressed as soon as the sheet is up
//   sonda_saida_cliente selecao   the same after text was selected in the sheet (the
//                                 program owns the desktop's selection)
//   sonda_saida_cliente ancora    a bare Qt program: one dialog, closed the same way
// Each writes, on one line, the monotonic time (seconds) at which its window
// had closed, then ends as it would; the caller takes the time of its end.
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "platform/gui/qt_translations.hpp"
#include "transmission/korvane32.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void fechada() {
    const auto agora = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%.6f\n", std::chrono::duration<double>(agora).count());
    std::fflush(stdout);
}

int cliente(const char* argv0, bool selecao) {
    auto ambiente = qnd::client::ambiente_padrao(argv0);
    ambiente.tipo_ambiente = [] { return KVVersaoQuendaloft(); };
    // The client's name and the build's help pages, which the start-up looks for.
    ambiente.nome_programa = "quendaloft";
    ambiente.pasta_dados = QND_OUTPUT_DIR;
    ambiente.executar_folha = [selecao](qnd::client::CQuendaloftDlg& folha) {
        QTimer::singleShot(0, &folha, [&folha, selecao] {
            // As selecting a field's text with the mouse does on X11.
            if (selecao) QGuiApplication::clipboard()->setText(QStringLiteral("12345678.DEC"), QClipboard::Selection);
            folha.botao(qnd::client::CQuendaloftDlg::kSair)->click();
        });
        folha.exec();
        fechada();
    };
    qnd::client::CQuendaloftApp app(std::move(ambiente));
    app.InitInstance("");
    return app.ExitInstance();
}

int ancora() {
    QDialog janela;
    auto* layout = new QVBoxLayout(&janela);
    layout->addWidget(new QLabel(QStringLiteral("Quendaloft"), &janela));
    auto* sair = new QPushButton(QStringLiteral("&Sair"), &janela);
    layout->addWidget(sair);
    QObject::connect(sair, &QPushButton::clicked, &janela, &QDialog::reject);
    QTimer::singleShot(0, sair, &QPushButton::click);
    janela.exec();
    fechada();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QApplication aplicacao(argc, argv);
    qnd::gui::install_qt_translations(aplicacao);
    if (std::strcmp(argv[1], "cliente") == 0) return cliente(argv[0], false);
    if (std::strcmp(argv[1], "selecao") == 0) return cliente(argv[0], true);
    if (std::strcmp(argv[1], "ancora") == 0) return ancora();
    return 2;
}
