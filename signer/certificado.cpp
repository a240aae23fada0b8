/*
 * Reads the texts the signer shows and compares from a certificate. Every ASN.1 string is
 * converted to UTF-8, then to Latin-1, and cut to kTamanhoMaximoNome characters. A name is the
 * first of a fixed list of attributes that the certificate holds, and the subject falls back to a
 * subjectAltName e-mail. The serial is hex of its DER content octets. The SHA-1 thumbprint is
 * upper-case hex. Times are read as UTC and shown as a local date.
 */
#include "signer/certificado.hpp"

#include "platform/hex.hpp"
#include "platform/latin1.hpp"

#include <openssl/asn1.h>

#include <cstdint>
#include <vector>

namespace qnd::signer {

namespace {

// Any ASN.1 string type converts through UTF-8. A failed conversion gives "", and the result is
// never longer than kTamanhoMaximoNome.
std::string texto_latin1(const ASN1_STRING* valor) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, valor);
    if (n < 0) return {};
    std::string texto = latin1_from_utf8(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n)));
    OPENSSL_free(utf8);
    if (texto.size() > kTamanhoMaximoNome) texto.resize(kTamanhoMaximoNome);
    return texto;
}

std::optional<std::string> atributo(const X509_NAME* nome, int nid) {
    // A lastpos of -1 finds the first entry with this NID, so only the first of repeated
    // attributes is used.
    const int i = X509_NAME_get_index_by_NID(nome, nid, -1);
    if (i < 0) return std::nullopt;
    return texto_latin1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
}

}  // namespace

std::string nome_simples(const X509_NAME* nome) {
    if (nome == nullptr) return {};
    // The first attribute present wins, even if its text converts to "".
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        if (auto valor = atributo(nome, nid)) return *valor;
    }
    return {};
}

std::string nome_titular(X509* cert) {
    std::string nome = nome_simples(X509_get_subject_name(cert));
    if (!nome.empty()) return nome;
    const GeneralNamesPtr nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    // The GeneralNamesPtr frees the decoded stack; an absent extension leaves it null and the loop
    // is skipped.
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes.get(), i);
        if (g->type == GEN_EMAIL) return texto_latin1(g->d.rfc822Name);
    }
    return {};
}

std::string nome_emissor(X509* cert) { return nome_simples(X509_get_issuer_name(cert)); }

std::string serie_texto(X509* cert) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &der);
    if (n <= 0) return {};
    const unsigned char* p = der;
    long tamanho = 0;
    int etiqueta = 0, classe = 0;
    std::string texto;
    // ASN1_get_object sets 0x80 in its result on a malformed header. Otherwise `p` now points past
    // the tag and length. For serial 0x80 the DER is 02 02 00 80, and the text is "0080".
    if ((ASN1_get_object(&p, &tamanho, &etiqueta, &classe, n) & 0x80) == 0) {
        texto = hex_encode(std::span(p, static_cast<std::size_t>(tamanho)));
    }
    OPENSSL_free(der);
    return texto;
}

std::string impressao_sha1(X509* cert) {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha1(), resumo, &n) != 1) return {};
    return hex_encode(std::span(resumo, n), HexCase::Upper);
}

std::optional<std::time_t> instante(const ASN1_TIME* quando) {
    std::tm tm{};
    if (quando == nullptr || ASN1_TIME_to_tm(quando, &tm) != 1) return std::nullopt;
    // timegm reads the broken-down time as UTC, matching ASN.1 times.
    return timegm(&tm);
}

std::string validade_texto(X509* cert) {
    const auto fim = instante(X509_get0_notAfter(cert));
    if (!fim) return {};
    std::tm local{};
    localtime_r(&*fim, &local);
    char texto[32];
    // Four-digit years fit comfortably in the 32-byte buffer.
    std::strftime(texto, sizeof texto, "%d/%m/%Y", &local);
    return texto;
}

}  // namespace qnd::signer
