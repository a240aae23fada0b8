#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace qnd {

AtomicFile::AtomicFile(fs::path target, NewFileMode mode) : target_(std::move(target)), mode_(mode) {}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::fail(int err) noexcept {
    if (error_ == 0) error_ = err != 0 ? err : EIO;
}

bool AtomicFile::open() {
    if (file_ || handed_over_) return true;
    const fs::path dir = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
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
    std::random_device rd;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp_ = dir / ("." + target_.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(rd()));
        // A kept mode is applied after creation, so the file is never more
        // open than the one it replaces while it is written.
        fd.reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        set_mode ? 0600 : perm));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) {
        fail(errno);
        temp_.clear();
        return false;
    }
    if (set_mode && ::fchmod(fd.get(), perm) != 0) {
        fail(errno);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    std::FILE* f = ::fdopen(fd.get(), "wb");
    if (f == nullptr) {
        fail(errno);
        ::unlink(temp_.c_str());
        temp_.clear();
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
    if (error_ != 0) {
        drop_temporary();
        return {};
    }
    handed_over_ = true;
    return temp_;
}

void AtomicFile::drop_temporary() noexcept {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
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

// The temporary is under the target's name now: the folder is flushed.
bool AtomicFile::published() {
    handed_over_ = false;
    flushed_ = false;
    temp_.clear();
    replaced_ = true;
    const fs::path dir = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    if (const int err = sync_folder(dir); err != 0) {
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

int replace_file(const fs::path& target, std::string_view data, NewFileMode mode) {
    AtomicFile out(target, mode);
    if (!out.open()) return out.error();
    out.write(data);
    return out.commit() ? 0 : out.error();
}

int sync_folder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace qnd
