#pragma once
// What the access-control login decides without its widgets: the agent's
// CPF as the login library takes it, its check digits, the server pair of
// the environment, and the text of each refusal the library answers.
#include <string>
#include <string_view>

namespace qnd::client {

// The digits of `texto` taken from the right, right-aligned into eleven
// places of '0'; other characters are skipped, digits beyond eleven ignored.
std::string normalizar_cpf(std::string_view texto);

// The eleven-digit CPF's two check digits hold; "00000000000" never does.
bool cpf_valido(std::string_view cpf);

// The access-control server the login library is pointed at.
struct ServidorAcesso {
    const char* nome;
    const char* endereco;
};
// Development and homologation builds (1, 2, 4) use the development pair;
// every other, the test on production (3) included, the production pair.
ServidorAcesso servidor_acesso(int tipo_ambiente);

// The failure code a login result carries: its low 16 bits read as a signed
// 16-bit number, negative on failure; 0 when the login succeeded.
int codigo_falha_acesso(int resultado);

// The text of a failure code (Latin-1).
std::string_view texto_falha_acesso(int codigo);

}  // namespace qnd::client
