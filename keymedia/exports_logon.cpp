// Logon, passwords, expiry and the attempt counter.
#include <cstring>

#include "keymedia/calendar.hpp"
#include "keymedia/callback.hpp"
#include "keymedia/frame.hpp"
#include "keymedia/logon.hpp"
#include "keymedia/records.hpp"

using namespace qnd::keymedia;

QND_EXPORT uint32_t qx_logon(uint32_t h, const char* password) {
    return framed(h, [&]() -> uint32_t {
        user_details user{};
        // User details are read first, so a medium without them fails before the password is
        // checked.
        if (const uint32_t rc = read_user_details(h, &user)) return rc;
        if (const uint32_t rc = check_password(h, password, calling::kLogon)) return rc;
        // Logon loads the private key, which load_for_operation then skips for later calls.
        if (const uint32_t rc = load_private_key(h)) return rc;
        MediaHandleEntry& e = entry(h);
        // Each logon resets the logon stamp and key index alongside the flag.
        e.logon_stamp = 0;
        e.logged_on = 1;
        e.logon_key_index = 0;
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_logoff(uint32_t h) {
    return framed(h, [&]() -> uint32_t {
        // Only the flag is cleared, so the next decrypt or sign loads the key again after its
        // password check.
        entry(h).logged_on = 0;
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_change_password(uint32_t h, const char* old_password, const char* new_password) {
    return framed(h, [&]() -> uint32_t {
        // When either password is missing, a window is opened and the user details are shown, if
        // they can be read.
        const bool asking = !password_given(old_password) || !password_given(new_password);
        if (asking) {
            notify(h, event::kOpen, nullptr, 7);
            user_details user{};
            if (read_user_details(h, &user) == QX_OK) notify(h, event::kShowUser, &user, 8);
        }
        // The old password is checked at the same level as in provisioning, and the new one is
        // installed only if that check passes.
        uint32_t rc = password_check(h, 2, old_password);
        if (rc == QX_OK) rc = install_new_password(h, new_password);
        // The window is closed only if it was opened, whatever rc is.
        if (asking) notify(h, event::kClose, nullptr, 0);
        return rc;
    });
}

QND_EXPORT uint32_t qx_remaining_pwd_attempts(uint32_t h, uint32_t* out) {
    return framed(h, [&]() -> uint32_t {
        uint32_t attempts = 0;
        if (const uint32_t rc = read_attempts(h, &attempts)) return rc;
        if (out) *out = attempts;
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_set_password_expiration(uint32_t h, const char* password, uint32_t validity_days,
                                               uint32_t force_change) {
    return framed(h, [&]() -> uint32_t {
        if (const uint32_t rc = check_password(h, password, calling::kExpiration)) return rc;
        PasswordSlot slot{};
        if (const uint32_t rc = read_password_slot(h, &slot)) return rc;
        // Days are cut to 16 bits; 0 clears the expiry date. Otherwise, with 90 days, expiry falls
        // 90 * 86400 seconds from now.
        slot.validity_days = validity_days & 0xFFFF;
        slot.expiry_year = slot.expiry_month = slot.expiry_day = 0;
        if (slot.validity_days > 0) {
            const qx_date d = to_qx_date(now_seconds() + slot.validity_days * 86400u);
            slot.expiry_year = static_cast<uint8_t>(d.year);
            slot.expiry_month = static_cast<uint8_t>(d.month);
            slot.expiry_day = static_cast<uint8_t>(d.day);
        }
        // force_change keeps only its low 8 bits.
        slot.force_change = static_cast<uint8_t>(force_change);
        return write_password_slot(h, slot);
    });
}

QND_EXPORT uint32_t qx_get_password_expiration(uint32_t h, uint32_t* validity_days, qx_date* expires,
                                               uint32_t* force_change) {
    return framed(h, [&]() -> uint32_t {
        PasswordSlot slot{};
        if (const uint32_t rc = read_password_slot(h, &slot)) return rc;
        if (validity_days) *validity_days = slot.validity_days;
        if (expires) {
            *expires = qx_date{};
            // Only the year, month and day are stored, so the other date fields come back zero.
            expires->year = slot.expiry_year;
            expires->month = slot.expiry_month;
            expires->day = slot.expiry_day;
        }
        if (force_change) *force_change = slot.force_change;
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_set_pwd_force_change(uint32_t h, const char* password, uint32_t flag) {
    return framed(h, [&]() -> uint32_t {
        // The force-change flag is guarded by the same calling code as the expiration settings.
        if (const uint32_t rc = check_password(h, password, calling::kExpiration)) return rc;
        PasswordSlot slot{};
        if (const uint32_t rc = read_password_slot(h, &slot)) return rc;
        slot.force_change = static_cast<uint8_t>(flag);
        return write_password_slot(h, slot);
    });
}

QND_EXPORT uint32_t qx_set_min_pass_len(uint32_t h, uint32_t length, const char* password) {
    return framed(h, [&]() -> uint32_t {
        if (const uint32_t rc = check_password(h, password, calling::kMinLength)) return rc;
        PasswordSlot slot{};
        if (const uint32_t rc = read_password_slot(h, &slot)) return rc;
        // The minimum length is cut to 16 bits before it is stored.
        slot.min_length = length & 0xFFFF;
        return write_password_slot(h, slot);
    });
}

QND_EXPORT uint32_t qx_get_min_pass_len(uint32_t h, uint32_t* out) {
    return framed(h, [&]() -> uint32_t {
        PasswordSlot slot{};
        if (const uint32_t rc = read_password_slot(h, &slot)) return rc;
        if (out) *out = slot.min_length;
        return QX_OK;
    });
}
