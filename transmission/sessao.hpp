#pragma once
// CSessaoSocket: one connection to a reception server. It connects, runs
// the key exchange, frames and deciphers, and hands each reply to its
// subclass; the transmission and the date-time query derive from it. It
// owns no thread and no event loop: the session that owns it asks for its
// socket, the events it waits for and its deadline, and calls avancar()
// when one of them comes (see reator.hpp).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "transmission/configuracao.hpp"
#include "transmission/crc32_texto.hpp"
#include "transmission/cripto.hpp"
#include "transmission/quadro.hpp"
#include "transmission/reator.hpp"

namespace kv {

// A session's ends that the sessions act on: the next address, and a reply or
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

class CSessaoSocket {
public:
    CSessaoSocket(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);
    virtual ~CSessaoSocket();
    CSessaoSocket(const CSessaoSocket&) = delete;
    CSessaoSocket& operator=(const CSessaoSocket&) = delete;

    // Starts connecting to a dotted IPv4 address. False when the connection
    // cannot even be started; the error text then holds the reason.
    bool conectar(const std::string& endereco, int porta);

    const char* texto_erro() const { return erro_.data(); }
    // What the peer has shown on this connection so far; it changes while
    // this process is not running.
    AtividadePar atividade_par() const;

    // ---- for the owner's runner (see Reator) --------------------------
    [[nodiscard]] int descritor() const { return fd_.get(); }
    [[nodiscard]] short eventos() const;
    [[nodiscard]] std::optional<Instante> prazo() const;
    // Reads, writes, and handles the deadlines that have come.
    void avancar();
    [[nodiscard]] bool encerrada() const { return etapa_ == Etapa::Encerrada; }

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
    // would-block (the next step resumes), -1 after a failure (the session
    // is aborted).
    int EnviarPendente();
    // FecharArquivo, shut down and close the socket, Finalizar(codigo).
    void Abortar(int codigo);
    void definir_erro(const std::string& texto);
    // Called when the socket can take more and nothing is pending, while
    // the subclass asked for it.
    virtual void escrita_livre() {}
    // Asks for a step when the socket can take more, even with nothing
    // pending (the upload hands its next piece then).
    void aguardar_escrita(bool sim) { quer_escrever_ = sim; }
    // Once the server's final reply is awaited the owner's reply timer
    // governs; until then a silent peer moves on to the next address.
    void parar_vigia();

    std::array<char, 16> erro_{};
    std::size_t deslocamento_ = 0;
    CCRC32 crc_;
    CCripto cripto_;
    std::array<unsigned char, kTamanhoQuadro> quadro_{};
    // Where the pending bytes lie: the frame buffer, or the upload's piece.
    const unsigned char* origem_envio_ = quadro_.data();
    std::size_t pendente_ = 0;
    const ConfiguracaoRecepcao& config_;

private:
    // What the connection is doing; changed only by mudar_etapa.
    enum class Etapa {
        Conectando,      // the TCP connection is under way
        Abertura,        // the server's opening block is awaited
        EsperaMeio,      // the key medium's lock is held by another process
        Conversa,        // key frame sent: frames in both directions
        Encerrada,       // closed; Finalizar or Reconectar has run
    };
    void mudar_etapa(Etapa nova);

    void ao_conectar();
    void ao_ler();
    void ao_escrever();
    void ao_fechar();
    void ao_vigia(short prontos);
    void ReceberQuadro(const unsigned char* dados, std::size_t n);
    bool decifrar_resposta(unsigned char* p, std::size_t n);
    bool entregar_resposta(const Resposta& r);
    // Tries the key medium; once it is had, runs the exchange on the
    // opening block and sends the key frame.
    void tentar_troca_chave();
    // The kit's part of the exchange on the opening block: 0 with the key
    // frame built, else the code that ends the session.
    int TrocarChaveSessao(const unsigned char* dados, unsigned char quadro[kQuadroChave]);
    void fechar_socket();
    void rearmar_vigia();
    void armar_vigia(std::chrono::milliseconds intervalo);

    qnd::UniqueFd fd_;
    Etapa etapa_ = Etapa::Conectando;
    bool quer_escrever_ = false;
    // The watchdog: the connection is given up when the peer shows nothing
    // for a whole interval.
    bool vigia_ativo_ = true;
    std::optional<Instante> prazo_vigia_;
    Instante ultimo_progresso_{};
    AtividadePar atividade_armada_;  // atividade_par() when the watchdog was last armed
    // The wait for the key medium's lock.
    Instante inicio_espera_meio_{};
    Instante proxima_tentativa_meio_{};
    std::vector<unsigned char> abertura_;
    MontadorQuadros montador_;
};

}  // namespace kv
