#pragma once
// The key-media interface QX_MED32 and the stream-cipher library PYRKIT,
// bound by ordinal at the library's first call that needs them.
#include "transmission/cripto.hpp"

namespace kv {

// The bound functions; completas() is false when a library or an ordinal
// is missing, and every transmission then fails its key exchange (1009).
const FuncoesCripto& funcoes_ligadas();

}  // namespace kv
