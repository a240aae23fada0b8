#include "validators/monthly/texto_formatado.hpp"

namespace qnd::umbrevix {

std::string preencher(std::string_view molde, std::initializer_list<std::string_view> valores) {
    std::string out;
    out.reserve(molde.size() + 32);
    auto valor = valores.begin();
    for (std::size_t i = 0; i < molde.size(); ++i) {
        if (molde[i] == '%' && i + 1 < molde.size() && molde[i + 1] == 's') {
            if (valor != valores.end()) out.append(*valor++);
            ++i;
            continue;
        }
        out += molde[i];
    }
    return out;
}

std::string com_zeros(long valor, int largura) {
    const bool negativo = valor < 0;
    std::string digitos = std::to_string(negativo ? -valor : valor);
    const auto n = static_cast<std::size_t>(largura > 0 ? largura : 0) - (negativo ? 1u : 0u);
    if (largura > 0 && digitos.size() < n) digitos.insert(0, n - digitos.size(), '0');
    return negativo ? "-" + digitos : digitos;
}

}  // namespace qnd::umbrevix
