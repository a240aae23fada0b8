#pragma once
// Record-key tables: the rows a line's key is looked up in, each with the
// line's whole length (control value and CR LF included). The header's row
// comes first, the trailer's last.
#include <cstddef>
#include <span>
#include <string_view>

namespace qnd::plvt {

struct LinhaChave {
    std::string_view chave;
    std::size_t tamanho;
};

using TabelaChaves = std::span<const LinhaChave>;

// The six generations of 1999-2002 (modes 0 to 5), the 1997-1998 forms and
// the form of type 531, and the 1994-1996 form.
[[nodiscard]] TabelaChaves chaves_modo(int modo);
[[nodiscard]] TabelaChaves chaves_9897();
[[nodiscard]] TabelaChaves chaves_61();
[[nodiscard]] TabelaChaves chaves_9694();

// The first row whose key begins the line; npos when none does.
inline constexpr std::size_t kSemChave = static_cast<std::size_t>(-1);
[[nodiscard]] std::size_t buscar_chave(TabelaChaves tabela, std::string_view linha);

}  // namespace qnd::plvt
