// The holder's identity from any bytes taken as a certificate's subject
// alternative name, and the otherName reader over the same bytes taken as
// one entry's value; what comes out must hold to the reading's own limits.
#include "signer/identidade.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    if (const auto conteudo = qnd::signer::conteudo_outro_nome(bytes)) {
        if (conteudo->empty() || conteudo->size() > size) __builtin_trap();
    }
    qnd::signer::Identidade id;
    qnd::signer::FalhaIdentidade falha;
    if (qnd::signer::ler_identidade_nomes(bytes, id, falha)) {
        if (id.tipo != 1 && id.tipo != 2) __builtin_trap();
        if (id.data_nascimento.size() > 8 || id.cpf_responsavel.size() > 11) __builtin_trap();
        if (id.tipo == 1 && id.cpf_cnpj.size() > 11) __builtin_trap();
        (void)qnd::signer::ValidarCpf(id.cpf_cnpj);
        (void)qnd::signer::ValidarCnpj(id.cpf_cnpj);
        (void)qnd::signer::ValidarCpf(id.cpf_responsavel);
    } else if (falha.texto.empty()) {
        __builtin_trap();
    }
    return 0;
}
