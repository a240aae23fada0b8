#pragma once
// A reception server for tests and the demo: it speaks the server side of
// the transmission protocol (opening block, key frame, framed replies, the
// header record and the raw upload) and answers with a receipt or with the
// reply a scenario asks for. It keeps what it received.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/reception-server/consulta.hpp"

namespace recepcao {

enum class Cenario {
    Entrega,          // 303, header, 301, file, 302 with the receipt
    Recusa,           // after the header: the scenario's code and text
    RecusaAposArquivo,// after the file: the scenario's code and text
    Recibo302Cedo,    // after the header: 302 with the receipt, no 301
    Resposta304,      // after the file: 304 and the text
    Resposta304Recibo,// after the file: 304 with the receipt (delivered late)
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
    std::string texto;         // reply text of a refusal, 304 or 999
};

// Reads "entrega", "recusa:750:texto", "304:texto", ...; false when unknown.
bool ler_roteiro(const std::string& texto, Roteiro& roteiro);

struct Configuracao {
    std::string chave_servidor_pem;     // the server's private key
    std::string chave_arquivo_pem;      // public key of the transmission key file
    std::string chave_recibo;           // authentication key of receipts (bytes)
    std::string pasta_recebidos;        // where received files are kept ("" = memory only)
    std::vector<std::string> enderecos{"127.0.0.1"};
    int porta = 3456;                   // 0: any free port, the same on every address
    Roteiro padrao;
    std::map<std::string, Roteiro> por_endereco;
    std::string mensagem_recibo = "Declaracao recebida com sucesso";
    long hora_recibo = 0;               // the receipts' moment (time_t); 0: the clock
    RoteiroConsulta consulta;           // answers to the date-time query
};

struct Recebido {
    std::string endereco;           // the address the client reached
    std::string cabecalho;          // the header record as it arrived
    std::string arquivo;            // the declaration's bytes, deciphered
    std::string recibo;             // the receipt text sent, when one was
    bool completo = false;          // the whole file arrived
};

class ServidorRecepcao {
public:
    explicit ServidorRecepcao(Configuracao config);
    ~ServidorRecepcao();
    ServidorRecepcao(const ServidorRecepcao&) = delete;
    ServidorRecepcao& operator=(const ServidorRecepcao&) = delete;

    bool iniciar(std::string& erro);
    void parar();
    int porta() const { return porta_; }

    std::vector<Recebido> recebidos() const;
    int conexoes(const std::string& endereco) const;
    int conexoes_total() const;

    // The receipt text the server writes (also for tests of the receipt).
    static std::string montar_recibo(int tipo, const std::string& ni, const std::string& controle,
                                     long tamanho, const std::string& chave,
                                     const std::string& mensagem, long agora);

private:
    struct Chaves;
    void aceitar();
    void atender(int fd, std::string endereco);
    const Roteiro& roteiro_de(const std::string& endereco) const;

    Configuracao config_;
    std::unique_ptr<Chaves> chaves_;
    std::vector<int> escutas_;
    std::vector<std::string> enderecos_escuta_;
    int porta_ = 0;
    std::atomic<bool> parando_{false};
    std::thread aceitador_;
    mutable std::mutex mutex_;
    std::vector<std::thread> atendentes_;
    std::vector<int> conexoes_abertas_;
    std::vector<Recebido> recebidos_;
    std::map<std::string, int> contagem_;
};

}  // namespace recepcao
