/*
 * Implements DialogosEnvio with Qt dialogs. Each call builds its dialog on the stack, owned by the
 * widget behind the opaque `dono` pointer, runs it modally and turns the result into a bool.
 */
#include "client/dialogos_qt.hpp"

#include "client/dialogo_aviso_certificacao.hpp"
#include "client/dialogo_sem_servidor.hpp"
#include "client/dialogo_data_validacao.hpp"
#include "platform/gui/application.hpp"

namespace qnd::client {

DialogosQt::DialogosQt(CQuendaloftApp& app, OpcoesDialogos opcoes) : app_(app), opcoes_(std::move(opcoes)) {}

bool DialogosQt::controle_acesso(void* dono) {
    // The library opener comes from the options, so it can be swapped out.
    CControleAcessoDlg d(app_, gui::owner_widget(dono), opcoes_.biblioteca_acesso);
    // Only 1 from executar counts as accepted.
    return d.executar() == 1;
}

bool DialogosQt::validacao_especial(void* dono, const std::string& data_servidor) {
    CDataValidacaoDlg d(app_, data_servidor, gui::owner_widget(dono));
    return d.exec() == QDialog::Accepted;
}

bool DialogosQt::aviso_certificacao(void* dono) {
    CAvisoCertificacaoDlg d(gui::owner_widget(dono));
    return d.executar() == 1;
}

void DialogosQt::sem_servidor(void* dono, const std::string& detalhe) {
    CSemServidorDlg d(detalhe, gui::owner_widget(dono));
    d.exec();
}

void DialogosQt::ImprimirRecibo(void* dono, RegistroDeclaracao& r) {
    // A cancelled or failed print is not reported back to the caller.
    CImpressaoRecibo impressao(opcoes_.escolher_impressora);
    (void)impressao.ImprimirRecibo(r, gui::owner_widget(dono));
}

// The default dialogs use the default OpcoesDialogos.
std::shared_ptr<DialogosEnvio> dialogos_padrao(CQuendaloftApp& app) { return std::make_shared<DialogosQt>(app); }

}  // namespace qnd::client
