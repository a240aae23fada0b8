#pragma once
// "Controle de Acesso": the agent at a tax-authority desk gives his CPF and
// password, which the outside login library checks, before an option that
// changes how the reception service treats a declaration is sent. On
// success the application's agent CPF holds the eleven digits.
#include "platform/loader.hpp"

#include <QDialog>

#include <functional>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace qnd::client {

class CQuendaloftApp;

// Opens the login library; the program's is "FERUSK32.DLL" from the
// library folder.
using AbrirBibliotecaAcesso = std::function<Library()>;
Library abrir_biblioteca_acesso();

class CControleAcessoDlg : public QDialog {
public:
    CControleAcessoDlg(CQuendaloftApp& app, QWidget* dono, AbrirBibliotecaAcesso abrir = abrir_biblioteca_acesso);
    ~CControleAcessoDlg() override;

    // Loads the login library and runs the dialog modally: 1 when the agent
    // was accepted, 0 otherwise (the library missing included). The library
    // is released when the dialog ends.
    int executar();

    QLineEdit* edicao_cpf() const { return cpf_; }
    QLineEdit* edicao_senha() const { return senha_; }
    QPushButton* botao_prosseguir() const { return prosseguir_; }
    QPushButton* botao_cancelar() const { return cancelar_; }

    // Escape and the window's close button cancel as "&Cancelar" does.
    void reject() override;

private:
    using FnConnect = int (*)(const char*, const char*, const char*, const char*, void*);
    using FnDisconn = int (*)(int, void*);

    bool carregar();
    void prosseguir();
    void cancelar();
    void recusar(std::string_view mensagem, QLineEdit* foco);

    CQuendaloftApp& app_;
    AbrirBibliotecaAcesso abrir_;
    Library biblioteca_;
    FnConnect connect_ = nullptr;
    FnDisconn disconn_ = nullptr;

    QLineEdit* cpf_ = nullptr;          // 1040
    QLineEdit* senha_ = nullptr;        // 1045
    QPushButton* prosseguir_ = nullptr; // 1043
    QPushButton* cancelar_ = nullptr;   // 1044
};

}  // namespace qnd::client
