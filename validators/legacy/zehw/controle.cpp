/*
 * Computes the control value a record carries before its CR LF, in three forms. The 1997-1999 form
 * is the CRC-32 text of all but the record's last 12 bytes. The 1995 and 1996 forms are
 * position-weighted byte sums. Each function leaves `calculado` false when the record is too short
 * to hold its value. `confere` compares the computed text with the bytes at the value's column.
 */
#include "validators/legacy/zehw/controle.hpp"

#include "platform/text/crc32.hpp"
#include "platform/text/mod11.hpp"

#include <cstdio>

namespace qnd::zehw {

ValorControle controle_crc(std::string_view registro) {
    ValorControle v;
    // Under 12 bytes there is no room for ten control characters plus CR LF, so the result stays
    // uncalculated.
    if (registro.size() < 12) return v;
    const std::size_t m = registro.size() - 12;
    v.calculado = true;
    v.texto = qnd::crc_text(qnd::crc32_of(registro.data(), m));
    v.confere = registro.substr(m, 10) == v.texto;
    return v;
}

ValorControle95 controle_soma_1995(std::string_view registro, std::size_t tamanho) {
    ValorControle95 v;
    if (tamanho <= 7) return v;  // nothing to sum, and no divisor
    const std::size_t m = tamanho - 7;
    if (registro.size() < m) return v;
    std::int64_t soma = 0;
    for (std::size_t i = 1; i <= m; ++i) {
        // Each byte is weighted by its 1-based position and measured from 31. For example, with m
        // = 2 and "AB" (65, 66) the sum is 1*34 + 2*35 = 104, and 104/2 + 104%2 = 52, which gives
        // "00052".
        soma += static_cast<std::int64_t>(i) * (static_cast<unsigned char>(registro[i - 1]) - 31);
    }
    const auto divisor = static_cast<std::int64_t>(m);
    // The quotient plus remainder is truncated to 32 bits before it is printed as at least five
    // digits. Only the first five digits are kept and compared.
    v.valor = static_cast<std::uint32_t>(soma / divisor + soma % divisor);
    char texto[16];
    std::snprintf(texto, sizeof texto, "%05u", static_cast<unsigned>(v.valor));
    v.calculado = true;
    v.texto.assign(texto, 5);
    v.confere = registro.substr(m, 5) == v.texto;
    return v;
}

ValorControle96 controle_soma_1996(std::string_view registro) {
    ValorControle96 v;
    if (registro.size() < 14) return v;
    const std::size_t m = registro.size() - 14;
    std::int64_t soma = 0;
    for (std::size_t i = 1; i <= m; ++i) {
        // The weights cycle through 2 to 21 by position and restart after every 21 bytes (i = 20
        // weighs 21, i = 21 weighs 1).
        soma += (static_cast<unsigned char>(registro[i - 1]) - 32) * static_cast<std::int64_t>(i % 21 + 1);
    }
    // Bytes below the blank can drive the sum negative. The value is then left uncalculated rather
    // than printed with a sign.
    if (soma < 0) return v;
    char texto[32];
    std::snprintf(texto, sizeof texto, "%010ld", static_cast<long>(soma));
    std::string t(texto, 10);
    for (int k = 0; k < 2; ++k) t += static_cast<char>('0' + qnd::mod11_check_digit(t, 9));
    // Characters 5 to 9 of the ten-digit sum are the running-total share.
    v.parcela = std::strtol(t.substr(5, 5).c_str(), nullptr, 10);
    v.calculado = true;
    v.texto = t;
    v.confere = registro.substr(m, 12) == v.texto;
    return v;
}

}  // namespace qnd::zehw
