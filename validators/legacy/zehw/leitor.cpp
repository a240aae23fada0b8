/*
 * Splits a buffered stream window into records. Each read looks ahead up to a clamped limit, cuts
 * at the first CR LF, copies those bytes into the caller's Registro and consumes exactly that
 * many.
 */
#include "validators/legacy/zehw/leitor.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::zehw {

namespace {
constexpr std::size_t kBloco = 64 * 1024;
}

LeitorRegistros::LeitorRegistros(std::FILE* arquivo) : janela_(arquivo, kBloco + kMaxRegistro) {}

bool LeitorRegistros::ler(std::size_t limite, Registro& registro) {
    // The clamp turns 0 into 1 and 5000 into 1024, so the memcpy never writes past
    // Registro::bytes.
    limite = std::clamp<std::size_t>(limite, 1, kMaxRegistro);
    const std::string_view resto = janela_.ahead(limite);
    const std::size_t n = std::min(limite, resto.size());
    registro.tamanho = 0;
    if (n == 0) return false;
    const char* p = resto.data();
    std::size_t tamanho = n;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p[i] == '\r' && p[i + 1] == '\n') {
            tamanho = i + 2;
            break;
        }
    }
    std::memcpy(registro.bytes.data(), p, tamanho);
    registro.tamanho = tamanho;
    janela_.take(tamanho);
    return true;
}

}  // namespace qnd::zehw
