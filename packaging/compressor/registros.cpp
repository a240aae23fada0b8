/*
 * Builds and parses the two fixed-size records of a volume, the volume header and the per-file
 * record, in either layout. Each `bytes` starts from a zero-filled vector of the layout's size and
 * writes each field little-endian at its fixed offset. Each `ler` first checks that enough bytes
 * are present, then reads the same offsets back. The two layouts differ only in field widths: the
 * new layout's 8-byte counts push the later fields four bytes further along.
 */
#include "packaging/compressor/registros.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::compressor {

namespace {

// The length byte 6 and then the six letters of the marker. Bytes 7 to 11 are never written, so
// they keep the zeros they were filled with.
constexpr std::array<std::uint8_t, 7> kMarca = {6, 'Z', 'O', 'L', 'C', 'M', 'P'};

// Writes the low `largura` bytes of `valor`, least significant first, and drops the rest; e.g.
// 0x100000005 with width 4 gives 05 00 00 00. The caller sizes `b` so that em+largura fits.
void poe(std::vector<std::uint8_t>& b, std::size_t em, std::uint64_t valor, std::size_t largura) {
    for (std::size_t i = 0; i < largura; ++i) b[em + i] = static_cast<std::uint8_t>(valor >> (8 * i));
}

// Reverses `poe`: bytes 34 12 at width 2 give 0x1234.
std::uint64_t tira(std::span<const std::uint8_t> b, std::size_t em, std::size_t largura) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < largura; ++i) v |= static_cast<std::uint64_t>(b[em + i]) << (8 * i);
    return v;
}

}  // namespace

// 0xFFFFFFFF is the largest value a 4-byte field holds; 4,294,967,296 already fails.
bool cabe_no_antigo(std::uint64_t valor) { return valor <= 0xFFFFFFFFu; }

// In the old layout `poe` keeps only the low 32 bits of `total`, so callers check `cabe_no_antigo`
// first when that matters.
std::vector<std::uint8_t> CabecalhoVolume::bytes(Leiaute l) const {
    std::vector<std::uint8_t> b(tamanho(l), 0);
    std::copy(kMarca.begin(), kMarca.end(), b.begin());
    poe(b, 12, numero, 2);
    std::copy(chave.begin(), chave.end(), b.begin() + 14);
    b[18] = continua;
    // The new layout widens `total` from 4 to 8 bytes, which moves the year from offset 23 to 27
    // and the size from 27 to 31.
    if (l == Leiaute::Novo) {
        poe(b, 19, total, 8);
        poe(b, 27, ano, 4);
    } else {
        poe(b, 19, total, 4);
        poe(b, 23, ano, 4);
    }
    return b;
}

// Only the first 7 bytes are compared; whatever follows the marker is not looked at.
bool CabecalhoVolume::comeca_com_marca(std::span<const std::uint8_t> b) {
    return b.size() >= kMarca.size() && std::equal(kMarca.begin(), kMarca.end(), b.begin());
}

std::optional<CabecalhoVolume> CabecalhoVolume::ler(std::span<const std::uint8_t> b, Leiaute l) {
    // The length check comes first, so the marker test always sees at least 27 bytes. Bytes 7 to
    // 11 are not read.
    if (b.size() < tamanho(l) || !comeca_com_marca(b)) return std::nullopt;
    CabecalhoVolume c;
    c.numero = static_cast<std::uint16_t>(tira(b, 12, 2));
    std::copy(b.begin() + 14, b.begin() + 18, c.chave.begin());
    c.continua = b[18];
    if (l == Leiaute::Novo) {
        c.total = tira(b, 19, 8);
        c.ano = static_cast<std::uint32_t>(tira(b, 27, 4));
    } else {
        c.total = tira(b, 19, 4);
        c.ano = static_cast<std::uint32_t>(tira(b, 23, 4));
    }
    return c;
}

std::vector<std::uint8_t> RegistroArquivo::bytes(Leiaute l) const {
    // A name longer than 32 is cut to 32, and the length byte records the cut length; unused name
    // bytes and byte 34 stay zero.
    std::vector<std::uint8_t> b(tamanho_registro(l), 0);
    const std::size_t n = std::min(nome.size(), kMaximoNome);
    b[0] = static_cast<std::uint8_t>(n);
    std::memcpy(b.data() + 1, nome.data(), n);
    b[33] = dividido;
    // New layout: size (8) at 35, CRC at 43, end (8) at 47, for 55 bytes in all. Old layout: three
    // 4-byte fields at 35, 39 and 43, for 47 bytes.
    if (l == Leiaute::Novo) {
        poe(b, 35, tamanho, 8);
        poe(b, 43, crc, 4);
        poe(b, 47, fim, 8);
    } else {
        poe(b, 35, tamanho, 4);
        poe(b, 39, crc, 4);
        poe(b, 43, fim, 4);
    }
    return b;
}

std::optional<RegistroArquivo> RegistroArquivo::ler(std::span<const std::uint8_t> b, Leiaute l) {
    // A length over 32 would reach into the `dividido` byte at 33, so such a record is refused.
    if (b.size() < tamanho_registro(l) || b[0] > kMaximoNome) return std::nullopt;
    RegistroArquivo r;
    // Only as many bytes as the length byte says are taken, so the zero padding after the name is
    // ignored.
    r.nome.assign(reinterpret_cast<const char*>(b.data() + 1), b[0]);
    r.dividido = b[33];
    if (l == Leiaute::Novo) {
        r.tamanho = tira(b, 35, 8);
        r.crc = static_cast<std::uint32_t>(tira(b, 43, 4));
        r.fim = tira(b, 47, 8);
    } else {
        r.tamanho = tira(b, 35, 4);
        r.crc = static_cast<std::uint32_t>(tira(b, 39, 4));
        r.fim = tira(b, 43, 4);
    }
    return r;
}

}  // namespace qnd::compressor
