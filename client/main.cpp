// quendaloft: the client program. Started directly, or by a declaration-
// producing program with "<its window title>&<declaration path>&".
// Exit status: 0 when the sheet ran and closed, 1 when start-up refused
// (the user was told why) or there is no graphical desktop.
#include "client/command_line.hpp"
#include "client/quendaloft_app.hpp"
#include "client/texts.hpp"
#include "platform/console.hpp"
#include "platform/gui/qt_translations.hpp"
#include "transmission/korvane32.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ha_tela() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s != nullptr && *s != 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(qnd::console::from_latin1(qnd::client::texto::kUsoConsole).c_str(), stdout);
        return 0;
    }
    if (!ha_tela()) {
        std::fputs(qnd::console::from_latin1(qnd::client::texto::kSemTelaConsole).c_str(), stderr);
        return 1;
    }
    QApplication aplicacao(argc, argv);
    qnd::gui::install_qt_translations(aplicacao);
    const std::string linha = qnd::client::juntar_argumentos(argc, argv);

    auto ambiente = qnd::client::ambiente_padrao(argc > 0 ? argv[0] : nullptr);
    ambiente.tipo_ambiente = [] { return KVVersaoQuendaloft(); };
    qnd::client::CQuendaloftApp app(std::move(ambiente));
    app.InitInstance(linha);
    return app.ExitInstance();
}
