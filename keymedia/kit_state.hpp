#pragma once
// The kit's data shared by every process that loads it: captions, parameters
// and the three media handles. One process-shared lock guards it; every export
// holds it for its whole run (the lock is recursive, so an export may call
// another).
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "keymedia/qxsoft32.h"
#include "platform/key_medium.hpp"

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
// Processes told apart among an entry's holders; more at once is far beyond
// any use of the medium (the transmission holds it for one key exchange).
inline constexpr std::size_t kHolderSlots = 32;

struct SupervisorLogon {
    char directory_name[8];
    std::uint8_t code_check[8];
};

// A process that holds an entry open, and how many of the entry's opens
// are its own. The start time tells it from a later process that got the
// same number; the namespace says in which numbering the number counts.
struct EntryHolder {
    std::int32_t pid;
    std::int32_t count;        // 0: the slot is free
    std::uint64_t start_time;  // clock ticks after boot; 0 when unknown
    std::uint64_t pid_namespace;  // 0 when unknown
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
    EntryHolder holders[kHolderSlots];
    // Opens of processes that found no free slot: they may still run, so
    // an entry with any of them is never taken for abandoned.
    std::int32_t unrecorded_opens;
    // Opens of processes known to have ended whose slots went to others.
    std::int32_t ended_opens;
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

// The section, attached on first use (a process-private block when no shared
// memory can be had).
SharedData& shared();

// Held by every export; recursive.
class KitLock {
public:
    KitLock();
    ~KitLock();
    KitLock(const KitLock&) = delete;
    KitLock& operator=(const KitLock&) = delete;
};

inline MediaHandleEntry& entry(std::uint32_t h) { return shared().entries[h]; }
inline bool valid_handle(std::uint32_t h) { return h < kHandles; }

}  // namespace qnd::keymedia
