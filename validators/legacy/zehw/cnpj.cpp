#include "validators/legacy/zehw/cnpj.hpp"

namespace qnd::zehw {

namespace {

// The digit at 1-based position k is right when, weighting it 1 and the
// digits to its left 2, 3, ..., 9, 2, 3, ..., the sum is 0 modulo 11, or 1
// modulo 11 with the digit itself 0 (the remainder-1 case of the rule).
bool digito_ok(std::string_view n, std::size_t k) {
    int soma = 0;
    int peso = 1;
    for (std::size_t i = k; i-- > 0;) {
        soma += (n[i] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto == 0 || (resto == 1 && n[k - 1] == '0');
}

}  // namespace

bool cnpj_digitos_ok(std::string_view cnpj) {
    if (cnpj.size() != 14) return false;
    for (const char c : cnpj) {
        if (c < '0' || c > '9') return false;
    }
    return digito_ok(cnpj, 13) && digito_ok(cnpj, 14);
}

bool ConferirCnpjMatriz(std::string_view cnpj) {
    return cnpj_digitos_ok(cnpj) && cnpj.substr(8, 4) == "0001";
}

}  // namespace qnd::zehw
