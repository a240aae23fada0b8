/*
 * Fills CDadosCertificado's display fields from one certificate for a details view. Carregar
 * resets the object, then reads validity, serial, version, algorithms and public key. It then
 * calls the ler_ steps in a fixed order; the first four stop loading on failure, while usages,
 * policies and CRL points never fail. The chain read comes last and gives the final result.
 * Failures go through falhar, which appends a line to erro_ and clears the OpenSSL error queue.
 * Multi-line fields are built with CRLF separators.
 */
#include "signer/dados_certificado.hpp"

#include "platform/latin1.hpp"
#include "signer/certificado.hpp"
#include "signer/identidade.hpp"
#include "signer/oids.hpp"
#include "signer/repositorio.hpp"

#include <openssl/err.h>

namespace qnd::signer {

namespace {

constexpr auto kPonteiroInvalido = qnd::latin1(u8"O ponteiro para o certificado é inválido!\n");
constexpr auto kDatas = qnd::latin1(u8"Não foi possível converter o FileTime para SystemTime.");
constexpr auto kTamanhoNome =
    qnd::latin1(u8"Não foi possível obter o tamanho do nome do contribuinte do certificado fornecido.\n");
constexpr auto kNome = qnd::latin1(u8"Não foi possível obter o nome do contribuinte do certificado fornecido.\n");
constexpr auto kSha1 = qnd::latin1(u8"Não foi possível obter o Thumbprint SHA1 do certificado fornecido.\n");
constexpr auto kMd5 = qnd::latin1(u8"Não foi possível obter o Thumbprint MD5 do certificado fornecido.\n");
constexpr auto kDecodificar = qnd::latin1(u8"Não foi possível decodificar o objeto.\n");
constexpr auto kDecodificarSemLinha = qnd::latin1(u8"Não foi possível decodificar o objeto.");
constexpr auto kValorGrande = qnd::latin1(u8"O valor do campo tem mais de 8192 bytes.\n");
constexpr auto kCadeia = qnd::latin1(u8"Não foi possível obter a cadeia de certificados do certificado selecionado. [");
constexpr auto kNomeRaiz =
    qnd::latin1(u8"Não foi possível obter o nome do certificado raíz da cadeia de certificados escolhido.");
constexpr auto kPessoaJuridica = qnd::latin1(u8"Informações Pessoa Jurídica:\r\n");
constexpr auto kPessoaFisica = qnd::latin1(u8"Informações Pessoa Física: \r\n");
constexpr auto kPolitica = qnd::latin1(u8"Política do Certificado:\r\n");
constexpr auto kIdentificadorPolitica = qnd::latin1(u8"     Identificador da Política=");
constexpr auto kQualificador = qnd::latin1(u8"     Qualificador da Política: ");
constexpr auto kPontoDistribuicao = qnd::latin1(u8"Ponto de Distribuição da LCR\r\n");
constexpr auto kNomePonto = qnd::latin1(u8"     Nome do Ponto de Distribuição:\r\n");
constexpr auto kNomeCompleto = qnd::latin1(u8"          Nome Completo:\r\n");
constexpr auto kEmissorLcr = qnd::latin1(u8"     Emissor da LCR:\r\n");

// Matched in ler_nome_alternativo: sizeof counts the terminating NUL, so a length equal to sizeof
// means exactly one character follows the prefix. "2.16.76.1.3.2" has 13 characters and passes.
constexpr char kOidIcp[] = "2.16.76.1.3.";

std::string oid_texto(const ASN1_OBJECT* oid) {
    char texto[128];
    // The final argument 1 forces dotted numeric form. A result that does not fit the buffer would
    // be cut, so it is dropped as "".
    const int n = OBJ_obj2txt(texto, sizeof texto, oid, 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof texto) return {};
    return texto;
}

// Unlike certificado.cpp's function of the same name, this one does not cut the result to a
// maximum length.
std::string texto_latin1(const ASN1_STRING* s) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0) return {};
    std::string texto = latin1_from_utf8(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n)));
    OPENSSL_free(utf8);
    return texto;
}

