#pragma once
// The code tables of the quarterly declarations of 1994 to 2002:
//   Plvt96.Dat  every line a code row of 17 characters: code 0-4, validity
//               start 5-10 and end 11-16 as YYMMDD ("000000": none);
//   Plvt97.Dat  every line a code row of 24 characters, laid out as the
//               kind-2 rows of PLVT99.DAT without their kind character;
//   PLVT99.DAT  the first character of a line is its kind: '1' a delivery
//               period (year 0-3, quarter 4-5, first delivery date 6-13,
//               a second date 14-21), '2' a code row (group 0-1, code 2-6,
//               periodicity 7, start 8-15, end 16-23), other kinds skipped.
// Positions count after the kind character. Rows are kept padded with blanks
// to their layout's width, so a short row reads its missing fields as blanks.
#include "validators/tables/arquivo_tabela.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::tabelas {

enum class LeiauteTabela { Plvt96, Plvt97, Plvt99 };

class TabelaPlvt {
public:
    explicit TabelaPlvt(LeiauteTabela leiaute) : leiaute_(leiaute) {}

    // Plvt96.Dat and Plvt97.Dat are read up to 3,600 bytes (the table ends
    // where the file or that buffer ends); PLVT99.DAT whole.
    [[nodiscard]] Carga carregar(const std::filesystem::path& arquivo);

    // The rows of a plain (unscrambled) text.
    void carregar_texto(std::string_view plano);

    [[nodiscard]] LeiauteTabela leiaute() const noexcept { return leiaute_; }
    // Offsets 1-9 of the plain text (blanks where the text is shorter).
    [[nodiscard]] const std::string& versao() const noexcept { return versao_; }
    [[nodiscard]] const std::vector<std::string>& periodos() const noexcept { return periodos_; }
    [[nodiscard]] const std::vector<std::string>& codigos() const noexcept { return codigos_; }

    // The first delivery date of a quarter (key YYYYQQ). Not in the table:
    // achado is false and the last period row's quarter, year and date are
    // given (all empty when the table has no period row).
    struct DataEntrega {
        bool achado = false;
        std::string data;       // YYYYMMDD
        std::string trimestre;  // 2 characters
        std::string ano;        // 4 characters
    };
    [[nodiscard]] DataEntrega data_entrega(std::string_view ano_trimestre) const;

    // The first code row at or after `de` whose characters [inicio, inicio +
    // tamanho) equal those of `chave` (blank-padded); npos when none. Spans of
    // the 24-character rows: 0-7 group, code and periodicity; 0-6 group and
    // code; 2-6 code alone. Plvt96.Dat: 0-4 the code.
    static constexpr std::size_t kNpos = static_cast<std::size_t>(-1);
    [[nodiscard]] std::size_t buscar_codigo(std::string_view chave, std::size_t inicio, std::size_t tamanho,
                                            std::size_t de = 0) const;

    // Whether the code is valid at `data`: from the row at `indice`, every
    // row with the same group, code and periodicity (the same code in
    // Plvt96.Dat) is tried until one is valid. Bounds that are all zeros are
    // absent; the comparisons are of the first `tamanho` characters (6 for a
    // quarter YYYY0Q or a Plvt96.Dat date YYMMDD, 8 for YYYYMMDD).
    [[nodiscard]] bool vigente(std::size_t indice, std::string_view data, std::size_t tamanho) const;

    // The start and end fields of a code row.
    [[nodiscard]] std::string_view inicio(std::size_t indice) const;
    [[nodiscard]] std::string_view fim(std::size_t indice) const;

private:
    void linha(std::string_view texto);

    LeiauteTabela leiaute_;
    std::string versao_;
    std::vector<std::string> periodos_;
    std::vector<std::string> codigos_;
};

}  // namespace qnd::tabelas
