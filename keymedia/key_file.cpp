/*
 * Keeps one in-memory image of each handle's key file, loaded on first access and cleared when the
 * outermost KeyFileBatch ends. Reads and writes go to the image, and writes mark it dirty. The
 * outermost batch's finish stores each dirty image with one file replacement, or after a failed
 * export puts back the file as read, except for its attempt counter. On this rest checked slots,
 * whose last 16 bytes are the enciphered MD5 of the data, enciphered blocks, the empty marker, the
 * state byte and the formatting of a new medium.
 */
#include "keymedia/key_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "keymedia/bytes.hpp"
#include "keymedia/calendar.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/masking.hpp"
#include "keymedia/parameters.hpp"
#include "keymedia/qxsoft32.h"
#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"

namespace qnd::keymedia {
namespace {

namespace fs = std::filesystem;

// Thirty-two bytes written into a new or cleared medium. test_empty compares a file's first 32
// bytes against them.
constexpr std::uint8_t kEmptyMarker[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           'I', ' ', 'a', 'm', ' ', 'e', 'm', 'p', 't', 'y'};

// The path as the caller gave it, used only in error messages; the image itself reads the
// canonical path.
std::string_view shown_path(std::uint32_t h) { return entry(h).key_file_path; }

// The key file of one handle as this export sees it.
struct Image {
    // Set on the first access in a batch, so the file is read at most once per export.
    bool loaded = false;
    bool exists = false;      // there, or made by this export
    int open_error = 0;       // why it could not be read, when it could not
    // Set by any change to bytes and cleared by a successful store.
    bool dirty = false;
    std::string path;         // where it was read, and is written back
    std::string bytes;
    std::string original;     // as read, for a failed export

    // Both copies are wiped before the reset, so key bytes do not stay behind in the string
    // buffers.
    void clear() {
        wipe(bytes.data(), bytes.size());
        wipe(original.data(), original.size());
        *this = Image{};
    }
};

// Touched only under the kit's lock.
std::array<Image, kHandles> g_images;
// Nesting depth of KeyFileBatch; 0 means the call is outside any export.
int g_depth = 0;

Image& image(std::uint32_t h) {
    Image& im = g_images[h];
    if (im.loaded) return im;
    im.loaded = true;
    im.path = entry(h).canonical_path;
    // Reads are capped at kLargestFile. Each failure is kept as an errno in open_error, with
    // ENOENT or EIO filled in when the reader gives no code.
    const ReadResult r = read_regular_file(im.path, layout::kLargestFile);
    switch (r.status) {
        case ReadStatus::Ok:
            im.exists = true;
            im.bytes = r.bytes;
            im.original = r.bytes;
            break;
        case ReadStatus::NotFound: im.open_error = r.error != 0 ? r.error : ENOENT; break;
        case ReadStatus::NotRegular: im.open_error = EINVAL; break;
        case ReadStatus::TooLarge: im.open_error = EFBIG; break;
        case ReadStatus::Failed: im.open_error = r.error != 0 ? r.error : EIO; break;
    }
    return im;
}

// Only a missing file may be made. One that is there but unreadable, such as a file that is too
// large or not regular, is never written over.
bool may_create(const Image& im) { return im.exists || im.open_error == ENOENT; }

// Where the bytes go: a key file reached through a link is written where the
// link leads, as it always was.
fs::path write_target(const std::string& path) {
    // Errors are ignored: a link that cannot be resolved, or a path that is no link, is written as
    // given.
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path real = fs::canonical(path, ec);
        if (!ec) return real;
    }
    return path;
}

// 0, or the errno of the failed replacement (the file then stays as it was).
// A new file whose folder could not be flushed stands, and is what every
// later call reads: the change is made (a password is then in force).
int store(Image& im, const std::string& bytes) {
    const ReplaceResult r = replace_file(write_target(im.path), bytes, NewFileMode::KeepExistingElsePrivate);
    // After a replacement, original follows the new bytes, so a later failure in the same export
    // falls back to this state.
    if (r.replaced()) {
        im.original = bytes;
        im.dirty = false;
    }
    return r.error;
}

std::uint32_t write_failure(std::uint32_t h, int err, std::uint32_t code) {
    return fail(code, h, static_cast<std::uint32_t>(err), "qxs_fwrite", shown_path(h), "fwrite failed");
}

// What a failed export leaves: the file as it was, but for the attempt
// counter.
std::string kept_after_failure(const Image& im) {
    std::string kept = im.original;
    // Only the two counter bytes are taken from the changed image, and only when both copies are
    // long enough. Example: a wrong password counted and then a failed export keeps the new count
    // and reverts everything else.
    if (kept.size() >= layout::kAttempts + 2 && im.bytes.size() >= layout::kAttempts + 2)
        kept.replace(layout::kAttempts, 2, im.bytes, layout::kAttempts, 2);
    return kept;
}

// Runs `body` on the handle's image; outside any export (tests, tools) the
// access is an export of its own.
template <class F>
std::uint32_t with_image(std::uint32_t h, F&& body) {
    // Inside an export, that export's batch does the storing. Outside one, a batch of its own
    // loads, runs and stores.
    if (g_depth > 0) return body(image(h));
    KeyFileBatch batch;
    return batch.finish(body(image(h)));
}

std::uint32_t open_failure(std::uint32_t h, const Image& im) {
    return fail(QX_E_KEY_FILE, h, static_cast<std::uint32_t>(im.open_error), "qxs_fopen", shown_path(h),
                "fopen returned a NULL");
}

// Digits are produced most significant first. Example: 512 = 1*343 + 3*49 + 3*7 + 1 gives "1331".
std::string base7(std::uint32_t v) {
    if (v == 0) return "0";
    std::string s;
    while (v > 0) {
        s.insert(s.begin(), static_cast<char>('0' + v % 7));
        v /= 7;
    }
    return s;
}

// The check is the MD5 of the slot's first kSlotData bytes, enciphered under the key of its
// offset. The same data moved to another offset therefore fails the check.
void slot_check(std::uint32_t offset, const std::uint8_t* data, std::uint8_t check[16]) {
    Secret<8> key;
    offset_key(offset, key.data());
    digest(DigestType::Md5, data, layout::kSlotData, check);
    stream_cipher(key.data(), check, 16, false);
}

}  // namespace

