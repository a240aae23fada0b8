// The command line a declaration-producing program hands over, as arguments
// (split at NUL bytes) joined and then cut into title and path.
#include "client/command_line.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string texto(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> partes{"quendaloft"};
    for (std::size_t at = 0;;) {
        const auto nul = texto.find('\0', at);
        partes.push_back(texto.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        if (nul == std::string::npos) break;
        at = nul + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& p : partes) argv.push_back(p.c_str());
    const std::string linha = qnd::client::juntar_argumentos(static_cast<int>(argv.size()), argv.data());

    const auto chamada = qnd::client::interpretar_linha_comando(linha);
    if (!chamada) return 0;
    // The title stops at the first '&'; the path lies inside the line and keeps no blank at either end.
    if (chamada->titulo.find('&') != std::string::npos) __builtin_trap();
    if (linha.find(chamada->caminho) == std::string::npos) __builtin_trap();
    const std::string_view c = chamada->caminho;
    if (!c.empty() && (c.front() == ' ' || c.front() == '\t' || c.back() == ' ' || c.back() == '\t')) __builtin_trap();
    return 0;
}
