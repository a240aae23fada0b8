#pragma once
// The key file of the software medium: byte layout, file access, checked
// slots, enciphered records, the empty marker, the medium status and
// formatting.
//
// While an export runs, the key file is read once, whole, into memory; every
// record is read and written there, and what the export changed reaches the
// disk at its end as one replacement of the whole file (platform/atomic_file):
// a change made of several records is never half on disk, whatever stops it.
// An export that fails keeps the file as it was, except for the password
// attempt counter, which a wrong password must always wear down.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qnd::keymedia {

namespace layout {
inline constexpr std::uint32_t kHeader = 0;
inline constexpr std::uint32_t kStateByte = 9;
inline constexpr std::uint32_t kMediaVersion = 8;
inline constexpr std::uint32_t kGeneral = 256;
inline constexpr std::uint32_t kVerifier = 268;
inline constexpr std::uint32_t kAttempts = 276;
inline constexpr std::uint32_t kSudProtection = 319;  // protection byte of descriptor 134
inline constexpr std::uint32_t kUserDetails = 512;
inline constexpr std::uint32_t kPrivateKey = 768;
inline constexpr std::uint32_t kPrivateKeySize = 140;
inline constexpr std::uint32_t kPublicKey = 1024;
inline constexpr std::uint32_t kCertificate = 1280;
inline constexpr std::uint32_t kCertificateSize = 172;
inline constexpr std::uint32_t kSpecialUserData = 1792;
inline constexpr std::uint32_t kExpiration = 2304;
inline constexpr std::uint32_t kPasswordInfo = 2312;
inline constexpr std::uint32_t kAppHeader = 2816;
inline constexpr std::uint32_t kDirTable = 2912;
inline constexpr std::uint32_t kFileEntries = 3232;
inline constexpr std::uint32_t kFileData = 11424;
inline constexpr std::uint32_t kFormattedSize = 3232;
inline constexpr std::uint32_t kSlot = 256;
inline constexpr std::uint32_t kSlotData = 240;
// The most a key file can hold: the records and 256 application files of
// 1,024 bytes; anything longer is not a key file.
inline constexpr std::uint32_t kLargestFile = kFileData + 256 * 1024;
}  // namespace layout

inline constexpr std::uint8_t kMagic[8] = {'V', 'N', 'L', '.', 0xB3, 0x9E, 0xF4, 0xA7};

// Held by every export (frame.hpp) for its whole run; the outermost one
// writes back what changed.
class KeyFileBatch {
public:
    KeyFileBatch();
    ~KeyFileBatch();  // without finish(): nothing is written
    KeyFileBatch(const KeyFileBatch&) = delete;
    KeyFileBatch& operator=(const KeyFileBatch&) = delete;
    // The export's result, or the failure of writing back its changes.
    std::uint32_t finish(std::uint32_t result);

private:
    bool finished_ = false;
};

// Writes this handle's changes now; `failure` is the code a failed write gives.
[[nodiscard]] std::uint32_t write_back(std::uint32_t h, std::uint32_t failure);

// qxs_fread / qxs_fwrite: exactly `length` bytes at `offset`.
[[nodiscard]] std::uint32_t file_read(std::uint32_t h, std::uint32_t offset, std::size_t length, void* buffer);
[[nodiscard]] std::uint32_t file_write(std::uint32_t h, std::uint32_t offset, std::size_t length, const void* buffer);

// The 8-byte key of an offset: MD5 of its base-7 text, first 8 bytes.
void offset_key(std::uint32_t offset, std::uint8_t key[8]);

// A 256-byte slot whose last 16 bytes check the first 240.
[[nodiscard]] std::uint32_t write_checked_slot(std::uint32_t h, std::uint32_t offset, std::uint8_t slot[256]);
[[nodiscard]] std::uint32_t read_checked_slot(std::uint32_t h, std::uint32_t offset, std::uint8_t slot[256]);

// Records enciphered under the first 8 bytes of a password key.
[[nodiscard]] std::uint32_t write_enciphered(std::uint32_t h, std::uint32_t offset, std::size_t length, std::uint8_t* buffer,
                               const std::uint8_t key[8]);
[[nodiscard]] std::uint32_t read_enciphered(std::uint32_t h, std::uint32_t offset, std::size_t length, std::uint8_t* buffer,
                              const std::uint8_t key[8]);

[[nodiscard]] std::uint32_t media_available(std::uint32_t h);
// 0 keyed, QX_E_NO_KEYS formatted without keys, QX_E_NOT_FORMATTED otherwise.
[[nodiscard]] std::uint32_t media_status(std::uint32_t h);
[[nodiscard]] std::uint32_t write_empty_marker(std::uint32_t h);
[[nodiscard]] std::uint32_t test_empty(std::uint32_t h);
[[nodiscard]] std::uint32_t write_state_byte(std::uint32_t h, std::uint8_t state);

// Writes a new key file whose password is the access code whose key is given.
[[nodiscard]] std::uint32_t format_medium(std::uint32_t h, const std::uint8_t access_key[16]);

// The password verifier: "VNDIRCOD" enciphered under the key.
void make_verifier(const std::uint8_t key[16], std::uint8_t out[8]);

}  // namespace qnd::keymedia
