// The medium's life: qx_on/qx_off, status, formatting, parameters, clock,
// random bytes and the library's own information.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "keymedia/calendar.hpp"
#include "keymedia/callback.hpp"
#include "keymedia/frame.hpp"
#include "keymedia/holders.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/logon.hpp"
#include "keymedia/masking.hpp"
#include "keymedia/parameters.hpp"
#include "keymedia/settings.hpp"

namespace qnd::keymedia {
namespace {

// The value of the one media descriptor. get_media_struct_addr hands out the address of a static
// copy of it, and qx_on compares addresses, not contents.
constexpr std::uint32_t kMediaDescriptor = 2;

}  // namespace
}  // namespace qnd::keymedia

using namespace qnd::keymedia;
using qnd::guarded;

// Only media type 2 has a descriptor, and any other type gets null. Because the descriptor is a
// function-local static, every call returns the same address, and that address is what qx_on tests
// its media argument against.
QND_EXPORT const uint32_t* get_media_struct_addr(int32_t media_type) {
    static const uint32_t kDescriptor = kMediaDescriptor;
    return media_type == 2 ? &kDescriptor : nullptr;
}

// Opens handle 1, the only handle this function hands out, on the key file at key_file_path.
// Repeated opens of the same canonical path only count up, and each one is undone by one qx_off.
QND_EXPORT uint32_t qx_on(uint32_t* handle_out, const uint32_t* media, const char* key_file_path) {
    return guarded<uint32_t>(QX_E_BAD_ARGUMENT, [&]() -> uint32_t {
        // A caller's own copy holding the value 2 is refused: only the address from
        // get_media_struct_addr(2) passes.
        if (media == nullptr || media != get_media_struct_addr(2)) return QX_E_BAD_MEDIA;
        KitLock lock;
        // When the lock cannot be taken, handle_out is still set to 1 before the in-use error is
        // returned, so the handle is known even on this failure.
        if (!lock.held()) {
            if (handle_out) *handle_out = 1;
            return medium_in_use(1);
        }
        if (handle_out) *handle_out = 1;
        const uint32_t h = 1;
        if (key_file_path == nullptr || key_file_path[0] == '\0')
            return fail(QX_E_BAD_ARGUMENT, h, 0, "qx_on", "", "Bad special media argument");
        // The transmission asks the same of a path before it opens the
        // medium, so that it tells a path refused here from a medium in use.
        const std::string canonical = qnd::canonical_key_file_path(key_file_path);
        // An empty canonical form means the path was refused. The raw path is then passed as the
        // extra text of the error.
        if (canonical.empty())
            return fail(QX_E_BAD_ARGUMENT, h, 0, "qx_on", key_file_path, "Bad special media argument");
        // The entry sits in the section shared between processes, so its open_count may include
        // opens made by other processes.
        MediaHandleEntry& e = entry(h);
        // An entry open on another key file only for processes that have
        // ended (killed in the middle of their work) is free: nobody is
        // left to close it.
        const bool abandoned = e.open_count >= 1 && canonical != e.canonical_path && held_by_no_running_process(h);
        // A fresh start. forget_opens drops this process's old count and mark before the wipe, so
        // record_open below starts again at one. reset_parameters returns the shared parameters to
        // their defaults. Example: a process killed with open_count 3 on file A; a qx_on on file B
        // finds no holder, and the entry restarts at open_count 1 on B.
        if (e.open_count < 1 || abandoned) {
            forget_opens(h);
            wipe(&e, sizeof e);
            reset_parameters(shared());
            e.in_use = 1;
            e.media_type = *media;
            e.open_count = 1;
            e.media_type = 2;
            // Both strings are copied with their terminators. Later opens compare against the
            // canonical form, and the key file image reads and writes that form, while the raw
            // path only appears in messages.
            std::memcpy(e.key_file_path, key_file_path, std::strlen(key_file_path) + 1);
            std::memcpy(e.canonical_path, canonical.c_str(), canonical.size() + 1);
            record_open(h);
            return QX_OK;
        }
        // An entry still held on another file is refused rather than switched over.
        if (canonical != e.canonical_path)
            return fail(QX_E_BAD_ARGUMENT, h, 0, "qx_on", key_file_path,
                        "Previous qx_on had a different media argument");
        // Same file: one more open in the shared count. record_open adds to this process's own
        // count and takes the mark only if it is not already held.
        e.open_count += 1;
        record_open(h);
        return QX_OK;
    });
}

