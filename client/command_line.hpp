#pragma once
// The command line a declaration-producing program hands over:
// "<its window title>&<declaration path>&<anything>", cut at the first and
// the last '&' so that the title may not hold one but the path may.
#include <optional>
#include <string>
#include <string_view>

namespace qnd::client {

struct ChamadaGerador {
    std::string titulo;    // the caller's window title, as given
    std::string caminho;   // the declaration path, trimmed, case kept; may be empty
};

// nullopt when the text holds fewer than two '&'.
std::optional<ChamadaGerador> interpretar_linha_comando(std::string_view linha);

// The program's arguments as one command-line text: a caller that does not
// quote a title with blanks in it still reaches us whole.
std::string juntar_argumentos(int argc, const char* const* argv);

}  // namespace qnd::client
