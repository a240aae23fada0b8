#pragma once
// What the transmission dialog and the date-time query dialog share: up to
// three server addresses tried in turn, each attempt started from the event
// loop; the error text of the last failure; the user's cancel; and the end
// of the dialog, which happens once. The session side of the same plumbing
// is CSessaoTentativa.
#include <array>
#include <string>

#include "transmission/sessao.hpp"

class QObject;

namespace kv {

inline constexpr int kCanceladoPeloUsuario = 1004;
inline constexpr int kEnderecosEsgotados = 1005;
inline constexpr int kQuadroImpossivel = 1500;

class CTentativasServidor {
public:
    CTentativasServidor(const CTentativasServidor&) = delete;
    CTentativasServidor& operator=(const CTentativasServidor&) = delete;

    bool cancelado() const { return cancelado_; }
    // The attempt under way, 1 to 3.
    int tentativa() const { return tentativas_; }
    // The last failure's error text, at most 15 characters.
    const char* texto_erro() const { return erro_.data(); }

    // Starts the next attempt once the event loop has the turn: the session
    // that asked for it may be destroyed there.
    void ProximaTentativa();
    // Starts the first attempt at once, before the dialog is shown, so the
    // server readies its answer while the dialog is drawn; an attempt that
    // cannot start ends the dialog from the event loop, as any other does.
    void PrimeiraTentativa();
    // Ends the dialog with `codigo`; later calls do nothing.
    void Encerrar(int codigo);
    void copiar_erro(const char* texto);
    // What "Cancelar", Escape and the close box do.
    void Cancelar();

protected:
    // `contexto`: the dialog, whose event loop runs the attempts.
    explicit CTentativasServidor(QObject& contexto) : contexto_(contexto) {}
    virtual ~CTentativasServidor() = default;

    // Counts an attempt and gives its address, the table being asked for at
    // the first; nothing after the third.
    const std::string* ProximoEndereco();
    // Starts `sessao` at `endereco`; one that cannot even start counts as a
    // failed attempt and the next one follows.
    void IniciarSessao(CSessaoSocket& sessao, const std::string& endereco, int porta);
    void recomecar() { tentativas_ = 0; }

    // The dialog's part: its three addresses in the order they are tried,
    // one attempt (0 once it is under way, else the code that ends the
    // dialog), and what ending does besides closing it.
    virtual std::array<std::string, 3> EnderecosServidor() const = 0;
    virtual int ConectarServidor() = 0;
    virtual void AoEncerrar(int codigo) = 0;

private:
    QObject& contexto_;
    std::array<char, 16> erro_{};
    std::array<std::string, 3> enderecos_;
    int tentativas_ = 0;
    bool cancelado_ = false;
    bool terminado_ = false;
};

// A session run by one of those dialogs: a cancel is the dialog's, a record
// that cannot be framed ends it with 1500, and a session that ends hands its
// error text over and either moves on to the next address (1010) or ends
// the dialog with its code.
class CSessaoTentativa : public CSessaoSocket {
public:
    CSessaoTentativa(CTentativasServidor& tentativas, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config)
        : CSessaoSocket(funcoes, config), tentativas_(tentativas) {}

    bool Cancelado() override { return tentativas_.cancelado(); }
    void EncerrarSemCrc() override { tentativas_.Encerrar(kQuadroImpossivel); }
    void Reconectar() override { tentativas_.ProximaTentativa(); }
    void Finalizar(int codigo) override;

private:
    CTentativasServidor& tentativas_;
};

}  // namespace kv