// Only the handle's range is checked here, not open_count. Example: two qx_on calls, then qx_off
// twice; the first leaves open_count at 1 and releases one own open, and the second wipes the
// whole entry and drops this process's opens and mark.
QND_EXPORT uint32_t qx_off(uint32_t h) {
    return handle_checked(h, [&]() -> uint32_t {
        MediaHandleEntry& e = entry(h);
        e.open_count -= 1;
        if (e.open_count > 0) {
            record_close(h);
            return QX_OK;
        }
        wipe(&e, sizeof e);
        forget_opens(h);
        return QX_OK;
    });
}

// The format key is derived from the default access code. format_medium then either clears the
// medium first or requires it to be empty, depending on a parameter. framed stores the result in
// one file replacement, or keeps the old file if any step fails.
QND_EXPORT uint32_t qx_format(uint32_t h) {
    return framed(h, [&]() -> uint32_t {
        Secret<16> key;
        const std::string code = default_access_code();
        password_key_of(code.c_str(), key.data());
        return format_medium(h, key.data());
    });
}

// media_available creates a missing key file holding the empty marker when it may. So a missing
// medium answers QX_OK here: it is made, then found empty.
QND_EXPORT uint32_t qx_is_media_empty(uint32_t h) {
    return framed(h, [&]() -> uint32_t {
        if (const uint32_t rc = media_available(h)) return rc;
        return test_empty(h);
    });
}

QND_EXPORT uint32_t qx_is_media_formatted(uint32_t h) {
    return framed(h, [&] { return media_status(h); });
}

QND_EXPORT uint32_t qx_is_media_available(uint32_t h) {
    return framed(h, [&] { return media_available(h); });
}

// The text and number arguments are ignored. The marker is stored at once through write_back with
// QX_E_CLEAR_FAILED as the failure code, and the batch finds the image clean at the end.
QND_EXPORT uint32_t qx_clear_key_media(uint32_t h, const char*, uint32_t) {
    return framed(h, [&]() -> uint32_t {
        if (const uint32_t rc = write_empty_marker(h)) return rc;
        return write_back(h, QX_E_CLEAR_FAILED);
    });
}

QND_EXPORT uint32_t qx_get_media_type(uint32_t h, uint32_t* out) {
    return framed(h, [&]() -> uint32_t {
        if (out) *out = entry(h).media_type;
        return QX_OK;
    });
}

// Reads the one byte at layout::kMediaVersion; format_medium writes 1 into the byte it marks as
// the media version.
QND_EXPORT uint32_t qx_get_media_version(uint32_t h, uint32_t* out) {
    return framed(h, [&]() -> uint32_t {
        uint8_t version = 0;
        if (const uint32_t rc = file_read(h, layout::kMediaVersion, 1, &version)) return rc;
        if (out) *out = version;
        return QX_OK;
    });
}

// No open check runs here: is_logged_on answers for an entry that is not open, and clears its
// logged_on flag.
QND_EXPORT uint32_t qx_is_logged_on(uint32_t h) {
    return handle_checked(h, [&] { return is_logged_on(h); });
}

// A null out is success with nothing copied. Zeroing the struct first and copying at most size-1
// bytes keeps the path terminated even when it fills the field.
QND_EXPORT uint32_t qx_get_handle_info(uint32_t h, qx_handle_info* out) {
    return handle_checked(h, [&]() -> uint32_t {
        if (!out) return QX_OK;
        const MediaHandleEntry& e = entry(h);
        std::memset(out, 0, sizeof *out);
        out->in_use = e.in_use;
        out->open_count = e.open_count;
        std::strncpy(out->key_file_path, e.key_file_path, sizeof out->key_file_path - 1);
        return QX_OK;
    });
}

