#include "keymedia/key_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "keymedia/bytes.hpp"
#include "keymedia/calendar.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/masking.hpp"
#include "keymedia/parameters.hpp"
#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {
namespace {

constexpr std::uint8_t kEmptyMarker[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           'I', ' ', 'a', 'm', ' ', 'e', 'm', 'p', 't', 'y'};

const char* path_of(std::uint32_t h) { return entry(h).canonical_path; }
std::string_view shown_path(std::uint32_t h) { return entry(h).key_file_path; }

class File {
public:
    File(std::uint32_t h, const char* mode) : h_(h) {
        if (std::strcmp(mode, "wb") == 0) {
            // A new key file is the user's alone.
            const int fd = ::open(path_of(h), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            f_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            if (!f_ && fd >= 0) ::close(fd);
        } else {
            f_ = std::fopen(path_of(h), mode);
        }
        if (!f_) error_ = errno;
    }
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool ok() const { return f_ != nullptr; }
    std::uint32_t open_failure() const {
        return fail(QX_E_KEY_FILE, h_, static_cast<std::uint32_t>(error_), "qxs_fopen", shown_path(h_),
                    "fopen returned a NULL");
    }
    bool seek(std::uint32_t offset) { return std::fseek(f_, static_cast<long>(offset), SEEK_SET) == 0; }
    std::FILE* get() { return f_; }
    std::uint32_t close() {
        const int rc = std::fclose(f_);
        f_ = nullptr;
        if (rc != 0)
            return fail(QX_E_KEY_FILE, h_, 0, "qxs_fclose", shown_path(h_),
                        "fclose failed (might be a Novell network read-only file that was open for write");
        return QX_OK;
    }

private:
    std::uint32_t h_;
    std::FILE* f_ = nullptr;
    int error_ = 0;
};

std::uint32_t seek_failure(std::uint32_t h) {
    return fail(QX_E_KEY_FILE, h, 0, "qxs_fseek", shown_path(h), "fseek failed");
}

std::string base7(std::uint32_t v) {
    if (v == 0) return "0";
    std::string s;
    while (v > 0) {
        s.insert(s.begin(), static_cast<char>('0' + v % 7));
        v /= 7;
    }
    return s;
}

void slot_check(std::uint32_t offset, const std::uint8_t* data, std::uint8_t check[16]) {
    Secret<8> key;
    offset_key(offset, key.data());
    digest(DigestType::Md5, data, layout::kSlotData, check);
    stream_cipher(key.data(), check, 16, false);
}

}  // namespace

std::uint32_t file_read(std::uint32_t h, std::uint32_t offset, std::size_t length, void* buffer) {
    File f(h, "rb");
    // A missing key file is reported, never created by a read.
    if (!f.ok()) return f.open_failure();
    if (!f.seek(offset)) return seek_failure(h);
    if (std::fread(buffer, 1, length, f.get()) != length)
        return fail(QX_E_KEY_FILE, h, 0, "qxs_fread", shown_path(h), "fread failed");
    return f.close();
}

std::uint32_t file_write(std::uint32_t h, std::uint32_t offset, std::size_t length, const void* buffer) {
    File f(h, "r+b");
    if (!f.ok()) return f.open_failure();
    if (!f.seek(offset)) return seek_failure(h);
    if (std::fwrite(buffer, 1, length, f.get()) != length)
        return fail(QX_E_KEY_FILE, h, 0, "qxs_fwrite", shown_path(h), "fwrite failed");
    return f.close();
}

void offset_key(std::uint32_t offset, std::uint8_t key[8]) {
    const std::string text = base7(offset);
    std::uint8_t md[16];
    digest(DigestType::Md5, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), md);
    std::memcpy(key, md, 8);
    wipe(md, sizeof md);
}

std::uint32_t write_checked_slot(std::uint32_t h, std::uint32_t offset, std::uint8_t slot[256]) {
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
    {
        File f(h, "rb");
        if (f.ok()) return QX_OK;
    }
    {
        File f(h, "wb");
        if (!f.ok()) return QX_E_UNAVAILABLE;
    }
    return write_empty_marker(h) == QX_OK ? QX_OK : QX_E_UNAVAILABLE;
}

std::uint32_t media_status(std::uint32_t h) {
    File f(h, "rb");
    if (!f.ok()) return QX_E_NOT_FORMATTED;
    std::uint8_t head[10];
    const std::size_t n = std::fread(head, 1, sizeof head, f.get());
    if (n < 8 || std::memcmp(head, kMagic, 8) != 0) return QX_E_NOT_FORMATTED;
    if (n < 10) return QX_E_NOT_FORMATTED;
    if (head[layout::kStateByte] == 1) return QX_E_NO_KEYS;
    if (head[layout::kStateByte] == 2) return QX_OK;
    return QX_E_NOT_FORMATTED;
}

std::uint32_t write_empty_marker(std::uint32_t h) {
    File f(h, "wb");
    if (!f.ok()) return QX_E_CLEAR_FAILED;
    if (std::fwrite(kEmptyMarker, 1, sizeof kEmptyMarker, f.get()) != sizeof kEmptyMarker)
        return QX_E_CLEAR_FAILED;
    return f.close() == QX_OK ? QX_OK : QX_E_CLEAR_FAILED;
}

std::uint32_t test_empty(std::uint32_t h) {
    File f(h, "rb");
    if (!f.ok()) return QX_E_NOT_EMPTY;
    std::uint8_t head[32];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return QX_E_NOT_EMPTY;
    return std::memcmp(head, kEmptyMarker, sizeof head) == 0 ? QX_OK : QX_E_NOT_EMPTY;
}

std::uint32_t write_state_byte(std::uint32_t h, std::uint8_t state) {
    return file_write(h, layout::kStateByte, 1, &state);
}

void make_verifier(const std::uint8_t key[16], std::uint8_t out[8]) {
    std::memcpy(out, "VNDIRCOD", 8);
    stream_cipher(key, out, 8, false);
}

std::uint32_t format_medium(std::uint32_t h, const std::uint8_t access_key[16]) {
    if (int_param(param::kClearBeforeFormat) != 0) {
        if (const std::uint32_t rc = write_empty_marker(h)) return rc;
    } else if (const std::uint32_t rc = test_empty(h)) {
        return rc;
    }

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

    std::uint8_t slot[layout::kSlot] = {};
    put_u16(slot + 8, half_limit);
    put_u16(slot + 10, static_cast<std::uint32_t>(int_param(param::kMinPasswordLength)));
    put_u16(slot + 12, 7);
    if (const std::uint32_t rc = write_checked_slot(h, layout::kExpiration, slot)) return rc;
    return write_state_byte(h, 1);
}

}  // namespace qnd::keymedia
