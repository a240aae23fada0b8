// The certificate store: listing without passwords, the certificates kept
// beside each PKCS#12 file, the chains and the root filter.
#include "signer/certificado.hpp"
#include "signer/filtro_raiz.hpp"
#include "signer/repositorio.hpp"
#include "signer/tests/certificados_teste.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

using namespace qnd::signer;
namespace testes = qnd::signer::testes;
namespace fs = std::filesystem;

// A password source that fails the test when asked.
bool nunca(const std::string& texto, qnd::SecretText&) {
    // ADD_FAILURE marks the test failed but lets it go on, and answering false gives the store no
    // password, so a listing that asks here both fails the test and leaves that file out.
    ADD_FAILURE() << "a password was asked: " << texto;
    return false;
}

// Answers with `senha` and counts the questions.
struct Respondedor {
    std::string senha;
    bool responde = true;
    int perguntas = 0;
    // The lambda captures this, so the Respondedor must outlive every listar call made with it;
    // each question is counted, even one it declines when responde is false.
    PedirSenha fonte() {
        return [this](const std::string&, qnd::SecretText& s) {
            ++perguntas;
            if (responde) s.assign(senha);
            return responde;
        };
    }
};

// Turns each entry into "file name=holder" so that a whole listing, in the order listar returns
// it, can be compared as one vector of strings.
std::vector<std::string> nomes(const std::vector<EntradaRepositorio>& entradas) {
    std::vector<std::string> n;
    for (const auto& e : entradas) n.push_back(e.arquivo.filename().string() + "=" + nome_titular(e.certificado.get()));
    return n;
}

TEST(Repositorio, ListsImportedFilesByNameWithoutAskingAnything) {
    const fs::path pasta = testes::repositorio("lista", {"pj", "pf", "outra-raiz-folha"});
    const Repositorio repositorio(pasta);
    EXPECT_TRUE(repositorio.acessivel());
    // These files were placed with their certificates kept beside them, so listing needs no
    // password, and asking for one fails the test.
    const auto entradas = repositorio.listar(nunca);
    EXPECT_EQ(nomes(entradas), (std::vector<std::string>{"outra-raiz-folha.p12=FULANO DE OUTRA RAIZ:11144477735",
                                                          "pf.p12=FULANO DE TAL:11144477735",
                                                          "pj.p12=EMPRESA DE TESTE LTDA:11222333000181"}));
    ASSERT_EQ(entradas.size(), 3u);
    // Entry 1 is pf.p12 in the order checked above; its outros stack holds exactly one extra
    // certificate.
    EXPECT_EQ(sk_X509_num(entradas[1].outros.get()), 1) << "the intermediate authority came along";
}

TEST(Repositorio, AFileDroppedInIsOpenedOnceWithThePasswordAndKeptFromThen) {
    const fs::path pasta = testes::repositorio("solto", {});
    // The upper-case ".PFX" name shows that such a file is still taken as PKCS#12, as the listing
    // below confirms.
    fs::copy_file(testes::arquivo("pf-legado.p12"), pasta / "Fulano.PFX");
    fs::copy_file(testes::arquivo("pj.p12"), pasta / "empresa.p12");
    const Repositorio repositorio(pasta);

    Respondedor errado{"outra senha"};
    // Each file is asked about once and refused, so the count is 2 and nothing is listed.
    EXPECT_TRUE(repositorio.listar(errado.fonte()).empty()) << "a wrong password leaves the files out";
    EXPECT_EQ(errado.perguntas, 2);
    Respondedor cancela{testes::kSenha, false};
    // A declined question must not write the certificates beside the file; the .crt check below
    // proves it.
    EXPECT_TRUE(repositorio.listar(cancela.fonte()).empty());
    EXPECT_FALSE(fs::exists(pasta / "Fulano.PFX.crt"));

    Respondedor certo{testes::kSenha};
    const auto entradas = repositorio.listar(certo.fonte());
    // Only Fulano.PFX opens with kSenha; empresa.p12 is asked again and stays out.
    ASSERT_EQ(nomes(entradas), std::vector<std::string>{"Fulano.PFX=FULANO DE TAL:11144477735"})
        << "the legacy file opens; the other file's password is another";
    // Once a file opens, its certificates are written beside it as "<name>.crt", so later listings
    // need no password for it.
    EXPECT_TRUE(fs::exists(pasta / "Fulano.PFX.crt"));
    // Fulano.PFX is kept now, so the only question is about empresa.p12, and the lambda checks
    // that the question names it.
    EXPECT_EQ(repositorio.listar([](const std::string& t, qnd::SecretText& s) {
                  EXPECT_NE(t.find("empresa.p12"), std::string::npos) << t;
                  s.assign(testes::kSenhaPjUtf8);
                  return true;
              }).size(),
              2u);
    EXPECT_EQ(repositorio.listar(nunca).size(), 2u) << "both are kept now";
}

