#pragma once
// The file name that starts the header's control value of the declarations
// that carry one: the base name cut to 8 characters and the extension with
// its dot, at most 12 characters in all, upper-cased.
#include <string>
#include <string_view>

namespace qnd::tabelas {

[[nodiscard]] std::string nome_para_controle(std::string_view caminho);

// The base name of the file (no folder, no extension) cut to 8 characters.
[[nodiscard]] std::string base_curta(std::string_view caminho);

}  // namespace qnd::tabelas