// The parameter calls need only the handle's range and the lock, not an open medium. The getters
// do not use h at all.
QND_EXPORT uint32_t qx_change_def_int_param(uint32_t h, uint32_t index, int32_t value) {
    return handle_checked(h, [&] { return change_int_param(h, index, value); });
}

QND_EXPORT uint32_t qx_get_def_int_param(uint32_t h, uint32_t index, uint32_t* out) {
    return handle_checked(h, [&] { return get_int_param(index, out); });
}

QND_EXPORT uint32_t qx_change_def_str_param(uint32_t h, uint32_t index, const char* value) {
    return handle_checked(h, [&] { return change_str_param(h, index, value); });
}

QND_EXPORT uint32_t qx_get_def_str_param(uint32_t h, uint32_t index, char* out) {
    return handle_checked(h, [&] { return get_str_param(index, out); });
}

// The handle is ignored: the clock needs no medium.
QND_EXPORT uint32_t qx_get_time(uint32_t, qx_date* out) {
    if (out) *out = to_qx_date(now_seconds());
    return QX_OK;
}

QND_EXPORT void qx_date_to_time_t(uint32_t* seconds_out, const qx_date* date) {
    if (seconds_out && date) *seconds_out = to_seconds(*date);
}

QND_EXPORT void time_t_to_qx_date(uint32_t seconds, qx_date* out) {
    if (out) *out = to_qx_date(seconds);
}

// Only the range is checked, without the lock. A null buffer or a zero length is success with
// nothing written.
QND_EXPORT uint32_t qx_get_random(uint32_t h, uint8_t* buffer, uint32_t length) {
    if (!valid_handle(h)) return QX_E_BAD_ARGUMENT;
    if (buffer && length) system_random(buffer, length);
    return QX_OK;
}

// A null out still returns QX_OK. Twelve bytes are copied, the eleven characters of the fixed
// string plus its terminator, into a struct that has just been zeroed.
QND_EXPORT uint32_t qx_get_lib_version(qx_version* out) {
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->major = 1;
        out->minor = 11;
        std::memcpy(out->date, "Jul 17 1997", 12);
    }
    return QX_OK;
}

QND_EXPORT qx_callback_fn qx_set_callback(qx_callback_fn callback) {
    return install_callback(callback);
}

// If there is no record for h, every output is left untouched. Each field is copied whole by the
// record's own size, with no search for a terminator.
QND_EXPORT void qx_get_last_error(uint32_t h, uint32_t* detail, char function[32], char extra[56],
                                  char message[128]) {
    const LastErrorRecord* r = last_error(h);
    if (!r) return;
    if (detail) *detail = r->detail;
    if (function) std::memcpy(function, r->function, sizeof r->function);
    if (extra) std::memcpy(extra, r->extra, sizeof r->extra);
    if (message) std::memcpy(message, r->message, sizeof r->message);
}

// Always reports success and does nothing.
QND_EXPORT uint32_t DllMain(void*, uint32_t, void*) { return 1; }

QND_EXPORT uint32_t qx_zin68_to_qx(uint32_t, uint32_t) { return QX_E_NOT_SUPPORTED; }

QND_EXPORT uint32_t qx_get_app_media_info(uint32_t, uint32_t, uint32_t) { return QX_E_NOT_OFFERED; }

// The body does nothing. The call still checks that the handle is open, wipes key material when
// the entry is not logged on, and stores any pending image changes.
QND_EXPORT uint32_t qx_change_reuse_code(uint32_t h, const char*, uint32_t, uint32_t, uint32_t) {
    return framed(h, [] { return static_cast<uint32_t>(QX_OK); });
}

QND_EXPORT uint32_t qx_set_reuse_code(uint32_t h, uint32_t, uint32_t) {
    // The inner framed call opens a nested KeyFileBatch. Its finish returns at once, because
    // g_depth is 2 at that point, so the outer batch of handle_checked does the writing.
    return handle_checked(h, [&] { return qx_change_reuse_code(h, shared().parameters.access_code, 1, 0, 0); });
}
