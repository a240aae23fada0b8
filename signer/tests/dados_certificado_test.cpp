// The certificate information model against what openssl's command line
// reads off the same certificates, where the two show the same thing.
#include "signer/dados_certificado.hpp"
#include "signer/oids.hpp"
#include "signer/repositorio.hpp"
#include "signer/tests/certificados_teste.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using namespace qnd::signer;
namespace testes = qnd::signer::testes;
namespace fs = std::filesystem;

// What an openssl command prints for a test certificate.
std::string openssl(const std::string& nome, const std::string& argumentos) {
    // Runs openssl x509 on the named test PEM with the given arguments, writes the output to a
    // scratch file and strips trailing newlines and spaces. The check is on std::system's raw wait
    // status, which is 0 only for a normal exit with code 0.
    const fs::path saida = qnd::testing::scratch_folder("openssl") / "saida";
    const std::string comando = "openssl x509 -noout -in '" + testes::arquivo(nome + ".pem").string() + "' " +
                                argumentos + " > '" + saida.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(comando.c_str()), 0) << comando;
    std::string texto = testes::conteudo(saida);
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
    return texto;
}

// Removes every character that appears in tirar: sem("AB:CD EF", ": ") gives "ABCDEF".
std::string sem(std::string texto, const std::string& tirar) {
    texto.erase(std::remove_if(texto.begin(), texto.end(), [&](char c) { return tirar.find(c) != std::string::npos; }),
                texto.end());
    return texto;
}

// The text after the first occurrence of marca, or empty when marca is absent.
std::string depois(const std::string& texto, const std::string& marca) {
    const std::size_t i = texto.find(marca);
    return i == std::string::npos ? std::string() : texto.substr(i + marca.size());
}

// Reads the part after "=" as a month abbreviation, day, time, year and "GMT". timegm treats the
// fields as UTC, so the result compares directly with the model's time_t.
std::time_t data_openssl(const std::string& linha) {
    std::tm utc{};
    EXPECT_NE(::strptime(depois(linha, "=").c_str(), "%b %d %H:%M:%S %Y GMT", &utc), nullptr) << linha;
    return ::timegm(&utc);
}

// The RFC 2253 subject or issuer as attribute -> value.
std::map<std::string, std::string> nome_openssl(const std::string& nome, const char* qual) {
    // "subject=CN=A,O=B" is cut after the first "=" and split on commas into {CN: A, O: B}; a
    // repeated attribute keeps its last value.
    std::string linha = openssl(nome, std::string("-") + qual + " -nameopt RFC2253");
    linha = linha.substr(linha.find('=') + 1);
    std::map<std::string, std::string> partes;
    std::size_t inicio = 0;
    while (inicio < linha.size()) {
        const std::size_t fim = std::min(linha.find(',', inicio), linha.size());
        const std::string parte = linha.substr(inicio, fim - inicio);
        partes[parte.substr(0, parte.find('='))] = parte.substr(parte.find('=') + 1);
        inicio = fim + 1;
    }
    return partes;
}

// A loaded model together with the authority store it was loaded against, kept alive alongside it.
struct Carregado {
    X509StorePtr autoridades;
    CDadosCertificado dados;
    bool lido = false;
};

Carregado carregar(const std::string& nome) {
    Carregado c;
    // A store with only the two test authorities; its X509_STORE goes in as the first element of
    // the pair.
    c.autoridades = Repositorio(testes::repositorio("modelo", {})).autoridades();
    c.lido = c.dados.Carregar(testes::certificado(nome).get(), {c.autoridades.get(), nullptr});
    return c;
}

