/*
 * Reads a certificate holder's identity from the otherName entries of its subject alternative
 * name, and checks CPF and CNPJ numbers. LerIdentidade takes the extension's DER,
 * ler_identidade_nomes decodes it into general names, and caminhar walks them by OID.
 * caminhar_com_tipo then refuses a walk that ends without a holder type. Each otherName value is
 * re-encoded to DER and cut down to its content by conteudo_outro_nome. Failures leave a dialog
 * text with code 20, or with the OpenSSL error code when decoding fails.
 */
#include "signer/identidade.hpp"

#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/mod11.hpp"
#include "signer/certificado.hpp"

#include <openssl/asn1.h>

#include <algorithm>

namespace qnd::signer {

namespace {

constexpr auto kSemIdentificacao = qnd::latin1(
    u8"Não foi possível identificar o CPF/CNPJ e o tipo do certificado selecionado.");
constexpr auto kSemNomeAlternativo = qnd::latin1(
    u8"Não foi possível identificar o CPF/CNPJ e o tipo do certificado selecionado.  Por favor, tente novamente "
    u8"mais tarde. Caso o problema persista, entre em contato com uma Unidade Local da Tolmira Vovarur informando "
    u8"o conteúdo desta mensagem.");
constexpr auto kNaoDecodificado = qnd::latin1(
    u8"Não foi possível identificar o CPF/CNPJ e o tipo do certificado selecionado.  Por favor, tente novamente "
    u8"mais tarde. Caso o problema persista, entre em contato com uma Unidade Local da Tolmira Vovarur informando "
    u8"o conteúdo desta mensagem e o código de erro (%d).");

constexpr int kFalhaIdentificacao = 20;

constexpr char kOidPessoaFisica[] = "2.16.76.1.3.1";
constexpr char kOidCnpj[] = "2.16.76.1.3.3";
constexpr char kOidResponsavel[] = "2.16.76.1.3.4";

// Contents longer than this carry a birth date (8) and a CPF (11).
constexpr std::size_t kTamanhoMinimoComCpf = 18;

// Asks for the dotted form only (last argument 1). An error, or a text that would fill the
// 128-byte buffer, gives "", which matches none of the three OIDs, so the entry is skipped.
std::string oid_texto(const ASN1_OBJECT* oid) {
    char texto[128];
    const int n = OBJ_obj2txt(texto, sizeof texto, oid, 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof texto) return {};
    return texto;
}

// i2d_ASN1_TYPE allocates the DER itself. The buffer is freed once its content has been copied
// into the returned string.
std::optional<std::string> conteudo(const ASN1_TYPE* valor) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_TYPE(valor, &der);
    if (n <= 0) return std::nullopt;
    auto texto = conteudo_outro_nome(std::span(der, static_cast<std::size_t>(n)));
    OPENSSL_free(der);
    return texto;
}

bool caminhar(const GENERAL_NAMES* nomes, Identidade& id, FalhaIdentidade& falha);

// Two person-in-charge entries too short to carry a CPF end the walk without
// a holder type; that is no identity either.
bool caminhar_com_tipo(const GENERAL_NAMES* nomes, Identidade& id, FalhaIdentidade& falha) {
    if (!caminhar(nomes, id, falha)) return false;
    if (id.tipo == kTitularPessoaFisica || id.tipo == kTitularPessoaJuridica) return true;
    falha = {kSemIdentificacao.str(), kFalhaIdentificacao};
    return false;
}

// Walks the names in order and stops at the first entry that settles an identity. That is a person
// entry longer than 18 characters, or the second CNPJ or person-in-charge entry taken. Reaching
// the end fails, even when one company entry has already filled `id`.
bool caminhar(const GENERAL_NAMES* nomes, Identidade& id, FalhaIdentidade& falha) {
    bool um_tomado = false;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes, i);
        if (nome->type != GEN_OTHERNAME) continue;
        const std::string oid = oid_texto(nome->d.otherName->type_id);
        const bool pessoa = oid == kOidPessoaFisica;
        const bool cnpj = oid == kOidCnpj;
        const bool responsavel = oid == kOidResponsavel;
        if (!pessoa && !cnpj && !responsavel) continue;
        const auto texto = conteudo(nome->d.otherName->value);
        if (!texto) continue;  // nothing in it: ignored
        // A person entry clears any earlier number, date and person in charge. Only contents of 19
        // or more characters end the walk: the date is the first 8 characters and the CPF is
        // characters 8 to 18.
        if (pessoa) {
            id.cpf_cnpj.clear();
            id.data_nascimento.clear();
            id.cpf_responsavel.clear();
            if (texto->size() > kTamanhoMinimoComCpf) {
                id.data_nascimento = texto->substr(0, 8);
                id.cpf_cnpj = texto->substr(8, 11);
                id.tipo = kTitularPessoaFisica;
                return true;
            }
        } else if (cnpj) {
            id.cpf_cnpj = *texto;
            id.tipo = kTitularPessoaJuridica;
            if (um_tomado) return true;
            um_tomado = true;
        } else {
            // Keeps any CNPJ already read. `tipo` is set only for a long enough content, so a
            // short one keeps whatever an earlier CNPJ entry set.
            id.data_nascimento.clear();
            id.cpf_responsavel.clear();
            if (texto->size() > kTamanhoMinimoComCpf) {
                id.data_nascimento = texto->substr(0, 8);
                id.cpf_responsavel = texto->substr(8, 11);
                id.tipo = kTitularPessoaJuridica;
            }
            if (um_tomado) return true;
            um_tomado = true;
        }
    }
    falha = {kSemIdentificacao.str(), kFalhaIdentificacao};
    return false;
}

}  // namespace

