// Header-only; this unit keeps the static library non-empty until the rest of
// the platform layer lands and checks that the header stands alone.
#include "platform/latin1.hpp"
#include "platform/export.hpp"
