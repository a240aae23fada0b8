#include "platform/shared_section.hpp"

#include "platform/run_lock.hpp"
#include "platform/shared_state.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace qnd {

namespace {

constexpr std::uint32_t kMagic = 0x51534543;  // "QSEC"

struct Header {
    std::uint32_t magic;
    std::uint32_t layout;
    std::uint32_t header_size;
    std::uint32_t reserved;
    std::uint64_t data_size;
    pthread_mutex_t mutex;
};

constexpr std::size_t kHeaderSize = (sizeof(Header) + 63) / 64 * 64;
// The marks' bytes lie past any section's data: a lock on a byte needs no
// byte there.
constexpr off_t kMarkBase = off_t{1} << 40;
constexpr std::size_t kRandomDigits = 16;

bool acceptable_word(const std::string& s) {
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Another user must not be able to hand us a file: it must be a regular
// file of ours, closed to everyone else.
bool private_to_us(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool init_mutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

std::string error_text(int err) {
    std::array<char, 256> buffer{};
    return ::strerror_r(err, buffer.data(), buffer.size());
}

std::string random_digits() {
    std::array<unsigned char, kRandomDigits / 2> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The segment the pointer file names, when it names one of this section's
// shape; empty otherwise (missing, not ours, or not a name we make).
std::string read_pointer(const std::string& pointer, const std::string& stem) {
    const UniqueFd fd(::open(pointer.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd || !private_to_us(fd.get())) return {};
    std::array<char, 256> text{};
    ssize_t n;
    do {
        n = ::read(fd.get(), text.data(), text.size() - 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    std::string name(text.data(), static_cast<std::size_t>(n));
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (name.size() != stem.size() + kRandomDigits || name.compare(0, stem.size(), stem) != 0) return {};
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return name;
}

// Names `segment` in the pointer file in one step.
int write_pointer(const std::string& pointer, const std::string& segment) {
    const std::string fresh = pointer + ".new";
    ::unlink(fresh.c_str());
    UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const std::string line = segment + "\n";
    ssize_t n;
    do {
        n = ::write(fd.get(), line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    int err = n == static_cast<ssize_t>(line.size()) ? 0 : (n < 0 ? errno : EIO);
    fd.reset();
    if (err == 0 && ::rename(fresh.c_str(), pointer.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(fresh.c_str());
    return err;
}

bool header_matches(const Header& h, std::uint32_t layout, std::size_t size) {
    return h.magic == kMagic && h.layout == layout && h.header_size == kHeaderSize && h.data_size == size;
}

}  // namespace

SharedSectionNames shared_section_names(const std::string& name, std::uint32_t layout) {
    const char* env = std::getenv("QND_SHM_PREFIX");
    const std::string prefix = env != nullptr ? env : "";
    if (name.empty() || name.size() > 100 || !acceptable_word(name) || prefix.size() > 100 ||
        !acceptable_word(prefix))
        return {};
    const std::string word = prefix + name + "-v" + std::to_string(layout);
    const SharedStateFolder state = find_shared_state_folder();
    SharedSectionNames names;
    names.segment_stem = "/qnd-" + std::to_string(getuid()) + "-" + word + "-";
    if (state.found()) {
        names.pointer = (state.folder / ("qnd-section-" + word)).string();
        names.guard = names.pointer + ".guard";
    }
    return names;
}

SharedSection::Opening SharedSection::attach(const std::string& name, std::uint32_t layout, std::size_t size,
                                             std::chrono::milliseconds wait) {
    Opening result;
    if (size == 0 || size > (std::size_t{1} << 30)) {
        result.detail = "a section of " + std::to_string(size) + " bytes";
        return result;
    }
    const SharedSectionNames names = shared_section_names(name, layout);
    if (names.segment_stem.empty()) {
        result.detail = "the section's name or QND_SHM_PREFIX is not a plain word";
        return result;
    }
    if (names.pointer.empty()) {
        result.outcome = Outcome::NoStateFolder;
        result.detail = describe_refusals(find_shared_state_folder());
        return result;
    }

    // Attaching and leaving take turns under the guard, so "nobody else is
    // attached" cannot change between the test and the making.
    RunLock guard = RunLock::take_within(names.guard, wait);
    if (!guard.held()) {
        result.outcome = guard.outcome() == RunLock::Outcome::Busy ? Outcome::Busy : Outcome::Failed;
        result.detail = names.guard + (guard.outcome() == RunLock::Outcome::Busy
                                           ? " was held by another process all the wait"
                                           : " cannot be opened as a private lock file");
        return result;
    }

    const std::size_t mapping_size = kHeaderSize + size;
    std::string segment = read_pointer(names.pointer, names.segment_stem);
    UniqueFd seg;
    bool made = false;
    if (!segment.empty()) {
        seg.reset(::shm_open(segment.c_str(), O_RDWR | O_CLOEXEC, 0));
        if (seg && !private_to_us(seg.get())) seg.reset();
        if (seg && flock_retrying(seg.get(), LOCK_EX | LOCK_NB) == 0) {
            // Nobody is attached: what the last processes left is dropped.
            ::shm_unlink(segment.c_str());
            seg.reset();
        }
        if (seg) {
            struct stat st {};
            bool fits = ::fstat(seg.get(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= kHeaderSize;
            if (fits) {
                void* head = ::mmap(nullptr, kHeaderSize, PROT_READ, MAP_SHARED, seg.get(), 0);
                fits = head != MAP_FAILED && header_matches(*static_cast<const Header*>(head), layout, size) &&
                       static_cast<std::size_t>(st.st_size) >= mapping_size;
                if (head != MAP_FAILED) ::munmap(head, kHeaderSize);
            }
            if (!fits) {
                result.outcome = Outcome::OtherLayout;
                result.detail = segment + " is in use by a program that lays the section out otherwise";
                return result;
            }
        }
    }
    if (!seg) {
        for (int attempt = 0; attempt < 8 && !seg; ++attempt) {
            const std::string digits = random_digits();
            if (digits.empty()) break;
            segment = names.segment_stem + digits;
            seg.reset(::shm_open(segment.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!seg && errno != EEXIST) break;
        }
        if (!seg) {
            result.detail = names.segment_stem + "...: " + error_text(errno);
            return result;
        }
        made = true;
        if (::ftruncate(seg.get(), static_cast<off_t>(mapping_size)) != 0) {
            result.detail = segment + ": " + error_text(errno);
            ::shm_unlink(segment.c_str());
            return result;
        }
    }

    void* map = ::mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_SHARED, seg.get(), 0);
    if (map == MAP_FAILED) {
        result.detail = segment + ": " + error_text(errno);
        if (made) ::shm_unlink(segment.c_str());
        return result;
    }
    auto unmade = [&](const std::string& why) {
        ::munmap(map, mapping_size);
        if (made) ::shm_unlink(segment.c_str());
        result.detail = why;
    };
    if (made) {
        auto* header = static_cast<Header*>(map);
        if (!init_mutex(&header->mutex)) {
            unmade(segment + ": its lock cannot be made");
            return result;
        }
        header->layout = layout;
        header->header_size = kHeaderSize;
        header->data_size = size;
        __atomic_store_n(&header->magic, kMagic, __ATOMIC_RELEASE);
    }
    if (flock_retrying(seg.get(), LOCK_SH) != 0) {
        unmade(segment + ": " + error_text(errno));
        return result;
    }
    if (made) {
        if (const int err = write_pointer(names.pointer, segment)) {
            unmade(names.pointer + ": " + error_text(err));
            return result;
        }
    }

    std::unique_ptr<SharedSection> s(new (std::nothrow) SharedSection());
    if (!s) {
        unmade("no memory");
        return result;
    }
    s->mapping_ = map;
    s->mapping_size_ = mapping_size;
    s->data_ = static_cast<char*>(map) + kHeaderSize;
    s->size_ = size;
    s->segment_fd_ = std::move(seg);
    s->segment_ = segment;
    s->pointer_path_ = names.pointer;
    s->guard_path_ = names.guard;
    result.section = std::move(s);
    result.outcome = Outcome::Attached;
    return result;
}

SharedSection::~SharedSection() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
    if (!segment_fd_) return;
    // The last one out removes the segment and the pointer, under the guard,
    // so no one can be attaching meanwhile. Without the guard (another
    // process kept it all the wait) the segment stays: the next process to
    // find nobody attached removes it.
    const RunLock guard = RunLock::take_within(guard_path_, std::chrono::milliseconds(5000));
    // Whether anyone is still attached is asked through a description of
    // our own after this process's is closed: the attached descriptor may be
    // shared with a child forked since, and changing its lock (an exclusive
    // try that fails drops the shared lock) would take the child's with it.
    segment_fd_.reset();
    const auto nobody_attached = [&] {
        const UniqueFd probe(::shm_open(segment_.c_str(), O_RDWR | O_CLOEXEC, 0));
        return probe && flock_retrying(probe.get(), LOCK_EX | LOCK_NB) == 0;
    };
    if (guard.held()) {
        if (nobody_attached()) {
            ::shm_unlink(segment_.c_str());
            // The pointer may name another segment by now (the folder was
            // cleared and a later process made its own).
            if (read_pointer(pointer_path_, segment_.substr(0, segment_.size() - kRandomDigits)) == segment_)
                ::unlink(pointer_path_.c_str());
        }
    } else if (guard.outcome() == RunLock::Outcome::Failed && nobody_attached()) {
        // The shared-state folder went while attached (the user's shared
        // memory cleared at the end of a session under a running process):
        // no one can find this segment any more, and it must not outlive
        // the last process that has it.
        ::shm_unlink(segment_.c_str());
    }
}

bool SharedSection::lock_within(std::chrono::milliseconds wait) {
    auto* header = static_cast<Header*>(mapping_);
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = std::chrono::nanoseconds(wait).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(total / 1000000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000000);
    const int rc = ::pthread_mutex_clocklock(&header->mutex, CLOCK_MONOTONIC, &deadline);
    if (rc == EOWNERDEAD) {
        ::pthread_mutex_consistent(&header->mutex);
        return true;
    }
    return rc == 0;
}

void SharedSection::unlock() {
    auto* header = static_cast<Header*>(mapping_);
    ::pthread_mutex_unlock(&header->mutex);
}

UniqueFd SharedSection::another_description() const {
    // A description of its own: the marks are locks of open file
    // descriptions, and this process's other descriptions must conflict.
    UniqueFd fd(::open(("/proc/self/fd/" + std::to_string(segment_fd_.get())).c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) fd.reset(::shm_open(segment_.c_str(), O_RDWR | O_CLOEXEC, 0));
    return fd;
}

SharedSection::Mark SharedSection::mark(std::uint32_t slot) const {
    UniqueFd fd = another_description();
    if (!fd) return Mark();
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkBase + static_cast<off_t>(slot);
    lock.l_len = 1;
    int rc;
    do {
        rc = ::fcntl(fd.get(), F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? Mark(std::move(fd)) : Mark();
}

bool SharedSection::marked(std::uint32_t slot) const {
    const UniqueFd fd = another_description();
    if (!fd) return true;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkBase + static_cast<off_t>(slot);
    lock.l_len = 1;
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

}  // namespace qnd
