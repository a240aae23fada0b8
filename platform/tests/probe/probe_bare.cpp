// A library for the loader tests only: it publishes no ordinal table.
#include "platform/export.hpp"

QND_EXPORT int QndProbeBareAnswer() { return 7; }
