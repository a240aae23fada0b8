/*
 * Decides whether a stored member name can stand as one file name in the destination folder,
 * rejecting special names, separators and control bytes.
 */
#include "packaging/compressor/nome_membro.hpp"

#include <algorithm>

namespace qnd::compressor {

bool nome_de_membro_valido(std::string_view nome) {
    if (nome.empty() || nome == "." || nome == "..") return false;
    return std::none_of(nome.begin(), nome.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 || c == '/' || c == '\\' || c == ':';
    });
}

}  // namespace qnd::compressor
