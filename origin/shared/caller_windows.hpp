#pragma once
// Top-level windows of other programs, found by title: the declaration-
// producing program that started us owns our sheet and gets the focus back
// when we end. On X11 the window manager's list (EWMH) is read; where no
// window list can be read (Wayland, the offscreen platform, a bare X server)
// every title counts as found, with no window to act on.
#include <cstdint>
#include <memory>
#include <string_view>

struct xcb_connection_t;

namespace qnd::client {

struct JanelaEncontrada {
    bool encontrada = false;
    std::uintptr_t id = 0;   // the native window; 0 when there is none to act on
    // False when no window list could be read and `encontrada` only takes
    // the caller at its word; a question that must not guess (is the client
    // open?) looks here.
    bool lista_lida = true;
};

class JanelasDeTopo {
public:
    virtual ~JanelasDeTopo() = default;
    // `titulo` as the caller gave it (Latin-1 or UTF-8 bytes; either matches).
    virtual JanelaEncontrada localizar(std::string_view titulo) = 0;
    // Raises the window, restores it when minimised, gives it the focus.
    virtual void trazer_para_frente(const JanelaEncontrada& janela) = 0;
};

// The lookup for the platform the application runs on.
std::unique_ptr<JanelasDeTopo> janelas_da_area_de_trabalho();

// The lookup over one X server connection; nullptr in a build without X11.
std::unique_ptr<JanelasDeTopo> janelas_x11(xcb_connection_t* conexao);

// The lookup over a connection of its own to the X display `tela` ($DISPLAY
// when null), for a caller that has no Qt application on X11; nullptr when
// the display cannot be reached or the build has no X11.
std::unique_ptr<JanelasDeTopo> janelas_x11_da_tela(const char* tela = nullptr);

}  // namespace qnd::client
