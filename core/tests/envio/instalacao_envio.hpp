#pragma once
// For the send pipeline's tests: an installation of its own (configuration,
// data, declarations and the caller's current folder in a scratch folder),
// the reception server on loopback with the transmission settings that reach
// it, and the calls of the pipeline's exports with their buffers guarded.
#include "core/testing/amostras.hpp"
#include "platform/testing/scoped_env.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qnd::core::testes {

namespace fs = std::filesystem;

// The receipts' authentication key the server and the receipt check share.
inline constexpr const char* kChaveRecibo = teste::kChaveRecibo;

// The moment every receipt carries, as the receipt check shows it.
long long hora_recibo();
inline constexpr const char* kDataRecibo = "12/03/2026";
inline constexpr const char* kHoraRecibo = "14:30:05";

// What one call of an export gave back.
struct Resposta {
    int resultado = 0;
    std::string mensagem;
    std::string modulo;   // Ex2 and the Java entry
    std::string assunto;  // Ex
    bool limites_respeitados = true;  // nothing written past the buffers' ends
};

enum class Entrada { Simples, Ex, Ex2, Java };

class InstalacaoEnvio : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the reception server with a scenario and writes Korvane32.ini
    // to reach it; `chave` is the receipts' key the server signs with.
    void servidor(const std::string& roteiro = "entrega", const std::string& chave = kChaveRecibo,
                  const std::string& versao = "0;0;");
    // Transmission settings whose server nobody listens on.
    void sem_servidor();
    // Qnd-lft.ini; nullopt leaves the key out.
    void configuracao(const std::optional<std::string>& origem, const std::optional<std::string>& pasta);

    testing::Amostra amostra(int tipo = 1800);
    // The declarations the server took (query sessions left out).
    std::vector<recepcao::Recebido> recebidos() const;
    // Connections the server accepted, queries included.
    int conexoes() const { return servidor_ ? servidor_->conexoes_total() : 0; }

    // Calls an export of the pipeline. `mensagem` is what the caller puts in
    // its message buffer first; `pasta` is the Java entry's install folder.
    Resposta enviar(Entrada e, const fs::path& arquivo, const std::string& mensagem = "", void* dono = nullptr,
                    int assinar = 0, const std::string& pasta = "") const;

    fs::path raiz_;
    fs::path declaracoes_;
    fs::path trabalho_;
    fs::path instalacao_;
    fs::path config_;

private:
    void escrever_korvane(const std::string& servidor, int porta);

    std::vector<std::unique_ptr<qnd::testing::ScopedEnv>> variaveis_;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor_;
    fs::path anterior_;
};

// Whether the receipt file `recibo` checks out, through the core's receipt
// check, as the receipt of sample `a`.
bool recibo_confere(const testing::Amostra& a, const fs::path& recibo);

// A whole file's bytes, or nothing.
std::string ler(const fs::path& p);
void gravar(const fs::path& p, const std::string& bytes);

}  // namespace qnd::core::testes
