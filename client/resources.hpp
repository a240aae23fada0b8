#pragma once
// The client's pictures (animation, still frame, icon) live in the program.
namespace qnd::client {
void registrar_recursos();
}  // namespace qnd::client
