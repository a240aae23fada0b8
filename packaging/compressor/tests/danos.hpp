#pragma once
// What the tables of damaged sets share: writing a field of a volume in
// place, and a picture of every file under a folder, to show that an
// unpacking touched nothing outside its destination.
#include "packaging/compressor/tests/leitor_conjunto.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace qnd::compressor::testes {

// A little-endian field of `largura` bytes at `em`.
inline void por_campo(Bytes& b, std::size_t em, std::uint64_t valor, std::size_t largura) {
    for (std::size_t i = 0; i < largura; ++i) b.at(em + i) = static_cast<unsigned char>(valor >> (8 * i));
}

// A member name in place of an entry's (length byte and 32-byte field).
inline void por_nome(Bytes& b, std::size_t entrada, const std::string& nome) {
    b.at(entrada) = static_cast<unsigned char>(nome.size());
    for (std::size_t i = 0; i < 32; ++i) b.at(entrada + 1 + i) = i < nome.size() ? static_cast<unsigned char>(nome[i]) : 0;
}

// Every file under `raiz` but those under `fora`, by path, with its bytes.
inline std::map<std::string, Bytes> retrato(const std::filesystem::path& raiz, const std::filesystem::path& fora) {
    std::map<std::string, Bytes> r;
    for (auto it = std::filesystem::recursive_directory_iterator(raiz); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        if (it->path() == fora) {
            it.disable_recursion_pending();
            continue;
        }
        r[it->path().string()] = it->is_regular_file() ? ler_arquivo(it->path()) : Bytes{};
    }
    return r;
}

}  // namespace qnd::compressor::testes
