// What the tools a user runs say of the files they are given: a file that is
// missing, one the user may not read and one that is read but is not what
// it should be get three texts, each naming the file; an output whose folder
// is not there is refused with no folder made; and every run that fails
// leaves the user's folders as it found them. The tools run as a user would
// (a home of their own, no desktop) and, when the tests run as root,
// without root's right to read any file, so that a file of mode 000 is
// really shut to them.
#include "platform/testing/child_process.hpp"
#include "platform/testing/command.hpp"
#include "platform/testing/file_access_override.hpp"
#include "platform/testing/scratch.hpp"
#include "signer/tests/certificados_teste.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::testing::shell_quoted;

const std::string kSaida = QND_OUTPUT_DIR;
const std::string kFontes = QND_SOURCE_DIR;

void gravar(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// A folder's entries, one a line: each path, its mode and, for a file, a
// digest of its contents, to see that a run changed nothing.
std::string retrato(const fs::path& pasta) {
    std::vector<std::string> linhas;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(pasta, ec)) {
        std::string linha = fs::relative(e.path(), pasta).string() + " " +
                            std::to_string(static_cast<int>(e.symlink_status().permissions()));
        if (e.is_regular_file()) {
            linha += " " + std::to_string(std::hash<std::string>{}(qnd::testing::file_contents(e.path())));
        }
        linhas.push_back(linha);
    }
    std::sort(linhas.begin(), linhas.end());
    std::string r;
    for (const std::string& l : linhas) r += l + "\n";
    return r;
}

struct Execucao {
    int status = -1;
    std::string err;
};

