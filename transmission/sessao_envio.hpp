#pragma once
// One declaration's transmission without a window: the server choice and
// its three attempts, one connection (CSessaoTransmissao) per attempt with
// its key exchange, header, upload and replies, the reply timer, the cancel
// and the result. It has no Qt object; whoever runs it drives it as a Reator:
// executar() with poll() on the calling thread, or the progress dialog from
// Qt's event loop (transmissao.hpp), which shows what an ObservadorEnvio is told.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_handle.hpp"
#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/respostas.hpp"
#include "transmission/tentativas.hpp"

namespace kv {

class SessaoEnvio;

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

// What a view of the transmission is told, on the thread that runs it. It
// may call the session's cancelar() from any of these.
class ObservadorEnvio {
public:
    virtual ~ObservadorEnvio() = default;
    // The session's state changed; while Conectando, tentativa() tells
    // which attempt is under way, from EnviandoArquivo on tamanho_arquivo()
    // the file's size, once Encerrada resultado() the outcome.
    virtual void estado_mudou(const SessaoEnvio& /*sessao*/) {}
    // The file's bytes handed to the connection so far, of `total`.
    virtual void enviados(std::int64_t /*bytes*/, std::int64_t /*total*/) {}
    // The reply timer: its ticks without a word from the server, 0 when it
    // starts or when the server was seen taking bytes.
    virtual void timer(int /*ticks*/) {}
};

// The connection of one attempt: the conversation of a declaration.
class CSessaoTransmissao : public CSessaoTentativa {
public:
    CSessaoTransmissao(SessaoEnvio& envio, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);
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
    void escrita_livre() override;

private:
    void continuar_envio();

    SessaoEnvio& envio_;
    qnd::FileHandle arquivo_;
    bool fim_arquivo_ = false;
    std::int64_t entregues_ = 0;   // the file's bytes handed to the connection
    // The upload reads, enciphers and sends the file in pieces of many
    // frame lengths: the key stream and the bytes on the wire are the same
    // as frame by frame, with one system call per piece.
    std::unique_ptr<unsigned char[]> bloco_;
};

class SessaoEnvio final : public CTentativasServidor {
public:
    // `observador` may be null; it must outlive the session.
    SessaoEnvio(PedidoTransmissao pedido, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                ObservadorEnvio* observador = nullptr);
    ~SessaoEnvio() override;

    // iniciar and executar (CTentativasServidor) run it; cancelar stops it.
    [[nodiscard]] EstadoEnvio estado() const { return estado_; }
    // The outcome once Encerrada: the code, the server's receipt and message
    // texts as its replies gave them, and the error text.
    [[nodiscard]] ResultadoTransmissao resultado() const;
    [[nodiscard]] const PedidoTransmissao& pedido() const { return pedido_; }
    [[nodiscard]] long tamanho_arquivo() const { return tamanho_arquivo_; }
    [[nodiscard]] int ticks() const { return ticks_; }

private:
    friend class CSessaoTransmissao;

    // The one place the state changes; the observer hears of it.
    void mudar_estado(EstadoEnvio novo);
    void conectado(long tamanho);
    void entregues(std::int64_t bytes);
    void IniciarTimer();
    void PararTimer();
    void tick();

    std::array<std::string, 3> enderecos_servidor() const override;
    int ConectarServidor() override;
    std::optional<Instante> prazo_proprio() const override { return prazo_timer_; }
    void avancar_proprio() override;
    void ao_encerrar(int codigo) override;

    PedidoTransmissao pedido_;
    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    ObservadorEnvio* observador_;
    EstadoEnvio estado_ = EstadoEnvio::Conectando;
    long tamanho_arquivo_ = 0;
    std::string texto_mensagem_;
    std::string texto_recibo_;
    // The reply timer: a tick per interval, the seventh without the server
    // taking or sending a byte ends the transmission.
    std::optional<Instante> prazo_timer_;
    int ticks_ = 0;
    AtividadePar atividade_tick_;  // the connection's atividade_par() at the last tick
};

// Runs one transmission on the calling thread, without any window.
ResultadoTransmissao transmitir_sem_janela(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                           const ConfiguracaoRecepcao& config, ObservadorEnvio* observador = nullptr);

}  // namespace kv