TEST(Repositorio, KeptCertificatesOlderThanTheirFileAreReadAgain) {
    const fs::path pasta = testes::repositorio("antigo", {"pf"});
    // Another file in its place, newer than what is kept beside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this copy gives the replaced pf.p12 a later modification time than the
    // certificates kept for the old file.
    fs::copy_file(testes::arquivo("pf-cpf-invalido.p12"), pasta / "pf.p12", fs::copy_options::overwrite_existing);
    Respondedor certo{testes::kSenha};
    const auto entradas = Repositorio(pasta).listar(certo.fonte());
    // Exactly one question: the kept certificates are older than their file, so the file is opened
    // again with the password.
    EXPECT_EQ(certo.perguntas, 1);
    // The holder comes from the new file, not from the stale certificates beside it.
    EXPECT_EQ(nomes(entradas), std::vector<std::string>{"pf.p12=FULANO ERRADO:11144477736"});
}

TEST(Repositorio, AnUnreadableFolderIsSaid) {
    // A path inside a fresh scratch folder that is never created, so the store cannot be read.
    const Repositorio repositorio(qnd::testing::scratch_folder("nada") / "nao-existe");
    EXPECT_FALSE(repositorio.acessivel());
    EXPECT_TRUE(repositorio.listar(nunca).empty());
}

TEST(Pkcs12, OpensModernAndLegacyFilesAndTellsAWrongPassword) {
    const qnd::SecretText senha(testes::kSenha);
    for (const char* nome : {"pf.p12", "pf-legado.p12"}) {
        ConteudoPkcs12 c;
        // The modern file and the legacy file must open the same way and yield the same key and
        // certificate.
        ASSERT_EQ(abrir_pkcs12(testes::arquivo(nome), &senha, c), AberturaPkcs12::Aberto) << nome;
        EXPECT_TRUE(c.chave);
        EXPECT_EQ(X509_cmp(c.certificado.get(), testes::certificado("pf").get()), 0);
        const qnd::SecretText errada("senha errada");
        EXPECT_EQ(abrir_pkcs12(testes::arquivo(nome), &errada, c), AberturaPkcs12::SenhaErrada) << nome;
        // A null password is reported as SenhaErrada, not as an unreadable file.
        EXPECT_EQ(abrir_pkcs12(testes::arquivo(nome), nullptr, c), AberturaPkcs12::SenhaErrada) << nome;
    }
    // What the legacy provider is there for: without the signer's context
    // the legacy file's RC2 bags do not open.
    const std::string der = testes::conteudo(testes::arquivo("pf-legado.p12"));
    // d2i advances p, so a copy of the data pointer is passed rather than der.data() itself.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
    EVP_PKEY* k = nullptr;
    X509* x = nullptr;
    // PKCS12_parse with the default library context returns 0 for the legacy file even with the
    // right password.
    EXPECT_EQ(PKCS12_parse(p12.get(), testes::kSenha.c_str(), &k, &x, nullptr), 0);
    // Whatever the failed parse may have set is freed, and its errors are cleared from OpenSSL's
    // thread-local queue so that later checks do not read them.
    EVP_PKEY_free(k);
    X509_free(x);
    ERR_clear_error();
}

TEST(Pkcs12, AFileWithoutAKeyOrWithAnotherCertificatesKeyStillNamesItsCertificate) {
    const qnd::SecretText senha(testes::kSenha);
    ConteudoPkcs12 c;
    ASSERT_EQ(abrir_pkcs12(testes::arquivo("pf-sem-chave.p12"), &senha, c), AberturaPkcs12::Aberto);
    EXPECT_FALSE(c.chave);
    EXPECT_EQ(X509_cmp(c.certificado.get(), testes::certificado("pf").get()), 0) << "the leaf, not the authority";

    const fs::path trocado = qnd::testing::scratch_folder("trocado") / "trocado.p12";
    // Builds a PKCS#12 file that holds pf's certificate and pj's private key.
    testes::pkcs12_com_chave_trocada(trocado, "pf", "pj");
    ASSERT_EQ(abrir_pkcs12(trocado, &senha, c), AberturaPkcs12::Aberto);
    ASSERT_TRUE(c.chave);
    EXPECT_EQ(X509_cmp(c.certificado.get(), testes::certificado("pf").get()), 0);
    // The key does not belong to the certificate, so the check does not return 1; abrir_pkcs12
    // still reports Aberto and leaves the refusal to its callers.
    EXPECT_NE(X509_check_private_key(c.certificado.get(), c.chave.get()), 1);
    ERR_clear_error();
}

