#include "client/resources.hpp"

#include <QtGlobal>

// Resources compiled into a static library are registered by hand.
static void registrar() { Q_INIT_RESOURCE(quendaloft); }

namespace qnd::client {
void registrar_recursos() { registrar(); }
}  // namespace qnd::client
