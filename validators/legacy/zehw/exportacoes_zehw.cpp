// The exports of the corporate-return form validators.
#include "platform/export.hpp"