// The user's folders: their home (`casa`), empty, and the folder they run
// the tools in (`aqui`), with the files the cases name.
class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        raiz_ = fs::absolute(qnd::testing::scratch_folder());
        casa_ = raiz_ / "usuario" / "casa";
        aqui_ = raiz_ / "usuario" / "aqui";
        fs::create_directories(casa_);
        fs::create_directories(aqui_);
        // The key-media kit's shared state stays this test's own.
        shm_ = "toolfiles" + std::to_string(::getpid());
    }

    // `linha` run by sh in `aqui`, as the user would; the standard error kept.
    Execucao rodar(const std::string& linha) const {
        qnd::testing::ChildSetup s;
        s.env = {{"HOME", casa_.string()},       {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
                 {"QND_WINDIR", std::nullopt},   {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                 {"LC_ALL", "C"},                {"QND_SHM_PREFIX", shm_}};
        s.folder = aqui_;
        s.out = raiz_ / "saida.txt";
        s.err = raiz_ / "erros.txt";
        s.no_input = true;
        s.before = [] { return qnd::testing::drop_file_access_override_for_programs(); };
        qnd::testing::ChildProcess p({"/bin/sh", "-c", linha}, s);
        Execucao e;
        e.status = p.wait(std::chrono::seconds(120));
        e.err = qnd::testing::file_contents(raiz_ / "erros.txt");
        return e;
    }

    std::string retrato_do_usuario() const { return retrato(raiz_ / "usuario"); }

    fs::path raiz_, casa_, aqui_;
    std::string shm_;
};

// One input of one tool: the command line with {} where the file goes, what
// a wrong file holds for it, and the status of a run refused for its file.
struct Entrada {
    const char* nome;
    std::string comando;
    std::string errado;
    int estado = 1;
};

std::string com_arquivo(std::string comando, const std::string& arquivo) {
    return comando.replace(comando.find("{}"), 2, arquivo);
}

TEST_F(ToolFiles, AMissingAShutAndAWrongFileAreToldApartByName) {
    // Good files for the inputs a case does not look at.
    gravar(aqui_ / "senha.txt", "senha de teste\n");
    ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " +
                           shell_quoted((aqui_ / "servidor.pem").string()) + " 2>/dev/null && openssl pkey -in " +
                           shell_quoted((aqui_ / "servidor.pem").string()) + " -pubout -out " +
                           shell_quoted((aqui_ / "publica.pem").string()))
                              .c_str()),
              0);
    const std::string junk = "not what it should be\n";
    const std::string importar = kSaida + "/qnd-certificate-import";
    const std::string keyfile = kSaida + "/qnd-keyfile";
    const std::string servidor = kSaida + "/reception-server";
    const Entrada entradas[] = {
        {"an authority's certificate", importar + " --authority {}", junk},
        {"a PKCS#12 file", importar + " --password-file senha.txt {}", junk},
        {"the import's password file", importar + " --password-file {} a.p12", ""},
        {"a key file to take the public half of", keyfile + " --public-of {} --public-out p.pem", junk},
        {"a private key for a key file", keyfile + " --out k.dat --password-file senha.txt --key {}", junk},
        {"the key file's password file", keyfile + " --out k.dat --password-file {}", ""},
        {"a code table's source", kSaida + "/qnd-code-table {} PLVT99.DAT", junk},
        {"the server's private key", servidor + " --server-key {} --keyfile-public publica.pem --port 0", junk},
        {"the key file's public key", servidor + " --server-key servidor.pem --keyfile-public {} --port 0", junk},
        {"the demo's accepted root",
         "sh " + shell_quoted(kFontes + "/tools/sender/demo.sh") + " --accepted-root {} --out " + shell_quoted(kSaida),
         junk, 2},
        {"the set-up's accepted root",
         "sh " + shell_quoted(kFontes + "/tools/reception-server/demo-setup.sh") + " --accepted-root {} " +
             shell_quoted(kSaida),
         junk, 2},
    };
    for (const Entrada& e : entradas) {
        SCOPED_TRACE(e.nome);
        gravar(aqui_ / "fechado.txt", junk);
        fs::permissions(aqui_ / "fechado.txt", fs::perms::none);
        gravar(aqui_ / "errado.txt", e.errado);
        const std::string antes = retrato_do_usuario();

        const Execucao ausente = rodar(com_arquivo(e.comando, "ausente.txt"));
        const Execucao fechado = rodar(com_arquivo(e.comando, "fechado.txt"));
        const Execucao errado = rodar(com_arquivo(e.comando, "errado.txt"));
        for (const Execucao* x : {&ausente, &fechado, &errado}) {
            EXPECT_EQ(x->status, e.estado) << x->err;
            EXPECT_EQ(retrato_do_usuario(), antes) << "a failed run left something";
        }
        EXPECT_NE(ausente.err.find("ausente.txt: No such file or directory\n"), std::string::npos) << ausente.err;
        EXPECT_NE(fechado.err.find("fechado.txt: Permission denied\n"), std::string::npos) << fechado.err;
        EXPECT_NE(errado.err.find("errado.txt"), std::string::npos) << errado.err;
        for (const char* causa : {"No such file", "Permission denied", "cannot read"}) {
            EXPECT_EQ(errado.err.find(causa), std::string::npos) << "a file read is no file missing: " << errado.err;
        }
        EXPECT_NE(ausente.err, fechado.err);
        EXPECT_NE(fechado.err, errado.err);
        fs::remove(aqui_ / "fechado.txt");
        fs::remove(aqui_ / "errado.txt");
    }
}

