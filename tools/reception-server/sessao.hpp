#pragma once
// One client's conversation with the reception server, from the opening
// block to the client's close, under the script of the address it reached.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/unique_fd.hpp"
#include "tools/reception-server/armazem.hpp"
#include "tools/reception-server/chaves_servidor.hpp"
#include "tools/reception-server/servidor.hpp"

namespace recepcao {

struct ContextoSessao {
    const Configuracao& config;
    const ChavesServidor& chaves;
    Armazem& armazem;
    const std::atomic<bool>& parando;  // no more waiting for the client's close
    const std::atomic<bool>& cortar;   // every wait ends now
};

struct ResultadoSessao {
    bool com_cabecalho = false;  // a header or query record arrived
    Recebido registro;
    int resposta = 0;            // the last reply code sent; 0: none
    std::string motivo;          // why the session failed; empty when it did not
    std::uint64_t bytes = 0;     // bytes received from the client
};

ResultadoSessao atender_sessao(const ContextoSessao& contexto, qnd::UniqueFd fd, const std::string& endereco,
                               const Roteiro& roteiro);

}  // namespace recepcao