// Only the first entry with the NID is read; an absent attribute gives "".
std::string valor_nome(const X509_NAME* nome, int nid) {
    const int i = X509_NAME_get_index_by_NID(nome, nid, -1);
    return i < 0 ? std::string() : texto_latin1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
}

// One general name as the extension texts show it.
std::string nome_geral(const GENERAL_NAME* g) {
    switch (g->type) {
        case GEN_URI: return "URL=" + texto_latin1(g->d.uniformResourceIdentifier);
        case GEN_EMAIL: return "RFC822 Name=" + texto_latin1(g->d.rfc822Name);
        case GEN_DNS: return "DNS Name=" + texto_latin1(g->d.dNSName);
        case GEN_DIRNAME: {
            char texto[512];
            // X509_NAME_oneline cuts its output to fit the 512-byte buffer.
            X509_NAME_oneline(g->d.directoryName, texto, sizeof texto);
            return "Directory Address:" + latin1_from_utf8(texto);
        }
        default: return "Other Name";
    }
}

// The ICP-Brasil otherName entries' contents, the value read with its
// decoded length.
std::optional<std::string> conteudo_entrada(const ASN1_TYPE* valor) {
    unsigned char* der = nullptr;
    // The value is re-encoded to DER so that conteudo_outro_nome can parse it from bytes; the
    // buffer is freed after the call.
    const int n = i2d_ASN1_TYPE(valor, &der);
    if (n <= 0) return std::nullopt;
    auto texto = conteudo_outro_nome(std::span(der, static_cast<std::size_t>(n)));
    OPENSSL_free(der);
    return texto;
}

// What a key usage holds, as stored: the labels, then the first byte in hex.
std::string texto_uso_chave(const ASN1_BIT_STRING* uso) {
    static const char* const kRotulos[] = {"Digital Signature", "Non-Repudiation", "Key Encipherment",
                                           "Data Encipherment", "Key Agreement", "Certificate Signing",
                                           "Off-line CRL Signing", "CRL Signing", "Encipher Only"};
    std::string texto;
    // ASN.1 bit 0 is the top bit of the first byte. With digitalSignature and nonRepudiation set,
    // bits 0 and 1 give first byte c0 and the text "Digital Signature, Non-Repudiation(c0)".
    // decipherOnly is bit 15, in the second byte.
    for (int bit = 0; bit < 9; ++bit) {
        if (ASN1_BIT_STRING_get_bit(uso, bit) == 1) texto += (texto.empty() ? "" : ", ") + std::string(kRotulos[bit]);
    }
    if (ASN1_BIT_STRING_get_bit(uso, 15) == 1) texto += (texto.empty() ? "" : ", ") + std::string("Decipher Only");
    // An empty bit string shows "(00)".
    const unsigned primeiro = ASN1_STRING_length(uso) > 0 ? ASN1_STRING_get0_data(uso)[0] : 0u;
    char hex[8];
    std::snprintf(hex, sizeof hex, "(%02x)", primeiro);
    return texto + hex;
}

// Three purposes get fixed names. Other OIDs use OpenSSL's long name when it knows one, and
// otherwise "Unknown Key Usage".
std::string nome_finalidade(const std::string& oid) {
    if (oid == "1.3.6.1.5.5.7.3.2") return "Client Authentication";
    if (oid == "1.3.6.1.5.5.7.3.4") return "Secure Email";
    if (oid == "1.3.6.1.4.1.311.20.2.2") return "Smart Card Logon";
    const int nid = OBJ_txt2nid(oid.c_str());
    return nid != NID_undef ? OBJ_nid2ln(nid) : "Unknown Key Usage";
}

}  // namespace

// Input over kTamanhoMaximoValor gives nullopt. Bytes are shown in pairs, with a space between
// pairs: {0xAB, 0xCD, 0xEF} gives "ABCD EF".
std::optional<std::string> texto_hex(std::span<const unsigned char> bytes) {
    if (bytes.size() > kTamanhoMaximoValor) return std::nullopt;
    static const char kDigitos[] = "0123456789ABCDEF";
    std::string texto;
    texto.reserve(bytes.size() * 5 / 2 + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 2 == 0) texto.push_back(' ');
        texto.push_back(kDigitos[bytes[i] >> 4]);
        texto.push_back(kDigitos[bytes[i] & 0x0F]);
    }
    return texto;
}

