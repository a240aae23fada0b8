#pragma once
// For the tests of the programs and scripts a user runs by hand: a command
// line run through the shell in a folder of the test's own, with what it
// wrote on each of its outputs.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/file_contents.hpp"

namespace qnd::testing::comando {

// One shell word, whatever the text holds.
inline std::string aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

struct Execucao {
    int estado = -1;  // the exit status; -1 when it did not exit
    std::string saida;
    std::string erros;
};

// `linha` run by sh in `pasta` (which must exist); its outputs are kept in
// files beside that folder, so the folder itself shows what the command
// wrote there.
inline Execucao executar(const std::string& linha, const std::filesystem::path& pasta) {
    const std::filesystem::path saida = pasta.string() + ".out", erros = pasta.string() + ".err";
    const std::string completa = "cd " + aspas(pasta.string()) + " && " + linha + " > " + aspas(saida.string()) +
                                 " 2> " + aspas(erros.string()) + " < /dev/null";
    const int st = std::system(completa.c_str());
    Execucao e;
    e.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    e.saida = file_contents(saida);
    e.erros = file_contents(erros);
    return e;
}

}  // namespace qnd::testing::comando
