// Every program and script a user runs by hand answers --help with its usage
// on standard output and status 0, and a wrong command line with one line
// that names what is wrong, the usage, and status 2 on standard error,
// before it makes or touches anything: no file in its current folder, no
// configuration or data folder, no build or package tool started.
#include "platform/latin1.hpp"
#include "platform/testing/command.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::testing::shell_quoted;
using qnd::testing::run_command;

// One command line and what it must do: `esperado` is looked for as a substring, so a case names
// only the start of the usage or the one error line. For status 0 it is sought on standard output
// and standard error must be empty; for any other status it is the other way round.
struct Caso {
    std::string programa;  // a program of the build, or "<interpreter> <script>"
    std::vector<std::string> argumentos;
    int estado;
    std::string esperado;  // on standard output for 0, on standard error otherwise
};

// Both come from macros the build defines. kSaida is the folder of built programs, and kFontes is
// the source tree the scripts are run from.
const std::string kSaida = QND_OUTPUT_DIR;
const std::string kFontes = QND_SOURCE_DIR;

// Programs that a script would start if it went on past its command line:
// each stand-in notes that it was called, and fails.
fs::path substitutos(const fs::path& pasta, const fs::path& chamados) {
    const fs::path bin = pasta / "substitutos";
    fs::create_directories(bin);
    // Each name shadows the real tool only because `bin` is put first on PATH in `ambiente`.
    for (const char* nome : {"cmake", "ctest", "ninja", "apt-get", "clang", "clang++", "openssl", "dpkg-buildflags",
                             "Xvfb", "xdotool"}) {
        const fs::path p = bin / nome;
        // Each script appends its name and arguments to `chamados` and exits with 1. For example,
        // a script that went on to run `cmake -S .` would leave the line "cmake -S ." there, and
        // the check after each case reports it.
        std::ofstream(p) << "#!/bin/sh\necho \"" << nome << " $*\" >> " << shell_quoted(chamados.string()) << "\nexit 1\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    return bin;
}

TEST(CommandLine, HelpOnStandardOutputAndAWrongLineNamedOnStandardError) {
    const std::string keyfile = kSaida + "/qnd-keyfile";
    const std::string sender = kSaida + "/qnd-sender";
    const std::string importar = kSaida + "/qnd-certificate-import";
    const std::string tabela = kSaida + "/qnd-code-table";
    const std::string origem = kSaida + "/qnd-origin";
    const std::string servidor = kSaida + "/reception-server";
    const std::string cliente = kSaida + "/quendaloft";
    const std::string figuras = kSaida + "/gerar_figuras";
    const std::string capturas = kSaida + "/qnd-screenshots";
    // Scripts are given as "<interpreter> <script>" and run through that interpreter, so the
    // script file needs no execute bit. `programa` is pasted into the line unquoted, which is what
    // splits it into interpreter and script.
    const std::string demo = "sh " + kFontes + "/tools/sender/demo.sh";
    const std::string preparo = "sh " + kFontes + "/tools/reception-server/demo-setup.sh";
    const std::string tabelas = "sh " + kFontes + "/validators/legacy/plvt/tabelas/instalar-tabelas.sh";
    const std::string certificados = "sh " + kFontes + "/signer/tests/certificados-de-teste.sh";
    const std::string ci = "bash " + kFontes + "/.ci/run";
    const std::string receitas = "bash " + kFontes + "/.ci/readme-recipes";
    const std::string instalar = "bash " + kFontes + "/.ci/install";
    const std::string testar = "bash " + kFontes + "/.ci/test";
    const std::string pacote = "sh " + kFontes + "/distribution/build-package.sh";
    const std::string inclusoes = "python3 " + kFontes + "/.ci/include-graph";
    const std::string nomes = "python3 " + kFontes + "/.ci/naming";
    const std::string meio = "python3 " + kFontes + "/keymedia/tests/make_formatted_key_file.py";
    const std::string http = "python3 " + kFontes + "/transmission/tests/servidor_http.py";
    // Every case starts with an empty `aqui` and no `chamados`, so the cases do not depend on one
    // another's order.
    const Caso casos[] = {
        {keyfile, {"--help"}, 0, "usage: qnd-keyfile"},
        {keyfile, {"--bogus"}, 2, "qnd-keyfile: unknown option: --bogus\nusage: qnd-keyfile"},
        {keyfile, {"--out", "k.dat", "--password-file"}, 2, "qnd-keyfile: --password-file needs a value"},
        {keyfile, {"--out", "k.dat"}, 2, "qnd-keyfile: --out and --password-file are needed"},
        {sender, {"--help"}, 0, "usage: qnd-sender"},
        {sender, {"--bogus"}, 2, "qnd-sender: unknown option: --bogus\nusage: qnd-sender"},
        {sender, {"--port", "x"}, 2, "qnd-sender: not a port: x"},
        {sender, {"--folder"}, 2, "qnd-sender: --folder needs a value"},
        {sender, {"--write-only", "--sign"}, 2, "qnd-sender: --write-only sends nothing: it takes no --sign"},
        {sender, {"--client", "--write-only"}, 2, "qnd-sender: --write-only sends nothing: it takes no --sign"},
        {importar, {"--help"}, 0, "usage: qnd-certificate-import"},
        {importar, {"--bogus", "a.p12"}, 2, "qnd-certificate-import: unknown option: --bogus\nusage:"},
        {importar, {"a.p12"}, 2, "qnd-certificate-import: a PKCS#12 file needs --password-file"},
        {importar, {"--authority"}, 2, "qnd-certificate-import: no file to import"},
        {tabela, {"--help"}, 0, "usage: qnd-code-table <source.txt> <TABLE.DAT>"},
        {tabela, {"-x", "a.txt", "A.DAT"}, 2, "qnd-code-table: unknown option: -x\nusage: "},
        {tabela, {"a.txt"}, 2, "a source and a table are needed"},
        {origem, {"--help"}, 0, "usage: qnd-origin"},
        {origem, {"Nada"}, 2, "qnd-origin: unknown command or wrong number of arguments\nusage: qnd-origin"},
        {servidor, {"--help"}, 0, "usage: reception-server --server-key PEM"},
        {servidor, {"--bogus"}, 2, "reception-server: unknown or incomplete option: --bogus\nusage: reception-server"},
        {cliente, {"--help"}, 0, "uso: quendaloft\n"},
        {figuras, {"--help"}, 0, "usage: gerar_figuras <folder>"},
        {figuras, {}, 2, "usage: gerar_figuras <folder>"},
        {figuras, {"--bogus"}, 2, "gerar_figuras: unknown option: --bogus\nusage: gerar_figuras <folder>"},
        // A program that needs a display says so, rather than Qt ending it.
        {figuras, {"pasta"}, 1, "gerar_figuras: no display to draw with"},
        {capturas, {"--help"}, 0, "usage: qnd-screenshots"},
        {capturas, {"saida", "declaracoes"}, 1, "qnd-screenshots: no display to draw with"},
        {demo, {"--help"}, 0, "tools/sender/demo.sh [--folder DIR]"},
        {demo, {"--bogus"}, 2, "demo: unknown option: --bogus\n"},
        {demo, {"--type"}, 2, "demo: --type needs a value\n"},
        {demo, {"--serve", "--sign"}, 2, "demo: --serve sends nothing to sign"},
        {demo, {"--direct", "--serve"}, 2, "demo: --direct and --serve exclude each other\n"},
        {demo, {"--accepted-root"}, 2, "demo: --accepted-root needs a value\n"},
        {demo, {"--type", "9999"}, 2, "demo: no sample of type 9999 (1800, 61, 1716 or 1111)\n"},
        {demo, {"--client", "--sign"}, 2, "demo: --sign cannot reach the client"},
        {preparo, {"--help"}, 0, "demo-setup.sh [--new-keys] [--accepted-root FILE] [build/out]"},
        {preparo, {"--bogus"}, 2, "demo-setup: unknown option: --bogus\n"},
        {preparo, {kSaida, kSaida}, 2, "demo-setup: one folder of built programs at most\n"},
        {preparo, {"--accepted-root"}, 2, "demo-setup: --accepted-root needs a file\n"},
        {tabelas, {"--help"}, 0, "instalar-tabelas.sh [build/out]"},
        {tabelas, {"-x"}, 2, "instalar-tabelas: unknown option: -x\n"},
        {certificados, {"--help"}, 0, "certificados-de-teste.sh OUT_DIR"},
        {certificados, {"-x"}, 2, "certificados-de-teste: unknown option: -x\n"},
        {certificados, {}, 2, "usage: certificados-de-teste.sh OUT_DIR"},
        {ci, {"--help"}, 0, "QND_FUZZ_BUDGET"},
        {ci, {"x"}, 2, "run: takes no arguments"},
        {receitas, {"--help"}, 0, ".ci/readme-recipes [--readme FILE] [--list]"},
        {receitas, {"x"}, 2, "readme-recipes: unknown argument: x"},
        {receitas, {"--readme"}, 2, "readme-recipes: --readme needs a file"},
        {instalar, {"--help"}, 0, ".ci/install"},
        {instalar, {"x"}, 2, "install: takes no arguments"},
        {testar, {"--help"}, 0, ".ci/test [BUILD_DIR]"},
        {testar, {"-x"}, 2, "test: the first argument is the build folder, not an option: -x"},
        {pacote, {"--help"}, 0, "distribution/build-package.sh [BUILD_DIR]"},
        {pacote, {"-x"}, 2, "build-package: unknown option: -x"},
        {inclusoes, {"--help"}, 0, "usage: include-graph"},
        {inclusoes, {"--bogus"}, 2, "include-graph: error: unrecognized arguments: --bogus"},
        {nomes, {"--help"}, 0, "usage: naming"},
        {nomes, {"--bogus"}, 2, "naming: error: unrecognized arguments: --bogus"},
        {nomes, {"--rename"}, 2, "naming: --rename takes the folders to rename"},
        {meio, {"--help"}, 0, "make_formatted_key_file.py OUT CREATION_SECONDS"},
        {http, {"--help"}, 0, "usage: servidor_http.py <folder> <port file> <log file>"},
    };
    // The folder is made absolute because each command first changes into `aqui`; a relative path
    // in HOME or the other variables would then point somewhere else.
    const fs::path pasta = fs::absolute(qnd::testing::scratch_folder());
    // Folders the programs would write into if they went on: none may appear.
    const fs::path casa = pasta / "casa", aqui = pasta / "aqui", chamados = pasta / "chamados";
    const fs::path bin = substitutos(pasta, chamados);
    // The display variables are removed so that a program needing a desktop must say it has none.
    // HOME and the configuration and data variables point into `casa`, which nothing in the test
    // creates. `$PATH` stays inside double quotes so the shell running the line expands it after
    // `bin`. The trailing space separates the program that follows.
    const std::string ambiente = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + shell_quoted(casa.string()) +
                                 " QND_WINDIR=" + shell_quoted((casa / "config").string()) +
                                 " XDG_CONFIG_HOME=" + shell_quoted((casa / "xdg").string()) +
                                 " XDG_DATA_HOME=" + shell_quoted((casa / "dados").string()) +
                                 " QND_DEMO_DIR=" + shell_quoted((casa / "demo").string()) + " PATH=" +
                                 shell_quoted(bin.string()) + ":\"$PATH\" ";
    for (const Caso& c : casos) {
        std::string comando = ambiente + c.programa;
        // Each argument is quoted as one shell word; an empty vector runs the program with no
        // arguments, as the gerar_figuras and certificados cases need.
        for (const std::string& a : c.argumentos) comando += " " + shell_quoted(a);
        // Every failure below is reported with the whole command line, environment included.
        SCOPED_TRACE(comando);
        // The folder is emptied and remade for each case, so the emptiness check only sees what
        // this case wrote.
        fs::remove_all(aqui);
        fs::create_directories(aqui);
        // The command runs with `aqui` as its current folder; the result carries the exit status
        // and both outputs as text.
        const auto e = run_command(comando, aqui);
        EXPECT_EQ(e.status, c.estado);
        if (c.estado == 0) {
            EXPECT_NE(e.out.find(c.esperado), std::string::npos) << e.out;
            EXPECT_EQ(e.err, "");
        } else {
            EXPECT_NE(e.err.find(c.esperado), std::string::npos) << e.err;
            EXPECT_EQ(e.out, "");
        }
        // `casa` exists only if the program made its home, configuration, data or demo folder.
        EXPECT_FALSE(fs::exists(casa)) << "made " << casa;
        EXPECT_TRUE(fs::is_empty(aqui)) << "wrote into its current folder";
        EXPECT_FALSE(fs::exists(chamados)) << "started " << qnd::testing::file_contents(chamados);
        // The file is removed so that one case's call is not blamed on the next case.
        fs::remove(chamados);
    }
}

// The client's usage has accents, shown as the terminal's locale says.
TEST(CommandLine, ClientUsageInTheTerminalsCharacterSet) {
    // Each entry pairs the locale the client runs under with the bytes its usage must contain in
    // that locale's character set.
    const struct {
        const char* locale;
        std::string esperado;
    } casos[] = {
        {"C.UTF-8", "abre o assistente de transmiss\xC3\xA3o de declara\xC3\xA7\xC3\xB5" "es;"},
        {"pt_BR.ISO-8859-1", qnd::latin1(u8"abre o assistente de transmissão de declarações;").str()},
        {"C", "abre o assistente de transmissao de declaracoes;"},
    };
    // This test uses its own scratch folder for the current directory.
    const fs::path aqui = qnd::testing::scratch_folder("aqui");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.locale);
        // LANG and LC_CTYPE are removed and LC_ALL is set, so the case's locale alone decides the
        // character set. Nothing else in the test's environment is changed here, unlike the first
        // test.
        const auto e = run_command("env -u LANG -u LC_CTYPE LC_ALL=" + std::string(c.locale) + " " + kSaida +
                                    "/quendaloft --help",
                                aqui);
        // The status check prints standard error, so a client that fails under a locale shows why.
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_NE(e.out.find(c.esperado), std::string::npos) << e.out;
    }
}

}  // namespace
