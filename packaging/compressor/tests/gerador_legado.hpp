#pragma once
// Writes sets of the compressor's earlier generations for the tests (the
// library only reads them): the 27-byte volume header and 47-byte file
// entries of the format's tables, each volume's piece of a member imploded
// on its own by StormLib, optionally behind a KMRO header record and with
// the streams XORed by the volume key (byte i with key[i % 4], i counted
// over the whole set).
#include "packaging/compressor/tests/leitor_conjunto.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qnd::compressor::testes {

struct MembroLegado {
    std::string nome;
    Bytes conteudo;
};

struct OpcoesLegado {
    Bytes prefixo;                          // a KMRO header record in front of every volume
    std::array<unsigned char, 4> chave{};
    std::size_t por_volume = 0;             // member bytes a volume holds; 0: one volume
    std::uint32_t ano = 1999;
};

// The volumes of the set, in order.
std::vector<Bytes> gerar_conjunto_legado(const std::vector<MembroLegado>& membros, const OpcoesLegado& opcoes);

// Header records of the 1998/1999 (217 bytes) and 2000 (221 bytes) forms.
Bytes registro_kmro98();
Bytes registro_kmro2000();

}  // namespace qnd::compressor::testes