bool CDadosCertificado::falhar(const std::string& texto) {
    // Returns false, so each call site can `return falhar(...)`. Clearing the queue keeps a later
    // failure's OpenSSL code from being stale.
    erro_ = erro_.empty() ? texto : erro_ + "\n" + texto;
    ERR_clear_error();
    return false;
}

bool CDadosCertificado::Carregar(X509* certificado, FontesCadeia fontes) {
    *this = CDadosCertificado{};
    if (certificado == nullptr) return falhar(kPonteiroInvalido.str());
    certificado_ = referencia(certificado);
    const UsarContextoAssinador contexto;

    valido_de = instante(X509_get0_notBefore(certificado));
    valido_ate = instante(X509_get0_notAfter(certificado));
    // Both dates must be readable; a certificate with either unreadable stops here.
    if (!valido_de || !valido_ate) return falhar(kDatas.str());

    numero_serie = serie_texto(certificado);
    const long v = X509_get_version(certificado);
    // X509_get_version is zero-based, so 2 shows "V3". Any value outside 0 to 2 is also shown as
    // "V3".
    versao = "V" + std::to_string(v >= 0 && v <= 2 ? v + 1 : 3);

    const X509_ALGOR* assinatura = nullptr;
    X509_get0_signature(nullptr, &assinatura, certificado);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, assinatura);
    algoritmo_assinatura = nome_oid(oid_texto(oid));
    ASN1_OBJECT* oid_chave = nullptr;
    if (X509_PUBKEY_get0_param(&oid_chave, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(certificado)) == 1) {
        algoritmo_chave_publica = nome_oid(oid_texto(oid_chave));
    }
    const ASN1_BIT_STRING* chave = X509_get0_pubkey_bitstr(certificado);
    const auto hex_chave = texto_hex(std::span(ASN1_STRING_get0_data(chave), static_cast<std::size_t>(ASN1_STRING_length(chave))));
    if (!hex_chave) return falhar(kValorGrande.str());
    chave_publica = *hex_chave;

    // Short-circuit order: the first of these four that fails ends loading, and later fields stay
    // empty.
    if (!ler_nomes() || !ler_impressoes() || !ler_nome_alternativo() || !ler_identificador_autoridade()) return false;
    ler_usos();
    ler_politicas();
    ler_pontos_distribuicao();
    return ler_cadeia(fontes);
}

bool CDadosCertificado::ler_nomes() {
    const X509_NAME* de = X509_get_issuer_name(certificado_.get());
    const X509_NAME* para = X509_get_subject_name(certificado_.get());
    if (de == nullptr) return falhar(kTamanhoNome.str());
    if (para == nullptr) return falhar(kNome.str());
    emissor = {valor_nome(de, NID_commonName), valor_nome(de, NID_organizationName),
               valor_nome(de, NID_organizationalUnitName)};
    titular = {valor_nome(para, NID_commonName), valor_nome(para, NID_organizationName),
               valor_nome(para, NID_organizationalUnitName)};
    return true;
}

bool CDadosCertificado::ler_impressoes() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(certificado_.get(), EVP_sha1(), resumo, &n) != 1) return falhar(kSha1.str());
    // The digest lengths are kept beside the text: 20 bytes for SHA-1, 16 for MD5.
    impressao_sha1 = *texto_hex(std::span(resumo, n));
    bytes_sha1 = n;
    if (X509_digest(certificado_.get(), EVP_md5(), resumo, &n) != 1) return falhar(kMd5.str());
    impressao_md5 = *texto_hex(std::span(resumo, n));
    bytes_md5 = n;
    return true;
}

