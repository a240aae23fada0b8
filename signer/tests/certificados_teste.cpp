/*
 * Helpers that find the test certificates, read and write whole files, load PEM certificates and
 * keys, and build scratch stores from them. The folder comes from the QND_CERTIFICADOS_TESTE
 * macro, and every path helper resolves names inside it. Failures are recorded with gtest's EXPECT
 * and ASSERT macros, so they count against whichever test called the helper.
 * pkcs12_com_chave_trocada assembles by hand a PKCS#12 whose key does not belong to its
 * certificate.
 */
#include "signer/tests/certificados_teste.hpp"

#include "platform/testing/scratch.hpp"
#include "signer/repositorio.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>

namespace qnd::signer::testes {

namespace fs = std::filesystem;

fs::path pasta_certificados() { return QND_CERTIFICADOS_TESTE; }

fs::path arquivo(const std::string& nome) { return pasta_certificados() / nome; }

// A missing file reads as an empty string, the same as an empty file; no error is raised.
std::string conteudo(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates any existing file; a failed write is not reported.
void gravar(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

X509Ptr certificado(const std::string& nome) {
    const std::string pem = conteudo(arquivo(nome + ".pem"));
    // The BIO reads the PEM straight from the string's memory, which stays alive until parsing
    // ends.
    const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr c(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // A missing or unreadable file records a failure and returns an empty pointer; chave does the
    // same for keys.
    EXPECT_TRUE(c) << nome;
    return c;
}

EvpPkeyPtr chave(const std::string& nome) {
    const std::string pem = conteudo(arquivo(nome + ".key"));
    const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EvpPkeyPtr k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(k) << nome;
    return k;
}

// Trailing newlines and carriage returns are stripped, so the caller can slice the bare line.
std::string filtro_raiz() {
    std::string linha = conteudo(arquivo("filtro-raiz.txt"));
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
    return linha;
}

fs::path repositorio(const std::string& pasta, std::initializer_list<const char*> nomes) {
    const fs::path dir = qnd::testing::scratch_folder(pasta);
    preparar_repositorio(dir, nomes);
    return dir;
}

void preparar_repositorio(const fs::path& dir, std::initializer_list<const char*> nomes) {
    fs::create_directories(dir / "ac");
    fs::copy_file(arquivo("raiz.pem"), dir / "ac" / "raiz.pem");
    // The intermediate is stored with a .crt extension, while the root keeps .pem.
    fs::copy_file(arquivo("intermediaria.pem"), dir / "ac" / "intermediaria.crt");
    for (const char* nome : nomes) {
        const std::string n(nome);
        // pj.p12 takes the UTF-8 spelling of its password; every other file takes kSenha.
        const SecretText senha(n == "pj" ? kSenhaPjUtf8 : kSenha);
        std::string motivo;
        EXPECT_TRUE(importar_pkcs12(arquivo(n + ".p12"), senha, dir, motivo)) << n << ": " << motivo;
    }
}

void pkcs12_com_chave_trocada(const fs::path& destino, const std::string& nome_certificado,
                              const std::string& nome_chave) {
    const X509Ptr c = certificado(nome_certificado);
    const EvpPkeyPtr k = chave(nome_chave);
    // The key and the certificate in bags of their own that claim each
    // other by one local key id, as a mixed-up export would.
    STACK_OF(PKCS12_SAFEBAG)* bolsas_cert = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* bolsas_chave = nullptr;
    // The id bytes are arbitrary; what matters is that both bags carry the same value.
    const unsigned char id[] = {1, 2, 3, 4};
    PKCS12_SAFEBAG* bc = PKCS12_add_cert(&bolsas_cert, c.get());
    // The key bag is shrouded with AES-256-CBC under kSenha.
    PKCS12_SAFEBAG* bk = PKCS12_add_key(&bolsas_chave, k.get(), 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc,
                                        kSenha.c_str());
    ASSERT_TRUE(bc && bk);
    PKCS12_add_localkeyid(bc, const_cast<unsigned char*>(id), sizeof id);
    PKCS12_add_localkeyid(bk, const_cast<unsigned char*>(id), sizeof id);
    STACK_OF(PKCS7)* seguros = nullptr;
    // The certificate's safe is encrypted; the key's safe is left plain (-1), as its bag is
    // already shrouded.
    ASSERT_TRUE(PKCS12_add_safe(&seguros, bolsas_cert, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, kSenha.c_str()));
    ASSERT_TRUE(PKCS12_add_safe(&seguros, bolsas_chave, -1, 0, nullptr));
    const Pkcs12Ptr p12(PKCS12_add_safes(seguros, 0));
    ASSERT_TRUE(p12);
    // The MAC uses kSenha; -1 has OpenSSL take the password's length from its terminator, and
    // nullptr picks the default digest.
    ASSERT_EQ(PKCS12_set_mac(p12.get(), kSenha.c_str(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr), 1);
    unsigned char* der = nullptr;
    // i2d allocates the buffer, which is freed with OPENSSL_free once it has been written.
    const int n = i2d_PKCS12(p12.get(), &der);
    ASSERT_GT(n, 0);
    gravar(destino, std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(n)));
    OPENSSL_free(der);
    // The stacks are freed here; the PKCS12 object is freed by Pkcs12Ptr.
    sk_PKCS12_SAFEBAG_pop_free(bolsas_cert, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(bolsas_chave, PKCS12_SAFEBAG_free);
    sk_PKCS7_pop_free(seguros, PKCS7_free);
}

}  // namespace qnd::signer::testes
