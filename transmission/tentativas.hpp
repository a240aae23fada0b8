#pragma once
// What the transmission and the date-time query share: up to three server
// addresses tried in turn, one connection (CSessaoSocket) per attempt; the
// error text of the last failure; the cancel; and the end, which happens
// once. It is the Reator its runner drives: the dialogs run it from Qt's
// event loop, a caller without a window with poll(). The connection's side
// of the same plumbing is CSessaoTentativa.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "transmission/reator.hpp"
#include "transmission/sessao.hpp"

namespace kv {

inline constexpr int kCanceladoPeloUsuario = 1004;
inline constexpr int kEnderecosEsgotados = 1005;
inline constexpr int kQuadroImpossivel = 1500;

class CTentativasServidor : public Reator {
public:
    CTentativasServidor(const CTentativasServidor&) = delete;
    CTentativasServidor& operator=(const CTentativasServidor&) = delete;

    bool cancelado() const { return cancelado_; }
    // The attempt under way, 1 to 3.
    int tentativa() const { return tentativas_; }
    // The last failure's error text, at most 15 characters.
    const char* texto_erro() const { return erro_.data(); }
    // The end code, once terminado().
    int codigo() const { return codigo_; }

    // Starts the first attempt; one that cannot start ends the run.
    void iniciar();
    // iniciar, then steps with poll() on the calling thread until the end.
    void executar();
    // The next attempt starts once the step under way is over: the
    // connection that asked for it is destroyed there.
    void proxima_tentativa() { proxima_ = true; }
    // Ends the run with `codigo`; later calls do nothing. The connection
    // goes once the step under way is over.
    void encerrar(int codigo);
    void copiar_erro(const char* texto);
    // What "Cancelar", Escape and the close box do; also for an observer,
    // on the thread that runs the session.
    void cancelar();

    // ---- Reator --------------------------------------------------------
    int descritor() const override;
    short eventos() const override;
    std::optional<Instante> prazo() const override;
    void avancar() override;
    bool terminado() const override { return terminado_; }

protected:
    CTentativasServidor() = default;
    ~CTentativasServidor() override = default;

    // Counts an attempt and gives its address, the table being asked for at
    // the first; nothing after the third.
    const std::string* proximo_endereco();
    // Starts `sessao` at `endereco` as the attempt under way; one that
    // cannot even start counts as a failed attempt and the next one follows.
    void iniciar_sessao(std::unique_ptr<CSessaoSocket> sessao, const std::string& endereco, int porta);
    // The connection of the attempt under way, if any.
    CSessaoSocket* sessao() const { return sessao_.get(); }

    // The session's part: its three addresses in the order they are tried,
    // one attempt (0 once it is under way, else the code that ends the run),
    // a deadline of its own and its step, and what ending does besides.
    virtual std::array<std::string, 3> enderecos_servidor() const = 0;
    virtual int ConectarServidor() = 0;
    virtual std::optional<Instante> prazo_proprio() const { return std::nullopt; }
    virtual void avancar_proprio() {}
    virtual void ao_encerrar(int /*codigo*/) {}

private:
    // The end of a step: starts the attempts asked for until one is under
    // way or the run ends, and lets the connection go once the run is over.
    void concluir_passo();

    std::unique_ptr<CSessaoSocket> sessao_;
    std::array<char, 16> erro_{};
    std::array<std::string, 3> enderecos_;
    int tentativas_ = 0;
    int codigo_ = 0;
    bool proxima_ = false;
    bool em_passo_ = false;
    bool cancelado_ = false;
    bool terminado_ = false;
};

// A connection run by one of those sessions: a cancel is the session's, a
// record that cannot be framed ends it with 1500, and a connection that ends
// hands its error text over and either moves on to the next address (1010)
// or ends the run with its code.
class CSessaoTentativa : public CSessaoSocket {
public:
    CSessaoTentativa(CTentativasServidor& tentativas, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config)
        : CSessaoSocket(funcoes, config), tentativas_(tentativas) {}

    bool Cancelado() override { return tentativas_.cancelado(); }
    void EncerrarSemCrc() override { tentativas_.encerrar(kQuadroImpossivel); }
    void Reconectar() override { tentativas_.proxima_tentativa(); }
    void Finalizar(int codigo) override;

private:
    CTentativasServidor& tentativas_;
};

}  // namespace kv
