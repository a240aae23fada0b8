/*
 * Checks and changes the medium's password, and loads the private key that a successful check
 * unlocks. A password, given as an argument or typed through the callback's prompts, becomes a
 * 16-byte key through password_key_of. password_check compares that key's verifier with the stored
 * one, wears down the attempt counter on each miss, and keeps the passing key masked in the
 * handle's entry. check_password wraps the check in dialog events and, when the password has
 * expired, runs install_new_password, which re-enciphers the key records under the new key.
 */
#include "keymedia/logon.hpp"

#include <cstring>

#include "keymedia/calendar.hpp"
#include "keymedia/callback.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/frame.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/parameters.hpp"
#include "keymedia/records.hpp"
#include "keymedia/sud_file.hpp"

namespace qnd::keymedia {
namespace {

// Pairs a calling function with the caption its dialog opens with. Three functions share caption
// 10 and differ only in the text they put in caption 45 for the call.
struct CaptionChoice {
    std::uint32_t caption_number;     // value of event 1
    const char* replaced_caption_45;  // for the call, or nullptr
};

// An unlisted calling function gives false, which check_password reports as an internal range
// error only when it has to prompt.
bool caption_for(std::uint32_t calling_function, CaptionChoice* out) {
    switch (calling_function) {
        case calling::kLogon: *out = {8, nullptr}; return true;
        case calling::kUpdateUser: *out = {2, nullptr}; return true;
        case calling::kUpdateSud: *out = {4, nullptr}; return true;
        case calling::kReadSud: *out = {3, nullptr}; return true;
        case calling::kExpiration: *out = {10, "Setting password expiration"}; return true;
        case calling::kDecrypt: *out = {5, nullptr}; return true;
        case calling::kSign: *out = {6, nullptr}; return true;
        case calling::kZin68: *out = {10, "Converting ZIN68 to QX"}; return true;
        case calling::kChangeKeys: *out = {1, nullptr}; return true;
        case calling::kMinLength: *out = {10, "Changing minimum password length"}; return true;
        default: return false;
    }
}

// A password key made from the argument, or typed after a prompt.
std::uint32_t typed_or_given_key(std::uint32_t h, const char* password, std::uint32_t prompt,
                                 std::uint8_t key[16]) {
    // A given password is used with no prompt. Otherwise the typed text is wiped whether or not
    // the read succeeded, and a failed read leaves key unset and returns its code.
    if (password_given(password)) {
        password_key_of(password, key);
        return QX_OK;
    }
    notify(h, event::kPrompt, nullptr, prompt);
    char text[17];
    std::size_t length = 0;
    const std::uint32_t rc = read_typed_password(h, text, &length);
    if (rc == QX_OK) password_key_of(text, key);
    wipe(text, sizeof text);
    return rc;
}

// Takes a new password into the pending key: the one given, or one typed
// and then typed again through the callback (prompts 2 and 3), never shorter
// than the password slot's minimum. A password change installs it.
std::uint32_t get_new_password(std::uint32_t h, const char* password, std::uint32_t min_length) {
    Secret<16> key;
    if (password_given(password)) {
        if (std::strlen(password) < min_length)
            return fail(QX_E_BAD_ARGUMENT, h, 0, "get_password", "",
                        "Password is shorter than the minimum password length");
        password_key_of(password, key.data());
    } else {
        // Only a matching pair of entries or a failed read ends this loop. A short first entry
        // raises entry error 2 and asks again; a differing second entry raises entry error 1 and
        // restarts from prompt 2.
        for (;;) {
            notify(h, event::kPrompt, nullptr, 2);
            char first[17];
            std::size_t length = 0;
            if (const std::uint32_t rc = read_typed_password(h, first, &length)) return rc;
            if (length < min_length) {
                wipe(first, sizeof first);
                notify(h, event::kEntryError, nullptr, 2);
                continue;
            }
            Secret<16> repeated;
            password_key_of(first, key.data());
            wipe(first, sizeof first);
            notify(h, event::kPrompt, nullptr, 3);
            char second[17];
            if (const std::uint32_t rc = read_typed_password(h, second, &length)) return rc;
            password_key_of(second, repeated.data());
            wipe(second, sizeof second);
            // Keys are compared, not texts, so entries that differ only in letter case, or only
            // past the 16th character, match.
            if (std::memcmp(key.data(), repeated.data(), 16) == 0) break;
            notify(h, event::kEntryError, nullptr, 1);
        }
    }
    // The new key waits masked in the pending slot; nothing on the medium changes until
    // install_new_password moves it in.
    MediaHandleEntry& e = entry(h);
    std::memcpy(e.pending_password_key, key.data(), 16);
    mask(e.pending_password_key, 16);
    return QX_OK;
}

// A forced change counts as expired at once, and validity_days 0 means the password never expires.
// Otherwise it has expired once the stored date's seconds are at or before now.
bool expired(const PasswordSlot& s) {
    if (s.force_change != 0) return true;
    if (s.validity_days == 0) return false;
    qx_date d{};
    d.year = s.expiry_year;
    d.month = s.expiry_month;
    d.day = s.expiry_day;
    return to_seconds(d) <= now_seconds();
}

}  // namespace

bool password_given(const char* password) { return password != nullptr && password[0] != '\0'; }

// Lowercase ASCII letters are raised and the text is cut at 16 and zero-padded, so "abc" and "ABC"
// both digest as A, B, C followed by thirteen zero bytes.
void password_key_of(const char* password, std::uint8_t out[16]) {
    std::uint8_t padded[16] = {};
    for (std::size_t i = 0; i < 16 && password[i] != '\0'; ++i) {
        char c = password[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        padded[i] = static_cast<std::uint8_t>(c);
    }
    digest(DigestType::Mdc2, padded, sizeof padded, out);
    wipe(padded, sizeof padded);
}

void current_password_key(std::uint32_t h, Secret<16>& out) {
    std::memcpy(out.data(), entry(h).password_key, 16);
    unmask(out.data(), 16);
}

void store_password_key(std::uint32_t h, const std::uint8_t key[16]) {
    MediaHandleEntry& e = entry(h);
    std::memcpy(e.password_key, key, 16);
    mask(e.password_key, 16);
}

std::uint32_t password_check(std::uint32_t h, std::uint32_t kind, const char* password) {
    const bool given = password_given(password);
    // A given password gets one try; a prompted one gets the count set in the tries-per-call
    // parameter.
    std::uint32_t tries = given ? 1u : static_cast<std::uint32_t>(int_param(param::kTriesPerCall));
    PasswordSlot slot{};
    if (const std::uint32_t rc = read_password_slot(h, &slot)) return rc;
    const std::uint32_t limit = 2 * slot.half_limit;
    std::uint32_t counter = 0;
    if (const std::uint32_t rc = read_attempts(h, &counter)) return rc;
    std::uint8_t stored[8];
    if (const std::uint32_t rc = file_read(h, layout::kVerifier, 8, stored)) return rc;
    const std::uint32_t prompt = kind == 2 ? 4 : 1;
    // Tries are tested before the counter. With the counter at 1, a wrong given password writes 0
    // and returns QX_E_BAD_PASSWORD, and the next call returns QX_E_LOCKED.
    for (;;) {
        if (tries == 0) return QX_E_BAD_PASSWORD;
        if (counter == 0) return QX_E_LOCKED;
        Secret<16> key;
        if (const std::uint32_t rc = typed_or_given_key(h, password, prompt, key.data())) return rc;
        std::uint8_t verifier[8];
        make_verifier(key.data(), verifier);
        if (std::memcmp(verifier, stored, 8) == 0) {
            // With half_limit 3 the limit is 6. A success rewrites the counter only when it is
            // below 6.
            if (counter < limit) {
                if (const std::uint32_t rc = write_attempts(h, limit)) return rc;
            }
            store_password_key(h, key.data());
            return QX_OK;
        }
        // Each miss is written before the next try, so a prompt that fails later still leaves the
        // lowered count.
        counter -= 1;
        if (const std::uint32_t rc = write_attempts(h, counter)) return rc;
        if (!given) notify(h, event::kMessage, nullptr, 1);
        tries -= 1;
    }
}

std::uint32_t check_password(std::uint32_t h, const char* password, std::uint32_t calling_function) {
    MediaHandleEntry& e = entry(h);
    if (is_logged_on(h) == QX_OK) return QX_OK;
    const bool asking = !password_given(password);
    CaptionChoice choice{};
    std::string saved45;
    // Dialog events are raised only when the password must be typed.
    if (asking) {
        if (!caption_for(calling_function, &choice))
            return fail(QX_E_INTERNAL_RANGE, h, 0, "check_password", "", "bad value of calling_func parameter");
        if (choice.replaced_caption_45) {
            saved45 = std::string(caption(45));
            put_caption(45, choice.replaced_caption_45);
        }
        notify(h, event::kOpen, nullptr, choice.caption_number);
        if (calling_function == calling::kLogon) {
            user_details user{};
            if (read_user_details(h, &user) == QX_OK) notify(h, event::kShowUser, &user, 8);
        }
    }
    std::uint32_t rc = password_check(h, 3, password);
    // The dialog is closed and caption 45 restored before the result is looked at, so a failed
    // check also leaves the captions as they were.
    if (asking) {
        notify(h, event::kClose, nullptr, 0);
        if (choice.replaced_caption_45) put_caption(45, saved45);
    }
    if (rc != QX_OK) return rc;

    PasswordSlot slot{};
    if ((rc = read_password_slot(h, &slot)) != QX_OK) return rc;
    if (!expired(slot)) return QX_OK;
    // A given password cannot lead to a prompt, so an expired one is refused. A prompted user must
    // type a new password, and any failure of that is reported as QX_E_EXPIRED.
    if (!asking) return QX_E_EXPIRED;
    notify(h, event::kOpen, nullptr, 7);
    notify(h, event::kMessage, nullptr, 3);
    rc = install_new_password(h, nullptr);
    notify(h, event::kClose, nullptr, 0);
    (void)e;
    return rc == QX_OK ? QX_OK : QX_E_EXPIRED;
}

std::uint32_t renew_expiry(std::uint32_t h) {
    PasswordSlot slot{};
    if (const std::uint32_t rc = read_password_slot(h, &slot)) return rc;
    // A forced change is cleared without moving the date. Otherwise a validity of 90 days puts the
    // expiry 7,776,000 seconds after now. With neither, nothing is written.
    if (slot.force_change != 0) {
        slot.force_change = 0;
    } else if (slot.validity_days > 0) {
        const qx_date d = to_qx_date(now_seconds() + slot.validity_days * 86400u);
        slot.expiry_year = static_cast<std::uint8_t>(d.year);
        slot.expiry_month = static_cast<std::uint8_t>(d.month);
        slot.expiry_day = static_cast<std::uint8_t>(d.day);
    } else {
        return QX_OK;
    }
    return write_password_slot(h, slot);
}

std::uint32_t install_new_password(std::uint32_t h, const char* new_password) {
    MediaHandleEntry& e = entry(h);
    PasswordSlot slot{};
    if (const std::uint32_t rc = read_password_slot(h, &slot)) return rc;
    // A failed or refused entry returns before any record is read or changed.
    if (const std::uint32_t rc = get_new_password(h, new_password, slot.min_length)) return rc;

    // Everything enciphered under the old key must be read while the entry still holds that key,
    // because current_password_key reads the entry and the pending key replaces it below.
    Secret<16> old_key;
    current_password_key(h, old_key);
    const bool keyed = media_status(h) == QX_OK;
    bool with_keys = false;
    PrivateKey private_key{};
    // The primes are in the clear here: wiped on every way out, early
    // returns included.
    struct WipeOnExit {
        PrivateKey* key;
        ~WipeOnExit() { wipe(key, sizeof *key); }
    } const private_key_wipe{&private_key};
    Secret<260> sud;
    std::uint32_t sud_length = 0;
    bool sud_protected = false;
    if (keyed) {
        user_details user{};
        if (const std::uint32_t rc = read_user_details(h, &user)) return rc;
        with_keys = user.key_size > 0;
        if (with_keys) {
            if (const std::uint32_t rc = read_private_key(h, old_key.data(), &private_key)) return rc;
        }
        std::uint8_t protection = 0;
        if (const std::uint32_t rc = read_sud_protection(h, &protection)) return rc;
        // Only a SUD whose protection byte is 1 is read under the old key and written again under
        // the new one.
        sud_protected = protection == 1;
        if (sud_protected) {
            if (const std::uint32_t rc = read_sud(h, old_key.data(), sud.data(), 256, &sud_length)) return rc;
        }
    }

    // Both slots are masked by mask(), so the bytes move without being unmasked.
    std::memcpy(e.password_key, e.pending_password_key, 16);
    wipe(e.pending_password_key, 16);
    Secret<16> new_key;
    current_password_key(h, new_key);

    std::uint8_t verifier[8];
    make_verifier(new_key.data(), verifier);
    // Each write runs only if the one before succeeded. Per key_file.hpp, all three reach the disk
    // together when the export ends.
    std::uint32_t rc = file_write(h, layout::kVerifier, 8, verifier);
    if (rc == QX_OK && with_keys) rc = write_private_key(h, new_key.data(), private_key);
    if (rc == QX_OK && sud_protected) rc = write_sud(h, new_key.data(), sud.data(), sud_length);
    wipe(&private_key, sizeof private_key);
    if (rc != QX_OK) return rc;
    if (keyed && is_logged_on(h) != QX_OK) {
        if ((rc = load_private_key(h)) != QX_OK) return rc;
    }
    return renew_expiry(h);
}

std::uint32_t load_private_key(std::uint32_t h) {
    MediaHandleEntry& e = entry(h);
    user_details user{};
    if (const std::uint32_t rc = read_user_details(h, &user)) return rc;
    if (user.key_size == 0) {
        // Keys removed since an earlier load leave no length behind them.
        e.private_key_length = 0;
        return QX_OK;
    }
    Secret<16> key;
    current_password_key(h, key);
    PrivateKey pk{};
    const std::uint32_t rc = read_private_key(h, key.data(), &pk);
    // The primes go into a zeroed 128-byte field that is masked whole. On failure the entry keeps
    // what it had.
    if (rc == QX_OK) {
        e.private_key_length = pk.length;
        std::memset(e.private_key, 0, sizeof e.private_key);
        std::memcpy(e.private_key, pk.primes, pk.length);
        mask(e.private_key, sizeof e.private_key);
        e.key_exponent_length = pk.exponent_length;
        std::memcpy(e.key_exponent, pk.exponent, 4);
    }
    wipe(&pk, sizeof pk);
    return rc;
}

}  // namespace qnd::keymedia
