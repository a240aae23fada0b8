#include "validators/monthly/leitor_linhas.hpp"

#include "platform/text/crc32.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::umbrevix {

namespace {
constexpr std::size_t kBloco = 1u << 20;
constexpr std::size_t kTamanhoControle = 10;
}  // namespace

LeitorLinhas::LeitorLinhas(std::FILE* arquivo, std::size_t tamanho)
    : janela_(arquivo, std::min(tamanho, kBloco) + kMaximoLinha + 2) {}

bool LeitorLinhas::LerLinha(std::string_view& linha) {
    // A whole line and its CR LF fit in what is buffered, unless the file ends first.
    const std::string_view resto = janela_.ahead(kMaximoLinha + 2);
    const char* base = resto.data();
    // The CR of the line's CR LF may stand at most at place 2,030.
    const std::size_t alcance = std::min(resto.size(), kMaximoLinha + 2);
    std::size_t de = 0;
    while (de + 1 < alcance) {
        const void* cr = std::memchr(base + de, '\r', alcance - 1 - de);
        if (cr == nullptr) break;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        if (base[p + 1] == '\n') {
            linha = std::string_view(base, p);
            janela_.take(p + 2);
            return true;
        }
        de = p + 1;
    }
    return false;
}

LinhaDeclaracao LinhaDeclaracao::dividir(std::string_view linha) {
    LinhaDeclaracao l;
    if (linha.size() < kTamanhoControle) {
        l.registro = linha;
        return l;
    }
    l.registro = linha.substr(0, linha.size() - kTamanhoControle);
    l.controle = linha.substr(linha.size() - kTamanhoControle);
    l.tem_controle = true;
    return l;
}

bool LinhaDeclaracao::controle_confere() const {
    return tem_controle && texto_do_crc(controle, crc32_of(registro.data(), registro.size()));
}

bool texto_do_crc(std::string_view texto, std::uint32_t crc) {
    // Ten digits with leading zeros name one number only, so comparing the
    // numbers compares the texts.
    if (texto.size() != kTamanhoControle) return false;
    std::uint64_t valor = 0;
    for (const char c : texto) {
        if (c < '0' || c > '9') return false;
        valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return valor == crc;
}

}  // namespace qnd::umbrevix
