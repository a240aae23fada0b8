/*
 * Computes the mod-11 check digits of origin codes; VerificarCodigoOrigem requires 8 digits and
 * then checks the last one by letter (B checks over nine digits, after appending a computed
 * digit).
 */
#include "origin/shared/origin_code.hpp"

#include <algorithm>
#include <string>

namespace qnd::client {

int digito_verificador(std::string_view digits, int n) {
    int sum = 0;
    for (int i = 0; i < n - 1; ++i) sum += (digits[static_cast<std::size_t>(i)] - '0') * (n - i);
    // A sum of 24 leaves 2 and gives 9; a sum of 22 or 23 leaves 0 or 1, gives 11 or 10, and
    // becomes 0.
    const int r = 11 - sum % 11;
    return r >= 10 ? 0 : r;
}

bool VerificarCodigoOrigem(char origem, std::string_view codigo) {
    if (codigo.size() != 8) return false;
    if (!std::all_of(codigo.begin(), codigo.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int last = codigo[7] - '0';
    switch (origem) {
        case 'R':
        case 'U':
            return digito_verificador(codigo, 8) == last;
        case 'B': {
            std::string s(codigo.substr(0, 7));
            s += static_cast<char>('0' + digito_verificador(s, 8));
            return digito_verificador(s, 9) == last;
        }
        default:
            return false;
    }
}

}  // namespace qnd::client
