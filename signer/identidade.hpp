#pragma once
// Who a certificate belongs to, read from the otherName entries that
// ICP-Brasil certificates carry in their subject alternative name: the holder
// type (a person or a company), the person's CPF or the company's CNPJ, the
// birth date, and for a company the CPF of the person in charge. And the
// checks each number must pass before the certificate signs.
#include "signer/ossl.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qnd::signer {

inline constexpr int kTitularPessoaFisica = 1;
inline constexpr int kTitularPessoaJuridica = 2;

struct Identidade {
    std::string nome;             // the subject's simple display name
    int tipo = 0;                 // 1 person, 2 company
    std::string cpf_cnpj;         // the person's CPF or the company's CNPJ
    std::string data_nascimento;  // eight digits, day month year
    std::string cpf_responsavel;  // the person in charge (company)
};

// What a failed reading leaves: the text the dialog shows and its code.
struct FalhaIdentidade {
    std::string texto;
    long codigo = 0;
};

// The content of an otherName value given as its DER (tag, length,
// content): the content octets, taken with their decoded length; nullopt
// when the value cannot be read or holds nothing.
std::optional<std::string> conteudo_outro_nome(std::span<const unsigned char> valor_der);

// The walk over the alternative names (the extension's DER); false with the
// failure when no identity is found.
bool ler_identidade_nomes(std::span<const unsigned char> san_der, Identidade& identidade, FalhaIdentidade& falha);

// LerIdentidade: the subject's name, then the identity from the
// certificate's subject alternative name.
bool LerIdentidade(X509* cert, Identidade& identidade, FalhaIdentidade& falha);

// The CPF check: only the digits, right-aligned in 11 places; known invalid
// numbers refused; both check digits.
bool ValidarCpf(std::string_view texto);

// The CNPJ check, on the text as it stands: 14 characters, not all zeros,
// branch not 0000, both check digits.
bool ValidarCnpj(std::string_view texto);

}  // namespace qnd::signer
