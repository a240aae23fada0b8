#pragma once
// A benchmark's scratch: one folder per run, "qnd-bench-<name>-<number>",
// made 0700 in the temporary folder or in memory and held under a lock
// while the run lives. The number is the run's process id, unless a live
// run of another pid namespace has claimed that one (a file the run holds
// in the shared-state folder, "qnd-lock-qndbench<number>-bench-run", claims
// it); then it is the id with a digit or two more. The folder goes however
// the run ends:
//   - returning from main or calling exit(): removed then;
//   - SIGINT (Ctrl+C), SIGTERM or SIGHUP: the handler removes it, then the
//     signal ends the program as it would have (a signal the program was
//     started ignoring stays ignored);
//   - killed outright (SIGKILL, a crash): the next benchmark that makes a
//     scratch in the same place removes it, since nobody holds its lock nor
//     the place's birth lock (platform/leftovers.hpp).
// The same holds for what the key-media kit makes for the run: making the
// scratch gives the process a QND_SHM_PREFIX of its own ("qndbench<number>-",
// which its children inherit and may lengthen), and the shared sections and
// run locks named with it go with the folder; those of a run killed
// outright go once the file that claims its number is free.
// The test helpers' scratch root (QND_TEST_PRIVATE_ROOT) lies inside the
// folder.
//
//   const std::filesystem::path folder = qnd::bench::make_scratch("sealed_bench", qnd::bench::ScratchPlace::Memory);
#include <filesystem>
#include <string_view>

namespace qnd::bench {

enum class ScratchPlace {
    Temporary,  // the temporary folder (TMPDIR, else /tmp)
    Memory,     // /dev/shm when it is writable, else the temporary folder: a disk would time itself
};

// This run's folder in `place`, made empty (a plain word for `name`); ends
// the program with status 1 and the reason when it cannot be made. A run
// may make one folder per place.
std::filesystem::path make_scratch(std::string_view name, ScratchPlace place);

// The prefix of this run's kit sections and run locks ("qndbench<number>-"),
// set as QND_SHM_PREFIX by make_scratch.
std::string_view shared_prefix();

}  // namespace qnd::bench
