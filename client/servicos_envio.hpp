#pragma once
// What the transmission page's flow calls outside itself, each behind an
// interface so that a table of cases drives the flow without widgets: the
// declaration core's exports, the transmission library's, and the dialogs
// of the page that other parts of the client own.
#include "core/registro_declaracao.hpp"

#include <ctime>
#include <memory>
#include <string>

namespace qnd::client {

// The identification string's arguments, in the order the core takes them.
struct ArgumentosCabecalho {
    std::string origem;          // always "A" here
    std::string codigo_origem;
    std::string agente1;         // the agent's CPF
    std::string agente2;         // the special-validation date
    std::string texto1111;       // the third agent text
    int tentativa = 1;           // the retry flag
    int opcoes = 6;              // the option bits
    int modo_inicio = 2;
};

// The declaration core's exports.
class NucleoDeclaracao {
public:
    virtual ~NucleoDeclaracao() = default;
    virtual int IdentificarDeclaracao(void* dono, RegistroDeclaracao& r) = 0;
    virtual int ValidarDeclaracao(void* dono, RegistroDeclaracao& r) = 0;
    // `assinante` holds 128 bytes, zeroed.
    virtual int AssinarDeclaracao(void* dono, char* assinante, RegistroDeclaracao& r) = 0;
    // The identification string into `saida` (1,024 bytes).
    virtual void CBTransmissao(char* saida, const ArgumentosCabecalho& a, RegistroDeclaracao& r) = 0;
    // 1 with a text in `saida` (1,024 bytes), 0 for codes that show nothing.
    virtual int GetMessageErrorQndlft(int codigo, int somente_comprovante, char* saida, RegistroDeclaracao& r) = 0;
    virtual void GetMessageError(int codigo, char* saida, const char* texto_resultado, RegistroDeclaracao& r) = 0;
    // 1 accepted, 0 rejected.
    virtual int LeArquivoRecibo(RegistroDeclaracao& r) = 0;
};

// The transmission library's exports.
class TransmissaoDeclaracao {
public:
    virtual ~TransmissaoDeclaracao() = default;
    // `recibo` and `mensagem` take 2,048 bytes, `erro` 16.
    virtual int KVDeclaracao2ZOL(void* dono, const char* remetente, const char* ni, const char* caminho, int tipo,
                                 const char* origem, int versao, int certificado, const char* identificacao,
                                 char* recibo, char* mensagem, char* erro) = 0;
    // `versao` takes 512 bytes, `erro` 16; 200 when `hora` was written.
    virtual int KVVersaoDataHora(char* versao, std::time_t* hora, int forcar, char* erro) = 0;
    virtual int KVDataHora(std::time_t* hora) = 0;
};

// The page's own dialogs that other parts of the client build.
class DialogosEnvio {
public:
    virtual ~DialogosEnvio() = default;
    // The access-control login; true when it ended with OK (the
    // application's agent CPF is then filled).
    virtual bool controle_acesso(void* dono) = 0;
    // The special-validation date, offered with the server's date
    // ("%d%m%Y"); true when a date was accepted (the application's
    // special-validation date is then filled).
    virtual bool validacao_especial(void* dono, const std::string& data_servidor) = 0;
    // The certification notice; true when it ended with "&Sim".
    virtual bool aviso_certificacao(void* dono) = 0;
    // No server answered; `detalhe` is "(<result text>)".
    virtual void sem_servidor(void* dono, const std::string& detalhe) = 0;
    // Prints the receipt stored beside the declaration.
    virtual void ImprimirRecibo(void* dono, RegistroDeclaracao& r) = 0;
};

class CQuendaloftApp;

// The real ones: the core and the transmission library the program links,
// and the Qt dialogs, which read and fill the application's state.
std::shared_ptr<NucleoDeclaracao> nucleo_dravenol();
std::shared_ptr<TransmissaoDeclaracao> transmissao_korvane();
std::shared_ptr<DialogosEnvio> dialogos_padrao(CQuendaloftApp& app);

}  // namespace qnd::client
