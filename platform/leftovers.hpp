#pragma once
// What a writer makes beside the file it works on (a temporary, a write
// probe) it holds under an advisory lock for as long as it lives, and
// removes itself on every path it sees. A writer that is killed cannot; the
// next writer removes what it left, but only what is provably abandoned: of
// the writer's own name pattern, owned by this user, and held by no live
// writer (its lock can be taken). A user's file that merely looks alike, a
// file of another user and a live writer's temporary are left alone.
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

enum class LeftoverKind {
    Files,            // regular files only
    FilesAndFolders,  // also folders a writer lent out, removed with what they hold
    Folders,          // folders only, removed with what they hold
};

// Removes the entries of `folder` whose names `ours` accepts, each only when
// it is provably abandoned: of `kind`, owned by this user, its lock free,
// and, when `content` is given, a file holding exactly those bytes.
// Answers how many it removed.
std::size_t remove_abandoned(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& ours, LeftoverKind kind,
                             std::optional<std::string_view> content = std::nullopt);

}  // namespace qnd
