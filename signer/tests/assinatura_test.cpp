// Signing a file: the block appended (tag and DER SignedData over the file's
// MD5 digest) judged by OpenSSL's and GnuPG's verifiers, the failures that
// leave the file as it was, and the writes that fail half way.
#include "signer/assinar_arquivo.hpp"
#include "signer/erros.hpp"
#include "signer/tests/certificados_teste.hpp"
#include "platform/file_handle.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/md5.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>

namespace {

using namespace qnd::signer;
namespace testes = qnd::signer::testes;
namespace fs = std::filesystem;

// Records every status text and counts every advance call, so a test can check the last message
// shown and how many steps one signing took.
class SemEtapas : public EtapasAssinatura {
public:
    void situacao(const std::string& texto) override { situacoes.push_back(texto); }
    void avancar() override { ++passos; }
    std::vector<std::string> situacoes;
    int passos = 0;
};

// Builds a password prompt that ignores the text it is given, writes the fixed password into the
// secret and always reports success. The lambda keeps its own copy of the text, so it can outlive
// the argument.
PedirSenha senha(std::string texto) {
    return [texto](const std::string&, qnd::SecretText& s) {
        s.assign(texto);
        return true;
    };
}

// Deterministic pseudo-random content: the same size and seed give the same bytes. Each byte is
// the low eight bits of a generator output, so zero and high bytes occur and the signer has to
// treat the file as binary.
std::string declaracao(std::size_t tamanho, unsigned semente = 7) {
    std::mt19937 g(semente);
    std::string d(tamanho, '\0');
    for (char& c : d) c = static_cast<char>(g());
    return d;
}

// Reference digest from OpenSSL's one-shot EVP_Digest, returned as the 16 raw bytes rather than as
// hex, which is the form the signed message carries as its content.
std::string md5(const std::string& dados) {
    unsigned char r[16];
    EVP_Digest(dados.data(), dados.size(), r, nullptr, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(r), 16);
}

// The outcome of one signing: the failure (empty on success), the identity assinar_arquivo filled
// in, the file that was signed and the bytes it held before signing.
struct Assinado {
    std::optional<FalhaAssinatura> falha;
    Identidade identidade;
    fs::path arquivo;
    std::string original;
};

// Signs a fresh declaration file with the store entry of `nome`.
Assinado assinar_com(const std::string& nome, const PedirSenha& pedir, const std::string& original = declaracao(10000)) {
    // The store gets the test authorities but no imported PKCS#12; the entry is built by hand
    // below.
    const fs::path pasta = testes::repositorio("assinar-" + nome, {});
    // Only "pj" has the accented password; every other test file, the broken ones included, is
    // opened with kSenha.
    const qnd::SecretText s(nome == "pj" ? testes::kSenhaPjUtf8 : testes::kSenha);
    ConteudoPkcs12 conteudo;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void. A failed open is recorded, and signing goes on with whatever the content holds.
    EXPECT_EQ(abrir_pkcs12(testes::arquivo(nome + ".p12"), &s, conteudo), AberturaPkcs12::Aberto) << nome;
    // The entry's path points at a copy inside the scratch folder, so the signer reads the key
    // from its own file.
    fs::copy_file(testes::arquivo(nome + ".p12"), pasta / (nome + ".p12"));
    // The certificate and the other certificates are moved out of conteudo, which must not be used
    // after this line.
    EntradaRepositorio entrada{pasta / (nome + ".p12"), std::move(conteudo.certificado), std::move(conteudo.outros)};
    Assinado a;
    a.arquivo = pasta / "12345678909.SEL";
    a.original = original;
    testes::gravar(a.arquivo, original);
    SemEtapas etapas;
    // Success leaves falha empty and the file with the tag and DER message appended; a failure
    // carries a code and a text.
    a.falha = assinar_arquivo(entrada, a.arquivo, pedir, etapas, a.identidade);
    return a;
}

// The DER message after the tag; "" when the file does not end in a block.
std::string bloco(const std::string& arquivo, std::size_t original) {
    // Example: with a 10000-byte original, the tag must start at offset 10000 and the DER at 10000
    // plus the tag's length. A file no longer than the original, or with other bytes at that
    // offset, yields "".
    if (arquivo.size() <= original || arquivo.compare(original, kEtiquetaAssinatura.size(), kEtiquetaAssinatura) != 0) {
        return {};
    }
    return arquivo.substr(original + kEtiquetaAssinatura.size());
}

// std::system returns a wait status. Only a normal exit gives the command's exit code; anything
// else, such as death by a signal, maps to -1.
int executar(const std::string& comando) {
    const int rc = std::system(comando.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(Assinatura, ABlockThatOpenSslVerifiesOverTheFilesDigest) {
    // An empty file and sizes on either side of 4096 bytes; seeding with the size gives each file
    // different content.
    for (const std::size_t tamanho : {0u, 4095u, 4096u, 100000u}) {
        const Assinado a = assinar_com("pf", senha(testes::kSenha), declaracao(tamanho, static_cast<unsigned>(tamanho)));
        ASSERT_FALSE(a.falha) << a.falha->texto;
        const std::string agora = testes::conteudo(a.arquivo);
        ASSERT_EQ(agora.substr(0, tamanho), a.original) << "the file's own bytes are unchanged";
        const std::string der = bloco(agora, tamanho);
        ASSERT_FALSE(der.empty());

        const fs::path pasta = a.arquivo.parent_path();
        testes::gravar(pasta / "assinatura.der", der);
        // The CA file holds the intermediate and the root, so openssl can build the whole chain up
        // from the signer's certificate.
        testes::gravar(pasta / "ac.pem", testes::conteudo(testes::arquivo("intermediaria.pem")) +
                                             testes::conteudo(testes::arquivo("raiz.pem")));
        // -binary keeps the content byte for byte, -purpose any skips the check of the
        // certificate's purpose, and -out writes the signed content, which has to be the
        // original's 16-byte digest.
        ASSERT_EQ(executar("openssl cms -verify -inform DER -binary -purpose any -in '" + (pasta / "assinatura.der").string() +
                           "' -CAfile '" + (pasta / "ac.pem").string() + "' -out '" + (pasta / "conteudo").string() +
                           "' 2>/dev/null"),
                  0)
            << tamanho;
        EXPECT_EQ(testes::conteudo(pasta / "conteudo"), md5(a.original)) << tamanho;
    }
}

TEST(Assinatura, TheMessagesStructure) {
    // Uses the pj certificate, whose password is the accented one.
    const Assinado a = assinar_com("pj", senha(testes::kSenhaPjUtf8));
    ASSERT_FALSE(a.falha) << a.falha->texto;
    const std::string der = bloco(testes::conteudo(a.arquivo), a.original.size());
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(cms);
    // d2i advances p past what it parsed; reaching the end of the string shows that no bytes trail
    // the message.
    EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(der.data()) + der.size()) << "the message runs to the end";
    EXPECT_EQ(OBJ_obj2nid(CMS_get0_type(cms.get())), NID_pkcs7_signed);
    EXPECT_EQ(OBJ_obj2nid(CMS_get0_eContentType(cms.get())), NID_pkcs7_data);
    ASN1_OCTET_STRING** conteudo = CMS_get0_content(cms.get());
    ASSERT_TRUE(conteudo != nullptr && *conteudo != nullptr) << "attached, not detached";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*conteudo)),
                          static_cast<std::size_t>(ASN1_STRING_length(*conteudo))),
              md5(a.original));

    STACK_OF(CMS_SignerInfo)* assinantes = CMS_get0_SignerInfos(cms.get());
    ASSERT_EQ(sk_CMS_SignerInfo_num(assinantes), 1);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(assinantes, 0);
    // A count of -1 means the signer info has no attribute set at all.
    EXPECT_EQ(CMS_signed_get_attr_count(si), -1) << "no authenticated attributes";
    EXPECT_EQ(CMS_unsigned_get_attr_count(si), -1) << "no unauthenticated attributes";
    X509_ALGOR* resumo = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &resumo, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    int tipo_parametro = 0;
    // The digest algorithm must be the expected OID and carry an explicit NULL parameter, not an
    // absent one.
    X509_ALGOR_get0(&oid, &tipo_parametro, nullptr, resumo);
    char texto[64];
    OBJ_obj2txt(texto, sizeof texto, oid, 1);
    EXPECT_STREQ(texto, "1.2.840.113549.2.5");
    EXPECT_EQ(tipo_parametro, V_ASN1_NULL);

    // CMS_get1_certs returns a new stack that PilhaX509Ptr owns. Only the signer's certificate is
    // expected, not its chain.
    PilhaX509Ptr certificados(CMS_get1_certs(cms.get()));
    ASSERT_EQ(sk_X509_num(certificados.get()), 1) << "the signer's certificate alone";
    EXPECT_EQ(X509_cmp(sk_X509_value(certificados.get(), 0), testes::certificado("pj").get()), 0);
    EXPECT_EQ(CMS_SignerInfo_cert_cmp(si, testes::certificado("pj").get()), 0);
    // get1 also hands over ownership, so the stack is freed here once it has been checked.
    STACK_OF(X509_CRL)* lcr = CMS_get1_crls(cms.get());
    EXPECT_TRUE(lcr == nullptr || sk_X509_CRL_num(lcr) == 0) << "no revocation lists";
    sk_X509_CRL_pop_free(lcr, X509_CRL_free);
}

