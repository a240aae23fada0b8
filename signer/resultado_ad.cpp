/*
 * Copies a signer's Identidade into the caller's output pointers, skipping each one that is null.
 * The name is cut to kTamanhoMaximoAssunto bytes and terminated, the three identity fields are
 * joined with colons, and the holder type is stored.
 */
#include "signer/resultado_ad.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::signer {

void escrever_resultado(const Identidade& identidade, int* tipo, char* assunto, char* texto_identidade) {
    if (assunto != nullptr) {
        const std::size_t n = std::min(identidade.nome.size(), kTamanhoMaximoAssunto);
        std::memcpy(assunto, identidade.nome.data(), n);
        assunto[n] = '\0';
    }
    if (texto_identidade != nullptr) {
        // At most 14 + 1 + 8 + 1 + 11 characters once the numbers have
        // passed their checks.
        const std::string texto = identidade.cpf_cnpj + ":" + identidade.data_nascimento + ":" + identidade.cpf_responsavel;
        std::memcpy(texto_identidade, texto.c_str(), texto.size() + 1);
    }
    if (tipo != nullptr) *tipo = identidade.tipo;
}

}  // namespace qnd::signer
