#pragma once
// The transmission page's own dialogs in the program: the access-control
// login, the special-validation date, the certification notice, the
// no-server dialog, and the printed receipt.
#include "client/dialogo_controle_acesso.hpp"
#include "client/impressao_recibo.hpp"
#include "client/servicos_envio.hpp"

namespace qnd::client {

class CQuendaloftApp;

// Where the dialogs reach outside the program; tests point them elsewhere.
struct OpcoesDialogos {
    AbrirBibliotecaAcesso biblioteca_acesso = abrir_biblioteca_acesso;
    EscolhaImpressora escolher_impressora = escolher_pelo_dialogo;
};

class DialogosQt final : public DialogosEnvio {
public:
    // The application outlives the dialogs: they read its environment type
    // and fill its agent CPF and special-validation date.
    explicit DialogosQt(CQuendaloftApp& app, OpcoesDialogos opcoes = {});

    bool controle_acesso(void* dono) override;
    bool validacao_especial(void* dono, const std::string& data_servidor) override;
    bool aviso_certificacao(void* dono) override;
    void sem_servidor(void* dono, const std::string& detalhe) override;
    void ImprimirRecibo(void* dono, RegistroDeclaracao& r) override;

private:
    CQuendaloftApp& app_;
    OpcoesDialogos opcoes_;
};

}  // namespace qnd::client