TEST(Importar, TakesOnlyFilesWhoseKeyBelongsToTheirCertificate) {
    const fs::path pasta = qnd::testing::scratch_folder("importar");
    const fs::path trocado = pasta / "trocado.p12";
    testes::pkcs12_com_chave_trocada(trocado, "pf", "pj");
    // Each case gives the source file, the password, whether it is accepted and, when refused, a
    // fragment that the reason must contain.
    const struct { fs::path origem; std::string senha; bool aceito; const char* motivo; } casos[] = {
        {testes::arquivo("pf.p12"), testes::kSenha, true, ""},
        {testes::arquivo("pf-legado.p12"), testes::kSenha, true, ""},
        {testes::arquivo("pf.p12"), "errada", false, "wrong password"},
        {testes::arquivo("pf-sem-chave.p12"), testes::kSenha, false, "no private key"},
        {trocado, testes::kSenha, false, "no private key"},
        {testes::arquivo("pf.pem"), testes::kSenha, false, "not a PKCS#12 file"},
        {pasta / "nao-existe.p12", testes::kSenha, false, "cannot be read"},
    };
    const fs::path destino = pasta / "repositorio";
    for (const auto& c : casos) {
        std::string motivo;
        // Every case imports into the same destino; on success the optional holds the copy's path,
        // and on failure it is empty and motivo says why.
        const auto copia = importar_pkcs12(c.origem, qnd::SecretText(c.senha), destino, motivo);
        EXPECT_EQ(copia.has_value(), c.aceito) << c.origem;
        if (!c.aceito) {
            EXPECT_NE(motivo.find(c.motivo), std::string::npos) << motivo;
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::stat(copia->c_str(), &st), 0);
        // The copy holds a private key, so only its owner may read or write it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The copy is byte for byte the source, not a re-encoding of it.
        EXPECT_EQ(testes::conteudo(*copia), testes::conteudo(c.origem));
        EXPECT_TRUE(fs::exists(caminho_certificados(*copia)));
    }
}

TEST(Cadeia, BuiltAsFarAsItGoesButNotThroughABadSignature) {
    // A store with no PKCS#12 files still supplies the authorities that the chains below climb
    // through.
    const X509StorePtr autoridades = Repositorio(testes::repositorio("cadeia", {})).autoridades();
    const X509StorePtr vazia(X509_STORE_new());
    const PilhaX509Ptr intermediaria(sk_X509_new_null());
    sk_X509_push(intermediaria.get(), testes::certificado("intermediaria").release());
    const PilhaX509Ptr outra(sk_X509_new_null());
    sk_X509_push(outra.get(), testes::certificado("outra-raiz").release());

    // Summarises a chain as "subject of its last certificate/length", or "nenhuma" when no chain
    // was built.
    const auto topo = [](const std::optional<std::vector<X509Ptr>>& cadeia) {
        return cadeia ? nome_simples(X509_get_subject_name(cadeia->back().get())) + "/" + std::to_string(cadeia->size())
                      : std::string("nenhuma");
    };
    int erro = 0;
    std::string texto;
    // pf, its intermediate and the root make three.
    EXPECT_EQ(topo(construir_cadeia(testes::certificado("pf").get(), nullptr, autoridades.get(), erro, texto)),
              "AC Raiz de Teste Quendaloft/3");
    EXPECT_EQ(topo(construir_cadeia(testes::certificado("vencido").get(), nullptr, autoridades.get(), erro, texto)),
              "AC Raiz de Teste Quendaloft/3")
        << "an expired certificate still has its chain";
    // With an empty authority store, the intermediate supplied with the file is the end of the
    // chain, which has length 2.
    EXPECT_EQ(topo(construir_cadeia(testes::certificado("pf").get(), intermediaria.get(), vazia.get(), erro, texto)),
              "AC Intermediaria de Teste/2")
        << "incomplete: no root anywhere";
    // outra-raiz comes only from the file's own stack and is not in autoridades, yet it still ends
    // the chain.
    EXPECT_EQ(topo(construir_cadeia(testes::certificado("outra-raiz-folha").get(), outra.get(), autoridades.get(),
                                    erro, texto)),
              "Outra Raiz de Teste/2")
        << "an untrusted root from the file itself";

    // The person's certificate signed again by a key that is not its issuer's.
    X509Ptr forjado(X509_dup(testes::certificado("pf").get()));
    // Re-signing with pj's key replaces pf's signature with one that its issuer's key does not
    // verify.
    ASSERT_GT(X509_sign(forjado.get(), testes::chave("pj").get(), EVP_sha256()), 0);
    EXPECT_EQ(topo(construir_cadeia(forjado.get(), nullptr, autoridades.get(), erro, texto)), "nenhuma");
    // erro receives the verification error code, and texto receives its text.
    EXPECT_EQ(erro, X509_V_ERR_CERT_SIGNATURE_FAILURE);
    EXPECT_FALSE(texto.empty());
}

