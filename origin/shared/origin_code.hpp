#pragma once
// The installation's origin code and its mod-11 check digits. The installer
// writes the code; the client checks it again at every start, so a code typed
// wrong or edited by hand never reaches the reception service.
#include <string_view>

namespace qnd::client {

// Check digit over the first n - 1 digits of `digits`, weights n, n-1, ..., 2
// from the left; a remainder that would give 10 or 11 gives 0. `digits` must
// hold at least n - 1 decimal digits.
int digito_verificador(std::string_view digits, int n);

// `VerificarCodigoOrigem`: the 8-digit code as read from the INI file.
// R and U: a 7-digit unit code and its check digit. B: 3-digit bank and
// 5-digit agency; the last digit checks the first seven followed by their own
// check digit (which is not stored). Any other origin has no code to check.
bool VerificarCodigoOrigem(char origem, std::string_view codigo);

}  // namespace qnd::client
