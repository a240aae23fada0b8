#pragma once
// The transmission library as the core binds it: by name, at the first call
// that needs it, and kept for the process (it keeps the server's answer
// cached for as long as it is loaded), with its entry points in one typed
// table. A missing library or entry point leaves its member null.
#include "transmission/korvane32_entradas.hpp"

namespace qnd::core {

const kv::EntradasKorvane32& korvane32();

}  // namespace qnd::core