KeyFileBatch::KeyFileBatch() { ++g_depth; }

KeyFileBatch::~KeyFileBatch() {
    // Only the outermost batch's end clears the images, wiping their bytes.
    if (--g_depth > 0) return;
    for (Image& im : g_images) im.clear();
}

std::uint32_t KeyFileBatch::finish(std::uint32_t result) {
    // Only the outermost batch writes, and only once. An inner finish returns its result
    // unchanged.
    if (finished_ || g_depth != 1) return result;
    finished_ = true;
    std::uint32_t outcome = result;
    for (std::uint32_t h = 0; h < kHandles; ++h) {
        Image& im = g_images[h];
        if (!im.dirty) continue;
        // After a failed export, only the counter change is stored, and only when it differs from
        // the file as read. A store error here is ignored, and the failure stands.
        if (result != QX_OK) {
            const std::string kept = kept_after_failure(im);
            if (kept != im.original) (void)store(im, kept);
            continue;
        }
        // The first store error turns a success into a write failure. Later images are still
        // stored.
        if (const int err = store(im, im.bytes); err != 0 && outcome == QX_OK)
            outcome = write_failure(h, err, QX_E_KEY_FILE);
    }
    return outcome;
}

std::uint32_t write_back(std::uint32_t h, std::uint32_t failure) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        // Stores at once, within the export, so the outermost finish later finds the image clean.
        if (!im.dirty) return QX_OK;
        const int err = store(im, im.bytes);
        return err == 0 ? QX_OK : write_failure(h, err, failure);
    });
}

std::uint32_t file_read(std::uint32_t h, std::uint32_t offset, std::size_t length, void* buffer) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        // A missing key file is reported, never created by a read.
        if (!im.exists) return open_failure(h, im);
        // Compares length with the room left after offset, so the sum is never formed. Example:
        // size 100, offset 90, length 20 fails because 20 > 10.
        if (offset > im.bytes.size() || length > im.bytes.size() - offset)
            return fail(QX_E_KEY_FILE, h, 0, "qxs_fread", shown_path(h), "fread failed");
        std::memcpy(buffer, im.bytes.data() + offset, length);
        return QX_OK;
    });
}

std::uint32_t file_write(std::uint32_t h, std::uint32_t offset, std::size_t length, const void* buffer) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        if (!im.exists) return open_failure(h, im);
        // A write may extend the image up to kLargestFile, with any gap filled by zeros.
        if (offset + length > layout::kLargestFile)
            return fail(QX_E_KEY_FILE, h, 0, "qxs_fwrite", shown_path(h), "fwrite failed");
        if (im.bytes.size() < offset + length) im.bytes.resize(offset + length, '\0');
        std::memcpy(im.bytes.data() + offset, buffer, length);
        im.dirty = true;
        return QX_OK;
    });
}

