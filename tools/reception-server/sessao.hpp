#pragma once
// One client's conversation with the reception server once the session key
// is agreed: the 303, the header record, the upload and the last reply,
// under the script of the address it reached.
#include <atomic>

#include "platform/unique_fd.hpp"

#include "tools/reception-server/armazem.hpp"
#include "tools/reception-server/lobby.hpp"
#include "tools/reception-server/refusals.hpp"
#include "tools/reception-server/servidor.hpp"

namespace recepcao {

struct ContextoSessao {
    const Configuracao& config;
    Armazem& armazem;
    RefusalCounts& recusas;
    const std::atomic<bool>& cortar;  // every wait ends now
};

struct ResultadoSessao {
    bool com_cabecalho = false;  // a header or query record arrived
    Recebido registro;
    SessionRecord linha;         // the facts of the session's log line
    // The connection, when nothing more will be sent on it and only the
    // client's close is awaited; empty when the session closed it.
    qnd::UniqueFd aguardar_fechamento;
    bool apos_resposta = false;  // a last reply went out before that wait
};

ResultadoSessao atender_sessao(const ContextoSessao& contexto, KeyedConnection conexao);

}  // namespace recepcao
