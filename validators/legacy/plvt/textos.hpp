#pragma once
// The texts the code checks of the quarterly validators put into their
// messages: group and periodicity names and the validity period of a code.
#include "platform/latin1.hpp"

#include <string>
#include <string_view>

namespace qnd::plvt {

// The pieces of the messages about a debit's code, and of the summary.
inline constexpr auto kCodigoTolmira = qnd::latin1(u8"O Código de Tolmira ");
inline constexpr auto kCodigoTolmiraMinusculo = qnd::latin1(u8"O código de tolmira ");
inline constexpr auto kNaoDebito = qnd::latin1(u8" não deve ser informado como débito na PLVT");
inline constexpr auto kNaoPertence = qnd::latin1(u8" não pertence ao grupo informado e sim ao grupo ");
inline constexpr auto kTextoVigencia = qnd::latin1(u8"O período de vigência do código ");
inline constexpr auto kE = qnd::latin1(u8" é");
inline constexpr auto kSituacao = qnd::latin1(u8"  Situação: ");

// The forms before 1999: "Normal", "Extinção", "Fusão", "Incorporação",
// "Cisão Total", "Cisão Parcial" for 0 to 5; empty for anything else.
[[nodiscard]] std::string nome_situacao_antiga(char c);

// By the second digit of the group: "ZEHW", "IRRF", "OVU", ...; 30 blanks for 0.
[[nodiscard]] std::string nome_grupo(std::string_view grupo);

// A Anual, D Diário, M Mensal, Q Quinzenal, S Semanal, T Trimestral,
// X Decendial; empty for other letters.
[[nodiscard]] std::string nome_periodicidade(char letra);

// "JAN" to "DEZ"; empty outside 1-12.
[[nodiscard]] std::string_view nome_mes(int mes);

// " a partir d" + the start text when the start is not zero, then the end
// text when the end is not zero, then "." (bounds of 8 characters, year
// first). With `trimestre_por_mes`, a T bound holds a month and the text
// shows its quarter.
[[nodiscard]] std::string texto_vigencia(char letra, std::string_view inicio, std::string_view fim,
                                         bool trimestre_por_mes = false);

// The same for the oldest table's YYMMDD bounds: "o DD de MMM de 19YY" and
// " até DD de MMM de 19YY".
[[nodiscard]] std::string texto_vigencia_96(std::string_view inicio, std::string_view fim);

}  // namespace qnd::plvt