void offset_key(std::uint32_t offset, std::uint8_t key[8]) {
    const std::string text = base7(offset);
    std::uint8_t md[16];
    // The key is the first 8 bytes of the MD5 of the offset in base 7. Example: offset 512 hashes
    // "1331".
    digest(DigestType::Md5, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), md);
    std::memcpy(key, md, 8);
    wipe(md, sizeof md);
}

std::uint32_t write_checked_slot(std::uint32_t h, std::uint32_t offset, std::uint8_t slot[256]) {
    // The check is written into the caller's slot in place, in its last 16 bytes, before all 256
    // bytes are written.
    slot_check(offset, slot, slot + layout::kSlotData);
    return file_write(h, offset, layout::kSlot, slot);
}

std::uint32_t read_checked_slot(std::uint32_t h, std::uint32_t offset, std::uint8_t slot[256]) {
    if (const std::uint32_t rc = file_read(h, offset, layout::kSlot, slot)) return rc;
    std::uint8_t check[16];
    slot_check(offset, slot, check);
    if (std::memcmp(check, slot + layout::kSlotData, 16) != 0)
        return fail(QX_E_KEY_FILE, h, offset, "get_wrt_block", shown_path(h),
                    "Key file has been corrupted or tamperred with");
    return QX_OK;
}

std::uint32_t write_enciphered(std::uint32_t h, std::uint32_t offset, std::size_t length, std::uint8_t* buffer,
                               const std::uint8_t key[8]) {
    // The caller's buffer is enciphered in place and holds ciphertext after the call.
    stream_cipher(key, buffer, length, false);
    return file_write(h, offset, length, buffer);
}

std::uint32_t read_enciphered(std::uint32_t h, std::uint32_t offset, std::size_t length, std::uint8_t* buffer,
                              const std::uint8_t key[8]) {
    if (const std::uint32_t rc = file_read(h, offset, length, buffer)) return rc;
    stream_cipher(key, buffer, length, true);
    return QX_OK;
}

std::uint32_t media_available(std::uint32_t h) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        if (im.exists) return QX_OK;
        // A missing file that may be created is stored at once, outside the batch. If that store
        // fails, the image goes back to missing.
        if (!may_create(im)) return QX_E_UNAVAILABLE;
        // The new medium is made on disk at once: availability means a file.
        im.bytes.assign(reinterpret_cast<const char*>(kEmptyMarker), sizeof kEmptyMarker);
        im.exists = true;
        im.dirty = true;
        if (store(im, im.bytes) == 0) return QX_OK;
        im.exists = false;
        im.dirty = false;
        im.bytes.clear();
        return QX_E_UNAVAILABLE;
    });
}

std::uint32_t media_status(std::uint32_t h) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        if (!im.exists) return QX_E_NOT_FORMATTED;
        const std::string& b = im.bytes;
        // A file shorter than 10 bytes, or without the magic in its first 8, is not formatted.
        // State 1 means formatted without keys and 2 means keyed; anything else, 0 included, is
        // not formatted.
        if (b.size() < 10 || std::memcmp(b.data(), kMagic, 8) != 0) return QX_E_NOT_FORMATTED;
        if (b[layout::kStateByte] == 1) return QX_E_NO_KEYS;
        if (b[layout::kStateByte] == 2) return QX_OK;
        return QX_E_NOT_FORMATTED;
    });
}

std::uint32_t write_empty_marker(std::uint32_t h) {
    // Only the image changes here; write_back or the batch's end stores it.
    return with_image(h, [&](Image& im) -> std::uint32_t {
        // A file that is there but could not be read is never replaced.
        if (!may_create(im)) return QX_E_CLEAR_FAILED;
        wipe(im.bytes.data(), im.bytes.size());
        im.bytes.assign(reinterpret_cast<const char*>(kEmptyMarker), sizeof kEmptyMarker);
        im.exists = true;
        im.dirty = true;
        return QX_OK;
    });
}

std::uint32_t test_empty(std::uint32_t h) {
    return with_image(h, [&](Image& im) -> std::uint32_t {
        // A missing file, or one shorter than the marker, counts as not empty.
        if (!im.exists || im.bytes.size() < sizeof kEmptyMarker) return QX_E_NOT_EMPTY;
        return std::memcmp(im.bytes.data(), kEmptyMarker, sizeof kEmptyMarker) == 0 ? QX_OK : QX_E_NOT_EMPTY;
    });
}

