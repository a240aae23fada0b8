#pragma once
// The installation's origin code and its mod-11 check digits. The installer
// writes the code; the client checks it again at every start, so a code typed
// wrong or edited by hand never reaches the reception service.
#include <string_view>

namespace qnd {

// `VerificarCodigoOrigem`: the 8-digit code as read from the INI file.
// R and U: a 7-digit unit code and its check digit. B: 3-digit bank and
// 5-digit agency; the last digit checks the first seven followed by their own
// check digit (which is not stored). Any other origin has no code to check.
// Each check digit weighs the digits before it 2, 3, ... from the right.
[[nodiscard]] bool VerificarCodigoOrigem(char origin, std::string_view code);

}  // namespace qnd
