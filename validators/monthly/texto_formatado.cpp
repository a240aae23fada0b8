/*
 * Zero-pads a whole number to a fixed width for message text, counting a minus sign within that
 * width.
 */
#include "validators/monthly/texto_formatado.hpp"

namespace qnd::umbrevix {

std::string com_zeros(long valor, int largura) {
    const bool negativo = valor < 0;
    std::string digitos = std::to_string(negativo ? -valor : valor);
    // The sign takes one place of the width: -5 at width 3 pads "5" to "05", giving "-05".
    const auto n = static_cast<std::size_t>(largura > 0 ? largura : 0) - (negativo ? 1u : 0u);
    if (largura > 0 && digitos.size() < n) digitos.insert(0, n - digitos.size(), '0');
    return negativo ? "-" + digitos : digitos;
}

}  // namespace qnd::umbrevix