// Byte equality can only hold if both sides sign the same digest with the same key
// deterministically and encode every field in the same order: no attributes (-noattr) and the
// content attached (-nodetach).
TEST(Assinatura, ByteForByteWhatOpenSslsCmsSignMakesOfTheSameDigest) {
    const Assinado a = assinar_com("pf", senha(testes::kSenha));
    ASSERT_FALSE(a.falha) << a.falha->texto;
    const fs::path pasta = a.arquivo.parent_path();
    testes::gravar(pasta / "resumo", md5(a.original));
    ASSERT_EQ(executar("openssl cms -sign -binary -noattr -nodetach -md md5 -outform DER -signer '" +
                       testes::arquivo("pf.pem").string() + "' -inkey '" + testes::arquivo("pf.key").string() +
                       "' -in '" + (pasta / "resumo").string() + "' -out '" + (pasta / "openssl.der").string() + "'"),
              0);
    EXPECT_EQ(bloco(testes::conteudo(a.arquivo), a.original.size()), testes::conteudo(pasta / "openssl.der"));
}

TEST(Assinatura, GpgsmFindsAGoodSignature) {
    // Fails rather than skips when gpgsm is absent.
    ASSERT_EQ(executar("command -v gpgsm >/dev/null"), 0) << "gpgsm is not installed (.ci/packages lists it)";
    const Assinado a = assinar_com("pf", senha(testes::kSenha));
    ASSERT_FALSE(a.falha) << a.falha->texto;
    const fs::path pasta = a.arquivo.parent_path();
    testes::gravar(pasta / "assinatura.der", bloco(testes::conteudo(a.arquivo), a.original.size()));
    // GnuPG's sockets live in its home, whose path must stay short.
    std::string casa = "/tmp/qnd-gpgsm-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the string's own buffer is passed; on
    // success the path names a new, empty directory.
    ASSERT_NE(::mkdtemp(casa.data()), nullptr);
    const std::string env = "GNUPGHOME='" + casa + "' ";
    // The test root is trusted for this home alone.
    const std::string impressao = testes::filtro_raiz().substr(0, 40);
    std::string com_pontos;
    for (std::size_t i = 0; i < impressao.size(); i += 2) com_pontos += (i ? ":" : "") + impressao.substr(i, 2);
    // The trust list names the root by those pairs, with the flags " S relax".
    testes::gravar(fs::path(casa) / "trustlist.txt", com_pontos + " S relax\n");
    // Imports the root and the intermediate so gpgsm can build the chain; the signer's certificate
    // comes from the message itself.
    EXPECT_EQ(executar(env + "gpgsm --batch --quiet --import '" + testes::arquivo("raiz.pem").string() + "' '" +
                       testes::arquivo("intermediaria.pem").string() + "' 2>/dev/null"),
              0);
    const fs::path saida = pasta / "gpgsm.txt";
    // --status-fd 1 sends the machine-readable status lines to standard output, which is captured
    // together with standard error in the file read below. CRL and policy checks are turned off.
    const int rc = executar(env + "gpgsm --batch --disable-crl-checks --disable-policy-checks --status-fd 1 --verify '" +
                            (pasta / "assinatura.der").string() + "' >'" + saida.string() + "' 2>&1");
    (void)executar(env + "gpgconf --kill all >/dev/null 2>&1");
    fs::remove_all(casa);
    const std::string relato = testes::conteudo(saida);
    // The exit code must be 0, and both status lines must be there: a good signature and full
    // trust.
    EXPECT_EQ(rc, 0) << relato;
    EXPECT_NE(relato.find("[GNUPG:] GOODSIG"), std::string::npos) << relato;
    EXPECT_NE(relato.find("[GNUPG:] TRUST_FULLY"), std::string::npos) << relato;
}

