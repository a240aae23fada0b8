#pragma once
// A reception server for tests and the demo: it speaks the server side of
// the transmission protocol (opening block, key frame, framed replies, the
// header record and the raw upload) and answers with a receipt or with the
// reply a scenario asks for.
//
// A front room (lobby.hpp) takes every connection through its key exchange
// and later waits for its close; in between, a pool of session threads
// serves at most `sessoes_maximas` clients at once, and a client whose key
// exchange is done waits for a free session. Limits keep the pool for
// honest senders: the whole handshake within its time of the accept, an
// upload that keeps a least pace, a time for the close after the last
// reply, and a number of sessions per client address. A declaration is
// streamed into the store and the receipt goes out only after the
// declaration, its header and the receipt itself are on the disk; when the
// store fails the client gets reply 999 and no receipt.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/latin1.hpp"
#include "tools/reception-server/armazem.hpp"
#include "tools/reception-server/chaves_servidor.hpp"
#include "tools/reception-server/consulta.hpp"
#include "tools/reception-server/refusals.hpp"

namespace recepcao {

using Relogio = std::chrono::steady_clock;

enum class Cenario {
    Entrega,          // 303, header, 301, file, 302 with the receipt
    Recusa,           // after the header: the scenario's code and text
    RecusaAposArquivo,// after the file: the scenario's code and text
    Recibo302Cedo,    // after the header: 302 with the receipt, no 301
    Resposta304,      // after the file: 304 and the text
    Resposta304Recibo,// stores, then 304 with the receipt (delivered late)
    CrcErrado,        // the 303 frame carries a wrong CRC text
    Tamanho15,        // the 303 frame's length field says 15
    Dividido,         // every reply (and the opening block) in two writes
    Fechar,           // closes the connection as soon as it is accepted
    Silencio,         // takes the file, never answers
    SilencioInicial,  // accepts, never sends anything
    ChaveErrada,      // opening block under another key than the key file's
    Resposta301Cedo,  // 301 instead of 303
    Duplo303,         // a second 303 after the header
    Lento,            // reads the file slowly (64 KiB every 10 ms), then delivers
    FecharAposArquivo,// takes the file, closes without an answer
    ReciboParcial,    // after the file: half of the 302 frame, then closes
    AberturaParcial,  // half of the opening block, then closes
};

struct Roteiro {
    Cenario cenario = Cenario::Entrega;
    int codigo = 0;            // for Recusa / RecusaAposArquivo
    std::string texto;         // reply text of a refusal or 304
};

// Reads "entrega", "recusa:750:texto", "304:texto", ...; false when unknown.
bool ler_roteiro(const std::string& texto, Roteiro& roteiro);

// One line per scenario, for --help.
std::string descricao_roteiros();

// What a client may take of the server.
struct Limites {
    // The whole handshake, from the accept to the header record (opening
    // block, key frame, 303): one limit, however the client spreads it. The
    // time a client waits for a free session does not count.
    std::chrono::milliseconds acordo{30000};
    // The upload: at least `taxa_minima` bytes a second over every stretch
    // of `janela_taxa` (0: no least pace).
    std::uint64_t taxa_minima = 1024;
    std::chrono::milliseconds janela_taxa{60000};
    // A client that has a reply and neither takes it nor closes.
    std::chrono::milliseconds fechamento{30000};
    // Sessions (running or waiting for a free one) from one client address,
    // and as many connections of it in the key exchange or awaiting their
    // close (0: no limit).
    int sessoes_por_endereco = 32;
    // Sessions in flight when the server stops.
    std::chrono::milliseconds parada{60000};
};

// The reply that tells the client its declaration was not stored.
inline constexpr int kRespostaNaoArmazenada = 999;
inline constexpr auto kTextoNaoArmazenada = qnd::latin1(
    u8"A declaração não foi armazenada pelo servidor de recepção. Transmita-a novamente mais tarde.");
// The reply to a header record that does not read as one (the client knows
// no such code and reports a protocol error with the text).
inline constexpr int kRespostaCabecalhoInvalido = 500;
// The reply to a client over the limit of sessions from its address; the
// client reports "too many users".
inline constexpr int kRespostaExcessoUsuarios = 401;

inline constexpr std::uint64_t kTamanhoMaximoPadrao = 1ull << 30;

struct Configuracao {
    std::string chave_servidor_pem;     // the server's private key
    std::string chave_arquivo_pem;      // public key of the transmission key file
    std::string chave_recibo;           // authentication key of receipts (bytes)
    // The store; empty: "recebidos" in the data folder.
    std::string pasta_recebidos;
    bool guardar = true;                // false: keep nothing (benchmarks only)
    std::vector<std::string> enderecos{"127.0.0.1"};
    int porta = 3456;                   // 0: any free port, the same on every address
    Roteiro padrao;
    std::map<std::string, Roteiro> por_endereco;
    std::string mensagem_recibo = qnd::latin1(u8"Declaração recebida com sucesso.").str();
    long long hora_recibo = 0;          // the receipts' moment (seconds since the epoch); 0: the clock
    RoteiroConsulta consulta;           // answers to the date-time query
    std::uint64_t tamanho_maximo = kTamanhoMaximoPadrao;  // the largest upload taken
    int sessoes_maximas = 256;
    Limites limites;
    // Sessions kept for recebidos(), the oldest dropped first.
    std::size_t historico = 1000;
    // One line per session (those of clients let go and of sessions without
    // a delivery a few a second at most); empty: standard error. Called from
    // any of the server's threads.
    std::function<void(std::string_view)> registrar;
};

struct Recebido {
    std::string endereco;           // the address the client reached
    std::string cabecalho;          // the header record as it arrived
    std::string arquivo;            // the stored declaration (read back by recebidos())
    std::string recibo;             // the receipt text sent, when one was
    bool completo = false;          // the whole file arrived
    std::uint64_t numero = 0;       // its delivery number in the store; 0: not stored
    std::filesystem::path caminho;  // the stored declaration
    int resposta = 0;               // the last reply code sent
};

// The script for clients that reach the listen address `endereco`.
const Roteiro& roteiro_para(const Configuracao& config, const std::string& endereco);

class Lobby;
struct KeyedConnection;
struct SessionRecord;

class ServidorRecepcao {
public:
    explicit ServidorRecepcao(Configuracao config);
    ~ServidorRecepcao();
    ServidorRecepcao(const ServidorRecepcao&) = delete;
    ServidorRecepcao& operator=(const ServidorRecepcao&) = delete;

