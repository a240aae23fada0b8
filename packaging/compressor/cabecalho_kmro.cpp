/*
 * Builds and edits KMRO header records from kFormas, which gives for each form its leading mark,
 * record length, year column and width, and situation column. The factories try forms in a fixed
 * order, take the first whose mark begins the data and copy exactly that form's length into the
 * record. They also fix the line end and, from 2003 on, set bytes 99 and 100 aside. ano, situacao
 * and completar then read or write fixed columns of that copy, and restaurar puts the set-aside
 * bytes back.
 */
#include "packaging/compressor/cabecalho_kmro.hpp"

#include "platform/paths.hpp"
#include "platform/text/crc32.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace qnd::compressor {

namespace {

struct Descricao {
    FormaKmro forma;
    std::string_view marca;
    std::size_t tamanho;
    std::size_t coluna_ano;
    std::size_t largura_ano;
    std::size_t coluna_situacao;   // 0: nenhuma
};

// Every FormaKmro value has an entry, which descricao relies on, since it dereferences the find_if
// result without checking for the end.
constexpr Descricao kFormas[] = {
    {FormaKmro::F1998, "KMRO9", 217, 6, 2, 0},
    {FormaKmro::F2000, "KMRO2000", 221, 8, 4, 138},
    {FormaKmro::F2001, "KMRO2001", 223, 8, 4, 138},
    {FormaKmro::F2002, "KMRO    2002", 250, 12, 4, 124},
    {FormaKmro::F2003, "KMRO    2003", 250, 12, 4, 124},
    {FormaKmro::F2004, "KMRO    2004", 250, 12, 4, 124},
    {FormaKmro::F2005, "KMRO    2005", 250, 12, 4, 123},
    {FormaKmro::F2006, "KMRO    2006", 376, 12, 4, 123},
    {FormaKmro::F2007, "KMRO    2007", 376, 12, 4, 123},
    {FormaKmro::F2008, "KMRO    2008", 376, 12, 4, 123},
};

const Descricao& descricao(FormaKmro f) {
    return *std::find_if(std::begin(kFormas), std::end(kFormas), [f](const Descricao& d) { return d.forma == f; });
}

// Compares byte by byte; data shorter than the mark never matches.
bool comeca(std::span<const std::uint8_t> b, std::string_view marca) {
    return b.size() >= marca.size() && std::equal(marca.begin(), marca.end(), b.begin(),
                                                  [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

std::optional<RegistroCabecalhoKmro> primeira_de(std::span<const std::uint8_t> inicio,
                                                 std::initializer_list<FormaKmro> ordem,
                                                 RegistroCabecalhoKmro (*criar)(FormaKmro, std::span<const std::uint8_t>)) {
    // The first form whose mark matches decides the result. If the data is shorter than that
    // form's length, the result is empty and no later form is tried.
    for (const FormaKmro f : ordem) {
        const Descricao& d = descricao(f);
        if (!comeca(inicio, d.marca)) continue;
        if (inicio.size() < d.tamanho) return std::nullopt;
        return criar(f, inicio.first(d.tamanho));
    }
    return std::nullopt;
}

}  // namespace

RegistroCabecalhoKmro::RegistroCabecalhoKmro(FormaKmro forma, std::span<const std::uint8_t> origem)
    : forma_(forma), copia_(descricao(forma).tamanho, ' ') {
    // Copies at most the form's length; an origin shorter than that leaves the rest of the copy
    // blank.
    std::copy_n(origem.begin(), std::min(origem.size(), copia_.size()), copia_.begin());
    const std::size_t l = copia_.size();
    // Only the 2001 form turns control bytes into blanks, and it does so before CR LF is written,
    // so the line end survives.
    if (forma == FormaKmro::F2001) {
        std::replace_if(copia_.begin(), copia_.end(), [](std::uint8_t c) { return c < 32; }, std::uint8_t{' '});
    }
    // Relies on the enum order: from 2001 on, the last two bytes become CR LF. For example, a
    // 223-byte record gets them at 221 and 222.
    if (forma >= FormaKmro::F2001) {
        copia_[l - 2] = '\r';
        copia_[l - 1] = '\n';
    }
    if (forma >= FormaKmro::F2003) {
        // The saved pair is blanked in the copy until restaurar writes it back.
        guardados_ = {copia_[99], copia_[100]};
        guarda_ = true;
        copia_[99] = ' ';
        copia_[100] = ' ';
    }
}

std::optional<RegistroCabecalhoKmro> RegistroCabecalhoKmro::para_compressao(std::span<const std::uint8_t> inicio) {
    using F = FormaKmro;
    // F2006 is not in this list, so a 2006 header is not recognised when compressing.
    return primeira_de(inicio, {F::F1998, F::F2000, F::F2001, F::F2002, F::F2003, F::F2004, F::F2005, F::F2007, F::F2008},
                       [](F f, std::span<const std::uint8_t> b) { return RegistroCabecalhoKmro(f, b); });
}

std::optional<RegistroCabecalhoKmro> RegistroCabecalhoKmro::para_leitura(std::span<const std::uint8_t> inicio) {
    using F = FormaKmro;
    return primeira_de(inicio, {F::F2001, F::F2002, F::F2003, F::F2004, F::F2005, F::F2006, F::F2007, F::F2008},
                       [](F f, std::span<const std::uint8_t> b) { return RegistroCabecalhoKmro(f, b); });
}

RegistroCabecalhoKmro RegistroCabecalhoKmro::de_2008(std::span<const std::uint8_t, 376> registro) {
    return RegistroCabecalhoKmro(FormaKmro::F2008, registro);
}

bool RegistroCabecalhoKmro::de_conjunto_antigo(std::span<const std::uint8_t> inicio) {
    // Checks prefixes only; a "KMRO2000" start also matches the F2000 form of para_compressao.
    return comeca(inicio, "KMRO98") || comeca(inicio, "KMRO99") || comeca(inicio, "KMRO2000");
}

int RegistroCabecalhoKmro::ano() const {
    const Descricao& d = descricao(forma_);
    int ano = 0;
    for (std::size_t i = 0; i < d.largura_ano; ++i) {
        const std::uint8_t c = copia_[d.coluna_ano + i];
        // A non-digit counts as 0. Two-digit years get 1900 added, so "98" gives 1998.
        ano = ano * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return d.largura_ano == 2 ? ano + 1900 : ano;
}

void RegistroCabecalhoKmro::restaurar() {
    if (!guarda_) return;
    copia_[99] = guardados_[0];
    copia_[100] = guardados_[1];
}

void RegistroCabecalhoKmro::situacao(char c) {
    const std::size_t coluna = descricao(forma_).coluna_situacao;
    // Column 0 means the form has no situation field, so a 1998/1999 record is left unchanged.
    if (coluna != 0) copia_[coluna] = static_cast<std::uint8_t>(c);
}

void RegistroCabecalhoKmro::completar(std::uint32_t hash, int volumes, std::string_view nome_volume_1) {
    if (!tem_campos_de_controle()) return;
    const std::string texto_hash = crc_text(hash);
    // The hash text is written from column 101 onward.
    std::copy(texto_hash.begin(), texto_hash.end(), copia_.begin() + 101);
    // Column 123 is set to '1' only when the set has more than one volume.
    if (volumes > 1) copia_[123] = '1';
    char quantidade[16];
    // The volume count modulo 10000 is written as four zero-padded digits at 357; for example, 3
    // volumes gives "0003".
    std::snprintf(quantidade, sizeof quantidade, "%04d", volumes % 10000);
    std::copy_n(quantidade, 4, copia_.begin() + 357);
    // The control CRC covers the uppercased name of volume 1 followed by bytes 0 to 363, which
    // already hold the hash and count written above, so those must be written first. Its text is
    // stored at 364.
    std::string entrada = paths::upper_copy(nome_volume_1);
    entrada.append(reinterpret_cast<const char*>(copia_.data()), 364);
    const std::string controle = crc_text(crc32_of(entrada.data(), entrada.size()));
    std::copy(controle.begin(), controle.end(), copia_.begin() + 364);
    copia_[374] = '\r';
    copia_[375] = '\n';
}

}  // namespace qnd::compressor
