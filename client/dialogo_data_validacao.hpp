#pragma once
// "Validação Especial": the date a declaration is to be validated against,
// a real calendar date from 1989 up to the server's day. On OK the
// application holds the date (DDMMYYYY) and whether one was given.
#include <QDialog>

#include <string>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace qnd::client {

class CQuendaloftApp;

class CDataValidacaoDlg : public QDialog {
public:
    // `data_servidor`: the server's date as DDMMYYYY.
    CDataValidacaoDlg(CQuendaloftApp& app, std::string data_servidor, QWidget* dono);

    QLineEdit* edicao_dia() const { return dia_; }
    QLineEdit* edicao_mes() const { return mes_; }
    QLineEdit* edicao_ano() const { return ano_; }
    QPushButton* botao_ok() const { return ok_; }
    QPushButton* botao_cancelar() const { return cancelar_; }

    // Escape and the window's close button cancel as "Cancelar" does.
    void reject() override;

private:
    void confirmar();
    void cancelar();

    CQuendaloftApp& app_;
    std::string data_servidor_;
    QLineEdit* dia_ = nullptr;          // 1046
    QLineEdit* mes_ = nullptr;          // 1047
    QLineEdit* ano_ = nullptr;          // 1050
    QPushButton* ok_ = nullptr;         // 1
    QPushButton* cancelar_ = nullptr;   // 1049
};

}  // namespace qnd::client
