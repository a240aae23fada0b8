/*
 * Holds the access-control login's rules without widgets: cleaning a typed CPF, checking its two
 * check digits, choosing the server pair by environment type, and turning the library's result
 * into a failure code and its text.
 */
#include "client/regras_controle_acesso.hpp"

#include "client/textos_dialogos.hpp"
#include "platform/text/mod11.hpp"

#include <cstdint>

namespace qnd::client {

namespace {
constexpr int kPesoMaximoCpf = 11;
}  // namespace

std::string normalizar_cpf(std::string_view texto) {
    // Digits fill from the right: "12-3" gives "00000000123"; a twelfth digit from the right is
    // dropped.
    std::string cpf(11, '0');
    std::size_t livre = cpf.size();
    for (auto c = texto.rbegin(); c != texto.rend() && livre > 0; ++c) {
        if (*c >= '0' && *c <= '9') cpf[--livre] = *c;
    }
    return cpf;
}

bool cpf_valido(std::string_view cpf) {
    // Length and the all-zero value are rejected before any digit is checked.
    if (cpf.size() != 11 || cpf == "00000000000") return false;
    for (const char c : cpf) {
        if (c < '0' || c > '9') return false;
    }
    // The tenth digit must equal the check digit of the first nine, the eleventh that of the first
    // ten.
    return mod11_check_digit(cpf.substr(0, 9), kPesoMaximoCpf) == cpf[9] - '0' &&
           mod11_check_digit(cpf.substr(0, 10), kPesoMaximoCpf) == cpf[10] - '0';
}

ServidorAcesso servidor_acesso(int tipo_ambiente) {
    switch (tipo_ambiente) {
        case 1:
        case 2:
        case 4: return {"ACESSO-DESENVOLVIMENTO", "acesso-desenvolvimento.tolmira.vovarur.gov.br"};
        default: return {"ACESSO-PRODUCAO", "acesso.tolmira.vovarur.gov.br"};
    }
}

int codigo_falha_acesso(int resultado) {
    // Example: 0x0002FC38 has low bits 0xFC38, read as -968; a non-negative low half gives 0.
    const auto baixo = static_cast<std::int16_t>(static_cast<std::uint32_t>(resultado) & 0xFFFFu);
    return baixo < 0 ? baixo : 0;
}

std::string_view texto_falha_acesso(int codigo) {
    switch (codigo) {
        case -968: return texto::kAcessoRevogado;
        case -965: return texto::kAcessoSenhaExpirada;
        case -958: return texto::kAcessoPerfilInativo;
        case -957:
        case -956: return texto::kAcessoErroValidacao;
        case -955: return texto::kAcessoNaoHabilitado;
        case -954: return texto::kAcessoBloqueado;
        case -953: return texto::kAcessoSenhaOuUsuario;
        case -952: return texto::kAcessoSenhaNaoConfere;
        case -935: return texto::kAcessoPerfilInexistente;
        // Any unlisted code, 0 included, gets the no-connection text.
        default: return texto::kAcessoSemConexao;
    }
}

}  // namespace qnd::client
