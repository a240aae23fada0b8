/*
 * Keeps application directories and their numbered files inside the key file of handle h. A
 * 20-byte header at layout::kAppHeader holds the directory and file-entry counts and next_free,
 * the start of the next unused data area. Directories fill a table of 32-byte slots in order. File
 * entries are appended to their own table, and each directory chains its files newest first
 * through next offsets. Callers create a directory before its files; reads and writes find the
 * directory, then the file, check the range and access bits, and rewrite the whole file's data.
 */
#include "keymedia/app_files.hpp"

#include <cstring>

#include "keymedia/bytes.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/frame.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/masking.hpp"

namespace qnd::keymedia {
namespace {

// Both entries take 32 bytes on disk, though the fields use 23 bytes for a directory and 16 for a
// file; the rest stays zero because the write buffers start zeroed.
constexpr std::uint32_t kDirEntrySize = 32;
constexpr std::uint32_t kFileEntrySize = 32;

// Stored names need no terminator; strnlen stops at 8, so a name filling all 8 bytes still
// measures 8.
std::size_t name_length(const char* name) { return strnlen(name, 8); }

// Only the first 8 characters count, so "ABCDEFGHX" matches a stored "ABCDEFGH", while a shorter
// name matches only a stored name with a NUL right after it.
bool same_name(const char* given, const char* stored) { return std::strncmp(given, stored, 8) == 0; }

// Takes a byte offset rather than a slot index, because chains link entries by offset; number,
// attributes, size and access each come from two bytes.
std::uint32_t read_file_entry(std::uint32_t h, std::uint32_t offset, FileEntry* out) {
    std::uint8_t b[kFileEntrySize];
    if (const std::uint32_t rc = file_read(h, offset, sizeof b, b)) return rc;
    out->number = get_u16(b);
    out->attributes = get_u16(b + 2);
    out->size = get_u16(b + 4);
    out->access = get_u16(b + 6);
    out->data_offset = get_u32(b + 8);
    out->next = get_u32(b + 12);
    return QX_OK;
}

std::uint32_t write_file_entry(std::uint32_t h, std::uint32_t offset, const FileEntry& in) {
    std::uint8_t b[kFileEntrySize] = {};
    put_u16(b, in.number);
    put_u16(b + 2, in.attributes);
    put_u16(b + 4, in.size);
    put_u16(b + 6, in.access);
    put_u32(b + 8, in.data_offset);
    put_u32(b + 12, in.next);
    return file_write(h, offset, sizeof b, b);
}

// A logged-on handle may always create; otherwise only a type-1 directory whose supervisor was
// presented. The 9-byte copy gives supervisor_presented a terminated name even when the stored one
// fills 8 bytes.
bool dir_permits_creation(std::uint32_t h, const DirEntry& dir) {
    if (is_logged_on(h) == QX_OK) return true;
    char name[9] = {};
    std::memcpy(name, dir.name, 8);
    return dir.type == 1 && supervisor_presented(h, name);
}

// File data is kept enciphered under a key of its offset unless its access
// bits are 0.
std::uint32_t read_file_data(std::uint32_t h, const FileEntry& f, std::uint8_t* data) {
    // The size comes from two bytes of the key file and can reach 65535, past the kMaxFileSize
    // bytes the caller's buffer holds.
    if (f.size > kMaxFileSize) return QX_E_KEY_FILE;
    if (f.access == 0) return file_read(h, f.data_offset, f.size, data);
    Secret<8> key;
    offset_key(f.data_offset, key.data());
    return read_enciphered(h, f.data_offset, f.size, data, key.data());
}

// Uses the same offset-derived key as read_file_data, so a later read deciphers what this writes.
std::uint32_t write_file_data(std::uint32_t h, const FileEntry& f, std::uint8_t* data) {
    if (f.access == 0) return file_write(h, f.data_offset, f.size, data);
    Secret<8> key;
    offset_key(f.data_offset, key.data());
    return write_enciphered(h, f.data_offset, f.size, data, key.data());
}

// Because & binds tighter than &&, each test is (bits & flag) && state. For example, bits 5
// (kReadLogon | kReadSupervisor) let a logged-on or supervisor handle read, and let nobody write.
std::uint32_t check_perm(std::uint32_t h, FileOp op, const char* dir_name, std::uint32_t bits) {
    const bool logged_on = is_logged_on(h) == QX_OK;
    const bool supervisor = supervisor_presented(h, dir_name);
    if (op == FileOp::Read) {
        if ((bits & access::kReadLogon && logged_on) || (bits & access::kReadSupervisor && supervisor))
            return QX_OK;
        return fail(QX_E_NOT_LOGGED_ON, h, 0, "check_perm(READ_FILE ...)", dir_name,
                    "Unable to access application file because not logged on");
    }
    if (op == FileOp::Write) {
        if ((bits & access::kWriteLogon && logged_on) || (bits & access::kWriteSupervisor && supervisor))
            return QX_OK;
        return fail(QX_E_NOT_LOGGED_ON, h, 0, "check_perm(WRITE_FILE ...)", dir_name,
                    "Unable to access application file because not logged on");
    }
    // Reached only for an op that is neither Read nor Write.
    return fail(QX_E_INTERNAL_RANGE, h, 0, "check_perm", "", "read_write has an illegal value");
}

}  // namespace

// Two 16-bit counts, then four 32-bit offsets, in the same order write_app_header uses.
std::uint32_t read_app_header(std::uint32_t h, AppHeader* out) {
    std::uint8_t b[20];
    if (const std::uint32_t rc = file_read(h, layout::kAppHeader, sizeof b, b)) return rc;
    out->dirs = get_u16(b);
    out->file_entries = get_u16(b + 2);
    out->next_free = get_u32(b + 4);
    out->dir_table = get_u32(b + 8);
    out->file_table = get_u32(b + 12);
    out->data_start = get_u32(b + 16);
    return QX_OK;
}

std::uint32_t write_app_header(std::uint32_t h, const AppHeader& in) {
    std::uint8_t b[20];
    put_u16(b, in.dirs);
    put_u16(b + 2, in.file_entries);
    put_u32(b + 4, in.next_free);
    put_u32(b + 8, in.dir_table);
    put_u32(b + 12, in.file_table);
    put_u32(b + 16, in.data_start);
    return file_write(h, layout::kAppHeader, sizeof b, b);
}

// Slot i sits at kDirTable + 32 * i with no bound check here; callers keep i below kMaxDirs.
std::uint32_t read_dir(std::uint32_t h, std::uint32_t index, DirEntry* out) {
    std::uint8_t b[kDirEntrySize];
    if (const std::uint32_t rc = file_read(h, layout::kDirTable + kDirEntrySize * index, sizeof b, b)) return rc;
    std::memcpy(out->name, b, 8);
    out->type = b[8];
    std::memcpy(out->code_check, b + 9, 8);
    out->files = get_u16(b + 17);
    out->first = get_u32(b + 19);
    return QX_OK;
}

std::uint32_t write_dir(std::uint32_t h, std::uint32_t index, const DirEntry& in) {
    std::uint8_t b[kDirEntrySize] = {};
    std::memcpy(b, in.name, 8);
    b[8] = in.type;
    std::memcpy(b + 9, in.code_check, 8);
    put_u16(b + 17, in.files);
    put_u32(b + 19, in.first);
    return file_write(h, layout::kDirTable + kDirEntrySize * index, sizeof b, b);
}

// The scan stops at the first empty name, because make_app_dir fills slots without gaps. A null or
// empty name is reported under open_application whatever the caller.
std::uint32_t find_dir(std::uint32_t h, const char* name, std::uint32_t* index, DirEntry* out) {
    if (name == nullptr || name[0] == '\0')
        return fail(QX_E_BAD_ARGUMENT, h, 0, "open_application", "", "Invalid application name");
    for (std::uint32_t i = 0; i < kMaxDirs; ++i) {
        DirEntry d{};
        if (const std::uint32_t rc = read_dir(h, i, &d)) return rc;
        if (d.name[0] == '\0') return QX_E_DIR_NOT_FOUND;
        if (same_name(name, d.name)) {
            if (index) *index = i;
            if (out) *out = d;
            return QX_OK;
        }
    }
    return QX_E_DIR_NOT_FOUND;
}

// The digest covers at most 8 characters of name, the same part the directory stores; code must
// point to 8 bytes.
void supervisor_code_check(const char* name, const std::uint8_t code[8], std::uint8_t out[8]) {
    std::uint8_t md[16];
    digest(DigestType::Md5, reinterpret_cast<const std::uint8_t*>(name), name_length(name), md);
    stream_cipher(code, md, sizeof md, false);
    std::memcpy(out, md + 8, 8);
}

// The recorded count is capped at kSupervisorSlots, so a count larger than the slots never reads
// past them.
bool supervisor_presented(std::uint32_t h, const char* dir_name) {
    const MediaHandleEntry& e = entry(h);
    for (std::int32_t i = 0; i < e.supervisor_logon_count && i < static_cast<std::int32_t>(kSupervisorSlots); ++i)
        if (same_name(dir_name, e.supervisor_logons[i].directory_name)) return true;
    return false;
}

// The duplicate check comes before the room check, so an existing name reports QX_E_DIR_EXISTS
// even when the table is full. The new slot is header.dirs, which keeps slots without gaps.
std::uint32_t make_app_dir(std::uint32_t h, const char* name, std::uint32_t type, const std::uint8_t* code) {
    if (is_logged_on(h) != QX_OK) return QX_E_NOT_LOGGED_ON;
    std::uint32_t rc = find_dir(h, name, nullptr, nullptr);
    if (rc == QX_OK)
        return fail(QX_E_DIR_EXISTS, h, 0, "mk_app_dir", name, "Directory already exists for this application");
    if (rc != QX_E_DIR_NOT_FOUND) return rc;
    AppHeader header{};
    if ((rc = read_app_header(h, &header)) != QX_OK) return rc;
    if (header.dirs >= kMaxDirs)
        return fail(QX_E_NO_DIR_ROOM, h, 0, "mk_app_dir", name, "Unable to create any more application directories");
    DirEntry d{};
    std::memcpy(d.name, name, name_length(name));
    d.type = static_cast<std::uint8_t>(type);
    // Only type 1 gets a check value, and then code must be non-null; other types keep eight zero
    // bytes.
    if (type == 1) supervisor_code_check(name, code, d.code_check);
    if ((rc = write_dir(h, header.dirs, d)) != QX_OK) return rc;
    header.dirs += 1;
    return write_app_header(h, header);
}

// Follows next offsets from dir.first until it reaches 0.
std::uint32_t find_file(std::uint32_t h, const DirEntry& dir, std::int32_t number, FileEntry* out) {
    std::uint32_t at = dir.first;
    // A damaged chain cannot hold more entries than the table does.
    for (std::uint32_t steps = 0; at != 0 && steps < kMaxFileEntries; ++steps) {
        FileEntry f{};
        if (const std::uint32_t rc = read_file_entry(h, at, &f)) return rc;
        if (f.number == static_cast<std::uint32_t>(number)) {
            if (out) *out = f;
            return QX_OK;
        }
        at = f.next;
    }
    return QX_E_FILE_NOT_IN_DIR;
}

// The steps run in order: find the directory, check permission, reject a duplicate number, check
// table room. The new entry heads the directory's chain, and data space is bumped from next_free
// and never handed back. Example: with next_free 4096 and size 100, the data takes bytes
// 4096..4195 and next_free becomes 4196.
std::uint32_t create_app_file(std::uint32_t h, const char* dir_name, std::int32_t number, std::int32_t size,
                              std::uint32_t attributes, std::uint32_t access_bits) {
    std::uint32_t index = 0;
    DirEntry dir{};
    std::uint32_t rc = find_dir(h, dir_name, &index, &dir);
    if (rc != QX_OK) return rc;
    if (!dir_permits_creation(h, dir)) return QX_E_NOT_LOGGED_ON;
    rc = find_file(h, dir, number, nullptr);
    if (rc == QX_OK)
        return fail(QX_E_FILE_EXISTS, h, 0, "qx_create_file", dir_name,
                    "Application file already exists in the directory");
    if (rc != QX_E_FILE_NOT_IN_DIR) return rc;
    AppHeader header{};
    if ((rc = read_app_header(h, &header)) != QX_OK) return rc;
    // A full file table is reported as QX_E_BAD_ARGUMENT.
    if (header.file_entries >= kMaxFileEntries)
        return fail(QX_E_BAD_ARGUMENT, h, 0, "qx_create_file", dir_name, "Too many application files");
    FileEntry f{};
    f.number = static_cast<std::uint32_t>(number);
    // Attributes and access are cut to the 16 bits the entry stores.
    f.attributes = attributes & 0xFFFF;
    f.size = static_cast<std::uint32_t>(size);
    f.access = access_bits & 0xFFFF;
    f.data_offset = header.next_free;
    f.next = dir.first;
    // Entries are appended by count, so the new entry's offset follows directly from file_entries.
    const std::uint32_t entry_offset = layout::kFileEntries + kFileEntrySize * header.file_entries;
    if ((rc = write_file_entry(h, entry_offset, f)) != QX_OK) return rc;
    header.file_entries += 1;
    header.next_free += f.size;
    if ((rc = write_app_header(h, header)) != QX_OK) return rc;
    dir.files += 1;
    dir.first = entry_offset;
    if ((rc = write_dir(h, index, dir)) != QX_OK) return rc;
    // The zeros go through write_file_data, so an enciphered file starts as ciphertext that a
    // later read deciphers back to zeros.
    std::uint8_t zeros[kMaxFileSize] = {};
    return write_file_data(h, f, zeros);
}

// Both directions read and decipher the whole file into a kMaxFileSize buffer; a write patches
// that buffer and rewrites the whole file.
std::uint32_t read_write_file(FileOp op, std::uint32_t h, const char* dir_name, std::int32_t number,
                              std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer) {
    DirEntry dir{};
    std::uint32_t rc = find_dir(h, dir_name, nullptr, &dir);
    if (rc != QX_OK) return rc;
    // File numbers run from 1 to 255.
    if (number < 1 || number > 255) return fail(QX_E_BAD_FILE_ARG, h, 0, "read_write_file", dir_name, "Invalid file name");
    FileEntry f{};
    rc = find_file(h, dir, number, &f);
    if (rc == QX_E_FILE_NOT_IN_DIR)
        return fail(QX_E_BAD_FILE_ARG, h, 0, "read_write_file", dir_name,
                    "Application file not found in the given application directory");
    if (rc != QX_OK) return rc;
    // The sum is taken in 64 bits so an offset near 2^32 cannot wrap past the check. Example: for
    // size 100, offset 90 with length 10 passes, while length 11 fails.
    if (static_cast<std::uint64_t>(offset) + length > f.size)
        return fail(QX_E_BAD_ARGUMENT, h, length, "read_write_file", dir_name,
                    "Trying to write/read beyon the end of file");
    if ((rc = check_perm(h, op, dir_name, f.access)) != QX_OK) return rc;
    // The null check comes after the permission check and applies only when length > 0, so a
    // zero-length call with a null buffer succeeds.
    if (length > 0 && buffer == nullptr) return QX_E_BAD_ARGUMENT;
    Secret<kMaxFileSize> data;
    if ((rc = read_file_data(h, f, data.data())) != QX_OK) return rc;
    if (op == FileOp::Read) {
        if (length) std::memcpy(buffer, data.data() + offset, length);
        return QX_OK;
    }
    if (length) std::memcpy(data.data() + offset, buffer, length);
    return write_file_data(h, f, data.data());
}

}  // namespace qnd::keymedia
