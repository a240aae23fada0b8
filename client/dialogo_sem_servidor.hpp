#pragma once
// Shown when no reception server answered the connection: the declaration
// was not sent, with the transmission's result text as its detail.
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace qnd::client {

class CSemServidorDlg : public QDialog {
public:
    // `detalhe`: "(<result text>)", Latin-1.
    CSemServidorDlg(const std::string& detalhe, QWidget* dono);

    QLabel* texto() const { return texto_; }
    QLabel* detalhe() const { return detalhe_; }
    QPushButton* botao_ok() const { return ok_; }

private:
    QLabel* texto_ = nullptr;    // 1023
    QLabel* detalhe_ = nullptr;  // 1025
    QPushButton* ok_ = nullptr;
};

}  // namespace qnd::client
