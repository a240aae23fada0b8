#pragma once
// Os dois registros de um volume, byte a byte, nas duas gerações: o
// cabeçalho de volume (27 ou 31 bytes) e o registro de cada arquivo (47 ou
// 55 bytes). Inteiros little-endian; tamanhos de 32 bits na geração antiga,
// de 64 na nova.
//
// CabecalhoVolume:  0 comprimento da marca (6)  1 "ZOLCMP"  7 0  8 reservado
//                   12 u16 número do volume  14 chave de dados (4 bytes)
//                   18 u8 continua  19 total (u32|u64)  23|27 u32 código do ano
// RegistroArquivo:  0 u8 comprimento do nome  1 nome (32, zeros no fim)
//                   33 u8 dividido  34 0  35 tamanho (u32|u64)
//                   39|43 u32 CRC-32  43|47 posição final (u32|u64)
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qnd::compressor {

enum class Leiaute { Antigo, Novo };

inline constexpr std::size_t kMaximoNome = 32;
inline constexpr std::uint32_t kAnoGravado = 2008;

struct CabecalhoVolume {
    std::uint16_t numero = 1;
    std::array<std::uint8_t, 4> chave{};
    std::uint8_t continua = 0;
    std::uint64_t total = 0;
    std::uint32_t ano = kAnoGravado;

    static constexpr std::size_t tamanho(Leiaute l) { return l == Leiaute::Novo ? 31 : 27; }
    std::vector<std::uint8_t> bytes(Leiaute l) const;
    // Nulo quando faltam bytes ou a marca não é a do formato.
    static std::optional<CabecalhoVolume> ler(std::span<const std::uint8_t> b, Leiaute l);
    // Os 7 primeiros bytes de todo volume: o comprimento 6 e a marca.
    static bool comeca_com_marca(std::span<const std::uint8_t> b);
};

struct RegistroArquivo {
    std::string nome;                 // no máximo 32 caracteres
    std::uint8_t dividido = 0;        // os dados seguem no próximo volume
    std::uint64_t tamanho = 0;        // bytes descomprimidos
    std::uint32_t crc = 0;
    std::uint64_t fim = 0;            // posição logo após o último byte comprimido

    static constexpr std::size_t tamanho_registro(Leiaute l) { return l == Leiaute::Novo ? 55 : 47; }
    std::vector<std::uint8_t> bytes(Leiaute l) const;
    // Nulo quando faltam bytes ou o comprimento do nome passa de 32.
    static std::optional<RegistroArquivo> ler(std::span<const std::uint8_t> b, Leiaute l);
};

// Cabem na geração antiga (32 bits)?
bool cabe_no_antigo(std::uint64_t valor);

}  // namespace qnd::compressor
