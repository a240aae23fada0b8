// What the tools say when they cannot do their work: the real cause, named,
// and nothing left behind (no sample in the current folder, no table, no
// settings changed).
#include "platform/testing/command.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using qnd::testing::shell_quoted;
using qnd::testing::run_command;

// Folder holding the built tools, from the build's QND_OUTPUT_DIR; each command names its program
// with this prefix.
const std::string kSaida = QND_OUTPUT_DIR;

// Parent folders are made first, because a case writes into a config folder that the previous case
// removed; binary mode keeps the "\r\n" endings as the tool will read them.
void gravar(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// A folder's files and their contents, to see that nothing changed.
std::string retrato(const fs::path& pasta) {
    std::string r;
    // With the error_code overload, a folder that is not there gives an empty snapshot instead of
    // throwing, so two absent config folders compare equal.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(pasta, ec)) {
        r += e.path().string() + "\n";
        // Only regular files add their contents; a folder adds just its path.
        if (e.is_regular_file()) r += qnd::testing::file_contents(e.path());
    }
    return r;
}

// The sender checks the configuration its way of sending needs before it
// writes the sample: a run that cannot send leaves nothing.
TEST(ToolFailures, SenderChecksItsConfigurationBeforeWritingAnything) {
    // Each case holds a trace name, the two ini files' contents, the sender's arguments, the
    // expected exit status and the text expected after "qnd-sender: ".
    const struct {
        const char* nome;
        std::optional<std::string> korvane, qnd_lft;  // nullopt: no such file
        std::string argumentos;
        int estado;
        std::string esperado;
    } casos[] = {
        {"no configuration at all", std::nullopt, std::nullopt, "--direct", 1, "no transmission settings at "},
        {"and a port to write", std::nullopt, std::nullopt, "--direct --port 4000", 1, "no transmission settings at "},
        {"no installation settings", "[Recepcao]\r\nPorta=3456\r\n", std::nullopt, "--direct --port 4000", 1,
         "no Path in [Qnd-lft] of "},
        {"an origin of blanks", "[Recepcao]\r\nPorta=3456\r\n", "[Qnd-lft]\r\nPath=/x\r\nOrigem=  \r\n", "--direct",
         1, "no Origem in [Qnd-lft] of "},
        {"signing asked of the client", "[Recepcao]\r\n", "[Qnd-lft]\r\nPath=/x\r\nOrigem=A\r\n", "--client --sign",
         2, "--sign cannot reach the client: tick \"Assinar a declara"},
    };
    // All cases share one scratch folder; config and aqui are rebuilt for every case.
    const fs::path pasta = fs::absolute(qnd::testing::scratch_folder());
    const fs::path config = pasta / "config", aqui = pasta / "aqui";
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clearing both folders keeps a file from an earlier case from satisfying a later one, and
        // leaves aqui empty for the no-sample check.
        fs::remove_all(config);
        fs::remove_all(aqui);
        fs::create_directories(aqui);
        if (c.korvane) gravar(config / "Korvane32.ini", *c.korvane);
        if (c.qnd_lft) gravar(config / "Qnd-lft.ini", *c.qnd_lft);
        // Snapshot taken after the case's files are written and before the run, so any write by
        // the sender shows up.
        const std::string antes = retrato(config);
        // Display and XDG variables are unset so the sender reaches no desktop or user settings,
        // the locale fixes the message texts, HOME names a folder never made so its creation can
        // be detected, and QND_WINDIR points at config.
        const auto e = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_DATA_HOME LC_ALL=C.UTF-8 "
                                "HOME=" + shell_quoted((pasta / "casa").string()) + " QND_WINDIR=" + shell_quoted(config.string()) +
                                    " " + kSaida + "/qnd-sender " + c.argumentos,
                                aqui);
        EXPECT_EQ(e.status, c.estado);
        // Only the message's start is fixed, so find is used; the rest may carry a path.
        EXPECT_NE(e.err.find("qnd-sender: " + c.esperado), std::string::npos) << e.err;
        EXPECT_TRUE(fs::is_empty(aqui)) << "a sample was written";
        EXPECT_EQ(retrato(config), antes) << "the configuration changed";
        // The config folder may exist only when the case wrote a file into it: with both files
        // nullopt the sender must not create it.
        EXPECT_EQ(fs::exists(config), c.korvane || c.qnd_lft) << "the configuration folder was made";
        EXPECT_FALSE(fs::exists(pasta / "casa")) << "a folder was made in the user's home";
    }
}

