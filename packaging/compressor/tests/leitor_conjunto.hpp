#pragma once
// A reader of the compressor's volumes written for the tests from the
// format's tables alone (it shares no code with the library): the volume
// header (27 or 31 bytes), each file entry (47 or 55 bytes) and its stream
// bytes, optionally after a KMRO header record. Members are put together
// across volumes and their streams exploded by StormLib.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qnd::compressor::testes {

using Bytes = std::vector<unsigned char>;

struct EntradaLida {
    std::string nome;
    unsigned dividido = 0;
    unsigned byte34 = 0;
    std::uint64_t tamanho = 0;
    std::uint32_t crc = 0;
    std::uint64_t fim = 0;
    std::uint64_t inicio_dados = 0;   // where its stream bytes start in the volume
    Bytes dados;
};

struct VolumeLido {
    Bytes registro;                   // the KMRO header record in front, if any
    Bytes marca;                      // bytes 0-7 of the volume header
    std::uint16_t numero = 0;
    unsigned continua = 0;
    std::uint64_t total = 0;
    std::uint32_t ano = 0;
    std::vector<EntradaLida> entradas;
};

// `prefixo`: the length of the header record in front (0 for plain sets);
// `novo`: the 31/55-byte layouts. Fails the running test on anything that
// does not parse.
VolumeLido ler_volume(const Bytes& volume, std::size_t prefixo, bool novo);
VolumeLido ler_volume(const std::filesystem::path& volume, std::size_t prefixo, bool novo);

struct MembroLido {
    std::string nome;
    std::uint64_t tamanho = 0;
    std::uint32_t crc = 0;            // from the member's last entry
    Bytes stream;                     // the pieces of all its entries, in order
    Bytes conteudo;                   // StormLib's explode of the stream
    unsigned resultado_storm = 0;
};

// The members of a set whose volumes are given in order.
std::vector<MembroLido> membros(const std::vector<VolumeLido>& volumes);

// The standard CRC-32 (zlib's).
std::uint32_t crc32_de(const unsigned char* dados, std::size_t n);
inline std::uint32_t crc32_de(const Bytes& b) { return crc32_de(b.data(), b.size()); }

Bytes ler_arquivo(const std::filesystem::path& p);
void gravar_arquivo(const std::filesystem::path& p, const Bytes& b);
void gravar_arquivo(const std::filesystem::path& p, const std::string& texto);

}  // namespace qnd::compressor::testes