bool CDadosCertificado::ler_nome_alternativo() {
    int critica = 0;
    const GeneralNamesPtr nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificado_.get(), NID_subject_alt_name, &critica, nullptr)));
    // X509_get_ext_d2i sets critica to -1 only when the extension is absent, which is not an error
    // and leaves nome_alternativo empty. A duplicate or undecodable extension fails.
    if (!nomes) return critica == -1 ? true : falhar(kDecodificar.str());
    bool juridica = false;
    std::string linhas;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes.get(), i);
        if (g->type != GEN_OTHERNAME) continue;
        const std::string oid = oid_texto(g->d.otherName->type_id);
        // Only otherName entries whose OID is the prefix plus a single final digit from 1 to 5 are
        // taken.
        if (oid.size() != sizeof kOidIcp || oid.compare(0, sizeof kOidIcp - 1, kOidIcp) != 0 || oid.back() < '1' ||
            oid.back() > '5') {
            continue;
        }
        const auto conteudo = conteudo_entrada(g->d.otherName->value);
        if (!conteudo) continue;
        // A final digit of 2, 3 or 4 marks the legal-entity heading. Without one, the
        // natural-person heading is used, even when no entry matched.
        if (oid.back() >= '2' && oid.back() <= '4') juridica = true;
        entradas_icp.emplace_back(oid, *conteudo);
        linhas += *conteudo + "\r\n";
    }
    nome_alternativo = (juridica ? kPessoaJuridica.str() : kPessoaFisica.str()) + linhas;
    return true;
}

bool CDadosCertificado::ler_identificador_autoridade() {
    int critica = 0;
    AUTHORITY_KEYID* id = static_cast<AUTHORITY_KEYID*>(
        X509_get_ext_d2i(certificado_.get(), NID_authority_key_identifier, &critica, nullptr));
    if (id == nullptr) {
        // Absence is accepted as in ler_nome_alternativo. A decode failure adds OpenSSL's last
        // error code on a second line.
        if (critica == -1) return true;
        const unsigned long codigo = ERR_peek_last_error();
        return falhar(kDecodificarSemLinha.str() + "\n" + std::to_string(static_cast<long>(codigo)));
    }
    if (id->keyid != nullptr) {
        // An oversized value becomes an empty hex text rather than a failure.
        identificador_autoridade = "KeyID=" + texto_hex(std::span(ASN1_STRING_get0_data(id->keyid),
                                                                  static_cast<std::size_t>(ASN1_STRING_length(id->keyid))))
                                                  .value_or("");
    }
    // Each part (KeyID, issuer names, serial) goes on its own CRLF-separated line, with no
    // separator before the first.
    for (int i = 0; id->issuer != nullptr && i < sk_GENERAL_NAME_num(id->issuer); ++i) {
        identificador_autoridade += (identificador_autoridade.empty() ? "" : "\r\n") + std::string("Certificate Issuer: ") +
                                    nome_geral(sk_GENERAL_NAME_value(id->issuer, i));
    }
    if (id->serial != nullptr) {
        const std::span<const unsigned char> bytes(ASN1_STRING_get0_data(id->serial),
                                                   static_cast<std::size_t>(ASN1_STRING_length(id->serial)));
        identificador_autoridade += (identificador_autoridade.empty() ? "" : "\r\n") +
                                    std::string("Certificate SerialNumber=") + texto_hex(bytes).value_or("");
    }
    AUTHORITY_KEYID_free(id);
    return true;
}

void CDadosCertificado::ler_usos() {
    auto* uso = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(certificado_.get(), NID_key_usage, nullptr, nullptr));
    if (uso != nullptr) {
        uso_chave = texto_uso_chave(uso);
        ASN1_BIT_STRING_free(uso);
    }
    auto* avancado = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(certificado_.get(), NID_ext_key_usage, nullptr, nullptr));
    for (int i = 0; avancado != nullptr && i < sk_ASN1_OBJECT_num(avancado); ++i) {
        const std::string oid = oid_texto(sk_ASN1_OBJECT_value(avancado, i));
        // Each extended usage becomes one line such as "Secure Email (1.3.6.1.5.5.7.3.4)".
        uso_avancado += nome_finalidade(oid) + " (" + oid + ")\r\n";
    }
    sk_ASN1_OBJECT_pop_free(avancado, ASN1_OBJECT_free);
    // Missing or undecodable extensions can leave errors queued; this step never fails, so they
    // are discarded.
    ERR_clear_error();
}

