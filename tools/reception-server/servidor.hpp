#pragma once
// A reception server for tests and the demo: it speaks the server side of
// the transmission protocol (opening block, key frame, framed replies, the
// header record and the raw upload) and answers with a receipt or with the
// reply a scenario asks for.
//
// A fixed pool of session threads serves at most `sessoes_maximas` clients
// at once; further connections wait in the listen backlog (the system's
// maximum) until a session ends. Every wait has a time limit. A declaration
// is streamed into the store and the receipt goes out only after the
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

namespace recepcao {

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

// The time limit of each wait of a session.
struct Limites {
    std::chrono::milliseconds abertura{30000};    // sending the opening block and every reply
    std::chrono::milliseconds chave{30000};       // the client's key frame
    std::chrono::milliseconds cabecalho{30000};   // the header record
    std::chrono::milliseconds bloco{60000};       // each piece of the upload
    std::chrono::milliseconds fechamento{30000};  // the client's close after the last reply
    std::chrono::milliseconds parada{60000};      // sessions in flight when the server stops

    void todos(std::chrono::milliseconds t) { abertura = chave = cabecalho = bloco = fechamento = t; }
};

// The reply that tells the client its declaration was not stored.
inline constexpr int kRespostaNaoArmazenada = 999;
inline constexpr auto kTextoNaoArmazenada = qnd::latin1(
    u8"A declaração não foi armazenada pelo servidor de recepção. Transmita-a novamente mais tarde.");
// The reply to a header record that does not read as one (the client knows
// no such code and reports a protocol error with the text).
inline constexpr int kRespostaCabecalhoInvalido = 500;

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
    // One line per session; empty: standard error.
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

class ServidorRecepcao {
public:
    explicit ServidorRecepcao(Configuracao config);
    ~ServidorRecepcao();
    ServidorRecepcao(const ServidorRecepcao&) = delete;
    ServidorRecepcao& operator=(const ServidorRecepcao&) = delete;

    bool iniciar(std::string& erro);
    // Stops accepting, lets the sessions in flight end (those still running
    // after the stop limit are cut short) and joins every thread.
    void parar();
    int porta() const { return porta_; }
    const std::filesystem::path& pasta() const;

    // The last sessions that sent a header, with their stored declarations.
    std::vector<Recebido> recebidos() const;
    int conexoes(const std::string& endereco) const;
    int conexoes_total() const;
    int sessoes_ativas() const;

private:
    struct Pedido {
        int fd;
        std::size_t escuta;
        std::string par;
    };
    void aceitar();
    void trabalhar();
    void atender(Pedido pedido);
    void registrar(std::string_view linha) const;
    const Roteiro& roteiro_de(const std::string& endereco) const;

    Configuracao config_;
    ChavesServidor chaves_;
    std::unique_ptr<Armazem> armazem_;
    std::vector<int> escutas_;
    std::vector<std::string> enderecos_escuta_;
    int porta_ = 0;
    int despertar_ = -1;  // an eventfd that wakes the accepting thread
    std::atomic<bool> parando_{false};
    std::atomic<bool> cortar_{false};
    std::thread aceitador_;

    mutable std::mutex mutex_;
    std::condition_variable vaga_;      // a session ended: accept again
    std::condition_variable trabalho_;  // a connection waits for a session thread
    std::deque<Pedido> fila_;
    std::vector<std::thread> atendentes_;
    int ocupadas_ = 0;   // sessions accepted and not yet ended
    int ociosos_ = 0;    // session threads waiting for work
    std::deque<Recebido> recebidos_;
    std::map<std::string, int> contagem_;
    bool parado_ = false;
};

}  // namespace recepcao
