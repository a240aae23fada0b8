// The store-import command as a user runs it.
#include "platform/testing/scratch.hpp"
#include "signer/repositorio.hpp"
#include "signer/tests/certificados_teste.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
namespace testes = qnd::signer::testes;

// The tool's exit status and its standard output and error together.
struct Saida {
    int codigo;
    std::string texto;
};

// Runs the built tool through the shell with its store at pasta/loja, sending both output streams
// to saida.txt.
Saida importar(const fs::path& pasta, const std::string& argumentos, const std::string& entrada = {}) {
    const fs::path saida = pasta / "saida.txt";
    std::string comando = std::string(QND_CERTIFICATE_IMPORT) + " --store '" + (pasta / "loja").string() + "' " +
                          argumentos + " >'" + saida.string() + "' 2>&1";
    // printf adds the newline that ends the password's first line; entrada sits inside single
    // quotes, so it cannot itself contain one.
    if (!entrada.empty()) comando = "printf '%s\\n' '" + entrada + "' | " + comando;
    const int rc = std::system(comando.c_str());
    // A run killed by a signal has no exit status and reports -1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testes::conteudo(saida)};
}

std::string arquivo(const char* nome) { return "'" + testes::arquivo(nome).string() + "'"; }

TEST(CertificateImport, ImportsWithThePasswordFromAFileOrStandardInput) {
    const fs::path pasta = qnd::testing::scratch_folder();
    const Saida a = importar(pasta, "--password-file " + arquivo("senha.txt") + " " + arquivo("pf.p12") + " " +
                                        arquivo("pf-legado.p12"));
    EXPECT_EQ(a.codigo, 0) << a.texto;
    EXPECT_NE(a.texto.find("pf.p12: FULANO DE TAL:11144477735"), std::string::npos) << a.texto;
    // pj's password is read from standard input because of "-".
    const Saida b = importar(pasta, "--password-file - " + arquivo("pj.p12"), testes::kSenhaPjUtf8);
    EXPECT_EQ(b.codigo, 0) << b.texto;

    // All three files were imported with their certificates beside them, so the store lists them
    // without asking.
    const auto entradas = qnd::signer::Repositorio(pasta / "loja").listar([](const std::string& t, qnd::SecretText&) {
        ADD_FAILURE() << "asked: " << t;
        return false;
    });
    EXPECT_EQ(entradas.size(), 3u);
    struct stat st {};
    ASSERT_EQ(::stat((pasta / "loja" / "pf.p12").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CertificateImport, RefusesWhatCannotSignAndSaysWhy) {
    const fs::path pasta = qnd::testing::scratch_folder();
    // A wrong password fails the run with status 1 and names the reason.
    const Saida errada = importar(pasta, "--password-file - " + arquivo("pf.p12"), "outra");
    EXPECT_EQ(errada.codigo, 1);
    EXPECT_NE(errada.texto.find("wrong password"), std::string::npos) << errada.texto;
    const Saida sem_chave = importar(pasta, "--password-file " + arquivo("senha.txt") + " " + arquivo("pf-sem-chave.p12"));
    EXPECT_EQ(sem_chave.codigo, 1);
    EXPECT_NE(sem_chave.texto.find("no private key"), std::string::npos) << sem_chave.texto;
    // A refused file leaves no copy in the store.
    EXPECT_FALSE(fs::exists(pasta / "loja" / "pf-sem-chave.p12"));
    // Missing arguments are usage errors and exit with status 2.
    EXPECT_EQ(importar(pasta, arquivo("pf.p12")).codigo, 2) << "no password given";
    EXPECT_EQ(importar(pasta, "--password-file " + arquivo("senha.txt")).codigo, 2) << "no file given";
}

TEST(CertificateImport, AddsAuthoritiesThatCompleteTheChains) {
    const fs::path pasta = qnd::testing::scratch_folder();
    // Authorities are stored in the store's ac folder under their own stem with ".pem".
    const Saida a = importar(pasta, "--authority " + arquivo("raiz.pem") + " " + arquivo("intermediaria.pem"));
    EXPECT_EQ(a.codigo, 0) << a.texto;
    EXPECT_TRUE(fs::exists(pasta / "loja" / "ac" / "raiz.pem"));
    EXPECT_TRUE(fs::exists(pasta / "loja" / "ac" / "intermediaria.pem"));
    // A leaf certificate is not a certification authority and is refused.
    const Saida folha = importar(pasta, "--authority " + arquivo("pf.pem"));
    EXPECT_EQ(folha.codigo, 1);
    EXPECT_NE(folha.texto.find("not a certification authority"), std::string::npos) << folha.texto;
}

}  // namespace
