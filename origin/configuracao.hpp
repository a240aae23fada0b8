#pragma once
// The client's configuration file as the origin setup reads and writes it:
// the origin letter that asks for a code, and the origin with its code.
#include <string_view>

namespace qnd::origem {

// The origin letter of the installation as the dialog takes it: 'R', 'B' or
// 'U' (either case in the file); 0 for any other origin (A, the kiosk W, none
// or no file at all), which asks for no code.
char letra_a_cadastrar();

// Writes `Origem` and `CodOrigem` into the client's configuration file;
// false when the file could not be written.
[[nodiscard]] bool gravar_origem(char letra, std::string_view codigo);

}  // namespace qnd::origem
