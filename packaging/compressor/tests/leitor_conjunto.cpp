/*
 * Parses the volumes of a compressed set by fixed byte offsets, sharing no code with the library,
 * so tests can check what it wrote. ler_volume reads the optional record in front, then the volume
 * header, then entries laid back to back, where each entry's end offset is where the next one
 * begins. membros then joins the entries of the ordered volumes into members by following the
 * split flag, and explodes each non-empty stream with StormLib. Malformed input is reported as
 * failures of the running gtest test, and parsing stops at the first entry that cannot be placed.
 */
#include "packaging/compressor/tests/leitor_conjunto.hpp"

#include "packaging/codec/tests/stormlib.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace qnd::compressor::testes {

namespace {

// Reads largura bytes at em as a little-endian unsigned value, so bytes 0x34,0x12 with largura 2
// give 0x1234; at() throws past the end, but callers check the bounds first.
std::uint64_t le(const Bytes& b, std::size_t em, std::size_t largura) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < largura; ++i) v |= std::uint64_t{b.at(em + i)} << (8 * i);
    return v;
}

}  // namespace

std::uint32_t crc32_de(const unsigned char* dados, std::size_t n) {
    // The inner call yields zlib's initial CRC value, so the result is the CRC-32 of these n bytes
    // alone.
    return static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), dados, static_cast<uInt>(n)));
}

Bytes ler_arquivo(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty buffer, which ler_volume then reports as
    // having no header.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void gravar_arquivo(const std::filesystem::path& p, const Bytes& b) {
    // Truncation means the file holds exactly b afterwards, however long it was before.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void gravar_arquivo(const std::filesystem::path& p, const std::string& texto) {
    gravar_arquivo(p, Bytes(texto.begin(), texto.end()));
}

VolumeLido ler_volume(const std::filesystem::path& volume, std::size_t prefixo, bool novo) {
    return ler_volume(ler_arquivo(volume), prefixo, novo);
}

VolumeLido ler_volume(const Bytes& b, std::size_t prefixo, bool novo) {
    VolumeLido v;
    // In the new layout the total and each entry's size and end grow from 4 to 8 bytes, which
    // shifts the fields after them and gives 31 and 55 instead of 27 and 47.
    const std::size_t h = novo ? 31 : 27;
    const std::size_t r = novo ? 55 : 47;
    if (b.size() < prefixo + h) {
        ADD_FAILURE() << "volume of " << b.size() << " bytes has no header";
        return v;
    }
    // The record in front is kept as it is, and every header offset below is relative to its end.
    v.registro.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(prefixo));
    v.marca.assign(b.begin() + static_cast<std::ptrdiff_t>(prefixo), b.begin() + static_cast<std::ptrdiff_t>(prefixo + 8));
    v.numero = static_cast<std::uint16_t>(le(b, prefixo + 12, 2));
    v.continua = b[prefixo + 18];
    v.total = novo ? le(b, prefixo + 19, 8) : le(b, prefixo + 19, 4);
    v.ano = static_cast<std::uint32_t>(novo ? le(b, prefixo + 27, 4) : le(b, prefixo + 23, 4));
    // Entries follow the header with no gap, and the loop ends without a failure only when the
    // last entry's end equals the buffer size.
    std::size_t em = prefixo + h;
    while (em < b.size()) {
        if (em + r > b.size()) {
            ADD_FAILURE() << "entry cut at " << em;
            break;
        }
        EntradaLida e;
        const unsigned n = b[em];
        EXPECT_LE(n, 32u);
        e.nome.assign(reinterpret_cast<const char*>(&b[em + 1]), n);
        // Checks the name field past the name up to byte 32; with n = 32 this loop does nothing.
        for (std::size_t i = 1 + n; i < 33; ++i) EXPECT_EQ(b[em + i], 0) << "name field not zero-padded";
        e.dividido = b[em + 33];
        e.byte34 = b[em + 34];
        e.tamanho = novo ? le(b, em + 35, 8) : le(b, em + 35, 4);
        e.crc = static_cast<std::uint32_t>(novo ? le(b, em + 43, 4) : le(b, em + 39, 4));
        e.fim = novo ? le(b, em + 47, 8) : le(b, em + 43, 4);
        // fim is an absolute offset in the volume, so the stream is [em + r, fim) and the next
        // entry starts at fim; an entry with no stream has fim equal to its data start.
        e.inicio_dados = em + r;
        // Stopping here also keeps em from moving backwards or past the buffer.
        if (e.fim < e.inicio_dados || e.fim > b.size()) {
            ADD_FAILURE() << "entry " << e.nome << " ends at " << e.fim << " outside [" << e.inicio_dados << ", "
                          << b.size() << "]";
            break;
        }
        e.dados.assign(b.begin() + static_cast<std::ptrdiff_t>(e.inicio_dados), b.begin() + static_cast<std::ptrdiff_t>(e.fim));
        em = e.fim;
        v.entradas.push_back(std::move(e));
    }
    return v;
}

std::vector<MembroLido> membros(const std::vector<VolumeLido>& volumes) {
    std::vector<MembroLido> out;
    // True while the previous entry was flagged as split, so the next entry, even in the next
    // volume, extends the same member.
    bool continua_membro = false;
    for (const VolumeLido& v : volumes) {
        for (const EntradaLida& e : v.entradas) {
            if (!continua_membro) {
                out.push_back({e.nome, e.tamanho, 0, {}, {}, 0});
            } else {
                EXPECT_EQ(out.back().nome, e.nome) << "a split member continues under another name";
                EXPECT_EQ(out.back().tamanho, e.tamanho);
            }
            out.back().stream.insert(out.back().stream.end(), e.dados.begin(), e.dados.end());
            // Each piece overwrites the CRC, so the member keeps the value of its last entry.
            out.back().crc = e.crc;
            continua_membro = e.dividido != 0;
        }
    }
    EXPECT_FALSE(continua_membro) << "the last member is left split";
    for (MembroLido& m : out) {
        // Zero-size members skip the explode, leaving conteudo empty and resultado_storm at 0.
        if (m.tamanho == 0) {
            EXPECT_TRUE(m.stream.empty()) << m.nome << ": an empty member has no stream";
            continue;
        }
        m.resultado_storm = qnd::codec::testing::storm_explode(m.stream, m.conteudo);
    }
    return out;
}

}  // namespace qnd::compressor::testes
