// The environment type of this build, chosen when the system is configured.
#include "transmission/korvane32.hpp"

#include "platform/export.hpp"

#ifndef QND_ENVIRONMENT_TYPE
#define QND_ENVIRONMENT_TYPE 0
#endif

QND_EXPORT int KVVersaoQuendaloft() {
    return QND_ENVIRONMENT_TYPE;
}
QND_ALIAS(KVVersaoQuendaloft, KVVERSAOQUENDALOFT)
