#pragma once
// COrigemDlg: asks an installation for its origin code. A tax-office unit or
// a self-service point (R, U) gives its unit code; a bank (B) gives its bank
// and agency codes. OK stores the code only when its check digits hold.
#include <QDialog>

#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qnd::origem {

class COrigemDlg : public QDialog {
public:
    explicit COrigemDlg(char letra_origem, QWidget* parent = nullptr);

    // Runs the dialog modally: 1 when OK stored a code, 0 when cancelled.
    // A letter other than B, R or U ends it at once with 0.
    int executar();

    // The controls, for tests.
    QLineEdit* campo_unidade() const { return unidade_; }
    QLineEdit* campo_banco() const { return banco_; }
    QLineEdit* campo_agencia() const { return agencia_; }
    QPushButton* botao_ok() const { return ok_; }
    QPushButton* botao_cancelar() const { return cancelar_; }

private:
    bool OnInitDialog();
    void confirmar();
    // The code to store, or empty after the refusal was shown.
    std::string conferir_unidade();
    std::string conferir_banco_agencia();
    std::string recusar(QLineEdit* campo, std::string_view mensagem);
    void finalizar(const std::string& codigo);

    char letra_;
    QLabel* rotulo_unidade_;
    QLabel* rotulo_banco_;
    QLabel* rotulo_agencia_;
    QLineEdit* unidade_;
    QLineEdit* banco_;
    QLineEdit* agencia_;
    QPushButton* ok_;
    QPushButton* cancelar_;
};

}  // namespace qnd::origem