std::optional<std::string> conteudo_outro_nome(std::span<const unsigned char> valor_der) {
    if (valor_der.empty()) return std::nullopt;
    const unsigned char* p = valor_der.data();
    long tamanho = 0;
    int etiqueta = 0, classe = 0;
    const int r = ASN1_get_object(&p, &tamanho, &etiqueta, &classe, static_cast<long>(valor_der.size()));
    // The tag and class read are not checked, so any single element of positive, definite length
    // yields its content octets.
    if ((r & 0x80) != 0 || r == 0x21) return std::nullopt;  // malformed, or of indefinite length
    if (tamanho <= 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(tamanho));
}

bool ler_identidade_nomes(std::span<const unsigned char> san_der, Identidade& identidade, FalhaIdentidade& falha) {
    const unsigned char* p = san_der.data();
    const GeneralNamesPtr nomes(d2i_GENERAL_NAMES(nullptr, &p, static_cast<long>(san_der.size())));
    if (!nomes) {
        // The shown code is the last queued OpenSSL error, cast to int to fill the %d.
        const ErroOpenSsl erro = ultimo_erro_openssl();
        falha.codigo = static_cast<long>(erro.codigo);
        falha.texto = fill_model(kNaoDecodificado.view(), {static_cast<int>(falha.codigo)});
        return false;
    }
    return caminhar_com_tipo(nomes.get(), identidade, falha);
}

bool LerIdentidade(X509* cert, Identidade& identidade, FalhaIdentidade& falha) {
    // Every field is reset first. After a failure, the name is set and the other fields hold only
    // what the walk reached.
    identidade = Identidade{};
    identidade.nome = nome_titular(cert);
    const int indice = X509_get_ext_by_NID(cert, NID_subject_alt_name, -1);
    if (indice < 0) {
        falha = {kSemNomeAlternativo.str(), kFalhaIdentificacao};
        return false;
    }
    const ASN1_OCTET_STRING* valor = X509_EXTENSION_get_data(X509_get_ext(cert, indice));
    return ler_identidade_nomes(
        std::span(ASN1_STRING_get0_data(valor), static_cast<std::size_t>(ASN1_STRING_length(valor))), identidade,
        falha);
}

bool ValidarCpf(std::string_view texto) {
    std::string digitos;
    for (const char c : texto)
        if (c >= '0' && c <= '9') digitos.push_back(c);
    // Non-digits are dropped, then only the last 11 digits are kept and shorter runs are
    // left-padded with zeros. For example "123.456.789-09" becomes "12345678909", and "191"
    // becomes "00000000191".
    if (digitos.size() > 11) digitos.erase(0, digitos.size() - 11);
    digitos.insert(0, 11 - digitos.size(), '0');
    // A CPF that is missing, or all zeros, names nobody: it never passes.
    if (digitos == "00000000000" || digitos == "00000000191" || digitos == "99999999999") return false;
    return ConferirDigitoModulo11(digitos, 10, 11) && ConferirDigitoModulo11(digitos, 11, 11);
}

bool ValidarCnpj(std::string_view texto) {
    // No digits are filtered here, so "12.345.678/0001-95" has 18 characters and fails.
    if (texto.size() != 14 || texto == "00000000000000") return false;
    if (texto.substr(8, 4) == "0000") return false;
    return cnpj_check_digits_ok(texto);
}

}  // namespace qnd::signer
