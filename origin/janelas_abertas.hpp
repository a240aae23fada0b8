#pragma once
// Is any of a list of windows open? The installer asks before it replaces
// the client's files.
namespace qnd::origem {

// `titulos`: titles separated by '&' (at most 1,023 bytes are read). True
// when a top-level window with exactly one of them is open: our own
// programs' windows through the title registry, other programs' through the
// X server's window list when $DISPLAY names one with a window manager.
// Empty pieces are skipped; a null list has none.
bool algum_titulo_aberto(const char* titulos);

}  // namespace qnd::origem
