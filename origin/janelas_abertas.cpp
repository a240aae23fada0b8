#include "origin/janelas_abertas.hpp"

#include "platform/gui/top_level_windows.hpp"
#include "platform/gui/window_titles.hpp"
#include "platform/latin1.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qnd::origem {

namespace {

constexpr std::size_t kMaiorLista = 1023;

// Our programs register their titles as Latin-1; a script on a UTF-8 system
// passes the same title in UTF-8.
bool registrado(std::string_view titulo) {
    if (window_title_open(titulo)) return true;
    const std::string latin = latin1_from_utf8(titulo, '\0');
    return latin != titulo && latin.find('\0') == std::string::npos && window_title_open(latin);
}

class Procura {
public:
    bool aberta(std::string_view titulo) {
        if (registrado(titulo)) return true;
        if (!x11_tentado_) {
            x11_tentado_ = true;
            x11_ = gui::x11_windows_of_display();
        }
        if (!x11_) return false;
        // Without a window manager's list nothing can be seen, and an
        // installer must not be told a window is open on a guess.
        const auto j = x11_->find(titulo);
        return j.found && j.list_read;
    }

private:
    bool x11_tentado_ = false;
    std::unique_ptr<gui::TopLevelWindows> x11_;
};

}  // namespace

bool algum_titulo_aberto(const char* titulos) {
    if (titulos == nullptr) return false;
    const std::string_view lista(titulos, ::strnlen(titulos, kMaiorLista));
    Procura procura;
    std::size_t inicio = 0;
    while (inicio <= lista.size()) {
        std::size_t fim = lista.find('&', inicio);
        if (fim == std::string_view::npos) fim = lista.size();
        // An empty title would match any untitled window.
        if (fim > inicio && procura.aberta(lista.substr(inicio, fim - inicio))) return true;
        inicio = fim + 1;
    }
    return false;
}

}  // namespace qnd::origem
