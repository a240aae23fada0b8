/*
 * Splits the text a declaration program passes on its command line into a title and a path, and
 * rejoins argv into that single text.
 */
#include "client/command_line.hpp"

namespace qnd::client {

namespace {
// Strips blanks and tabs at both ends; an all-blank text gives an empty view.
std::string_view aparar(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}
}  // namespace

std::optional<ChamadaGerador> interpretar_linha_comando(std::string_view linha) {
    const auto u = linha.find('&');
    const auto v = linha.rfind('&');
    // Two distinct '&' are needed: with only one, find and rfind give the same index.
    if (u == std::string_view::npos || u == v) return std::nullopt;
    ChamadaGerador chamada;
    chamada.titulo = std::string(linha.substr(0, u));
    // For "Prog&  /d/x&y.dec &z" the title is "Prog" (untrimmed) and the path "/d/x&y.dec", since
    // only the text between the first and last '&' is trimmed.
    chamada.caminho = std::string(aparar(linha.substr(u + 1, v - u - 1)));
    return chamada;
}

// argv[0] is skipped, and with no arguments the result is empty.
std::string juntar_argumentos(int argc, const char* const* argv) {
    std::string linha;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) linha += ' ';
        linha += argv[i];
    }
    return linha;
}

}  // namespace qnd::client
