#pragma once
// Values the kit once carried built in, now read from its settings file
// (qxsoft32.ini in the configuration folder), with the same defaults.
#include <string>

namespace qnd::keymedia {

// The access code a new medium's password starts as ("40718263").
std::string default_access_code();

}  // namespace qnd::keymedia
