#pragma once
// Fixed-width numbers as the records carry them.
#include <cstdio>
#include <string>

namespace qnd::zehw {

// "%0*ld": zeros on the left.
inline std::string com_zeros(long valor, int largura) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%0*ld", largura, valor);
    return texto;
}

// "%*ld": blanks on the left.
inline std::string com_brancos(long valor, int largura) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%*ld", largura, valor);
    return texto;
}

}  // namespace qnd::zehw