// Both tools that take a password file say why a file gave none.
TEST(ToolFailures, PasswordFileProblemsAreNamed) {
    const fs::path pasta = fs::absolute(qnd::testing::scratch_folder());
    // Three files that give no password: empty, one empty line, and a folder named like a text
    // file.
    gravar(pasta / "vazia.txt", "");
    gravar(pasta / "linha-vazia.txt", "\n");
    fs::create_directories(pasta / "pasta.txt");
    // qnd-keyfile would write kvt.dat and the import would make loja; both are checked absent
    // after every case.
    const std::string keyfile = kSaida + "/qnd-keyfile --out " + shell_quoted((pasta / "kvt.dat").string()) + " --password-file ";
    const std::string importar = kSaida + "/qnd-certificate-import --store " + shell_quoted((pasta / "loja").string()) +
                                 " --password-file ";
    const struct {
        std::string comando;
        std::string esperado;
    } casos[] = {
        {keyfile + "missing.txt", "qnd-keyfile: cannot open missing.txt: No such file or directory\n"},
        {keyfile + "pasta.txt", "qnd-keyfile: cannot read pasta.txt: Is a directory\n"},
        {keyfile + "vazia.txt", "qnd-keyfile: no password in vazia.txt\n"},
        {keyfile + "linha-vazia.txt", "qnd-keyfile: no password in linha-vazia.txt (its first line is empty)\n"},
        {importar + "missing.txt a.p12", "qnd-certificate-import: cannot open missing.txt: No such file or directory\n"},
        {importar + "vazia.txt a.p12", "qnd-certificate-import: no password in vazia.txt\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando);
        // Run in pasta so the relative file names resolve there.
        const auto e = run_command(c.comando, pasta);
        EXPECT_EQ(e.status, 1);
        // Exact equality: standard error must hold that one line and nothing more.
        EXPECT_EQ(e.err, c.esperado);
        EXPECT_FALSE(fs::exists(pasta / "kvt.dat"));
        EXPECT_FALSE(fs::exists(pasta / "loja"));
    }
}

// A source in which the table's layout finds no code row makes no table.
TEST(ToolFailures, CodeTableRefusesASourceWithoutCodeRows) {
    const fs::path pasta = fs::absolute(qnd::testing::scratch_folder());
    gravar(pasta / "notas.txt", "# only notes\n\n");
    // Two code rows that only plvt96.dat's layout takes, as the success case shows.
    gravar(pasta / "plvt96.txt", "10010930101000000\n10020930101961231\n");
    const struct {
        std::string fonte, tabela;
        int estado;
        std::string esperado;  // on standard error
    } casos[] = {
        {"notas.txt", "Plvt96.Dat", 1, "notas.txt holds no code row of Plvt96.Dat's layout"},
        {"plvt96.txt", "Plvt97.Dat", 1, "plvt96.txt holds no code row of Plvt97.Dat's layout"},
        {"plvt96.txt", "PLVT99.DAT", 1, "plvt96.txt holds no code row of PLVT99.DAT's layout"},
        {"plvt96.txt", "OUTRA.DAT", 2, "OUTRA.DAT is none of the tables the validators read"},
        {"plvt96.txt", "plvt96.dat", 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fonte + " " + c.tabela);
        const fs::path tabela = pasta / "saida" / c.tabela;
        // saida is recreated so the existence check sees only this run's table.
        fs::remove_all(pasta / "saida");
        fs::create_directories(pasta / "saida");
        const auto e = run_command(kSaida + "/qnd-code-table " + c.fonte + " " + shell_quoted(tabela.string()), pasta);
        EXPECT_EQ(e.status, c.estado);
        EXPECT_NE(e.err.find(c.esperado), std::string::npos) << e.err;
        // The table exists exactly when the tool exits with 0.
        EXPECT_EQ(fs::exists(tabela), c.estado == 0);
    }
}

}  // namespace