std::uint32_t write_state_byte(std::uint32_t h, std::uint8_t state) {
    return file_write(h, layout::kStateByte, 1, &state);
}

void make_verifier(const std::uint8_t key[16], std::uint8_t out[8]) {
    // Eight fixed bytes enciphered under the access key, so a candidate key can be tested by
    // building its verifier and comparing.
    std::memcpy(out, "VNDIRCOD", 8);
    stream_cipher(key, out, 8, false);
}

std::uint32_t format_medium(std::uint32_t h, const std::uint8_t access_key[16]) {
    // Either the medium is cleared first, or it must already be empty.
    if (int_param(param::kClearBeforeFormat) != 0) {
        if (const std::uint32_t rc = write_empty_marker(h)) return rc;
    } else if (const std::uint32_t rc = test_empty(h)) {
        return rc;
    }

    // The whole header is built on the stack and written in one file_write. The state byte stays 0
    // until the last step, and on any failure the batch keeps the file as it was.
    std::uint8_t image[layout::kFormattedSize] = {};
    std::memcpy(image, kMagic, 8);
    image[8] = 1;   // media version
    image[9] = 0;   // being formatted
    put_u32(image + 10, 256);
    put_u32(image + 14, 0);

    std::uint8_t* g = image + layout::kGeneral;
    g[0] = 'V';
    g[1] = 'N';
    g[2] = 1;
    const std::uint32_t created = now_seconds();
    put_u32(g + 3, created);
    put_u32(g + 7, created);
    g[11] = 10;
    struct Descriptor {
        std::uint8_t id, protection;
        std::uint16_t length;
        std::uint32_t offset;
    };
    std::uint8_t sud_protection = 0;
    if (int_param(param::kSudEnciphered) != 0) {
        sud_protection = 1;
    } else if (int_param(param::kSudChecked) != 0) {
        sud_protection = 2;
    }
    // Ten 8-byte descriptors, from g+22: id, protection, length and offset. The offsets step by
    // 256, the size of one slot each. The data block's protection follows the parameters: 1 when
    // enciphered, else 2 when checked, else 0.
    const Descriptor descriptors[10] = {
        {129, 2, 100, 512}, {130, 1, 140, 768}, {131, 2, 136, 1024}, {132, 0, 172, 1280},
        {133, 1, 24, 1536},
        {134, sud_protection, static_cast<std::uint16_t>(int_param(param::kSudLength)), 1792},
        {135, 1, 56, 2048}, {136, 2, 14, 2304}, {137, 2, 100, 2560}, {138, 2, 70, 2816},
    };
    for (std::size_t i = 0; i < 10; ++i) {
        std::uint8_t* d = g + 22 + 8 * i;
        d[0] = descriptors[i].id;
        d[1] = descriptors[i].protection;
        put_u16(d + 2, descriptors[i].length);
        put_u32(d + 4, descriptors[i].offset);
    }
    make_verifier(access_key, image + layout::kVerifier);
    // Halving and then doubling rounds an odd limit down. Example: a limit of 5 gives half 2, and
    // the counter starts at 4.
    const std::uint32_t half_limit = static_cast<std::uint32_t>(int_param(param::kAttemptLimit)) / 2;
    put_u16(image + layout::kAttempts, 2 * half_limit);

    std::uint8_t* a = image + layout::kAppHeader;
    put_u16(a, 0);
    put_u16(a + 2, 0);
    put_u32(a + 4, layout::kFileData);
    put_u32(a + 8, layout::kDirTable);
    put_u32(a + 12, layout::kFileEntries);
    put_u32(a + 16, layout::kFileData);

    if (const std::uint32_t rc = file_write(h, 0, sizeof image, image)) return rc;

    // The expiration slot holds half the attempt limit, the minimum password length and 7, and is
    // written with its check.
    std::uint8_t slot[layout::kSlot] = {};
    put_u16(slot + 8, half_limit);
    put_u16(slot + 10, static_cast<std::uint32_t>(int_param(param::kMinPasswordLength)));
    put_u16(slot + 12, 7);
    if (const std::uint32_t rc = write_checked_slot(h, layout::kExpiration, slot)) return rc;
    // State 1 means formatted without keys, which media_status reports as QX_E_NO_KEYS.
    return write_state_byte(h, 1);
}

}  // namespace qnd::keymedia
