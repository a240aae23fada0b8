#pragma once
// The company taxpayer number (CNPJ) as the corporate-return validators test
// it: a head office with both check digits right.
#include <string_view>

namespace qnd::zehw {

// Branch number "0001" in characters 9 to 12 and both mod-11 check digits
// right (ConferirCnpjMatriz).
[[nodiscard]] bool ConferirCnpjMatriz(std::string_view cnpj);

// The outside organisation that may generate returns on a company's behalf;
// the header's "responsible generator" may carry its number although it is
// not a head office.
inline constexpr std::string_view kCnpjGeradorExterno = "12121212000378";

}  // namespace qnd::zehw
