#include "validators/legacy/zehw/leitor.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::zehw {

namespace {
constexpr std::size_t kBloco = 64 * 1024;
}

void LeitorRegistros::encher(std::size_t quanto) {
    if (buffer_.size() - inicio_ >= quanto || fim_) return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(inicio_));
    inicio_ = 0;
    while (buffer_.size() < quanto && !fim_) {
        const std::size_t antes = buffer_.size();
        buffer_.resize(antes + kBloco);
        const std::size_t lidos = std::fread(buffer_.data() + antes, 1, kBloco, arquivo_);
        buffer_.resize(antes + lidos);
        if (lidos < kBloco) fim_ = true;  // end of file, or a read error: what came is all there is
    }
}

bool LeitorRegistros::ler(std::size_t limite, Registro& registro) {
    limite = std::clamp<std::size_t>(limite, 1, kMaxRegistro);
    encher(limite);
    const std::size_t n = std::min(limite, buffer_.size() - inicio_);
    registro.tamanho = 0;
    if (n == 0) return false;
    const char* p = buffer_.data() + inicio_;
    std::size_t tamanho = n;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p[i] == '\r' && p[i + 1] == '\n') {
            tamanho = i + 2;
            break;
        }
    }
    std::memcpy(registro.bytes.data(), p, tamanho);
    registro.tamanho = tamanho;
    inicio_ += tamanho;
    return true;
}

}  // namespace qnd::zehw
