#pragma once
// What every program of the system that opens the key medium shares: the
// one lock of the user under which it opens, uses and closes the medium,
// and which key-file paths the key-media kit takes.
//
// The kit keeps one entry for its open medium, common to every process of
// the user: two programs that opened it on different key files, or one that
// closed it while another was in the middle of its work, would undo each
// other's. So the transmission and qnd-keyfile take this lock before their
// qx_on and let go after their qx_off. A program of another maker that calls
// the kit's exports directly does not know of it and gets the kit's own
// answers.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/run_lock.hpp"

namespace qnd {

// How long a program waits for the lock before it tells the user that
// another program is using the medium.
inline constexpr std::chrono::milliseconds kKeyMediumWait{5000};
// The pause between two tries at the lock.
inline constexpr std::chrono::milliseconds kKeyMediumRetryStep{10};

// The lock's file (run_lock_path of its name); empty when none can be named.
std::filesystem::path key_medium_lock_path();

// One try, for a program that waits between tries in its own event loop.
[[nodiscard]] RunLock try_take_key_medium_lock();

// Tries until the lock is held or `wait` has passed: Held, Busy (held
// elsewhere all that time) or Failed (the lock file cannot be had at all).
[[nodiscard]] RunLock take_key_medium_lock(std::chrono::milliseconds wait = kKeyMediumWait);

// The room of the kit's key-file path field: the longest path it takes,
// as given and made canonical, is one less.
inline constexpr std::size_t kKeyFilePathRoom = 4096;

// The key file's path as the kit compares and opens it: the folder made
// canonical and the name appended (the file need not exist yet, and two
// names that differ in case are two files). Empty when the kit does not take
// `given`: an empty path, one that names no file (it ends in a folder), or
// one too long for the kit's field as given or made canonical.
std::string canonical_key_file_path(std::string_view given);

}  // namespace qnd
