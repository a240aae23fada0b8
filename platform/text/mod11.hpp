#pragma once
// Mod-11 check digits of the national taxpayer numbers (CPF, CNPJ) and of the
// other numbers that carry one. One arithmetic for every library that checks
// or makes such a number.
//
// Weights run from the right: the digit just left of the check digit weighs
// 2, the next 3, and so on up to a top weight, after which they start again
// at 2 (CNPJ: top weight 9; CPF: top weight 11, which never wraps).
#include <cstddef>
#include <string_view>

namespace qnd {

// The check digit (0-9) that follows `digits`: 0 when the weighted sum leaves
// a remainder of 0 or 1 modulo 11, else 11 minus the remainder. -1 when
// `digits` holds anything but decimal digits.
[[nodiscard]] int mod11_check_digit(std::string_view digits, int top_weight);

// That weighted sum itself; -1 when `digits` holds anything but decimal digits.
[[nodiscard]] long mod11_weighted_sum(std::string_view digits, int top_weight);

// The same rule on a number taken whole rather than digit by digit: 0 when
// `number` leaves 0 or 1 modulo 11, else 11 minus the remainder.
[[nodiscard]] int mod11_digit_of_number(unsigned long long number);

// Whether the digit at `position` (counted from 1) is the right check digit
// of the digits before it: with the check digit weighing 1 and the weights
// above to its left, the sum is divisible by 11, or leaves 1 with the check
// digit '0'. A position outside the text, or any non-digit from the first
// character to the position, is not valid.
[[nodiscard]] bool ConferirDigitoModulo11(std::string_view digits, std::size_t position, int top_weight);

// Both check digits (positions 13 and 14, top weight 9) of a 14-digit CNPJ;
// the text must be exactly 14 digits.
[[nodiscard]] bool cnpj_check_digits_ok(std::string_view cnpj);

// A head office's CNPJ: both check digits right and branch number "0001"
// (characters 9 to 12).
[[nodiscard]] bool cnpj_head_office_ok(std::string_view cnpj);

}  // namespace qnd
