#pragma once
// One declaration's transmission: the modal progress dialog, the server
// choice and its attempts, and the session that talks to the server.
#include <QDialog>

#include <memory>
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/sessao.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv {

class CAnimacao;
class CTransmissaoDlg;

struct PedidoTransmissao {
    std::string remetente;
    std::string ni_contribuinte;
    std::string caminho;
    int tipo_declaracao = 0;
    std::string origem;
    int argumento7 = 0;
    int servidor_fixo = 0;
    std::string identificacao;
    std::string endereco_local = "127.0.0.1";
};

struct ResultadoTransmissao {
    int codigo = 0;
    std::string recibo;
    std::string mensagem;
    std::string erro;   // at most 15 characters
};

class CSessaoTransmissao : public CSessaoSocket {
public:
    CSessaoTransmissao(CTransmissaoDlg& dlg, const FuncoesCripto& funcoes,
                       const ConfiguracaoRecepcao& config);
    ~CSessaoTransmissao() override;

    int Cancelado() override;
    void EncerrarSemCrc() override;
    void TratarResposta(int codigo, const std::string& texto) override;
    bool MontarCabecalho() override;
    void Reconectar() override;
    void Conectado() override;
    void FecharArquivo() override;
    void EnviarArquivo() override;
    void Finalizar(int codigo) override;

    void EnviarCabecalho();

protected:
    void EscritaLivre() override;

private:
    void ContinuarEnvio();

    CTransmissaoDlg& dlg_;
    bool enviando_ = false;
    bool fim_arquivo_ = false;
    // The upload reads, enciphers and sends the file in pieces of many
    // frame lengths: the key stream and the bytes on the wire are the same
    // as frame by frame, with one system call per piece.
    std::unique_ptr<unsigned char[]> bloco_;
};

class CTransmissaoDlg : public QDialog {
public:
    CTransmissaoDlg(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                    const ConfiguracaoRecepcao& config, QWidget* parent = nullptr);
    ~CTransmissaoDlg() override;

    // Runs the dialog modally; its end code is the transmission's result.
    int exec() override;

    // ---- used by the session -----------------------------------------
    int cancelado() const { return cancelado_; }
    void Encerrar(int codigo);
    void ProximaTentativa();
    void IniciarTimer();
    void PararTimer();
    void copiar_erro(const char* texto);
    void definir_status(const QString& texto);
    void conexao_completa();
    void iniciar_envio(long tamanho);
    void avancar_envio(int kilobytes);
    void concluir_envio();
    int tentativa() const { return tentativas_; }

    const PedidoTransmissao& pedido() const { return pedido_; }
    long tamanho_arquivo = 0;
    std::string texto_mensagem;
    std::string texto_recibo;
    const char* texto_erro() const { return erro_; }

    // For tests: the widgets' state.
    QProgressBar* barra_conexao() const { return conexao_; }
    QProgressBar* barra_envio() const { return envio_; }
    QLabel* status() const { return status_; }
    QPushButton* botao_cancelar() const { return cancelar_; }
    CAnimacao* animacao() const { return animacao_; }
    int ticks() const { return ticks_; }

protected:
    void reject() override;            // Escape and the close box act as "&Cancelar"
    void closeEvent(QCloseEvent* event) override;

private:
    int ConectarServidor();
    const char* EscolherEndereco(int digito);
    void Cancelar();
    void Tick();

    char erro_[16] = {};
    PedidoTransmissao pedido_;
    int tentativas_ = 0;
    int centralizado_ = 1;
    int cancelado_ = 0;
    char enderecos_[3][16] = {};
    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    QLabel* total_ = nullptr;
    QProgressBar* conexao_ = nullptr;
    QProgressBar* envio_ = nullptr;
    CAnimacao* animacao_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QTimer* timer_ = nullptr;
    int ticks_ = 0;
    AtividadePar atividade_tick_;  // the session's atividade_par() at the last tick
    bool terminado_ = false;
    std::unique_ptr<CSessaoTransmissao> sessao_;
};

// Runs one transmission in its dialog (a Qt application must exist).
ResultadoTransmissao transmitir(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                const ConfiguracaoRecepcao& config);

}  // namespace kv
