#pragma once
// Reading a declaration's header into the record: the older fixed-position
// header, the fixed-column header of ".DEC" and ".DCZ" files, the two-line
// special files, and the taxpayer number's mask. Results are 0 or a code.
#include "core/registro_declaracao.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qnd::core {

// A header line in a zero-filled buffer: fields beyond the line's end read
// as empty, so a short header gives empty fields, which the identification's
// checks refuse, and nothing is ever read past the line.
class LinhaCabecalho {
public:
    static constexpr std::size_t kTamanho = 4096;
    LinhaCabecalho() = default;
    explicit LinhaCabecalho(std::string_view linha);

    // Up to n bytes from column col, stopping at the first zero byte.
    std::string campo(std::size_t col, std::size_t n) const;
    std::string campo_aparado(std::size_t col, std::size_t n) const;
    char em(std::size_t col) const { return col < kTamanho ? buf_[col] : '\0'; }
    bool comeca(std::string_view prefixo) const;
    char* dados() { return buf_.data(); }
    const char* dados() const { return buf_.data(); }

private:
    std::array<char, kTamanho> buf_{};
};

// A field of digits only: its value, or -1.
int numero(std::string_view texto);

// The older fixed-position header from field offset f, the receipt name and
// nomePrograma; tipoDeclaracao must already hold the row's code.
int ler_cabecalho_antigo(RegistroDeclaracao& r, const LinhaCabecalho& h, int f);

// The fixed-column header and the per-type fields from column 111.
int ler_cabecalho_colunas(RegistroDeclaracao& r, const LinhaCabecalho& h);

// The two-line special files: fills the record and returns the lookup key
// in `chave` (0), or 5008 when the lines are of no known kind, or 5001.
int ler_arquivo_especial(RegistroDeclaracao& r, const LinhaCabecalho& linha1,
                         const LinhaCabecalho& linha2, std::string& chave);

// niFormatado from niContribuinte through the type's mask; for the types
// that go by the declarant's nature, the two labels too.
void aplicar_mascara_ni(RegistroDeclaracao& r);

}  // namespace qnd::core