TEST(CDadosCertificado, AgreesWithOpensslWhereBothShowTheSameThing) {
    // Two leaves, both authorities and the "vencido" certificate; every one must load and be
    // version 3.
    for (const char* nome : {"pf", "pj", "intermediaria", "raiz", "vencido"}) {
        SCOPED_TRACE(nome);
        const Carregado c = carregar(nome);
        ASSERT_TRUE(c.lido) << c.dados.erro();
        const CDadosCertificado& d = c.dados;
        EXPECT_EQ(d.versao, "V3");
        EXPECT_NE(openssl(nome, "-text").find("Version: 3 (0x2)"), std::string::npos);
        std::string serie = depois(openssl(nome, "-serial"), "=");
        // openssl prints the serial in uppercase hex, while the model keeps it lowercase.
        std::transform(serie.begin(), serie.end(), serie.begin(), [](char ch) { return std::tolower(ch); });
        EXPECT_EQ(d.numero_serie, serie);
        // The model separates fingerprint digits with spaces and openssl with colons; both
        // separators are stripped before comparing.
        EXPECT_EQ(sem(d.impressao_sha1, " "), sem(depois(openssl(nome, "-fingerprint -sha1"), "="), ":"));
        EXPECT_EQ(sem(d.impressao_md5, " "), sem(depois(openssl(nome, "-fingerprint -md5"), "="), ":"));
        EXPECT_EQ(d.bytes_sha1, 20u);
        EXPECT_EQ(d.bytes_md5, 16u);
        EXPECT_EQ(d.valido_de, data_openssl(openssl(nome, "-startdate")));
        EXPECT_EQ(d.valido_ate, data_openssl(openssl(nome, "-enddate")));
        auto titular = nome_openssl(nome, "subject");
        auto emissor = nome_openssl(nome, "issuer");
        EXPECT_EQ(d.titular.comum, titular["CN"]);
        EXPECT_EQ(d.titular.organizacao, titular["O"]);
        EXPECT_EQ(d.titular.unidade, titular["OU"]);
        EXPECT_EQ(d.emissor.comum, emissor["CN"]);
        EXPECT_EQ(d.emissor.organizacao, emissor["O"]);
        // The public key: the RSAPublicKey DER inside the certificate.
        const fs::path der = qnd::testing::scratch_folder("chave") / "rsa.der";
        const std::string comando = "openssl x509 -noout -pubkey -in '" + testes::arquivo(std::string(nome) + ".pem").string() +
                                    "' | openssl rsa -pubin -RSAPublicKey_out -outform DER -out '" + der.string() +
                                    "' 2>/dev/null";
        ASSERT_EQ(std::system(comando.c_str()), 0);
        const std::string bytes = testes::conteudo(der);
        // texto_hex yields an optional, which is compared with the model's text as is.
        EXPECT_EQ(d.chave_publica, texto_hex(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())));
        EXPECT_EQ(d.algoritmo_chave_publica, "RSA_RSA");
        EXPECT_EQ(d.algoritmo_assinatura, "") << "sha256WithRSAEncryption is not in the table";
    }
}

TEST(CDadosCertificado, TheExtensionsOfALeaf) {
    const Carregado c = carregar("pf");
    ASSERT_TRUE(c.lido) << c.dados.erro();
    const CDadosCertificado& d = c.dados;
    // The leaf's authority key identifier is its issuer's subject key identifier.
    const std::string ski = sem(depois(openssl("intermediaria", "-ext subjectKeyIdentifier"), "\n"), ": ");
    std::string agrupado;
    // Regrouped as the model prints it, four digits per group: "ABCDEF12" becomes "ABCD EF12".
    for (std::size_t i = 0; i < ski.size(); i += 4) agrupado += (i ? " " : "") + ski.substr(i, 4);
    EXPECT_EQ(d.identificador_autoridade, "KeyID=" + agrupado);
    // Key usage names are joined by commas and followed by a hex value in parentheses; each
    // extended usage is a CRLF-terminated line with its OID.
    EXPECT_EQ(d.uso_chave, "Digital Signature, Non-Repudiation, Key Encipherment(e0)");
    EXPECT_EQ(d.uso_avancado, "Client Authentication (1.3.6.1.5.5.7.3.2)\r\nSecure Email (1.3.6.1.5.5.7.3.4)\r\n");
    EXPECT_NE(openssl("pf", "-ext certificatePolicies").find("Policy: 2.16.76.1.2.1.999"), std::string::npos);
    // The wording of openssl and of the model differ, so each side is searched for the same policy
    // OID, and below for the same distribution address.
    EXPECT_NE(d.politicas.find("Identificador da Pol\xEDtica=2.16.76.1.2.1.999\r\n"), std::string::npos) << d.politicas;
    EXPECT_NE(openssl("pf", "-ext crlDistributionPoints").find("URI:http://ac.teste.invalid/lcr/intermediaria.crl"),
              std::string::npos);
    EXPECT_NE(d.pontos_distribuicao.find("URL=http://ac.teste.invalid/lcr/intermediaria.crl\r\n"), std::string::npos)
        << d.pontos_distribuicao;
    // One name per chain certificate, from the leaf up to the root.
    EXPECT_EQ(d.nomes_cadeia,
              (std::vector<std::string>{"FULANO DE TAL:11144477735", "AC Intermediaria de Teste", "AC Raiz de Teste Quendaloft"}));
    EXPECT_EQ(d.cadeia.size(), 3u);
}

