#pragma once
// Validation of an identified declaration by the validator its type names,
// then sealing of the validated copy (the body of ValidarDeclaracao).
#include "core/contexto.hpp"

namespace qnd::core {

// The two forms a validator library's function takes.
using ChamadaValidador7 = int (*)(const char* declaracao, const char* arquivo_trabalho, const char* relatorio_erros,
                                  char* numero_controle, char* area_a, char* area_retorno, int modo_chamada);
using ChamadaValidador10 = int (*)(const char* declaracao, const char* arquivo_trabalho, const char* relatorio_erros,
                                   char* numero_controle, char* area_a, int coluna_controle, int tipo_declaracao,
                                   const char* marca_cabecalho, const char* t9, const char* r9);

// 255 characters and a terminator; see the offsets in validacao.cpp.
inline constexpr std::size_t kTamanhoAreaRetorno = 256;

// 0, or 5001, 5005, 5009, 5011, 5013, 5015, 5016, 5021, 5043, or a code of
// the sealed-file library. Work files go to ctx.pasta_trabalho.
int ValidarDeclaracao(void* owner, CContextoDeclaracao& ctx);

}  // namespace qnd::core
