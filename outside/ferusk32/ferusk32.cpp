// The login library as shipped. No access-control server is reachable from
// this system's installations, so every login ends as a connection that
// could not be made; nothing is kept, so there is nothing to end.
#include "outside/ferusk32/ferusk32.h"

#include "platform/export.hpp"

namespace {
// Not one of the codes the dialog names: it reads as "no connection".
constexpr int kConnectionFailed = -1;
}  // namespace

QND_EXPORT int SAConnect(const char*, const char*, const char*, const char*, void*) { return kConnectionFailed; }
QND_ALIAS(SAConnect, SACONNECT)

QND_EXPORT int SADisconn(int, void*) { return 0; }
QND_ALIAS(SADisconn, SADISCONN)
