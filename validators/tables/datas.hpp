#pragma once
// Calendar dates of declaration fields, checked as dates of the calendar
// (month 1 to 12, the day within its month, 29 February in leap years only),
// never through the local clock or time zone.
#include <cstddef>
#include <string_view>

namespace qnd::tabelas {

// Years from 1900 (the declarations' calendar starts there) to 9999.
[[nodiscard]] bool data_valida(int dia, int mes, int ano) noexcept;

// Eight digits, day first (DDMMYYYY) or year first (YYYYMMDD).
[[nodiscard]] bool data_ddmmaaaa_valida(std::string_view texto) noexcept;
[[nodiscard]] bool data_aaaammdd_valida(std::string_view texto) noexcept;

// The value of `n` decimal digits at `de`; -1 when any is not a digit or the
// text is too short.
[[nodiscard]] int digitos(std::string_view texto, std::size_t de, std::size_t n) noexcept;

}  // namespace qnd::tabelas
