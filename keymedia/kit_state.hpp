#pragma once
// The kit's data shared by every process of the user that loads it:
// captions, parameters and the three media handles, in the shared section
// "qxsoft32" (platform/shared_section.hpp). One process-shared lock guards
// it; every export holds it for its whole run (the lock is recursive, so an
// export may call another), and waits for it no longer than the medium's
// lock is waited for: a program stopped inside a kit call, or waiting at the
// kit's password prompt, keeps the others out that long at most.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "keymedia/qxsoft32.h"
#include "platform/key_medium.hpp"
#include "platform/shared_section.hpp"

namespace qnd::keymedia {

inline constexpr std::size_t kHandles = 3;
inline constexpr std::size_t kCaptions = 25;
inline constexpr std::size_t kCaptionRoom = 65;   // 64 characters and the terminator
inline constexpr std::size_t kSupervisorSlots = 7;
// The key file's path, kept in the shared section for every process of the
// user: absolute paths on Linux run long, so the field holds a whole path
// (PATH_MAX) and a longer one is refused.
inline constexpr std::size_t kPathRoom = qnd::kKeyFilePathRoom;
inline constexpr std::size_t kMaxModulus = 128;
// The version of SharedData's layout below, carried in the section's names:
// a program of a build whose layout differs uses a section of its own. Any
// change of a field, its size or its place takes the next number.
inline constexpr std::uint32_t kSharedLayout = 2;

struct SupervisorLogon {
    char directory_name[8];
    std::uint8_t code_check[8];
};

struct MediaHandleEntry {
    std::uint32_t in_use;
    std::uint32_t media_type;
    std::int32_t open_count;
    std::uint32_t logged_on;
    std::uint32_t logon_stamp;
    std::uint32_t logon_key_index;
    SupervisorLogon supervisor_logons[kSupervisorSlots];
    std::int32_t supervisor_logon_count;
    char key_file_path[kPathRoom];      // as the caller wrote it
    char canonical_path[kPathRoom];     // what is compared and opened
    std::uint8_t password_key[16];          // masked
    std::uint8_t pending_password_key[16];  // masked
    rsa_public_key generated_public_key;
    std::uint32_t private_key_length;
    std::uint8_t private_key[kMaxModulus];  // masked
    std::uint32_t key_exponent_length;
    std::uint8_t key_exponent[4];
};

struct Parameters {
    std::int32_t integers[67];       // indexed by parameter number
    std::uint8_t public_exponent[4]; // string parameter 2
    char access_code[9];             // string parameter 14
};

struct SharedData {
    char captions[kCaptions][kCaptionRoom];
    Parameters parameters;
    MediaHandleEntry entries[kHandles];
    // Key that masks the secrets above; drawn when the section is made, so
    // it lives no longer than the secrets it hides.
    std::uint8_t mask_key[8];
    std::uint32_t mask_key_ready;
};

// The section, attached by the first KitLock (a process-private block when
// no shared section can be had); only for a holder of a KitLock.
SharedData& shared();

// Held by every export; recursive. Not held when another process kept the
// section's lock (or its attaching) for the whole wait: the export then
// answers that the medium is in use.
class KitLock {
public:
    KitLock();
    ~KitLock();
    KitLock(const KitLock&) = delete;
    KitLock& operator=(const KitLock&) = delete;
    [[nodiscard]] bool held() const { return held_; }

private:
    bool held_ = false;
};

// The answer of an export whose KitLock is not held: 0xA027, recorded with
// the message "The key medium is in use by another program".
std::uint32_t medium_in_use(std::uint32_t h);

// The section this process is attached to; null when it keeps a private
// block. Only for a holder of a KitLock.
SharedSection* attached_section();

inline MediaHandleEntry& entry(std::uint32_t h) { return shared().entries[h]; }
inline bool valid_handle(std::uint32_t h) { return h < kHandles; }

}  // namespace qnd::keymedia
