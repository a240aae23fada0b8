#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/leftovers.hpp"
#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace qnd {

namespace {

fs::path folder_of(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

std::string temporary_name(const fs::path& target, std::random_device& rd) {
    return "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
}

// The folder hand_over() made, with whatever the borrower left in it.
void remove_lent_folder(const fs::path& folder) {
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_temporary_of(std::string_view name, std::string_view target_name) {
    const std::string prefix = "." + std::string(target_name) + ".tmp-";
    if (target_name.empty() || name.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    return dash != std::string_view::npos && all_digits(rest.substr(0, dash)) && all_digits(rest.substr(dash + 1));
}

bool is_temporary(std::string_view name) {
    // ".<target>.tmp-<pid>-<n>", read from the end: a target's name may
    // hold ".tmp-" itself.
    const std::size_t last_dash = name.rfind('-');
    if (last_dash == std::string_view::npos || !all_digits(name.substr(last_dash + 1))) return false;
    const std::size_t mark = name.rfind(".tmp-", last_dash);
    if (mark == std::string_view::npos || mark < 2 || name[0] != '.') return false;
    return is_temporary_of(name, name.substr(1, mark - 1));
}

std::size_t remove_abandoned_temporaries(const fs::path& folder) {
    return remove_abandoned_once(folder, "atomic-file", is_temporary, LeftoverKind::FilesAndFolders);
}

AtomicFile::AtomicFile(fs::path target, NewFileMode mode) : target_(std::move(target)), mode_(mode) {}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::fail(int err) noexcept {
    if (error_ == 0) error_ = err != 0 ? err : EIO;
}

bool AtomicFile::open() {
    if (file_ || handed_over_) return true;
    const fs::path dir = folder_of(target_);
    // What writers killed in this folder left, looked for once per process:
    // a store of many files is not listed again at every write.
    (void)remove_abandoned_temporaries(dir);
    mode_t perm = 0666;
    bool set_mode = false;
    if (mode_ == NewFileMode::Private) {
        perm = 0600;
    } else if (mode_ == NewFileMode::KeepExisting || mode_ == NewFileMode::KeepExistingElsePrivate) {
        struct stat old {};
        if (::stat(target_.c_str(), &old) == 0) {
            perm = old.st_mode & 07777;
            set_mode = true;
        } else if (mode_ == NewFileMode::KeepExistingElsePrivate) {
            perm = 0600;
        }
    }
    // A kept mode is applied after creation, so the file is never more open
    // than the one it replaces while it is written.
    std::random_device rd;
    HeldEntry made = make_held(dir, NewEntry::File, set_mode ? 0600 : perm,
                               [&] { return temporary_name(target_, rd); });
    if (!made) {
        fail(made.error);
        return false;
    }
    temp_ = std::move(made.path);
    UniqueFd fd = std::move(made.fd);
    hold_.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!hold_) {
        fail(errno);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    if (set_mode && ::fchmod(fd.get(), perm) != 0) {
        fail(errno);
        drop_temporary();
        return false;
    }
    std::FILE* f = ::fdopen(fd.get(), "wb");
    if (f == nullptr) {
        fail(errno);
        drop_temporary();
        return false;
    }
    (void)fd.release();
    file_.reset(f);
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    if (!file_) {
        fail(EBADF);
        return false;
    }
    if (error_ != 0) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_.get()) != size) {
        fail(errno);
        return false;
    }
    return true;
}

std::filesystem::path AtomicFile::hand_over() {
    if (!file_) {
        fail(EBADF);
        return {};
    }
    if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()) != 0) fail(errno);
    if (std::fclose(file_.release()) != 0) fail(errno);
    // The writer may replace the file by renaming another over it, which no
    // lock on the file survives: the file moves into a folder of our own,
    // and the lock is held on the folder.
    std::random_device rd;
    fs::path folder;
    UniqueFd held;
    if (error_ == 0) {
        HeldEntry made = make_held(folder_of(target_), NewEntry::Folder, 0700,
                                   [&] { return temporary_name(target_, rd); });
        if (!made) fail(made.error);
        folder = std::move(made.path);
        held = std::move(made.fd);
    }
    const fs::path lent = folder / target_.filename();
    if (error_ == 0 && ::rename(temp_.c_str(), lent.c_str()) != 0) {
        fail(errno);
        ::rmdir(folder.c_str());
    }
    if (error_ != 0) {
        drop_temporary();
        return {};
    }
    hold_ = std::move(held);
    lent_folder_ = folder;
    temp_ = lent;
    handed_over_ = true;
    return temp_;
}

void AtomicFile::drop_temporary() noexcept {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (!lent_folder_.empty()) remove_lent_folder(lent_folder_);
    temp_.clear();
    lent_folder_.clear();
    hold_.reset();
    handed_over_ = false;
    flushed_ = false;
}

// Brings the temporary to the disk and closes it; false (the temporary
// dropped) when any of it failed.
bool AtomicFile::flush_temporary() {
    if (flushed_) return true;
    if (file_) {
        if (error_ == 0 && (std::fflush(file_.get()) != 0 || std::ferror(file_.get()) != 0)) fail(errno);
        if (error_ == 0 && ::fsync(::fileno(file_.get())) != 0) fail(errno);
        if (std::fclose(file_.release()) != 0) fail(errno);
    } else if (handed_over_ && error_ == 0) {
        // Whoever wrote it closed it; its bytes reach the disk through a
        // descriptor of our own. A link put in its place is not followed.
        UniqueFd fd(::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd || ::fsync(fd.get()) != 0) fail(errno);
    } else {
        fail(EBADF);
    }
    if (error_ != 0) {
        drop_temporary();
        return false;
    }
    flushed_ = true;
    return true;
}

// The temporary is under the target's name now: the lent folder goes, and
// the folder of the target is flushed.
bool AtomicFile::published() {
    if (!lent_folder_.empty()) remove_lent_folder(lent_folder_);
    lent_folder_.clear();
    hold_.reset();
    handed_over_ = false;
    flushed_ = false;
    temp_.clear();
    replaced_ = true;
    if (const int err = sync_folder(folder_of(target_)); err != 0) {
        fail(err);
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (!flush_temporary()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        drop_temporary();
        return false;
    }
    return published();
}

bool AtomicFile::commit_new() {
    if (error_ == EEXIST && flushed_) error_ = 0;  // another name is tried
    if (!flush_temporary()) return false;
    int err = 0;
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        // A file system without the exclusive rename: a hard link is just as
        // exclusive, and the temporary's name goes after it.
        if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
            err = ::link(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
            if (err == 0) ::unlink(temp_.c_str());
        }
    }
    if (err == EEXIST) {
        fail(EEXIST);  // the flushed temporary stays for another name
        return false;
    }
    if (err != 0) {
        fail(err);
        drop_temporary();
        return false;
    }
    return published();
}

void AtomicFile::retarget(fs::path target) { target_ = std::move(target); }

void AtomicFile::abandon() noexcept {
    file_.reset();
    drop_temporary();
}

ReplaceResult replace_file(const fs::path& target, std::string_view data, NewFileMode mode) {
    AtomicFile out(target, mode);
    if (!out.open()) return {out.error(), 0};
    out.write(data);
    if (out.commit()) return {};
    if (out.replaced()) return {0, out.error()};
    return {out.error(), 0};
}

int sync_folder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace qnd
