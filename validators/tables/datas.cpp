/*
 * Checks calendar dates from digit text. digitos turns a bad or short field into -1, and -1 fails
 * every lower bound in data_valida: day below 1, month below 1, year below 1900.
 */
#include "validators/tables/datas.hpp"

namespace qnd::tabelas {

bool data_valida(int dia, int mes, int ano) noexcept {
    if (ano < 1900 || ano > 9999 || mes < 1 || mes > 12 || dia < 1) return false;
    static constexpr int kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Uses the Gregorian rule, so 2000 is a leap year and 1900 is not.
    const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
    const int maximo = mes == 2 && bissexto ? 29 : kDias[mes - 1];
    return dia <= maximo;
}

int digitos(std::string_view texto, std::size_t de, std::size_t n) noexcept {
    // The check is written as n > size - de so that de + n cannot overflow.
    if (de > texto.size() || n > texto.size() - de) return -1;
    int v = 0;
    for (std::size_t i = de; i < de + n; ++i) {
        if (texto[i] < '0' || texto[i] > '9') return -1;
        v = v * 10 + (texto[i] - '0');
    }
    return v;
}

bool data_ddmmaaaa_valida(std::string_view texto) noexcept {
    // The size is checked first, so each digitos call stays within the 8 characters.
    return texto.size() == 8 && data_valida(digitos(texto, 0, 2), digitos(texto, 2, 2), digitos(texto, 4, 4));
}

bool data_aaaammdd_valida(std::string_view texto) noexcept {
    return texto.size() == 8 && data_valida(digitos(texto, 6, 2), digitos(texto, 4, 2), digitos(texto, 0, 4));
}

}  // namespace qnd::tabelas
