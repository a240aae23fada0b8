/*
 * Checks read_password_file, which puts a file's first line into a SecretText and returns "" on
 * success. On failure it returns a message made of a reason, the file's name and then the system's
 * reason. A table of cases covers line ends, blanks, empty files, a missing file and over-long
 * lines, each run against a single file name.
 */
#include "platform/password_file.hpp"

#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Caso {
    const char* nome;
    std::optional<std::string> conteudo;  // nullopt: no such file
    std::string senha;
    std::string problema;  // "" when read; else the text before the file's name
};

TEST(PasswordFile, TheFirstLineOrWhatKeptItFromBeingRead) {
    // The longest password accepted is 1024 bytes, and a CR before the LF is dropped. A 5000-byte
    // first line is refused as a whole, not cut short.
    const Caso casos[] = {
        {"a line", std::string("segredo\n"), "segredo", ""},
        {"CR LF and a second line", std::string("segredo\r\noutra\n"), "segredo", ""},
        {"no line end", std::string("segredo"), "segredo", ""},
        {"blanks and accents kept", std::string(" a\xC3\xA7\xC3\xA3o 1 \n"), " a\xC3\xA7\xC3\xA3o 1 ", ""},
        {"an empty line is an empty password", std::string("\n"), "", ""},
        {"an empty file", std::string(""), "", "no password in "},
        {"no such file", std::nullopt, "", "cannot open "},
        {"a first line longer than any password", std::string(5000, 'x') + "\n", "", "the first line of "},
        {"the longest password", std::string(1024, 'x') + "\r\n", std::string(1024, 'x'), ""},
    };
    const fs::path pasta = qnd::testing::scratch_folder();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path arquivo = pasta / "senha.txt";
        // Removing the file first makes sure a case without content has no file at all, rather
        // than the file left by the case before it.
        fs::remove(arquivo);
        if (c.conteudo) std::ofstream(arquivo, std::ios::binary) << *c.conteudo;
        // Starting from "anterior" shows what the call leaves behind: the first line when it
        // succeeds, and an empty password in every failing case.
        qnd::SecretText senha("anterior");
        const std::string problema = qnd::read_password_file(arquivo.string(), senha);
        EXPECT_EQ(senha.view(), c.senha);
        if (c.problema.empty()) {
            EXPECT_EQ(problema, "");
        } else {
            // Only the reason and the name are checked here; the text after them is checked below.
            EXPECT_TRUE(problema.starts_with(c.problema + arquivo.string())) << problema;
        }
    }
    // The system's reason comes after the name.
    qnd::SecretText senha;
    EXPECT_EQ(qnd::read_password_file((pasta / "nada.txt").string(), senha),
              "cannot open " + (pasta / "nada.txt").string() + ": No such file or directory");
    // A directory gets "cannot read" rather than "cannot open", followed by the system's reason.
    EXPECT_EQ(qnd::read_password_file(pasta.string(), senha), "cannot read " + pasta.string() + ": Is a directory");
}

}  // namespace
