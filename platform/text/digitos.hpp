#pragma once
// Mod-11 check digits, as the national taxpayer numbers (CPF, CNPJ) and the
// codes of several forms carry them: the digits before a check digit are
// weighted from the right 2, 3, ... up to a top weight, after which the
// weights start again at 2; the check digit is 11 - (sum mod 11), and 0 where
// that gives 10 or 11. Said the other way round: a number is right when the
// weighted sum with its check digit weighted 1 is a multiple of 11, or leaves
// 1 with a check digit 0.
//
// Only the arithmetic lives here; what else a form asks of a number (its
// length, punctuation, numbers refused outright) stays with the form.
#include <string_view>

namespace qnd {

// CPF: weights 2 to 11 from the right, never restarting over its 10 digits.
inline constexpr int kPesoMaximoCpf = 11;
// CNPJ: weights 2 to 9, then again from 2.
inline constexpr int kPesoMaximoCnpj = 9;

// The check digit (0-9) that follows `digitos`; -1 when `digitos` is empty,
// holds anything but the decimal digits, or `peso_maximo` is below 2.
[[nodiscard]] int digito_modulo11(std::string_view digitos, int peso_maximo) noexcept;

// Whether the last character of `numero` is the check digit of the ones
// before it (false for fewer than two characters or any non-digit).
[[nodiscard]] bool confere_digito_modulo11(std::string_view numero, int peso_maximo) noexcept;

// Both check digits of an 11-digit CPF and of a 14-digit CNPJ, given as
// digits only; a text of any other length or with any other character fails.
[[nodiscard]] bool digitos_cpf_conferem(std::string_view cpf) noexcept;
[[nodiscard]] bool digitos_cnpj_conferem(std::string_view cnpj) noexcept;

}  // namespace qnd
