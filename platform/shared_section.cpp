#include "platform/shared_section.hpp"

#include "platform/paths.hpp"
#include "platform/run_lock.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qnd {

namespace {

constexpr std::uint32_t kMagic = 0x51534543;  // "QSEC"

struct Header {
    std::uint32_t magic;
    std::uint32_t reserved;
    std::uint64_t data_size;
    pthread_mutex_t mutex;
};

constexpr std::size_t kHeaderSize = (sizeof(Header) + 63) / 64 * 64;

bool acceptable_word(const std::string& s) {
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Another user must not be able to hand us a segment: it must be ours and
// closed to everyone else.
bool private_to_us(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return st.st_uid == getuid() && (st.st_mode & 077) == 0;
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

struct Names {
    std::string segment;   // for shm_open
    std::string presence;  // held shared by every attached process
    std::string guard;     // held exclusively while attaching or leaving
};

Names names_for(const std::string& name) {
    const char* env = std::getenv("QND_SHM_PREFIX");
    const std::string prefix = env != nullptr ? env : "";
    const std::string word = prefix + name;
    const std::filesystem::path state = paths::shared_state_dir();
    return {"/qnd-" + std::to_string(getuid()) + "-" + word,
            (state / ("qnd-section-" + word + ".presence")).string(),
            (state / ("qnd-section-" + word + ".guard")).string()};
}

}  // namespace

std::unique_ptr<SharedSection> SharedSection::open(const std::string& name, std::size_t size) {
    const char* env_prefix = std::getenv("QND_SHM_PREFIX");
    if (name.empty() || name.size() > 200 || !acceptable_word(name) ||
        (env_prefix != nullptr && (std::strlen(env_prefix) > 100 || !acceptable_word(env_prefix))))
        return nullptr;
    if (size == 0 || size > (std::size_t{1} << 30)) return nullptr;
    const Names names = names_for(name);

    // Attaching and leaving take turns under the guard, so "nobody else is
    // attached" cannot change between the test and the zeroing.
    // The guard is removed by the last process out while held: the lock
    // taken is on the file that bears its name.
    const UniqueFd guard = lock_named_file(names.guard);
    if (!guard) return nullptr;
    UniqueFd presence = open_private_lock_file(names.presence);
    if (!presence) return nullptr;

    const UniqueFd seg(shm_open(names.segment.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!seg || !private_to_us(seg.get())) return nullptr;

    const bool first = flock_retrying(presence.get(), LOCK_EX | LOCK_NB) == 0;
    const std::size_t mapping_size = kHeaderSize + size;
    struct stat st {};
    if (fstat(seg.get(), &st) != 0) return nullptr;
    if (first) {
        // Whatever the last process left is dropped: the section starts zeroed.
        if (ftruncate(seg.get(), 0) != 0 || ftruncate(seg.get(), static_cast<off_t>(mapping_size)) != 0)
            return nullptr;
    } else if (static_cast<std::size_t>(st.st_size) < mapping_size) {
        if (ftruncate(seg.get(), static_cast<off_t>(mapping_size)) != 0) return nullptr;
    }

    void* map = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_SHARED, seg.get(), 0);
    if (map == MAP_FAILED) return nullptr;
    auto* header = static_cast<Header*>(map);
    if (first || header->magic != kMagic) {
        if (!init_mutex(&header->mutex)) {
            munmap(map, mapping_size);
            return nullptr;
        }
        header->data_size = size;
        header->magic = kMagic;
    }
    if (flock_retrying(presence.get(), LOCK_SH) != 0) {
        munmap(map, mapping_size);
        return nullptr;
    }

    std::unique_ptr<SharedSection> s(new (std::nothrow) SharedSection());
    if (!s) {
        munmap(map, mapping_size);
        return nullptr;
    }
    s->mapping_ = map;
    s->mapping_size_ = mapping_size;
    s->data_ = static_cast<char*>(map) + kHeaderSize;
    s->size_ = size;
    s->presence_fd_ = presence.release();
    s->segment_ = names.segment;
    s->presence_path_ = names.presence;
    s->guard_path_ = names.guard;
    return s;
}

SharedSection::~SharedSection() {
    if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
    if (presence_fd_ < 0) return;
    // The last one out removes the segment and its lock files, the guard
    // last and while held; under the guard no one can be attaching meanwhile.
    if (const UniqueFd guard = lock_named_file(guard_path_)) {
        if (flock_retrying(presence_fd_, LOCK_EX | LOCK_NB) == 0) {
            shm_unlink(segment_.c_str());
            ::unlink(presence_path_.c_str());
            ::unlink(guard_path_.c_str());
        }
    } else if (flock_retrying(presence_fd_, LOCK_EX | LOCK_NB) == 0) {
        // The lock files' folder went while attached (the user's shared
        // memory cleared at the end of the session under a running
        // process): no one can attach without the
        // guard, so the presence lock alone tells who leaves last, and the
        // segment must not outlive it.
        shm_unlink(segment_.c_str());
    }
    ::close(presence_fd_);
}

void SharedSection::lock() {
    auto* header = static_cast<Header*>(mapping_);
    const int rc = pthread_mutex_lock(&header->mutex);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&header->mutex);
}

void SharedSection::unlock() {
    auto* header = static_cast<Header*>(mapping_);
    pthread_mutex_unlock(&header->mutex);
}

}  // namespace qnd
