/*
 * Reads the access code from the QXSOFT32 section of qxsoft32.ini, falling back to "40718263" when
 * absent.
 */
#include "keymedia/settings.hpp"

#include "platform/profile.hpp"

namespace qnd::keymedia {

std::string default_access_code() {
    const auto file = profile::config_file("qxsoft32.ini");
    return profile::get(file, "QXSOFT32", "DefaultAccessCode").value_or("40718263");
}

}  // namespace qnd::keymedia
