#pragma once
// "Sobre o Quendaloft": the version line and the authority's name.
#include <QDialog>

class QPushButton;

namespace qnd::client {

class CRotuloColorido;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* owner);

    CRotuloColorido* rotulo_versao() const { return versao_; }
    CRotuloColorido* rotulo_autoridade() const { return autoridade_; }
    QPushButton* botao_fechar() const { return fechar_; }

private:
    CRotuloColorido* versao_ = nullptr;
    CRotuloColorido* autoridade_ = nullptr;
    QPushButton* fechar_ = nullptr;
};

}  // namespace qnd::client