void CDadosCertificado::ler_politicas() {
    auto* diretivas = static_cast<CERTIFICATEPOLICIES*>(
        X509_get_ext_d2i(certificado_.get(), NID_certificate_policies, nullptr, nullptr));
    for (int i = 0; diretivas != nullptr && i < sk_POLICYINFO_num(diretivas); ++i) {
        const POLICYINFO* p = sk_POLICYINFO_value(diretivas, i);
        // Policies are numbered from 1 and their qualifiers as [policy,qualifier]: the second
        // qualifier of the first policy shows "[1,2]". CPS qualifiers show their URI, and others
        // show their OID.
        politicas += "[" + std::to_string(i + 1) + "]" + kPolitica.str() + kIdentificadorPolitica.str() +
                     oid_texto(p->policyid) + "\r\n";
        for (int j = 0; p->qualifiers != nullptr && j < sk_POLICYQUALINFO_num(p->qualifiers); ++j) {
            const POLICYQUALINFO* q = sk_POLICYQUALINFO_value(p->qualifiers, j);
            politicas += "     [" + std::to_string(i + 1) + "," + std::to_string(j + 1) + "]" + kQualificador.str();
            if (OBJ_obj2nid(q->pqualid) == NID_id_qt_cps) {
                politicas += "CPS=" + texto_latin1(q->d.cpsuri) + "\r\n";
            } else {
                politicas += oid_texto(q->pqualid) + "\r\n";
            }
        }
    }
    CERTIFICATEPOLICIES_free(diretivas);
    ERR_clear_error();
}

void CDadosCertificado::ler_pontos_distribuicao() {
    auto* pontos = static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(certificado_.get(), NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; pontos != nullptr && i < sk_DIST_POINT_num(pontos); ++i) {
        const DIST_POINT* ponto = sk_DIST_POINT_value(pontos, i);
        pontos_distribuicao += "[" + std::to_string(i + 1) + "]" + kPontoDistribuicao.str();
        // A type of 0 means a full name list; relative names are not shown.
        if (ponto->distpoint != nullptr && ponto->distpoint->type == 0) {
            pontos_distribuicao += kNomePonto.str() + kNomeCompleto.str();
            for (int j = 0; j < sk_GENERAL_NAME_num(ponto->distpoint->name.fullname); ++j) {
                pontos_distribuicao += "               " +
                                       nome_geral(sk_GENERAL_NAME_value(ponto->distpoint->name.fullname, j)) + "\r\n";
            }
        }
        for (int j = 0; ponto->CRLissuer != nullptr && j < sk_GENERAL_NAME_num(ponto->CRLissuer); ++j) {
            pontos_distribuicao += kEmissorLcr.str() + "          " +
                                   nome_geral(sk_GENERAL_NAME_value(ponto->CRLissuer, j)) + "\r\n";
        }
    }
    CRL_DIST_POINTS_free(pontos);
    ERR_clear_error();
}

bool CDadosCertificado::ler_cadeia(FontesCadeia fontes) {
    X509StorePtr vazia;
    // With no authority store given, an empty store takes its place so construir_cadeia always
    // gets one. `vazia` owns it until this method returns.
    if (fontes.autoridades == nullptr) {
        vazia.reset(X509_STORE_new());
        fontes.autoridades = vazia.get();
    }
    int codigo = 0;
    std::string mensagem;
    auto elos = construir_cadeia(certificado_.get(), fontes.extras, fontes.autoridades, codigo, mensagem);
    // The builder's code is shown between brackets after the message text.
    if (!elos) return falhar(kCadeia.str() + std::to_string(static_cast<long>(codigo)) + "]\n");
    for (X509Ptr& elo : *elos) {
        std::string nome = nome_simples(X509_get_subject_name(elo.get()));
        // Every element of the chain must yield a simple name. cadeia and nomes_cadeia are filled
        // together, so equal positions refer to the same certificate.
        if (nome.empty()) return falhar(kNomeRaiz.str());
        nomes_cadeia.push_back(std::move(nome));
        cadeia.push_back(std::move(elo));
    }
    return true;
}

}  // namespace qnd::signer
