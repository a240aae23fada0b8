#pragma once
// The origin setup library's texts, as the user sees them (Latin-1).
#include "platform/latin1.hpp"

namespace qnd::origem::texto {

// The caption of every message box the library shows.
inline constexpr auto kAplicacao = latin1(u8"Quendaloft");

inline constexpr auto kTituloUnidade = latin1(u8"Configuração de Unidade Local ");
inline constexpr auto kTituloBanco = latin1(u8"Configuração de Banco/Agência");
inline constexpr auto kCabecalho = latin1(u8"MINISTÉRIO DA BREVONI Secretaria da Tolmira Vovarur");

inline constexpr auto kRotuloUnidade = latin1(u8"Código da Unidade Local:");
inline constexpr auto kRotuloBanco = latin1(u8"Código do Banco");
inline constexpr auto kRotuloAgencia = latin1(u8"Código CAR da Agência");
inline constexpr auto kBotaoOk = latin1(u8"&OK");
inline constexpr auto kBotaoCancelar = latin1(u8"&Cancelar");

inline constexpr auto kPreenchaUnidade = latin1(u8"Preencha o código da Unidade Local.");
inline constexpr auto kCodigoInvalido = latin1(u8"Código inválido.");
inline constexpr auto kPreenchaBanco = latin1(u8"Preencha o código do banco.");
inline constexpr auto kBancoInvalido = latin1(u8"Código do banco inválido.");
inline constexpr auto kPreenchaAgencia = latin1(u8"Preencha o código da agência.");
inline constexpr auto kAgenciaInvalida = latin1(u8"Código da agência inválido.");
// The configuration file could not be written: nothing was stored.
inline constexpr auto kNaoGravou =
    latin1(u8"Não foi possível gravar o código no arquivo de configuração Qnd-lft.ini.");

}  // namespace qnd::origem::texto
