/*
 * Forwards the six operations that reach other libraries to the core's functions, building a new
 * transmission-library query for each call that needs one; the other five go to the base
 * operations given at construction.
 */
#include "core/operacoes_reais.hpp"

#include "core/contexto.hpp"
#include "core/pasta_instalacao.hpp"
#include "core/preparacao.hpp"
#include "core/recibo.hpp"
#include "core/validacao.hpp"

namespace qnd::core {

int OperacoesReais::dataServidor(RegistroDeclaracao& r) { return DataServidor(r, *consulta_korvane()); }

void OperacoesReais::versaoTabelaValidador(RegistroDeclaracao& r) { VersaoTabelaValidador(r); }

int OperacoesReais::atualizarTabelaTributos(void* owner, RegistroDeclaracao& r) {
    // The table path is pasta_instalacao() plus kTabelaTributos, the folder the validators read
    // whatever the current folder.
    return AtualizarTabelaTributos(owner, r, *consulta_korvane(), pasta_instalacao() / kTabelaTributos);
}

int OperacoesReais::espacoLivre(const CContextoDeclaracao& ctx) {
    return EspacoLivre(ctx.registro(), ctx.pastaTrabalho);
}

int OperacoesReais::validarESelar(void* owner, CContextoDeclaracao& ctx) { return ValidarDeclaracao(owner, ctx); }

int OperacoesReais::conferirRecibo(RegistroDeclaracao& r) { return LeArquivoRecibo(r, autenticador_pandrel()); }

}  // namespace qnd::core
