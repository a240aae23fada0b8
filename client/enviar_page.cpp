#include "client/enviar_page.hpp"

#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "client/texts.hpp"

#include <QPushButton>

namespace qnd::client {

CEnviarDlg::CEnviarDlg(CQuendaloftDlg& folha) : CPaginaAssistente(folha) {}

void CEnviarDlg::OnSetActive() {
    folha_.app().contexto_ajuda = modo_impressao_ != 0 ? 1600 : 1300;
    folha_.definir_legenda_botao(CQuendaloftDlg::Voltar, texto::kVoltar.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::Ajuda, texto::kAjuda.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::Sair, texto::kSair.str());
    folha_.definir_legenda_botao(CQuendaloftDlg::Avancar,
                                 modo_impressao_ != 0 ? texto::kImprimir.str() : texto::kEnviar.str());
    // Nothing is identified yet, so there is nothing to send.
    folha_.botao(CQuendaloftDlg::Avancar)->setEnabled(false);
}

void CEnviarDlg::OnWizardBack() { folha_.SetActivePage(0); }

void CEnviarDlg::OnHelp() { folha_.app().abrir_ajuda(1000); }

}  // namespace qnd::client
