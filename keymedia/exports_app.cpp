// Application directories, their files and supervisor codes.
#include <cstring>

#include "keymedia/app_files.hpp"
#include "keymedia/frame.hpp"

using namespace qnd::keymedia;

namespace {

// A directory is made only under a password logon, asked for before the
// medium itself is looked at.
template <class F>
uint32_t logged_on_then_framed(uint32_t h, F&& body) {
    // is_logged_on runs only inside handle_checked's callback, and framed runs only after the
    // logon check passes. This puts the logon test before any access to the medium.
    return handle_checked(h, [&]() -> uint32_t {
        if (is_logged_on(h) != QX_OK) return QX_E_NOT_LOGGED_ON;
        return framed(h, body);
    });
}

}  // namespace

QND_EXPORT uint32_t qx_create_app_dir(uint32_t h, const char* name) {
    // Passing 0 and no code makes a directory without a supervisor code; qx_get_dir_tab_info
    // counts type 0 as without code.
    return logged_on_then_framed(h, [&] { return make_app_dir(h, name, 0, nullptr); });
}

QND_EXPORT uint32_t qx_create_sup_app_dir(uint32_t h, const char* name, const uint8_t supervisor_code[8]) {
    return logged_on_then_framed(h, [&]() -> uint32_t {
        // A null code is refused before make_app_dir sees the medium.
        if (!supervisor_code) return QX_E_BAD_ARGUMENT;
        return make_app_dir(h, name, 1, supervisor_code);
    });
}

QND_EXPORT uint32_t qx_create_file(uint32_t h, const char* dir_name, int32_t file_number, int32_t size,
                                   uint32_t attributes, uint32_t access) {
    // Both range checks run before framed, so bad arguments never reach the medium. File numbers 0
    // and 256 are refused, and size must be 1 to kMaxFileSize. With a valid handle the error goes
    // through fail as QX_E_BAD_FILE_ARG; otherwise it is a plain QX_E_BAD_ARGUMENT.
    if (file_number < 1 || file_number > 255)
        return valid_handle(h) ? fail(QX_E_BAD_FILE_ARG, h, 0, "qx_create_file", "", "Invalid file name")
                               : QX_E_BAD_ARGUMENT;
    if (size < 1 || size > static_cast<int32_t>(kMaxFileSize))
        return valid_handle(h) ? fail(QX_E_BAD_FILE_ARG, h, 0, "qx_create_file", "", "Invalid file size")
                               : QX_E_BAD_ARGUMENT;
    return framed(h, [&] { return create_app_file(h, dir_name, file_number, size, attributes, access); });
}

QND_EXPORT uint32_t qx_write_file(uint32_t h, const char* dir_name, int32_t file_number, uint32_t offset,
                                  uint32_t length, const uint8_t* data) {
    return framed(h, [&] {
        // One routine serves both directions and takes a mutable pointer; for Write the buffer is
        // the source of the bytes.
        return read_write_file(FileOp::Write, h, dir_name, file_number, offset, length, const_cast<uint8_t*>(data));
    });
}

QND_EXPORT uint32_t qx_read_file(uint32_t h, const char* dir_name, int32_t file_number, uint32_t offset,
                                 uint32_t length, uint8_t* out) {
    return framed(h, [&] { return read_write_file(FileOp::Read, h, dir_name, file_number, offset, length, out); });
}

