// The core's receipt write for its own callers: the shared check-before-
// replace write with the core's own receipt check, and the result codes of
// the send pipeline.
#include "core/gravacao_recibo.hpp"
#include "core/recibo.hpp"

namespace qnd::core {

int GravarArquivoRecibo(RegistroDeclaracao& r, const char* texto, int* erro, const Autenticador& autenticador) {
    int nao_usado = 0;
    int& codigo = erro != nullptr ? *erro : nao_usado;
    codigo = 6000;
    if (texto == nullptr) return 0;
    const auto conferir = [&autenticador](RegistroDeclaracao& provisorio) {
        return LeArquivoRecibo(provisorio, autenticador);
    };
    switch (gravar_recibo_conferido(r, texto, conferir)) {
        case ResultadoGravacaoRecibo::Gravado: return 1;
        case ResultadoGravacaoRecibo::Rejeitado: codigo = 6495; return 0;
        case ResultadoGravacaoRecibo::NaoAbriu:
        case ResultadoGravacaoRecibo::FalhaEscrita: return 0;
    }
    return 0;
}

}  // namespace qnd::core
