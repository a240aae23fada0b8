#pragma once
// What the send pipeline and the client tell the user when no place can hold
// the state that the user's programs share (the declarations' and the key
// medium's locks, platform/shared_state.hpp): the folder, what stands there
// and what to do, in Portuguese, as Latin-1 text.
#include <string>

#include "platform/shared_state.hpp"

namespace qnd::core {

// The result the send pipeline ends with then; the text says why.
inline constexpr int kSemEstadoCompartilhado = 6400;

[[nodiscard]] std::string texto_sem_estado_compartilhado(const SharedStateFolder& procurado);

}  // namespace qnd::core
