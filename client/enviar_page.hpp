#pragma once
// The transmission page. For now it holds only what the sheet and the
// welcome page need of it: the print mode and its button captions.
#include "client/wizard_page.hpp"

namespace qnd::client {

class CEnviarDlg : public CPaginaAssistente {
public:
    explicit CEnviarDlg(CQuendaloftDlg& folha);

    void definir_modo_impressao(int modo) { modo_impressao_ = modo; }
    int modo_impressao() const { return modo_impressao_; }

    void OnSetActive() override;
    void OnWizardBack() override;
    void OnHelp() override;

private:
    int modo_impressao_ = 0;
};

}  // namespace qnd::client