// An output in a folder that is not there is refused before anything is
// made, and so is an import of good files beside one it cannot take.
TEST_F(ToolFiles, AMissingOutputFolderOrOneBadFileMakesNothing) {
    namespace testes = qnd::signer::testes;
    const fs::path fora = raiz_ / "fora";  // the good inputs, outside the user's folders
    fs::create_directories(fora);
    gravar(fora / "senha.txt", "senha123\n");
    const std::string keyfile = kSaida + "/qnd-keyfile";
    {
        const Execucao feita = rodar(keyfile + " --out " + shell_quoted((fora / "kvt.dat").string()) +
                                     " --password-file " + shell_quoted((fora / "senha.txt").string()));
        ASSERT_EQ(feita.status, 0) << feita.err;
    }
    ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " +
                           shell_quoted((fora / "servidor.pem").string()) + " 2>/dev/null && openssl pkey -in " +
                           shell_quoted((fora / "servidor.pem").string()) + " -pubout -out " +
                           shell_quoted((fora / "publica.pem").string()))
                              .c_str()),
              0);
    fs::create_directories(fora / "config");
    gravar(fora / "config" / "Korvane32.ini", "[Recepcao]\r\nPorta=3456\r\n");
    gravar(aqui_ / "errado.pem", "not a certificate\n");
    const std::string senha = shell_quoted((fora / "senha.txt").string());
    const std::string importar = kSaida + "/qnd-certificate-import";
    const std::string raiz = shell_quoted(testes::arquivo("raiz.pem").string());
    const std::string pf = shell_quoted(testes::arquivo("pf.p12").string());
    const std::string senha_pf = shell_quoted(testes::arquivo("senha.txt").string());
    const struct {
        std::string comando;
        std::string esperado;  // on standard error
    } casos[] = {
        {kSaida + "/qnd-code-table " + shell_quoted(kFontes + "/validators/legacy/plvt/tabelas/plvt99.txt") +
             " nenhuma/PLVT99.DAT",
         "qnd-code-table: cannot write nenhuma/PLVT99.DAT: No such file or directory\n"},
        {keyfile + " --out nenhuma/kvt.dat --password-file " + senha,
         "qnd-keyfile: cannot write nenhuma/kvt.dat: No such file or directory\n"},
        {keyfile + " --out kvt.dat --password-file " + senha + " --public-out nenhuma/p.pem",
         "qnd-keyfile: cannot write nenhuma/p.pem: No such file or directory\n"},
        {keyfile + " --public-of " + shell_quoted((fora / "kvt.dat").string()) + " --public-out nenhuma/p.pem",
         "qnd-keyfile: cannot write nenhuma/p.pem: No such file or directory\n"},
        {"env QND_WINDIR=" + shell_quoted((fora / "config").string()) + " " + kSaida +
             "/qnd-sender --write-only --port 4000 --folder nenhuma/declaracao",
         "qnd-sender: cannot make the folder nenhuma/declaracao: No such file or directory\n"},
        {"env QND_WINDIR=" + shell_quoted((fora / "config").string()) + " " + kSaida +
             "/reception-server --server-key " + shell_quoted((fora / "servidor.pem").string()) +
             " --keyfile-public " + shell_quoted((fora / "publica.pem").string()) + " --port 0 --store nenhuma/loja",
         "reception-server: no receipt key configured; receipts will not authenticate\n"
         "reception-server: cannot use the store nenhuma/loja: No such file or directory\n"},
        {importar + " --store nenhuma/loja --authority " + raiz,
         "qnd-certificate-import: cannot make the store nenhuma/loja: No such file or directory\n"},
        {importar + " --store nenhuma/loja --password-file " + senha_pf + " " + pf,
         "qnd-certificate-import: cannot make the store nenhuma/loja: No such file or directory\n"},
        // The default store, in the user's home, and a store named.
        {importar + " --authority " + raiz + " errado.pem",
         "qnd-certificate-import: errado.pem: not a certification authority's certificate\n"},
        {importar + " --store loja --authority " + raiz + " errado.pem",
         "qnd-certificate-import: errado.pem: not a certification authority's certificate\n"},
        {importar + " --store loja --password-file " + senha_pf + " " + pf + " errado.pem",
         "qnd-certificate-import: errado.pem: not a PKCS#12 file that opens"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando);
        const std::string antes = retrato_do_usuario();
        const Execucao e = rodar(c.comando);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_EQ(e.err.rfind(c.esperado, 0), 0u) << e.err;
        EXPECT_EQ(retrato_do_usuario(), antes) << "a failed run left something";
    }
    EXPECT_EQ(qnd::testing::file_contents(fora / "config" / "Korvane32.ini"), "[Recepcao]\r\nPorta=3456\r\n")
        << "the sender wrote the port of a run it refused";
}

}  // namespace
