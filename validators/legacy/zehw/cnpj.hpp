#pragma once
// Check digits of the company taxpayer number (CNPJ) as the corporate-return
// validators test them.
#include <string_view>

namespace qnd::zehw {

// Both mod-11 check digits of a 14-digit number right. Anything but 14
// decimal digits fails.
[[nodiscard]] bool cnpj_digitos_ok(std::string_view cnpj);

// A head office: branch number "0001" in characters 9 to 12 and both check
// digits right (ConferirCnpjMatriz).
[[nodiscard]] bool ConferirCnpjMatriz(std::string_view cnpj);

// The outside organisation that may generate returns on a company's behalf;
// the header's "responsible generator" may carry its number although it is
// not a head office.
inline constexpr std::string_view kCnpjGeradorExterno = "12121212000378";

}  // namespace qnd::zehw
