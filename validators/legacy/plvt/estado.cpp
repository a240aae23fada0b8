/*
 * A function-local static gives one shared load-wide state.
 */
#include "validators/legacy/plvt/estado.hpp"

namespace qnd::plvt {

EstadoCarga& estado_carga() {
    static EstadoCarga estado;
    return estado;
}

}  // namespace qnd::plvt