    // Prepares the store and starts listening; the store's start-up sweep
    // (what a killed server left unfinished is moved aside, and logged) goes
    // on meanwhile (armazem.hpp).
    bool iniciar(std::string& erro);
    // Returns once the store's start-up sweep is done.
    void esperar_armazem();
    // Stops accepting, lets the sessions in flight end (those still running
    // after the stop limit are cut short) and joins every thread.
    void parar();
    int porta() const { return porta_; }
    const std::filesystem::path& pasta() const;

    // The last sessions that sent a header, with their stored declarations.
    std::vector<Recebido> recebidos() const;
    int conexoes(const std::string& endereco) const;
    int conexoes_total() const;
    // Sessions running now (not those waiting for a free one).
    int sessoes_ativas() const;
    // Clients let go under the limits, per reason, and the sessions with
    // a delivery and without one.
    const RefusalCounts& recusas() const { return recusas_; }

private:
    struct Pedido;
    void para_sessao(KeyedConnection conexao);
    void trabalhar();
    void atender(KeyedConnection conexao, Relogio::time_point na_fila);
    void registrar(std::string_view linha) const;
    void registrar_sessao(const SessionRecord& linha);

    Configuracao config_;
    ChavesServidor chaves_;
    std::unique_ptr<Armazem> armazem_;
    RefusalCounts recusas_;
    RefusalLog registro_recusas_;
    std::unique_ptr<Lobby> saguao_;
    int porta_ = 0;
    std::atomic<bool> cortar_{false};

    mutable std::mutex mutex_;
    std::condition_variable vaga_;      // a session ended
    std::condition_variable trabalho_;  // a connection waits for a session thread
    std::deque<std::unique_ptr<Pedido>> fila_;
    std::vector<std::thread> atendentes_;
    int ocupadas_ = 0;   // sessions running
    int ociosos_ = 0;    // session threads waiting for work
    bool parando_ = false;
    bool parado_ = false;
    std::deque<Recebido> recebidos_;
};

}  // namespace recepcao
