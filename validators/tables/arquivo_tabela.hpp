#pragma once
// Where the validators find their code tables and how a table file is read:
// from the installation's data folder (the one the core's table update
// writes), and, once the system is installed, from the tables it ships;
// never from the calling program's current folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qnd::tabelas {

inline constexpr const char* kTabela2005 = "PLVT2005.DAT";
inline constexpr const char* kTabela99 = "PLVT99.DAT";
inline constexpr const char* kTabela97 = "Plvt97.Dat";
inline constexpr const char* kTabela96 = "Plvt96.Dat";

// No table of the format comes near this; a larger file is not read.
inline constexpr std::size_t kMaximoTabela = 64u << 20;

// The table of that name in the data folder, found regardless of case; when
// it is not there and the system is installed, the one shipped in
// <prefix>/share/quendaloft/tabelas.
[[nodiscard]] std::filesystem::path caminho_tabela(std::string_view nome);

enum class Carga { Ok, Ausente, Falha };

struct TabelaLida {
    Carga carga = Carga::Falha;
    std::string plano;  // the unscrambled bytes when carga is Ok
};

// At most `limite` bytes from the start of a table file (a regular file),
// unscrambled. A file larger than kMaximoTabela with no smaller limit asked
// is a failure.
[[nodiscard]] TabelaLida ler_tabela(const std::filesystem::path& arquivo, std::size_t limite = kMaximoTabela);

// The version text of a table: the 9 characters at offsets 1 to 9 of the
// plain text. A file with fewer than 10 bytes has none.
[[nodiscard]] std::optional<std::string> versao_tabela(const std::filesystem::path& arquivo);

}  // namespace qnd::tabelas
