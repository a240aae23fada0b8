// Every program and script a user runs by hand answers --help with its usage
// on standard output and status 0, and a wrong command line with one line
// that names what is wrong, the usage, and status 2 on standard error,
// before it makes or touches anything.
#include "platform/testing/file_contents.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

struct Caso {
    std::string programa;  // a program of the build, or "sh <script>"
    std::vector<std::string> argumentos;
    int estado;
    std::string esperado;  // on standard output for 0, on standard error otherwise
};

const std::string kSaida = QND_OUTPUT_DIR;
const std::string kFontes = QND_SOURCE_DIR;

TEST(CommandLine, HelpOnStandardOutputAndAWrongLineNamedOnStandardError) {
    const std::string keyfile = kSaida + "/qnd-keyfile";
    const std::string sender = kSaida + "/qnd-sender";
    const std::string importar = kSaida + "/qnd-certificate-import";
    const std::string tabela = kSaida + "/qnd-code-table";
    const std::string origem = kSaida + "/qnd-origin";
    const std::string demo = "sh " + kFontes + "/tools/sender/demo.sh";
    const std::string preparo = "sh " + kFontes + "/tools/reception-server/demo-setup.sh";
    const std::string tabelas = "sh " + kFontes + "/validators/legacy/plvt/tabelas/instalar-tabelas.sh";
    const std::string certificados = "sh " + kFontes + "/signer/tests/certificados-de-teste.sh";
    const Caso casos[] = {
        {keyfile, {"--help"}, 0, "usage: qnd-keyfile"},
        {keyfile, {"--bogus"}, 2, "qnd-keyfile: unknown option: --bogus\nusage: qnd-keyfile"},
        {keyfile, {"--out", "k.dat", "--password-file"}, 2, "qnd-keyfile: --password-file needs a value"},
        {keyfile, {"--out", "k.dat"}, 2, "qnd-keyfile: --out and --password-file are needed"},
        {sender, {"--help"}, 0, "usage: qnd-sender"},
        {sender, {"--bogus"}, 2, "qnd-sender: unknown option: --bogus\nusage: qnd-sender"},
        {sender, {"--port", "x"}, 2, "qnd-sender: not a port: x"},
        {sender, {"--folder"}, 2, "qnd-sender: --folder needs a value"},
        {importar, {"--help"}, 0, "usage: qnd-certificate-import"},
        {importar, {"--bogus", "a.p12"}, 2, "qnd-certificate-import: unknown option: --bogus\nusage:"},
        {importar, {"a.p12"}, 2, "qnd-certificate-import: a PKCS#12 file needs --password-file"},
        {importar, {"--authority"}, 2, "qnd-certificate-import: no file to import"},
        {tabela, {"--help"}, 0, "usage: "},
        {tabela, {"-x", "a.txt", "A.DAT"}, 2, "unknown option: -x\nusage: "},
        {tabela, {"a.txt"}, 2, "a source and a table are needed"},
        {origem, {"--help"}, 0, "usage: qnd-origin"},
        {origem, {"Nada"}, 2, "qnd-origin: unknown command or wrong number of arguments\nusage: qnd-origin"},
        {demo, {"--help"}, 0, "tools/sender/demo.sh [--folder DIR]"},
        {demo, {"--bogus"}, 2, "demo: unknown option: --bogus\n"},
        {demo, {"--type"}, 2, "demo: --type needs a value\n"},
        {preparo, {"--help"}, 0, "demo-setup.sh [--new-keys] [build/out]"},
        {preparo, {"--bogus"}, 2, "demo-setup: unknown option: --bogus\n"},
        {preparo, {kSaida, kSaida}, 2, "demo-setup: one folder of built programs at most\n"},
        {tabelas, {"--help"}, 0, "instalar-tabelas.sh [build/out]"},
        {tabelas, {"-x"}, 2, "instalar-tabelas: unknown option: -x\n"},
        {certificados, {"--help"}, 0, "certificados-de-teste.sh OUT_DIR"},
        {certificados, {"-x"}, 2, "certificados-de-teste: unknown option: -x\n"},
        {certificados, {}, 2, "usage: certificados-de-teste.sh OUT_DIR"},
    };
    const fs::path pasta = fs::absolute(qnd::testing::scratch_folder());
    // Folders the programs would write into if they went on: none may appear.
    const fs::path casa = pasta / "casa";
    const std::string ambiente = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + aspas(casa.string()) +
                                 " QND_WINDIR=" + aspas((casa / "config").string()) +
                                 " XDG_DATA_HOME=" + aspas((casa / "dados").string()) +
                                 " QND_DEMO_DIR=" + aspas((casa / "demo").string()) + " ";
    for (const Caso& c : casos) {
        std::string comando = ambiente + c.programa;
        for (const std::string& a : c.argumentos) comando += " " + aspas(a);
        const std::string descricao = comando;
        comando += " > " + aspas((pasta / "out").string()) + " 2> " + aspas((pasta / "err").string());
        const int estado = std::system(comando.c_str());
        ASSERT_TRUE(WIFEXITED(estado)) << descricao;
        EXPECT_EQ(WEXITSTATUS(estado), c.estado) << descricao;
        const std::string saida = qnd::testing::file_contents(pasta / "out"), erros = qnd::testing::file_contents(pasta / "err");
        if (c.estado == 0) {
            EXPECT_NE(saida.find(c.esperado), std::string::npos) << descricao << "\n" << saida;
            EXPECT_EQ(erros, "") << descricao;
        } else {
            EXPECT_NE(erros.find(c.esperado), std::string::npos) << descricao << "\n" << erros;
            EXPECT_EQ(saida, "") << descricao;
        }
        EXPECT_FALSE(fs::exists(casa)) << descricao << " made " << casa;
    }
}

}  // namespace