TEST(Assinatura, ASecondSignatureCoversTheFirst) {
    const Assinado a = assinar_com("pf", senha(testes::kSenha));
    ASSERT_FALSE(a.falha);
    // The file after one signing: the original plus its first block.
    const std::string uma = testes::conteudo(a.arquivo);
    const qnd::SecretText s(testes::kSenha);
    ConteudoPkcs12 conteudo;
    ASSERT_EQ(abrir_pkcs12(testes::arquivo("pf.p12"), &s, conteudo), AberturaPkcs12::Aberto);
    // The entry names the copy inside the scratch folder; the certificate and the other
    // certificates are moved out of conteudo.
    EntradaRepositorio entrada{a.arquivo.parent_path() / "pf.p12", std::move(conteudo.certificado),
                               std::move(conteudo.outros)};
    SemEtapas etapas;
    Identidade id;
    // Signing the already signed file appends a second block after the first.
    ASSERT_FALSE(assinar_arquivo(entrada, a.arquivo, senha(testes::kSenha), etapas, id));
    const std::string duas = testes::conteudo(a.arquivo);
    ASSERT_EQ(duas.substr(0, uma.size()), uma);
    const std::string segunda = bloco(duas, uma.size());
    const auto* p = reinterpret_cast<const unsigned char*>(segunda.data());
    const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(segunda.size())));
    ASSERT_TRUE(cms);
    ASN1_OCTET_STRING** c = CMS_get0_content(cms.get());
    // The second block's content is the digest of the whole first-signed file, tag and first
    // message included, so it covers the first signature. Exactly 16 bytes are read, the length of
    // an MD5 digest.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*c)), 16), md5(uma));
    EXPECT_EQ(etapas.situacoes.back(), "Assinatura do arquivo declara\xE7\xE3o conclu\xED" "da.");
    // The SemEtapas is fresh, so the count is the steps of this one signing.
    EXPECT_EQ(etapas.passos, 5);
}

