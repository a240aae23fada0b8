#pragma once
// What a writer makes beside the file it works on (a temporary, a write
// probe, a work folder) it holds under an advisory lock for as long as it
// lives, and removes itself on every path it sees. A writer that is killed
// cannot; a later writer removes what it left, but only what is provably
// abandoned, and it judges that only from locks the kernel lets go of when
// a process ends, never from a number in the entry's name (a number of
// another pid namespace, or one the system gave again to another process,
// tells nothing):
//   - the entry's own lock, which its writer holds (flock, shared) from
//     just after making it until it is gone, and a cleaner takes
//     exclusively, without waiting;
//   - the folder's birth lock: a writer holds its folder shared (flock) from
//     before it makes the entry until the entry is held, and a cleaner looks
//     at an entry only while it holds the folder exclusively, tried for a
//     moment and never waited for. A writer stopped between making its entry and locking it
//     keeps every cleaner out of the folder; one killed there lets go, and
//     its entry is then abandoned.
// An entry is removed when it is of its writers' name pattern and kind,
// owned by this user, and free of both locks. A user's file that merely
// looks alike, a file of another user and a live writer's entry are left
// alone. Where the folder cannot be locked (some network file systems
// refuse flock on a folder) nothing is removed, and writers go on.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace qnd {

// Marks the file or folder open on `fd` as held by a live writer until `fd`
// and every copy of it are closed. False when a cleaner holds it. A held
// folder's own writers are born in it freely: the hold is shared.
[[nodiscard]] bool hold_while_alive(int fd);

// True while `path` still names the file or folder open on `fd` (a cleaner
// may have taken a writer's fresh file away before its lock was taken).
[[nodiscard]] bool still_named(const std::filesystem::path& path, int fd);

// What a writer makes.
enum class NewEntry {
    File,    // a regular file, created exclusively, never through a link, open for writing
    Folder,  // a folder, open for reading
};

// A writer's fresh entry, held for as long as `fd` and its copies are open.
struct HeldEntry {
    UniqueFd fd;
    std::filesystem::path path;
    int error = 0;  // the errno of the failure when fd is not valid
    explicit operator bool() const noexcept { return fd.valid(); }
};

// Makes a new entry in `folder` under the folder's birth lock and holds it
// before it lets the folder go: the name is `next_name()`, asked again when
// the name is taken or the fresh entry went before it could be held (up to
// 16 names). `mode` is the new entry's permissions (through the umask).
// The birth lock is waited for about a second at most; past it, or where
// it cannot be had, the entry is made without it.
[[nodiscard]] HeldEntry make_held(const std::filesystem::path& folder, NewEntry what, mode_t mode,
                                  const std::function<std::string()>& next_name);

// `length` letters and digits drawn at random, for names that must not meet.
[[nodiscard]] std::string random_name_part(std::size_t length);

enum class LeftoverKind {
    Files,            // regular files only
    FilesAndFolders,  // also folders a writer lent out, removed with what they hold
    Folders,          // folders only, removed with what they hold
};

// Whether an entry's name is of its writers' pattern.
using LeftoverPattern = std::function<bool(std::string_view name)>;

// Removes the entries of `folder` that `ours` takes for its writers', each
// only when it is provably abandoned: of `kind`, owned by this user, free
// of its lock and of the folder's birth lock, and, when `content` is given,
// a file holding exactly those bytes. Answers how many it removed.
std::size_t remove_abandoned(const std::filesystem::path& folder, const LeftoverPattern& ours, LeftoverKind kind,
                             std::optional<std::string_view> content = std::nullopt);

// remove_abandoned at most once per folder, `family` of writers and
// process: the listing of the folder, which grows with it (a store of many
// deliveries, a user's full folder), is paid by the first writer of the
// process, not by every write. A folder whose birth lock was busy (a writer
// being born in it, or a process holding it for long) is looked at again by
// the next writers of the process, a few times at most. What a writer
// killed later leaves waits for the next process. Answers how many it
// removed (0 when the folder was looked at already).
std::size_t remove_abandoned_once(const std::filesystem::path& folder, std::string_view family,
                                  const LeftoverPattern& ours, LeftoverKind kind);

// A folder's birth lock as a cleaner takes it: exclusively, with a few
// short tries. Invalid when a writer is being born in the folder (or
// someone else holds it) or when the folder cannot be locked.
[[nodiscard]] UniqueFd hold_folder_for_cleaning(const std::filesystem::path& folder);

// For a caller that judges a group of entries by a lock of its own (the
// benchmarks' shared state, by the run that named it) and holds whatever
// keeps that group's makers out (hold_folder_for_cleaning on the folder
// they are born in): removes `path` when it is of `kind`, owned by this
// user and free of its own lock, without taking its folder's birth lock.
// True when it did.
bool remove_if_unheld(const std::filesystem::path& path, LeftoverKind kind);

}  // namespace qnd
