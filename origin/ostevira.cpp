// The origin setup library's exports and its table of ordinals.
#include "origin/ostevira.hpp"

#include "origin/configuracao.hpp"
#include "origin/janelas_abertas.hpp"
#include "origin/origem_dlg.hpp"
#include "platform/export.hpp"
#include "platform/gui/application.hpp"
#include "platform/loader.hpp"

#include <QCoreApplication>
#include <QThread>

QND_ORDINAL_TABLE(
    {1, "CADASTRARORIGEM"},
    {2, "CHECKQUENDALOFTACTIVE"},
    {3, "CadastrarOrigem"},
    {4, "CheckQuendaloftActive"},
    {0, nullptr})

QND_EXPORT int CadastrarOrigem() {
    return qnd::guarded(0, [] {
        const char letra = qnd::origem::letra_a_cadastrar();
        if (letra == 0) return 0;
        // Widgets live on the thread of the Qt application only. On a platform
        // that draws nowhere the dialog would wait for ever: the installer gets
        // its answer at once, as with no display.
        if (!qnd::gui::ensure_application() ||
            QThread::currentThread() != QCoreApplication::instance()->thread() ||
            !qnd::gui::dialogs_answerable())
            return 0;
        qnd::origem::COrigemDlg dialogo(letra);
        return dialogo.executar();
    });
}
QND_ALIAS(CadastrarOrigem, CADASTRARORIGEM)

QND_EXPORT int CheckQuendaloftActive(const char* titulos) {
    return qnd::guarded(0, [&] { return qnd::origem::algum_titulo_aberto(titulos) ? 1 : 0; });
}
QND_ALIAS(CheckQuendaloftActive, CHECKQUENDALOFTACTIVE)