TEST(Assinatura, FailuresLeaveTheFileAsItWas) {
    // The text expected whenever the key cannot be used; several cases below share it.
    const std::string chaves = texto_erro_plataforma(kChavesInutilizaveis, {});
    const std::string trocado = (qnd::testing::scratch_folder("trocado") / "trocado.p12").string();
    // Writes a PKCS#12 holding pf's certificate with pj's key.
    testes::pkcs12_com_chave_trocada(trocado, "pf", "pj");
    struct Caso {
        const char* nome;
        PedirSenha pedir;
        int codigo;
        std::string texto;
    };
    // Each name is a test PKCS#12 file. A wrong password and a cancelled prompt both give 23 with
    // the same text. For the Latin-1 case the text is left unchecked.
    const Caso casos[] = {
        {"pf-cpf-invalido", senha(testes::kSenha), 27, "O CPF constante do certificado est\xE1 inv\xE1lido."},
        {"pj-cnpj-invalido", senha(testes::kSenha), 28, "O CNPJ constante do certificado est\xE1 inv\xE1lido."},
        {"pj-34-curto", senha(testes::kSenha), 29,
         "O CPF do respons\xE1vel constante do certificado est\xE1 inv\xE1lido."},
        {"pf18", senha(testes::kSenha), 20,
         "N\xE3o foi poss\xEDvel identificar o CPF/CNPJ e o tipo do certificado selecionado."},
        {"pf", senha("errada"), 23, chaves},
        {"pf", [](const std::string&, qnd::SecretText&) { return false; }, 23, chaves},
        // The password must reach OpenSSL as UTF-8: the MAC takes the Latin-1
        // spelling, the key's PBES2 encryption does not, and the file reads
        // as damaged.
        {"pj", senha(testes::kSenhaPjLatin1), 23, ""},
        {"pf-sem-chave", senha(testes::kSenha), 23, chaves},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Assinado a = assinar_com(c.nome, c.pedir);
        ASSERT_TRUE(a.falha);
        EXPECT_EQ(a.falha->codigo, c.codigo);
        if (!c.texto.empty()) {
            EXPECT_EQ(a.falha->texto, c.texto);
        }
        // Whatever the failure, the file must still hold exactly the bytes written before signing.
        EXPECT_EQ(testes::conteudo(a.arquivo), a.original);
    }

    // A key that is not the certificate's.
    Assinado a = assinar_com("pf", senha(testes::kSenha));
    // This signing only sets up the folder, the .p12 copy and the file; the block it appended is
    // overwritten below.
    ASSERT_FALSE(a.falha);
    const qnd::SecretText s(testes::kSenha);
    ConteudoPkcs12 conteudo;
    // The crafted file opens with kSenha, since its MAC and its key were both made with it.
    ASSERT_EQ(abrir_pkcs12(trocado, &s, conteudo), AberturaPkcs12::Aberto);
    EntradaRepositorio entrada{trocado, std::move(conteudo.certificado), std::move(conteudo.outros)};
    // Rewrites the original, because the signing above appended a block.
    testes::gravar(a.arquivo, a.original);
    SemEtapas etapas;
    // A key that does not match the certificate fails with the same code and text as a wrong
    // password.
    const auto falha = assinar_arquivo(entrada, a.arquivo, senha(testes::kSenha), etapas, a.identidade);
    ASSERT_TRUE(falha);
    EXPECT_EQ(falha->codigo, 23);
    EXPECT_EQ(falha->texto, chaves);
    EXPECT_EQ(testes::conteudo(a.arquivo), a.original);

    // No file, or a folder in its place.
    fs::remove(a.arquivo);
    // The entry is reused. A missing file fails with code 9, and the text names its path.
    const auto sem_arquivo = assinar_arquivo(entrada, a.arquivo, senha(testes::kSenha), etapas, a.identidade);
    ASSERT_TRUE(sem_arquivo);
    EXPECT_EQ(sem_arquivo->codigo, 9);
    EXPECT_EQ(sem_arquivo->texto,
              "N\xE3o foi poss\xEDvel abrir o arquivo declara\xE7\xE3o " + a.arquivo.string() + ".");
    // A directory at the path also fails with code 9.
    fs::create_directory(a.arquivo);
    EXPECT_EQ(assinar_arquivo(entrada, a.arquivo, senha(testes::kSenha), etapas, a.identidade)->codigo, 9);
}

