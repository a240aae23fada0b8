/*
 * Computes and checks mod-11 check digits from the right with weights restarting after a top
 * weight, and applies the two-digit check to CPF and CNPJ lengths.
 */
#include "platform/text/digitos.hpp"

namespace qnd {

int digito_modulo11(std::string_view digitos, int peso_maximo) noexcept {
    if (digitos.empty() || peso_maximo < 2) return -1;
    long soma = 0;
    int peso = 2;
    // The weights run from the last digit leftwards. For example, "12" with a top weight of 9 sums
    // 2*2 + 1*3 = 7, giving a check digit of 11 - 7 = 4.
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        if (*it < '0' || *it > '9') return -1;
        soma += static_cast<long>(*it - '0') * peso;
        peso = peso < peso_maximo ? peso + 1 : 2;
    }
    const int digito = 11 - static_cast<int>(soma % 11);
    // A remainder of 0 or 1 gives 11 or 10, and both become 0.
    return digito >= 10 ? 0 : digito;
}

bool confere_digito_modulo11(std::string_view numero, int peso_maximo) noexcept {
    if (numero.size() < 2) return false;
    const int esperado = digito_modulo11(numero.substr(0, numero.size() - 1), peso_maximo);
    return esperado >= 0 && numero.back() == static_cast<char>('0' + esperado);
}

namespace {

// The size check comes first, so both substrings are in range. The first check digit covers the
// number without its last character, and the second covers everything before the last.
bool dois_digitos_conferem(std::string_view numero, std::size_t tamanho, int peso_maximo) noexcept {
    return numero.size() == tamanho && confere_digito_modulo11(numero.substr(0, tamanho - 1), peso_maximo) &&
           confere_digito_modulo11(numero, peso_maximo);
}

}  // namespace

bool digitos_cpf_conferem(std::string_view cpf) noexcept { return dois_digitos_conferem(cpf, 11, kPesoMaximoCpf); }

bool digitos_cnpj_conferem(std::string_view cnpj) noexcept {
    return dois_digitos_conferem(cnpj, 14, kPesoMaximoCnpj);
}

}  // namespace qnd
