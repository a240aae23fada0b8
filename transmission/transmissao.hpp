#pragma once
// One declaration's transmission: the modal progress dialog, the server
// choice and its attempts, and the session that talks to the server.
#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/sessao.hpp"
#include "transmission/tentativas.hpp"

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

class CSessaoTransmissao : public CSessaoTentativa {
public:
    CSessaoTransmissao(CTransmissaoDlg& dlg, const FuncoesCripto& funcoes,
                       const ConfiguracaoRecepcao& config);
    ~CSessaoTransmissao() override;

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

class CTransmissaoDlg : public QDialog, public CTentativasServidor {
public:
    CTransmissaoDlg(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                    const ConfiguracaoRecepcao& config, QWidget* parent = nullptr);
    ~CTransmissaoDlg() override;

    // Runs the dialog modally; its end code is the transmission's result.
    int exec() override;
    // Runs once the first attempt is under way, before the dialog shows.
    void definir_antes_de_mostrar(std::function<void()> f) { antes_de_mostrar_ = std::move(f); }

    // ---- used by the session -----------------------------------------
    void IniciarTimer();
    void PararTimer();
    void definir_status(const QString& texto);
    void conexao_completa();
    void iniciar_envio(long tamanho);
    void avancar_envio(int kilobytes);
    void concluir_envio();

    const PedidoTransmissao& pedido() const { return pedido_; }
    long tamanho_arquivo() const { return tamanho_arquivo_; }
    void definir_tamanho_arquivo(long tamanho) { tamanho_arquivo_ = tamanho; }
    // The server's message and receipt texts, as its replies gave them.
    const std::string& texto_mensagem() const { return texto_mensagem_; }
    void definir_texto_mensagem(std::string texto) { texto_mensagem_ = std::move(texto); }
    const std::string& texto_recibo() const { return texto_recibo_; }
    void definir_texto_recibo(std::string texto) { texto_recibo_ = std::move(texto); }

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
    std::array<std::string, 3> EnderecosServidor() const override;
    int ConectarServidor() override;
    void AoEncerrar(int codigo) override;
    void Tick();

    PedidoTransmissao pedido_;
    bool centralizado_ = true;
    long tamanho_arquivo_ = 0;
    std::string texto_mensagem_;
    std::string texto_recibo_;
    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    QLabel* total_ = nullptr;
    QProgressBar* conexao_ = nullptr;
    QProgressBar* envio_ = nullptr;
    CAnimacao* animacao_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QTimer* timer_ = nullptr;
    // The upload's kilobytes, and the pause the bar keeps between repaints.
    int enviados_kb_ = 0;
    QTimer* pausa_barra_ = nullptr;
    int ticks_ = 0;
    AtividadePar atividade_tick_;  // the session's atividade_par() at the last tick
    std::unique_ptr<CSessaoTransmissao> sessao_;
    std::function<void()> antes_de_mostrar_;
};

// Runs one transmission in its dialog (a Qt application must exist).
// `antes_de_mostrar` runs once the connection is under way, just before the
// dialog is first shown.
ResultadoTransmissao transmitir(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                const ConfiguracaoRecepcao& config,
                                const std::function<void()>& antes_de_mostrar = {});

}  // namespace kv