TEST(Assinatura, TheLegacyFileSigns) {
    // Only checks that the file signs and that a block is appended.
    const Assinado a = assinar_com("pf-legado", senha(testes::kSenha));
    ASSERT_FALSE(a.falha) << a.falha->texto;
    EXPECT_FALSE(bloco(testes::conteudo(a.arquivo), a.original.size()).empty());
}

TEST(Assinatura, AWriteThatFailsHalfWayCutsTheFileBack) {
    // A limit on file size makes the appending writes fail (EFBIG) at a
    // chosen point, in a child process so the limit stays there.
    const Assinado pronto = assinar_com("pf", senha(testes::kSenha));
    ASSERT_FALSE(pronto.falha);
    // Size of the tag plus the DER from a successful run. The same key signs the same digest in
    // the child, so its block has this length, and the limits below fall at fixed points inside
    // it.
    const std::size_t bloco_inteiro = testes::conteudo(pronto.arquivo).size() - pronto.original.size();
    const qnd::SecretText s(testes::kSenha);
    // Limits that let nothing, 10 bytes, exactly the tag, or all but the last byte of the block be
    // written before the write fails.
    for (const std::size_t cabe : {std::size_t{0}, std::size_t{10}, kEtiquetaAssinatura.size(), bloco_inteiro - 1}) {
        SCOPED_TRACE(cabe);
        // Each case starts from the unsigned file.
        testes::gravar(pronto.arquivo, pronto.original);
        ConteudoPkcs12 conteudo;
        ASSERT_EQ(abrir_pkcs12(pronto.arquivo.parent_path() / "pf.p12", &s, conteudo), AberturaPkcs12::Aberto);
        EntradaRepositorio entrada{pronto.arquivo.parent_path() / "pf.p12", std::move(conteudo.certificado),
                                   std::move(conteudo.outros)};
        // The child takes the limit, so the parent and the later tests keep writing freely.
        const pid_t filho = ::fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            // Without this, going over the limit would kill the child with SIGXFSZ. With it
            // ignored, the write fails with EFBIG and the signer sees an error.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both the original's size plus cabe: a 10000-byte original
            // with cabe 10 lets the file grow to 10010 bytes.
            const rlimit limite{pronto.original.size() + cabe, pronto.original.size() + cabe};
            ::setrlimit(RLIMIT_FSIZE, &limite);
            SemEtapas etapas;
            Identidade id;
            const auto falha = assinar_arquivo(entrada, pronto.arquivo, senha(testes::kSenha), etapas, id);
            ::_exit(falha ? falha->codigo : 0);
        }
        int estado = 0;
        ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
        ASSERT_TRUE(WIFEXITED(estado));
        // A failed append has to report code 18 and cut the file back to its original bytes.
        EXPECT_EQ(WEXITSTATUS(estado), 18);
        EXPECT_EQ(testes::conteudo(pronto.arquivo), pronto.original);
    }
}

TEST(Assinatura, TheDigestReadInPiecesIsTheFilesMd5) {
    // Lengths around 4096 and 8192, plus one spanning many multiples; seeding with the length plus
    // one keeps the files distinct.
    for (const std::size_t tamanho : {0u, 1u, 4094u, 4095u, 4096u, 8190u, 8191u, 70000u}) {
        const std::string dados = declaracao(tamanho, static_cast<unsigned>(tamanho) + 1);
        const qnd::FileHandle f(std::tmpfile());
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(dados.data(), 1, dados.size(), f.get()), dados.size());
        // After fwrite the position is at the end; rewind moves it back to the start before
        // hashing.
        std::rewind(f.get());
        // An empty result would mean reading failed. The digest has to match the one-shot MD5 of
        // the same bytes.
        const auto resumo = md5_do_arquivo(f.get());
        ASSERT_TRUE(resumo);
        EXPECT_EQ(std::string(resumo->begin(), resumo->end()), md5(dados)) << tamanho;
    }
}

}  // namespace
