#pragma once
// One tax-code rule as the code table gives it, and the texts that show it:
// the code in its mask, the name of its periodicity, its validity period.
#include "validators/tables/tabela_codigos_2005.hpp"

#include <array>
#include <string>
#include <string_view>

namespace qnd::umbrevix {

// One validity bound read in a periodicity; -1 where that periodicity does
// not use the unit.
struct CPeriodo {
    int dia = -1;
    int semana = -1;
    int decendio = -1;
    int quinzena = -1;
    int mes = -1;
    int trimestre = -1;
    int bimestre = -1;
    int quadrimestre = -1;
    int semestre = -1;
    int ano = -1;

    // From the 8 characters of a bound, year first: year 0-3, the sub-unit
    // 4-5 (month, bimester, semester, quarter or quadrimester), the finer
    // unit 6-7 (day, week, fortnight or decêndio).
    [[nodiscard]] static CPeriodo ler(std::string_view oito, char periodicidade);
};

class CRegraCodigo {
public:
    char periodicidade = ' ';
    std::array<char, 9> inicio{};
    std::array<char, 9> fim{};
    std::array<char, 9> qualificacoes{};
    std::array<char, 3> grupo{};
    std::array<char, 7> codigo{};

    // Group = the first 2 characters, code = the next 6 (blanks past the text).
    void DefinirCodigo(std::string_view grupo_codigo);
    // The rest of the rule from a table row.
    void definir_regra(const tabelas::LinhaTabelaCodigos2005& linha);

    [[nodiscard]] std::string_view NomePeriodicidade() const { return nome_periodicidade(periodicidade); }
    [[nodiscard]] std::string CodigoFormatado() const;  // "9999-99"
    [[nodiscard]] std::string TextoVigencia() const;

    [[nodiscard]] std::string_view texto_inicio() const { return {inicio.data(), 8}; }
    [[nodiscard]] std::string_view texto_fim() const { return {fim.data(), 8}; }

    [[nodiscard]] static std::string_view nome_periodicidade(char letra);
};

// "JAN" to "DEZ" for 1 to 12; empty otherwise.
[[nodiscard]] std::string_view nome_mes(int mes);

// The name of a declarant's qualification ('1' to '8'); empty otherwise.
[[nodiscard]] std::string_view nome_qualificacao(char qualificacao);

}  // namespace qnd::umbrevix
