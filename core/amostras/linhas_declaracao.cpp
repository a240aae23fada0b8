/*
 * Builds fixed-column declaration lines and writes them to disk. LinhaFixa places text and
 * zero-padded numbers at given columns, and the two header classes fill their standard fields when
 * constructed. linha_com_crc and the gravar functions append the CRC text and CR LF, then write
 * the whole file in one go.
 */
#include "core/amostras/linhas_declaracao.hpp"

#include "platform/text/crc32.hpp"
#include "platform/paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qnd::amostras {

LinhaFixa& LinhaFixa::em(std::size_t coluna, std::string_view valor) {
    // Pads with blanks when the value would end past the line; replace then overwrites exactly
    // valor.size() characters. Example: on an empty line, em(5, "AB") gives five blanks followed
    // by AB.
    if (texto_.size() < coluna + valor.size()) texto_.resize(coluna + valor.size(), ' ');
    texto_.replace(coluna, valor.size(), valor);
    return *this;
}

LinhaFixa& LinhaFixa::numero(std::size_t coluna, std::size_t largura, long long valor) {
    std::string s = std::to_string(valor);
    // Pads with zeros up to largura; a longer number keeps only its last largura digits, so
    // numero(8, 4, 12345) writes 2345.
    if (s.size() < largura) s.insert(0, largura - s.size(), '0');
    return em(coluna, s.substr(s.size() - largura));
}

CabecalhoColunas::CabecalhoColunas(std::string_view marca, int leiaute, int ano, int tipo, std::string_view ni,
                                   int natureza, std::size_t largura)
    : LinhaFixa(largura) {
    // The marker is cut to 8 characters and the taxpayer number to 14, so each stays within its
    // columns.
    em(0, marca.substr(0, 8));
    // A layout of 0 or less leaves columns 8 to 11 blank.
    if (leiaute > 0) numero(8, 4, leiaute);
    numero(12, 4, ano);
    numero(16, 4, tipo);
    numero(20, 1, 0);
    em(21, ni.substr(0, 14));
    numero(35, 1, natureza);
    // Program version 100 and situation 0 stay until versao or situacao change them.
    numero(36, 3, 100);
    em(39, "CONTRIBUINTE DE TESTE");
    em(99, "00");
    em(101, "0123456789");
}

CabecalhoColunas& CabecalhoColunas::crc_kmro(std::string_view nome_arquivo) {
    const std::string nome = paths::upper_copy(nome_arquivo);
    // Makes sure the line reaches column 373, so the CRC text at 364 to 373 fits and columns 0 to
    // 363 exist to be read.
    if (corpo().size() < 374) em(373, " ");
    // One running value passes through both crc32 calls, so the name and the columns are
    // checksummed as one sequence that starts from 0.
    std::uint32_t crc = 0;
    crc32(nome.data(), static_cast<std::uint32_t>(nome.size()), &crc);
    crc32(corpo().data(), 364, &crc);
    em(364, crc_text(crc));
    return *this;
}

CabecalhoAntigo::CabecalhoAntigo(std::string_view marca, int ano2, std::string_view ni, int f, std::size_t largura)
    : LinhaFixa(largura), f_(static_cast<std::size_t>(f)) {
    // The marker is written whole here, whereas CabecalhoColunas cuts it at 8 characters.
    em(0, marca);
    numero(f_ + 6, 2, ano2);
    em(f_ + 9, "0");
    em(f_ + 10, "0");
    em(f_ + 11, ni.substr(0, 14));
    em(f_ + 25, "EMPRESA DE TESTE");
    em(f_ + 85, "01");
    em(f_ + 87, "02");
    em(f_ + 103, "100");
    em(f_ + 136, "2");
    em(f_ + 137, "9876543210");
}

std::string linha_com_crc(std::string_view corpo) {
    // The CRC covers the body only; the CRC text and CR LF come after it.
    return std::string(corpo) + crc_text(crc32_of(corpo.data(), corpo.size())) + "\r\n";
}

namespace {
void gravar(const std::filesystem::path& arquivo, const std::string& conteudo) {
    // Binary mode keeps CR LF exactly as written, and trunc replaces any existing file.
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + arquivo.string());
    f << conteudo;
}
}  // namespace

void gravar_declaracao(const std::filesystem::path& arquivo, const std::vector<std::string>& corpos) {
    std::string conteudo;
    // Each body gets its own CRC, and nothing is written until every line has been built.
    for (const auto& c : corpos) conteudo += linha_com_crc(c);
    gravar(arquivo, conteudo);
}

void gravar_linhas(const std::filesystem::path& arquivo, const std::vector<std::string>& linhas) {
    std::string conteudo;
    for (const auto& l : linhas) conteudo += l + "\r\n";
    gravar(arquivo, conteudo);
}

}  // namespace qnd::amostras
