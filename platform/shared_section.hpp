#pragma once
// A data section shared by every process of this user that opens it (the
// key-media kit keeps its media handles, parameters and logon state there,
// common to every program that loads it): POSIX shared memory, zeroed when
// the first process attaches, so nothing survives the last process; a
// process-shared, robust, recursive mutex guards it. Who is attached is told
// by lock files in paths::shared_state_dir(), which every process of the
// user finds whatever its environment: one that looked elsewhere would take
// itself for the first and zero the section under the others.
#include <cstddef>
#include <memory>
#include <string>

namespace qnd {

class SharedSection {
public:
    // `name` is a short word ("qxsoft32"); the segment is per user. The
    // environment variable QND_SHM_PREFIX, when set, prefixes the name, so
    // tests can run side by side.
    static std::unique_ptr<SharedSection> open(const std::string& name, std::size_t size);
    ~SharedSection();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Recursive; a holder that died is taken over and the lock made usable.
    void lock();
    void unlock();

    class Guard {
    public:
        explicit Guard(SharedSection& s) : s_(s) { s_.lock(); }
        ~Guard() { s_.unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    private:
        SharedSection& s_;
    };

private:
    SharedSection() = default;
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int presence_fd_ = -1;
    // Kept from the opening: the lock files' folder may be gone by the time
    // the section is left.
    std::string segment_;
    std::string presence_path_;
    std::string guard_path_;
};

}  // namespace qnd
