/*
 * Implements the open check that framed runs before an export's body, the epilogue that wipes the
 * pending password key, the password key and the private key of an entry not logged on, and the
 * logon test both rely on. is_logged_on also clears an entry's logged_on flag when the medium is
 * closed or its logon stamp is nonzero.
 */
#include "keymedia/frame.hpp"

#include "keymedia/masking.hpp"

namespace qnd::keymedia {

std::uint32_t prologue(std::uint32_t h) {
    if (!valid_handle(h)) return QX_E_BAD_ARGUMENT;
    if (entry(h).open_count < 1)
        return fail(QX_E_KEY_FILE, h, 0, "prologue", "", "qx_on has not been called");
    return QX_OK;
}

void epilogue(std::uint32_t h) {
    if (is_logged_on(h) == QX_OK) return;
    MediaHandleEntry& e = entry(h);
    wipe(e.pending_password_key, sizeof e.pending_password_key);
    wipe(e.password_key, sizeof e.password_key);
    wipe(e.private_key, sizeof e.private_key);
}

std::uint32_t is_logged_on(std::uint32_t h) {
    if (!valid_handle(h)) return QX_E_BAD_ARGUMENT;
    MediaHandleEntry& e = entry(h);
    if (e.logged_on == 0) return QX_E_NOT_LOGGED_ON;
    if (e.open_count < 1) {
        set_last_error(h, 0, "is_media_open", "", "qx_on has not been called");
        e.logged_on = 0;
        return QX_E_NOT_LOGGED_ON;
    }
    // The software medium's logon stamp is always 0.
    if (e.logon_stamp != 0) {
        e.logged_on = 0;
        return QX_E_NOT_LOGGED_ON;
    }
    return QX_OK;
}

}  // namespace qnd::keymedia