TEST(CDadosCertificado, TheIcpEntriesOfTheAlternativeName) {
    const std::string pessoa31 =
        "0101198011144477735123456789010000000000012345SSPSP" + std::string(88, '0');
    // "sem-san" has no alternative name and gives empty text.
    const struct { const char* nome; std::string texto; } casos[] = {
        // A 3.6 entry and the e-mail address are not shown; the person's
        // entry is read whole although its DER length takes two bytes.
        {"pf", "Informa\xE7\xF5" "es Pessoa F\xEDsica: \r\n" + pessoa31 + "\r\n123456789012345678900123SAO PAULO SP\r\n"},
        {"pj", "Informa\xE7\xF5" "es Pessoa Jur\xED" "dica:\r\nBELTRANO DE SOUZA\r\n11222333000181\r\n"
               "15031970529982247250000000000000000000000000000000000000000000000\r\n"},
        {"sem-san", ""},
    };
    for (const auto& c : casos) {
        const Carregado m = carregar(c.nome);
        ASSERT_TRUE(m.lido) << m.dados.erro();
        EXPECT_EQ(m.dados.nome_alternativo, c.texto) << c.nome;
    }
}

TEST(CDadosCertificado, AlgorithmNamesFromTheTable) {
    // The certificates signed with SHA-1 and with MD5 get names from the table, unlike SHA-256
    // above.
    EXPECT_EQ(carregar("assinado-sha1").dados.algoritmo_assinatura, "RSA_SHA1RSA");
    EXPECT_EQ(carregar("assinado-md5").dados.algoritmo_assinatura, "RSA_MD5RSA");
}

TEST(CDadosCertificado, AFailureStopsTheLoadAndKeepsWhatWasRead) {
    CDadosCertificado vazio;
    // A null certificate fails at once with its own message.
    EXPECT_FALSE(vazio.Carregar(nullptr));
    EXPECT_EQ(vazio.erro(), "O ponteiro para o certificado \xE9 inv\xE1lido!\n");

    // The person's certificate with an alternative name that does not decode.
    X509Ptr estragado(X509_dup(testes::certificado("pf").get()));
    // Removes the real alternative name; the removed extension is returned to the caller, which
    // frees it.
    X509_EXTENSION* velha = X509_delete_ext(estragado.get(), X509_get_ext_by_NID(estragado.get(), NID_subject_alt_name, -1));
    X509_EXTENSION_free(velha);
    ASN1_OCTET_STRING* lixo = ASN1_OCTET_STRING_new();
    // A few bytes that do not decode as the extension's value.
    ASN1_OCTET_STRING_set(lixo, reinterpret_cast<const unsigned char*>("\x30\x05\xA0\x07\x01"), 5);
    // 0 marks the extension non-critical. X509_add_ext adds a copy, so the local extension and the
    // octet string are freed.
    X509_EXTENSION* nova = X509_EXTENSION_create_by_NID(nullptr, NID_subject_alt_name, 0, lixo);
    ASSERT_EQ(X509_add_ext(estragado.get(), nova, -1), 1);
    X509_EXTENSION_free(nova);
    ASN1_OCTET_STRING_free(lixo);
    // Re-signed with the intermediate's key, so the alternative name is the only bad part.
    ASSERT_GT(X509_sign(estragado.get(), testes::chave("intermediaria").get(), EVP_sha256()), 0);
    CDadosCertificado d;
    EXPECT_FALSE(d.Carregar(estragado.get()));
    EXPECT_EQ(d.erro(), "N\xE3o foi poss\xEDvel decodificar o objeto.\n");
    // Fields read before the bad extension stay filled, while the chain names, read after it, stay
    // empty.
    EXPECT_FALSE(d.numero_serie.empty()) << "what came before stays";
    EXPECT_FALSE(d.impressao_sha1.empty());
    EXPECT_TRUE(d.nomes_cadeia.empty()) << "what comes after is not read";
}

