#pragma once
// What a writer makes beside the file it works on (a temporary, a write
// probe, a work folder) it holds under an advisory lock for as long as it
// lives, and removes itself on every path it sees. A writer that is killed
// cannot; a later writer removes what it left, but only what is provably
// abandoned: of the writer's own name pattern, owned by this user, held by
// no live writer (its lock can be taken), and, where the name tells which
// process made it, made by a process that no longer runs. A user's file
// that merely looks alike, a file of another user and a live writer's
// temporary are left alone, even in the instant between its creation and
// its lock.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qnd {

// Marks the file or folder open on `fd` as held by a live writer until `fd`
// and every copy of it are closed. False when another writer holds it.
[[nodiscard]] bool hold_while_alive(int fd);

// True while `path` still names the file or folder open on `fd` (a cleaner
// may have taken a writer's fresh file away before its lock was taken).
[[nodiscard]] bool still_named(const std::filesystem::path& path, int fd);

// Whether process `pid` runs (or is stopped) on this machine; a zombie, which
// holds nothing any more, does not count. A process of another user does.
[[nodiscard]] bool process_runs(pid_t pid);

enum class LeftoverKind {
    Files,            // regular files only
    FilesAndFolders,  // also folders a writer lent out, removed with what they hold
    Folders,          // folders only, removed with what they hold
};

// What a cleaner reads in an entry's name: whether it is of its writers'
// pattern, and which process made it when the name says (0: it does not).
struct LeftoverName {
    bool ours = false;
    pid_t creator = 0;
};
using LeftoverPattern = std::function<LeftoverName(std::string_view name)>;

// Removes the entries of `folder` that `pattern` takes for its writers',
// each only when it is provably abandoned: of `kind`, owned by this user,
// its lock free, its creator (when named) gone, and, when `content` is
// given, a file holding exactly those bytes. Answers how many it removed.
std::size_t remove_abandoned(const std::filesystem::path& folder, const LeftoverPattern& pattern, LeftoverKind kind,
                             std::optional<std::string_view> content = std::nullopt);

// The same for names that do not say who made them.
std::size_t remove_abandoned(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& ours, LeftoverKind kind,
                             std::optional<std::string_view> content = std::nullopt);

// remove_abandoned at most once per folder, `family` of writers and
// process: the listing of the folder, which grows with it (a store of many
// deliveries, a user's full folder), is paid by the first writer of the
// process, not by every write. What a writer killed later leaves waits for
// the next process. Answers how many it removed (0 when the folder was
// looked at already).
std::size_t remove_abandoned_once(const std::filesystem::path& folder, std::string_view family,
                                  const LeftoverPattern& pattern, LeftoverKind kind);

}  // namespace qnd
