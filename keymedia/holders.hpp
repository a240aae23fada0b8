#pragma once
// Which processes hold a media handle's entry open. The entry lives in the
// section every process of the user shares and outlasts a process that is
// killed with the medium open; whether anyone still uses it is told by the
// kernel: each process that holds the entry open holds the entry's mark in
// the section (platform/shared_section.hpp), which ends with the last
// process that has it, a child forked after qx_on included, in whatever
// pid namespace it runs. Called under the kit lock.
#include <cstdint>

#include "keymedia/kit_state.hpp"

namespace qnd::keymedia {

// One more open of entry `h` by the calling process.
void record_open(std::uint32_t h);

// One open of the calling process balanced; a process with none recorded
// changes nothing.
void record_close(std::uint32_t h);

// The calling process's opens are gone with the entry (cleared whole).
void forget_opens(std::uint32_t h);

// Whether an entry in use is held by no running process at all (every
// process that opened it has ended). One whose holders cannot be told is
// taken as held.
[[nodiscard]] bool held_by_no_running_process(std::uint32_t h);

}  // namespace qnd::keymedia