TEST(FiltroRaiz, SplitsAtEachSemicolon) {
    // Each field ends at a semicolon; text after the last semicolon is dropped, so "AB;01;Raiz"
    // gives an empty name, and a fourth field is ignored.
    const struct { const char* texto; const char* impressao; const char* serie; const char* nome; } casos[] = {
        {"AB;01;Raiz;", "AB", "01", "Raiz"},
        {"AB;01;Raiz", "AB", "01", ""},
        {"AB;", "AB", "", ""},
        {";;;", "", "", ""},
        {"", "", "", ""},
        {nullptr, "", "", ""},
        {"A;B;C;D;", "A", "B", "C"},
    };
    for (const auto& c : casos) {
        // A null pointer reads as an empty filter, just as "" does.
        const FiltroRaiz f = ler_filtro_raiz(c.texto);
        EXPECT_EQ(f.impressao, c.impressao) << (c.texto ? c.texto : "(null)");
        EXPECT_EQ(f.serie, c.serie);
        EXPECT_EQ(f.nome, c.nome);
    }
}

TEST(FiltroRaiz, TheRootsThumbprintSerialAndNameRegardlessOfCase) {
    const X509StorePtr autoridades = Repositorio(testes::repositorio("filtro", {})).autoridades();
    const std::string linha = testes::filtro_raiz();
    // The script's line, made with openssl's own fingerprint, is what the
    // signer reads off the root.
    const X509Ptr raiz = testes::certificado("raiz");
    // The line is "thumbprint;serial;name;", with the thumbprint and the serial as the signer
    // itself prints them.
    EXPECT_EQ(linha, impressao_sha1(raiz.get()) + ";" + serie_texto(raiz.get()) + ";AC Raiz de Teste Quendaloft;");
    EXPECT_EQ(serie_texto(testes::certificado("outra-raiz").get()), "008899aabb")
        << "a serial with its top bit set keeps the DER's leading 00";

    std::string minusculo = linha;
    // A lower-case copy of the line shows that the thumbprint and serial match regardless of case.
    for (char& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const FiltroRaiz certo = ler_filtro_raiz(linha.c_str());
    const struct { const char* certificado; FiltroRaiz filtro; bool confere; } casos[] = {
        {"pf", certo, true},
        {"pj", ler_filtro_raiz(minusculo.c_str()), true},
        {"vencido", certo, true},
        {"outra-raiz-folha", certo, false},
        {"pf", {certo.impressao, certo.serie, "AC Raiz de Teste"}, false},
        {"pf", {certo.impressao, "001234abcd", certo.nome}, false},
        // Another first digit (a thumbprint may itself begin with "0").
        {"pf", {(certo.impressao[0] == '0' ? "1" : "0") + certo.impressao.substr(1), certo.serie, certo.nome}, false},
        {"pf", {}, false},
    };
    for (const auto& c : casos) {
        std::string texto;
        int codigo = 0;
        // The filter matches only when thumbprint, serial and name all equal those of the chain's
        // root; a shorter name such as "AC Raiz de Teste" does not match, and neither does an
        // empty filter.
        EXPECT_EQ(confere_filtro(testes::certificado(c.certificado).get(), nullptr, autoridades.get(), c.filtro, texto,
                                 codigo),
                  c.confere)
            << c.certificado << " " << c.filtro.impressao << ";" << c.filtro.serie << ";" << c.filtro.nome;
        // A certificate that does not match is not an error: codigo stays 0 in every case.
        EXPECT_EQ(codigo, 0);
    }
}

}  // namespace
