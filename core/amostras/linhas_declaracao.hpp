#pragma once
// Declaration files as the declaration programs write them, for the demo's
// sample declarations and for tests: header lines of the fixed-column kind
// (".DEC"/".DCZ") and of the older fixed-position kind, two-line special
// files, and body lines, each written with its ten-digit CRC text and CR LF.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::amostras {

// A line of fixed columns, blank where nothing was put.
class LinhaFixa {
public:
    explicit LinhaFixa(std::size_t largura = 0) : texto_(largura, ' ') {}
    // Text at a 0-based column; the line grows as needed.
    LinhaFixa& em(std::size_t coluna, std::string_view valor);
    // A number with leading zeros in `largura` columns.
    LinhaFixa& numero(std::size_t coluna, std::size_t largura, long long valor);
    const std::string& corpo() const { return texto_; }
    char operator[](std::size_t coluna) const { return texto_.at(coluna); }

private:
    std::string texto_;
};

// The fixed-column header: marker 0-7, layout 8-11, year 12-15, type 16-19,
// situation 20, taxpayer number 21-34, nature 35, program version 36-38,
// name 39-98, field 99-100, control number 101-110, per-type fields from 111.
class CabecalhoColunas : public LinhaFixa {
public:
    CabecalhoColunas(std::string_view marca, int leiaute, int ano, int tipo, std::string_view ni,
                     int natureza = 2, std::size_t largura = 520);
    CabecalhoColunas& situacao(int s) { numero(20, 1, s); return *this; }
    CabecalhoColunas& nome(std::string_view n) { em(39, std::string(60, ' ')); em(39, n.substr(0, 60)); return *this; }
    CabecalhoColunas& controle(std::string_view c) { em(101, c); return *this; }
    CabecalhoColunas& versao(int v) { numero(36, 3, v); return *this; }
    // The multi-volume header's own CRC at 364-373: the upper-cased file name
    // and columns 0-363.
    CabecalhoColunas& crc_kmro(std::string_view nome_arquivo);
};

// The older fixed-position header from field offset f (0, or 4 for the
// 8-character markers): year f+6, situation f+9, indicator f+10, number
// f+11, name f+25, fields f+85 and f+87, version f+103, nature f+136,
// control number f+137.
class CabecalhoAntigo : public LinhaFixa {
public:
    CabecalhoAntigo(std::string_view marca, int ano2, std::string_view ni, int f = 0, std::size_t largura = 220);
    CabecalhoAntigo& situacao(char c) { em(f_ + 9, std::string(1, c)); return *this; }
    CabecalhoAntigo& indicador(char c) { em(f_ + 10, std::string(1, c)); return *this; }
    CabecalhoAntigo& nome(std::string_view n) { em(f_ + 25, std::string(60, ' ')); em(f_ + 25, n.substr(0, 60)); return *this; }
    CabecalhoAntigo& natureza(char c) { em(f_ + 136, std::string(1, c)); return *this; }
    CabecalhoAntigo& controle(std::string_view c) { em(f_ + 137, c); return *this; }

private:
    std::size_t f_;
};

// Body followed by the ten-digit CRC text of the body and CR LF.
std::string linha_com_crc(std::string_view corpo);

// Writes the lines (each with its CRC text) to `arquivo`; std::runtime_error
// when it cannot.
void gravar_declaracao(const std::filesystem::path& arquivo, const std::vector<std::string>& corpos);

// Writes lines as they are, each followed by CR LF (the special files).
void gravar_linhas(const std::filesystem::path& arquivo, const std::vector<std::string>& linhas);

}  // namespace qnd::amostras
