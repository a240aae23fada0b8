#pragma once
// What the library keeps from one entry call to the next within one load:
// the generation and key table last set for ValidaPlvt99, and the key table
// last set for the 1997-1998 engine. Everything else starts fresh at every
// entry. A load starts with generation 0 and no table set; the library holds
// nothing that keeps it in the process after the core frees it, so the next
// load starts fresh again.
#include "validators/legacy/plvt/chaves.hpp"

namespace qnd::plvt {

struct EstadoCarga {
    int modo = 0;
    TabelaChaves chaves99 = chaves_modo(0);
    TabelaChaves chaves9897{};  // empty: the default table
};

[[nodiscard]] EstadoCarga& estado_carga();

}  // namespace qnd::plvt
