#pragma once
// The certification notice shown before a voluntary signature: "&Sim" goes
// on to sign, "&Não" does not. Its check box turns the notice off for later
// runs, written to the user's preferences at each click, whichever button
// then ends the dialog.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qnd::client {

class CAvisoCertificacaoDlg : public QDialog {
public:
    explicit CAvisoCertificacaoDlg(QWidget* dono);

    // 1 for "&Sim", 2 for "&Não" (Escape and the close button included).
    int executar();

    QLabel* texto() const { return texto_; }
    QCheckBox* caixa_nao_exibir() const { return nao_exibir_; }
    QPushButton* botao_sim() const { return sim_; }
    QPushButton* botao_nao() const { return nao_; }

private:
    QLabel* texto_ = nullptr;          // 1028
    QCheckBox* nao_exibir_ = nullptr;  // 1027
    QPushButton* sim_ = nullptr;
    QPushButton* nao_ = nullptr;
};

}  // namespace qnd::client
