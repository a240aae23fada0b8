#pragma once
// CabecalhoTransmissao: the colon-separated text that identifies a
// declaration to the reception server.
#include "core/registro_declaracao.hpp"

#include <string>

namespace qnd::core {

struct ValoresTransmissao {
    const char* origem = "";
    const char* codigo_origem = "";
    const char* agente1 = "";
    const char* agente2 = "";
    const char* texto1111 = "";
    int tentativa = 0;
    int opcoes = 0;
    int modo_inicio = 0;
};

// The callers' buffer: base fields, origin and signer parts and a tail with
// up to 511 base64 characters fit with room to spare; longer caller texts are cut.
inline constexpr std::size_t kTamanhoCabecalhoTransmissao = 2048;

std::string montar_cabecalho_transmissao(const RegistroDeclaracao& r, const ValoresTransmissao& v);

}  // namespace qnd::core
