#pragma once
// The one way a file that matters (key file, receipt, sealed file, table,
// store entry, profile) is replaced: the new content goes to a temporary
// file created exclusively in the target's folder, is flushed to the disk,
// and is renamed over the target, then the folder is flushed. A reader sees
// the old file or the new one, never part of either; on any failure before
// the rename the old file stays as it was and the temporary is removed.
//
//   qnd::AtomicFile out(target, qnd::NewFileMode::Private);
//   if (!out.open()) return out.error();
//   out.write(data, size);
//   if (!out.commit() && !out.replaced()) return out.error();   // errno of the first failure
//
// The temporary (".<name>.tmp-<pid>-<n>") is made under the folder's birth
// lock and held under the writer's lock while it lives
// (platform/leftovers.hpp): a writer killed halfway leaves it, and the first
// writer in that folder of a later process removes it once nobody holds
// either lock, whatever process the number in its name is now.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/file_handle.hpp"
#include "platform/unique_fd.hpp"

namespace qnd {

// The permissions the replacement gets.
enum class NewFileMode {
    Private,       // 0600: passwords, keys, received declarations, work files
    UserDefault,   // 0666 through the umask: files beside the user's own
    KeepExisting,  // the replaced file's mode; UserDefault when there was none
    KeepExistingElsePrivate,  // the replaced file's mode; Private when there was none
};

class AtomicFile {
public:
    AtomicFile(std::filesystem::path target, NewFileMode mode);
    ~AtomicFile();  // removes the temporary unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false (and error()) when it cannot.
    [[nodiscard]] bool open();

    // Appends bytes; a failure is remembered and reported by commit().
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }

    // The open temporary as a stream for writers that format their output;
    // null before open().
    [[nodiscard]] std::FILE* stream() const noexcept { return file_.get(); }

    // For a writer that opens the file by its name (another library): closes
    // our stream and gives a path of the target's name inside a folder of
    // our own beside the target (".<name>.tmp-<pid>-<n>/<name>"), held by
    // us: the writer may rewrite or even replace the file there. commit()
    // flushes and renames whatever stands there. Empty when the temporary
    // could not be handed over (error() tells why).
    [[nodiscard]] std::filesystem::path hand_over();

    // Flushes, renames over the target and flushes the folder. False when any
    // step failed: the old target is then untouched, unless replaced() says
    // that only the folder's flush failed after the rename (the new file
    // stands; error() is the flush's errno).
    [[nodiscard]] bool commit();

    // Like commit(), but never replaces anything: when a file of the
    // target's name exists it fails with error() EEXIST and keeps the flushed
    // temporary, so that the caller can retarget() to another name of the
    // same folder and try again. For stores whose entries are never reused.
    [[nodiscard]] bool commit_new();

    // Names another target in the same folder (before a commit, or after a
    // commit_new() that found the name taken).
    void retarget(std::filesystem::path target);

    // Drops the temporary; the target stays as it was.
    void abandon() noexcept;

    [[nodiscard]] int error() const noexcept { return error_; }
    [[nodiscard]] bool replaced() const noexcept { return replaced_; }
    [[nodiscard]] const std::filesystem::path& target() const noexcept { return target_; }
    [[nodiscard]] const std::filesystem::path& temporary() const noexcept { return temp_; }

private:
    void fail(int err) noexcept;
    void drop_temporary() noexcept;
    bool flush_temporary();
    bool published();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::filesystem::path lent_folder_;  // the folder hand_over() made, holding temp_
    NewFileMode mode_;
    FileHandle file_;
    UniqueFd hold_;  // the lock that tells cleaners the temporary is alive
    int error_ = 0;
    bool replaced_ = false;
    bool handed_over_ = false;
    bool flushed_ = false;  // the temporary is on the disk and closed
};

// What a replacement came to. Either the old file stands (error, the errno
// of the failure), or the new one does: a caller takes that as done, even
// when the folder's flush failed afterwards (flush_error), which a program
// with a log records.
struct ReplaceResult {
    int error = 0;
    int flush_error = 0;
    [[nodiscard]] bool replaced() const noexcept { return error == 0; }
};

// Replaces `target` with `data` in one step.
[[nodiscard]] ReplaceResult replace_file(const std::filesystem::path& target, std::string_view data, NewFileMode mode);

// Whether `name` is one of the temporaries an AtomicFile of the target
// named `target_name` makes (".<target_name>.tmp-<pid>-<n>").
[[nodiscard]] bool is_temporary_of(std::string_view name, std::string_view target_name);

// Whether `name` is a temporary (or a lent folder) an AtomicFile makes, of
// whatever target.
[[nodiscard]] bool is_temporary(std::string_view name);

// Removes what writers killed in `folder` left (their temporaries and lent
// folders, only those provably abandoned), once per folder and process:
// what AtomicFile::open does before its first temporary in a folder, for a
// program that would rather pay the folder's listing when it starts (on a
// worker thread) than at its first write there. Answers how many it
// removed; 0 when the folder was looked at already.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder);

// Flushes a folder's entries (after a rename or an exclusive create in it).
[[nodiscard]] int sync_folder(const std::filesystem::path& folder);

}  // namespace qnd