// Each byte becomes two uppercase hex digits, and a space follows every second byte unless the
// text ends there.
TEST(TextoHex, GroupsOfFourDigits) {
    const auto hex = [](std::initializer_list<int> b) {
        std::vector<unsigned char> v;
        for (int x : b) v.push_back(static_cast<unsigned char>(x));
        return texto_hex(v);
    };
    EXPECT_EQ(hex({}), "");
    EXPECT_EQ(hex({0xAB}), "AB");
    EXPECT_EQ(hex({0xAB, 0x01}), "AB01");
    EXPECT_EQ(hex({0xAB, 0x01, 0xFF}), "AB01 FF");
    EXPECT_EQ(hex({0, 1, 2, 3, 4, 5}), "0001 0203 0405");
    const std::vector<unsigned char> limite(kTamanhoMaximoValor, 0x5A);
    ASSERT_TRUE(texto_hex(limite));
    // For n bytes there are 2n digits plus one space between groups of two: with n = 6 that is 12
    // + 3 - 1 = 14, as in "0001 0203 0405".
    EXPECT_EQ(texto_hex(limite)->size(), kTamanhoMaximoValor * 2 + kTamanhoMaximoValor / 2 - 1);
    const std::vector<unsigned char> grande(kTamanhoMaximoValor + 1, 0x5A);
    // One byte over the maximum gives no text at all.
    EXPECT_EQ(texto_hex(grande), std::nullopt);
}

TEST(TabelaOids, FirstRowWinsAndTheDecidedNames) {
    // The table has 84 rows. The cases pin the name returned for OIDs that occur in more than one
    // row.
    EXPECT_EQ(tabela_oids().size(), 84u);
    const struct { const char* oid; const char* nome; } casos[] = {
        {"1.2.840.113549.1.1.2", "RSA_MD2RSA"},
        {"1.2.840.113549.1.1.3", "RSA_MD4RSA"},
        {"1.2.840.113549.1.1.4", "RSA_MD5RSA"},
        {"1.2.840.113549.1.1.5", "RSA_SHA1RSA"},
        {"1.2.840.113549.1.7.5", "RSA_digestedData"},
        {"1.2.840.113549.1.7.2", "RSA_signedData"},
        {"2.5.8.1.1", "DSALG_RSA"},
        {"1.3.14.3.2.26", "OIWSEC_sha1"},
        {"1.2.840.10040.4.3", "DATA STRUCTURE"},
        {"1.2.840.113549", "RSA"},
        {"1.2.840.113549.1.1.11", ""},   // not in the table
        {"1.2.840.113549.2.5", ""},
        {"1.2.840.11354", ""},            // no prefix matching
        {"", ""},
    };
    // Only an exact match counts: a prefix of a listed OID, an unlisted OID or the empty string
    // all give "".
    for (const auto& c : casos) EXPECT_EQ(nome_oid(c.oid), c.nome) << c.oid;
    std::map<std::string, int> vezes;
    int sob_oiwsec = 0;
    for (const NomeOid& par : tabela_oids()) {
        ++vezes[par.oid];
        // rfind at position 0 is a prefix test; 24 rows fall under that arc.
        if (std::string(par.oid).rfind("1.3.14.3.2.", 0) == 0) ++sob_oiwsec;
        // No row has an empty name, so an empty result cannot come from a row.
        EXPECT_STRNE(par.nome, "") << par.oid;
    }
    int duplicados = 0;
    // Counts each OID with more than one row once, not the extra rows.
    for (const auto& [oid, n] : vezes) duplicados += n > 1 ? 1 : 0;
    EXPECT_EQ(duplicados, 5);
    EXPECT_EQ(sob_oiwsec, 24);
}

}  // namespace
