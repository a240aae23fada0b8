#include "origin/configuracao.hpp"

#include "platform/profile.hpp"

#include <array>
#include <string>

namespace qnd::origem {

char letra_a_cadastrar() {
    // One character, as the client reads it: "Rede" is still R.
    std::array<char, 2> lido{};
    profile::get_string(profile::config_file("Qnd-lft.ini"), "Qnd-Lft", "Origem", "", lido.data(), lido.size());
    switch (lido[0]) {
        case 'r':
        case 'R': return 'R';
        case 'b':
        case 'B': return 'B';
        case 'u':
        case 'U': return 'U';
        default: return 0;
    }
}

bool gravar_origem(char letra, std::string_view codigo) {
    const auto arquivo = profile::config_file("qnd-lft.ini");
    // The letter written is the one the file already names (in upper case),
    // so a failure of the second write leaves a file the client still reads
    // as before, with its old code.
    return profile::write_string(arquivo, "Qnd-lft", "Origem", std::string(1, letra)) &&
           profile::write_string(arquivo, "Qnd-lft", "CodOrigem", codigo);
}

}  // namespace qnd::origem