QND_EXPORT uint32_t qx_get_file_info(uint32_t h, const char* dir_name, int32_t file_number, file_info* out) {
    return framed(h, [&]() -> uint32_t {
        DirEntry dir{};
        if (const uint32_t rc = find_dir(h, dir_name, nullptr, &dir)) return rc;
        FileEntry f{};
        const uint32_t rc = find_file(h, dir, file_number, &f);
        // Only the not-in-directory case is remapped to QX_E_BAD_FILE_ARG with a message. Every
        // other error passes through unchanged.
        if (rc == QX_E_FILE_NOT_IN_DIR)
            return fail(QX_E_BAD_FILE_ARG, h, 0, "qx_get_file_info", dir_name ? dir_name : "",
                        "Application file not found in the given application directory");
        if (rc != QX_OK) return rc;
        // out may be null. Access and size are narrowed to 16 bits.
        if (out) {
            out->access = static_cast<uint16_t>(f.access);
            out->size = static_cast<uint16_t>(f.size);
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_supervisor_logon(uint32_t h, const char* dir_name, const uint8_t supervisor_code[8]) {
    return framed(h, [&]() -> uint32_t {
        if (!supervisor_code) return QX_E_BAD_ARGUMENT;
        DirEntry dir{};
        if (const uint32_t rc = find_dir(h, dir_name, nullptr, &dir)) return rc;
        uint8_t check[8];
        // A check value is derived from the directory name and the presented code, then compared
        // with the 8-byte check stored in the directory entry.
        supervisor_code_check(dir_name, supervisor_code, check);
        if (std::memcmp(check, dir.code_check, 8) != 0)
            return fail(QX_E_BAD_PASSWORD, h, 0, "qx_supervisor_logon", dir_name, "Presentation of bad supervisor code");
        MediaHandleEntry& e = entry(h);
        // A code already presented for this directory returns QX_OK without using a second slot.
        if (supervisor_presented(h, dir_name)) return QX_OK;
        if (e.supervisor_logon_count >= static_cast<int32_t>(kSupervisorSlots))
            return fail(QX_E_BAD_ARGUMENT, h, 0, "qx_supervisor_logon", dir_name, "Too many supervisor logons");
        // Slots are filled in order, up to kSupervisorSlots; the count is the index of the next
        // free slot.
        SupervisorLogon& slot = e.supervisor_logons[e.supervisor_logon_count++];
        std::memset(&slot, 0, sizeof slot);
        // The name stored is the directory's own 8-byte name from the medium, not the caller's
        // string.
        std::memcpy(slot.directory_name, dir.name, 8);
        std::memcpy(slot.code_check, dir.code_check, 8);
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_supervisor_logoff(uint32_t h, const char* dir_name) {
    // Only the handle's table is touched, so this runs under handle_checked without framed. A null
    // or unknown name still returns QX_OK.
    return handle_checked(h, [&]() -> uint32_t {
        MediaHandleEntry& e = entry(h);
        if (!dir_name) return QX_OK;
        for (int32_t i = 0; i < e.supervisor_logon_count; ++i) {
            if (std::strncmp(dir_name, e.supervisor_logons[i].directory_name, 8) == 0) {
                // The last slot moves into the freed one and is then zeroed, keeping slots 0 to
                // count-1 packed but not in logon order.
                e.supervisor_logons[i] = e.supervisor_logons[e.supervisor_logon_count - 1];
                std::memset(&e.supervisor_logons[e.supervisor_logon_count - 1], 0, sizeof(SupervisorLogon));
                e.supervisor_logon_count -= 1;
                break;
            }
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_is_sup_logon(uint32_t h, const char* dir_name) {
    return handle_checked(h, [&]() -> uint32_t {
        // A null name counts as not logged on.
        return dir_name && supervisor_presented(h, dir_name) ? QX_OK : QX_E_NOT_LOGGED_ON;
    });
}

QND_EXPORT uint32_t qx_list_app_dirs(uint32_t h, char names[][8], int32_t* count) {
    return framed(h, [&]() -> uint32_t {
        AppHeader header{};
        if (const uint32_t rc = read_app_header(h, &header)) return rc;
        // header.dirs is clamped to kMaxDirs, so names needs at most kMaxDirs rows of 8 bytes.
        // When names is null the loop is skipped, but the count is still reported.
        const uint32_t dirs = header.dirs < kMaxDirs ? header.dirs : kMaxDirs;
        for (uint32_t i = 0; i < dirs && names; ++i) {
            DirEntry d{};
            if (const uint32_t rc = read_dir(h, i, &d)) return rc;
            std::memcpy(names[i], d.name, 8);
        }
        if (count) *count = static_cast<int32_t>(dirs);
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_get_dir_info(uint32_t h, const char* dir_name, dir_info* out) {
    return framed(h, [&]() -> uint32_t {
        DirEntry d{};
        if (const uint32_t rc = find_dir(h, dir_name, nullptr, &d)) return rc;
        if (d.type > 1) return fail(QX_E_INTERNAL_RANGE, h, 0, "qx_get_dir_info", dir_name, "dir type has an illegal value");
        if (out) {
            out->type = d.type;
            out->files = d.files;
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_get_dir_tab_info(uint32_t h, dir_tab_info* out) {
    return framed(h, [&]() -> uint32_t {
        AppHeader header{};
        if (const uint32_t rc = read_app_header(h, &header)) return rc;
        // The first member starts at kMaxDirs and the tallies start at zero. out is written only
        // if every directory has type 0 or 1.
        dir_tab_info info{kMaxDirs, 0, 0, 0};
        const uint32_t dirs = header.dirs < kMaxDirs ? header.dirs : kMaxDirs;
        info.dirs = dirs;
        for (uint32_t i = 0; i < dirs; ++i) {
            DirEntry d{};
            if (const uint32_t rc = read_dir(h, i, &d)) return rc;
            if (d.type == 0) {
                info.dirs_without_code += 1;
            } else if (d.type == 1) {
                info.dirs_with_code += 1;
            } else {
                return fail(QX_E_INTERNAL_RANGE, h, 0, "qx_get_dir_tab_info", "", "dir type has an illegal value");
            }
        }
        if (out) *out = info;
        return QX_OK;
    });
}

// Both size arguments are ignored. The call only reports whether the header leaves room for
// another directory, and allocates nothing.
QND_EXPORT uint32_t qx_alloc_app_dirs(uint32_t h, uint32_t, uint32_t) {
    return framed(h, [&]() -> uint32_t {
        AppHeader header{};
        if (const uint32_t rc = read_app_header(h, &header)) return rc;
        if (header.dirs >= kMaxDirs)
            return fail(QX_E_NO_DIR_ROOM, h, 0, "qx_alloc_app_dirs", "", "Unable to create any more application directories");
        return QX_OK;
    });
}
