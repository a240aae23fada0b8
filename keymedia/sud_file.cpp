/*
 * Reads and writes the special-user-data record as one slot-sized block whose first 4 bytes hold
 * the data length. Both directions first read the file's protection byte, then pick the plain,
 * enciphered or checked-slot reader or writer, so the same protection governs both sides.
 */
#include "keymedia/sud_file.hpp"

#include <cstring>

#include "keymedia/bytes.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/masking.hpp"
#include "keymedia/qxsoft32.h"
#include "keymedia/records.hpp"

namespace qnd::keymedia {
namespace {

// A checked slot keeps its last 16 bytes for the check value.
std::uint32_t data_room(std::uint8_t protection) {
    // The 4 subtracted is the u32 length prefix, so the limit counts data bytes only.
    return protection == 2 ? layout::kSlotData - 4 : layout::kSlot - 4;
}

// An over-long length is reported as a key-file error naming the key file path, not as a caller
// error.
std::uint32_t too_long(std::uint32_t h) {
    return fail(QX_E_KEY_FILE, h, 0, "sud_file", entry(h).key_file_path,
                "Bad special user data file; file too long");
}

}  // namespace

std::uint32_t read_sud(std::uint32_t h, const std::uint8_t key[8], std::uint8_t* out, std::uint32_t room,
                       std::uint32_t* length) {
    std::uint8_t protection = 0;
    // Any protection value other than 1 or 2 falls through to the plain read below.
    if (const std::uint32_t rc = read_sud_protection(h, &protection)) return rc;
    Secret<layout::kSlot> slot;
    std::uint32_t rc = QX_OK;
    if (protection == 2) {
        rc = read_checked_slot(h, layout::kSpecialUserData, slot.data());
    } else if (protection == 1) {
        rc = read_enciphered(h, layout::kSpecialUserData, layout::kSlot, slot.data(), key);
    } else {
        rc = file_read(h, layout::kSpecialUserData, layout::kSlot, slot.data());
    }
    if (rc != QX_OK) return rc;
    const std::uint32_t stored = get_u32(slot.data());
    // A stored length beyond what the slot can hold means a damaged record, checked before the
    // caller's buffer size.
    if (stored > data_room(protection)) return too_long(h);
    *length = stored;
    // *length is set before this check, so a caller with a small buffer still learns the needed
    // size.
    if (stored > room)
        return fail(QX_E_SUD_BUFFER_SMALL, h, 0, "get_special_user_data", "",
                    "Special user info file is larger than the given data buffer");
    std::memcpy(out, slot.data() + 4, stored);
    // A terminating zero is added only when there is room; when stored equals room the data fills
    // the buffer with no terminator.
    if (stored < room) out[stored] = 0;
    return QX_OK;
}

std::uint32_t write_sud(std::uint32_t h, const std::uint8_t key[8], const std::uint8_t* data,
                        std::uint32_t length) {
    // Null or empty data writes nothing and leaves the stored file as it was.
    if (data == nullptr || length == 0) return QX_OK;
    std::uint8_t protection = 0;
    if (const std::uint32_t rc = read_sud_protection(h, &protection)) return rc;
    if (length > data_room(protection)) return too_long(h);
    Secret<layout::kSlot> slot;
    // The whole slot is written whatever the length, so only the prefix tells readers where the
    // data ends.
    put_u32(slot.data(), length);
    std::memcpy(slot.data() + 4, data, length);
    if (protection == 2) return write_checked_slot(h, layout::kSpecialUserData, slot.data());
    if (protection == 1) return write_enciphered(h, layout::kSpecialUserData, layout::kSlot, slot.data(), key);
    return file_write(h, layout::kSpecialUserData, layout::kSlot, slot.data());
}

}  // namespace qnd::keymedia
