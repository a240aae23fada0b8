#pragma once
// For the server's tests: a client of the transmission protocol written
// straight from the wire format, step by step, so that a test can stop,
// stall or garble the conversation anywhere. Also the RSA keys of a test
// reception service and a few helpers around a delivery.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tools/reception-server/protocolo.hpp"

namespace recepcao::teste {

// The server's key pair and the key file's pair, as PEM files in `pasta`.
struct ChavesTeste {
    std::filesystem::path servidor_pem;        // private: the server's
    std::filesystem::path arquivo_privado_pem; // private: the client's key file
    std::filesystem::path arquivo_publico_pem; // public: for the server
};
// Made once per process, under the test's temporary folder.
const ChavesTeste& chaves();

struct Resposta {
    int codigo = 0;
    std::string texto;
};

class ClienteTeste {
public:
    // `origem`: the local address it connects from (empty: the system's choice).
    explicit ClienteTeste(int porta, std::string endereco = "127.0.0.1", std::string origem = "");

    bool conectar();
    // Reads the opening block and answers with the key frame.
    bool trocar_chave();
    // One whole reply frame; nullopt when none comes within `espera` or it
    // does not check.
    std::optional<Resposta> ler_resposta(std::chrono::milliseconds espera = std::chrono::seconds(20));
    bool enviar_quadro(std::string_view carga);
    // The declaration, one key stream over all of it.
    bool enviar_arquivo(std::string_view dados);
    bool enviar_bruto(const void* p, std::size_t n);
    // True when the server closes the connection within `espera`.
    bool fechada_pelo_servidor(std::chrono::milliseconds espera);
    // Closes with a reset instead of an orderly close.
    void resetar();
    void fechar() { fd_.reset(); }
    const ChaveSessao& chave() const { return chave_; }
    int fd() const { return fd_.get(); }

private:
    bool ler_exato(unsigned char* p, std::size_t n, std::chrono::milliseconds espera);

    int porta_;
    std::string endereco_;
    std::string origem_;
    qnd::UniqueFd fd_;
    ChaveSessao chave_{};
    std::optional<Rc4> arquivo_;
};

// "8849VLB;<type>;A;0;0;0:1:127.0.0.1:<size>:<number>:<identification>"
std::string cabecalho(int tipo, std::size_t tamanho, const std::string& ni = "12345678000190",
                      const std::string& identificacao = "0123456789:0:0000000000:A:  :2026:0:4");

// A whole delivery; the final reply (302 and the receipt on success).
std::optional<Resposta> entregar(int porta, const std::string& cabecalho, std::string_view arquivo);

// Bytes that do not repeat, made from a seed.
std::string dados(std::size_t n, unsigned semente);

// The names in a folder, sorted; a store's lock file left out.
std::vector<std::string> nomes_em(const std::filesystem::path& pasta);

}  // namespace recepcao::teste
