#pragma once
// Where every process of the user keeps what it shares with the others
// whatever its environment (a desktop program, a scheduled job, an ssh or su
// shell): the shared sections' pointers and guards and the run locks (the
// key medium's, one per declaration being sent). One folder for the user,
// found from the user's id alone, in this order:
//   1. /dev/shm/quendaloft-<uid>, beside the sections' memory, so that a
//      session's end that clears the user's shared memory takes both;
//   2. <home>/.cache/quendaloft/state-<uid>-<host>, the home read from the
//      user database (not $HOME), when another user took the first name or
//      something else stands there;
//   3. /run/user/<uid>/quendaloft, when the home cannot hold it either (a
//      service account's missing or read-only home): /run/user/<uid> is
//      made by the system for the user alone.
// A place serves only as a real folder (never a link) of the user's, closed
// to everyone else; a missing one is made 0700 (never the home itself, nor
// /run/user/<uid>). When none serves, the caller names what stands at each
// place, so the user can clear it.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qnd {

enum class StatePlaceProblem {
    CannotMake,        // missing and cannot be made (error: why)
    Link,              // a symbolic link
    File,              // a regular file
    Fifo,              // a named pipe
    OtherKind,         // a socket or a device
    OtherUsersFolder,  // a folder of another user (owner)
    OpenFolder,        // the user's folder, open to others (mode)
};

// What stood at one place that could not serve.
struct StatePlaceRefused {
    std::filesystem::path place;
    StatePlaceProblem problem = StatePlaceProblem::CannotMake;
    uid_t owner = 0;
    mode_t mode = 0;
    int error = 0;
};

struct SharedStateFolder {
    std::filesystem::path folder;            // empty when no place serves
    std::vector<StatePlaceRefused> refused;  // the places before it, in order
    [[nodiscard]] bool found() const { return !folder.empty(); }
};

// Looked for again at each call: a place cleared meanwhile serves again.
[[nodiscard]] SharedStateFolder find_shared_state_folder();

// "/dev/shm/quendaloft-1000 is a link", in English, for the tools.
[[nodiscard]] std::string describe(const StatePlaceRefused& refused);
// Every refusal of `found`, one sentence each, the first place first.
[[nodiscard]] std::string describe_refusals(const SharedStateFolder& found);

namespace detail {
// One place to try: `folder` itself is made when missing, and its parents
// too down from `existing_root` (which must exist: never a home folder).
struct StatePlace {
    std::filesystem::path folder;
    std::filesystem::path existing_root;
};
// find_shared_state_folder() over places of a test's own.
[[nodiscard]] SharedStateFolder shared_state_folder_among(const std::vector<StatePlace>& places);
}  // namespace detail

}  // namespace qnd
