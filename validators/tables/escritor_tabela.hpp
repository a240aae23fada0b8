#pragma once
// Makes code-table files in the four layouts, for tests and for the tables
// the installation ships: the plain text of each layout from its rows, and
// the scrambled file from a plain text.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::tabelas::escrita {

// PLVT2005.DAT: a version line ('0' and the 9-character version) and one
// 40-character row line per code.
struct Codigo2005 {
    std::string grupo = "01";
    std::string codigo = "000000";  // six digits, shown as "9999-99"
    char periodicidade = 'M';
    std::string inicio = "00000000";
    std::string fim = "00000000";
    std::string qualificacoes = "SSSSSSSS";
};
[[nodiscard]] std::string linha_2005(const Codigo2005& c);
[[nodiscard]] std::string texto_2005(std::string_view versao, const std::vector<Codigo2005>& codigos);

// PLVT99.DAT: a version line, the delivery periods (kind '1') and the codes
// (kind '2'); Plvt97.Dat: the same code rows without the kind character.
struct Periodo99 {
    std::string ano;        // YYYY
    std::string trimestre;  // "01".."04"
    std::string entrega;    // YYYYMMDD
    std::string segunda = "00000000";
};
struct Codigo99 {
    std::string grupo = "01";
    std::string codigo = "00000";
    char periodicidade = 'T';
    std::string inicio = "00000000";
    std::string fim = "00000000";
};
[[nodiscard]] std::string texto_99(std::string_view versao, const std::vector<Periodo99>& periodos,
                                   const std::vector<Codigo99>& codigos);
[[nodiscard]] std::string texto_97(const std::vector<Codigo99>& codigos);

// Plvt96.Dat: code and YYMMDD bounds.
struct Codigo96 {
    std::string codigo = "00000";
    std::string inicio = "000000";
    std::string fim = "000000";
};
[[nodiscard]] std::string texto_96(const std::vector<Codigo96>& codigos);

// Lines with LF or CR LF ends as CR LF lines (a plain-text source as kept
// in the repository becomes the table's plain text).
[[nodiscard]] std::string linhas_crlf(std::string_view fonte);

// The code rows the validators would take from `plano`, the plain text of
// the table named `nome_tabela` (PLVT2005.DAT, PLVT99.DAT, Plvt97.Dat or
// Plvt96.Dat, regardless of case), counting only rows that hold every field
// of their layout: lines of 40 characters beginning with '1' (PLVT2005.DAT),
// kind-2 lines of 25 (PLVT99.DAT), lines of 24 (Plvt97.Dat) or 17
// (Plvt96.Dat) within the 3,600 bytes the validators read of the two older
// tables. nullopt when the name is none of those four.
[[nodiscard]] std::optional<std::size_t> linhas_de_codigo(std::string_view nome_tabela, std::string_view plano);

// Whether gravar_tabela may make the table's folder. The tests and the fuzz
// targets put tables into data folders they have not made yet; the tool a
// user runs writes only into a folder that is there.
enum class PastaTabela { FazerSeFaltar, Existente };

// Writes the scrambled form of `plano` to `arquivo`, replacing it whole; 0
// once the new table stands (its folder's flush may still have failed), or
// the errno of the failure that kept the old (ENOENT for a missing folder
// that `pasta` does not let it make).
[[nodiscard]] int gravar_tabela(const std::filesystem::path& arquivo, std::string_view plano,
                                PastaTabela pasta = PastaTabela::FazerSeFaltar);

}  // namespace qnd::tabelas::escrita
