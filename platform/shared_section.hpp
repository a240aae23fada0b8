#pragma once
// A data section shared by every process of this user that attaches it (the
// key-media kit keeps its media handles, parameters and logon state there,
// common to every program that loads it).
//
// The protocol, which every build of the system that shares a section
// follows:
// - The section's memory is a POSIX shared-memory segment of the user's,
//   0600, under a name no one else can guess ("/qnd-<uid>-<word>-v<layout>-
//   <16 random hex digits>"), made exclusively, so another user can neither
//   plant one nor take its name first. A pointer file in the user's
//   shared-state folder (platform/shared_state.hpp) names it:
//   "qnd-section-<word>-v<layout>". Both names carry the data's layout
//   version: a program whose data is laid out otherwise (an older build left
//   running through an upgrade) uses names of its own, and the two never
//   meet.
// - Who is attached is told by the kernel, not by a record: every attached
//   process holds a shared flock on the segment itself, which ends with the
//   process (and is kept by a child it forked). Attaching and leaving take
//   turns under a guard lock file beside the pointer, waited for a bounded
//   time; only a process that finds no one attached (an exclusive flock
//   taken) may make the section anew, and the last one out removes the
//   segment and both files.
// - A section found attached is checked (magic, layout version, header and
//   data sizes) and never truncated, zeroed or initialised again; one that
//   does not match is left alone and reported.
// - A process-shared, robust, recursive mutex in the header guards the
//   data; it is taken with a bounded wait, and a holder that died is taken
//   over.
// - Marks: a process may hold a slot's mark (an open-file-description lock
//   on the segment), which the kernel drops when every process holding
//   that description has ended, whatever its pid namespace; any process can
//   ask whether a slot is marked.
// QND_SHM_PREFIX, when set, prefixes the word, so tests can run side by side.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/unique_fd.hpp"

namespace qnd {

class SharedSection {
public:
    enum class Outcome {
        Attached,
        NoStateFolder,  // no place for the user's shared state (detail: what stands there)
        Busy,           // another process held the guard all the wait
        OtherLayout,    // a live section of another layout under this section's names
        Failed,         // a bad name, or the system refused (detail: what and why)
    };
    struct Opening {
        std::unique_ptr<SharedSection> section;  // set when Attached
        Outcome outcome = Outcome::Failed;
        std::string detail;  // English, for a log or a tool's message
    };

    // `name` is a short word ("qxsoft32"); `layout` the version of the
    // data's layout, which every program sharing the section agrees on;
    // `size` the data's size. The guard is waited for at most `wait`.
    [[nodiscard]] static Opening attach(const std::string& name, std::uint32_t layout, std::size_t size,
                                        std::chrono::milliseconds wait);
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    [[nodiscard]] void* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // Recursive. False when another holder kept it all of `wait`.
    [[nodiscard]] bool lock_within(std::chrono::milliseconds wait);
    void unlock();

    // A slot's mark held by this process (and by children it forks) until
    // it is let go or the last of them ends.
    class Mark {
    public:
        Mark() = default;
        [[nodiscard]] bool held() const { return fd_.valid(); }
        void release() { fd_.reset(); }

    private:
        friend class SharedSection;
        explicit Mark(UniqueFd fd) : fd_(std::move(fd)) {}
        UniqueFd fd_;
    };
    // Not held when the system refuses it.
    [[nodiscard]] Mark mark(std::uint32_t slot) const;
    // Whether any process holds the slot's mark, this one included; true
    // when it cannot be told.
    [[nodiscard]] bool marked(std::uint32_t slot) const;

    // The segment's and the pointer's names, for tests and messages.
    [[nodiscard]] const std::string& segment_name() const { return segment_; }
    [[nodiscard]] const std::string& pointer_path() const { return pointer_path_; }

private:
    SharedSection() = default;
    [[nodiscard]] UniqueFd another_description() const;

    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    UniqueFd segment_fd_;  // holds the shared flock that says this process is attached
    // Kept from the attaching: the shared-state folder may be gone by the
    // time the section is left.
    std::string segment_;
    std::string pointer_path_;
    std::string guard_path_;
};

// The names a section of `name` and `layout` takes in the shared-state
// folder (pointer and guard) and the beginning of its segments' names;
// empty when the word or the environment's prefix is not a plain word.
struct SharedSectionNames {
    std::string pointer;
    std::string guard;
    std::string segment_stem;  // "/qnd-<uid>-<word>-v<layout>-"
};
[[nodiscard]] SharedSectionNames shared_section_names(const std::string& name, std::uint32_t layout);

}  // namespace qnd
