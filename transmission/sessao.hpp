#pragma once
// CSessaoSocket: one connection to a reception server, driven by the
// socket's notifications on the caller's thread. It runs the key exchange,
// frames and deciphers, and hands each reply to its subclass; the
// transmission and the date-time query derive from it.
#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/crc32_texto.hpp"
#include "transmission/quadro.hpp"

class QSocketNotifier;
class QTimer;

namespace kv {

// A session's ends that the dialogs act on: the next address, and a reply or
// block that fails its check.
inline constexpr int kProximoEndereco = 1010;
inline constexpr int kErroProtocolo = 1009;

// The peer's side of a connection: bytes of ours it has taken, bytes it has
// sent, and the room it offers (which opens as its program reads, even when
// no new byte of ours has reached it yet). A peer whose program has stopped
// changes none of them.
struct AtividadePar {
    std::uint64_t levados = 0;
    std::uint64_t recebidos = 0;
    std::uint32_t janela = 0;
    bool operator==(const AtividadePar&) const = default;
};

class CSessaoSocket : public QObject {
public:
    CSessaoSocket(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);
    ~CSessaoSocket() override;

    // Starts connecting to a dotted IPv4 address. False when the connection
    // cannot even be started; the error text then holds the reason.
    bool Conectar(const std::string& endereco, int porta);

    const char* texto_erro() const { return erro_.data(); }
    // What the peer has shown on this connection so far; it changes while
    // this process is not running.
    AtividadePar atividade_par() const;
    void definir_caminho(const std::string& caminho) { caminho_ = caminho; }

    // ---- the session's own operations --------------------------------
    virtual bool Cancelado() = 0;
    virtual void EncerrarSemCrc() = 0;
    virtual void TratarResposta(int codigo, const std::string& texto) = 0;
    virtual bool MontarCabecalho() = 0;
    virtual void Reconectar() = 0;
    virtual void Conectado() = 0;
    virtual void FecharArquivo() {}
    virtual void EnviarArquivo() {}
    virtual void Finalizar(int codigo) = 0;

protected:
    // Frames the `pendente_` payload bytes at the start of the frame buffer,
    // enciphers and starts sending; -1 when it cannot be framed.
    int EnviarQuadro();
    // Sends what is pending from the send offset: the accepted count, 0 on
    // would-block (the write notification resumes), -1 after a failure
    // (the session is aborted).
    int EnviarPendente();
    // FecharArquivo, shut down and close the socket, Finalizar(codigo).
    void Abortar(int codigo);
    void definir_erro(const std::string& texto);
    bool encerrada() const { return encerrada_; }
    // Called when the write side can take more and the subclass has work.
    virtual void EscritaLivre() {}
    void aguardar_escrita(bool sim);
    // Once the server's final reply is awaited the owner's reply timer
    // governs; until then a silent peer moves on to the next address.
    void parar_vigia();

    std::array<char, 16> erro_{};
    std::string caminho_;
    std::size_t deslocamento_ = 0;
    CCRC32 crc_;
    CCripto cripto_;
    bool chave_trocada_ = false;
    std::array<unsigned char, kTamanhoQuadro> quadro_{};
    // Where the pending bytes lie: the frame buffer, or the upload's piece.
    const unsigned char* origem_envio_ = quadro_.data();
    std::FILE* arquivo_ = nullptr;
    std::size_t pendente_ = 0;
    int estado_ = 303;
    const ConfiguracaoRecepcao& config_;

private:
    void AoConectar();
    void AoLer();
    void AoEscrever();
    void AoFechar();
    void ReceberQuadro(const unsigned char* dados, std::size_t n);
    bool DecifrarResposta(unsigned char* p, std::size_t n);
    bool EntregarResposta(const Resposta& r);
    // 0 when the key frame went out, else the code that ends the session.
    int TrocarChaveSessao(const unsigned char* dados);
    // Lets the events run for a moment while the key medium is busy; false
    // once the user has cancelled.
    bool AguardarMeio();
    void fechar_socket();
    void rearmar_vigia();
    void armar_vigia(std::chrono::milliseconds intervalo);
    // A notification the event loop has yet to deliver: bytes to read, or
    // room to write while the session waits for it.
    bool evento_pendente() const;

    int fd_ = -1;
    bool conectando_ = false;
    bool encerrada_ = false;
    std::unique_ptr<QSocketNotifier> leitura_;
    std::unique_ptr<QSocketNotifier> escrita_;
    std::unique_ptr<QTimer> vigia_;
    bool vigia_ativo_ = true;
    std::chrono::steady_clock::time_point ultimo_progresso_{};
    AtividadePar atividade_armada_;  // atividade_par() when the watchdog last started
    std::vector<unsigned char> abertura_;
    MontadorQuadros montador_;
};

}  // namespace kv
