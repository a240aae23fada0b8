#pragma once
// Which processes hold a media handle's entry open. The entry lives in the
// section every process of the user shares and outlasts a process that is
// killed with the medium open; its holders tell whether anyone still uses
// it. Called under the kit lock.
#include "keymedia/kit_state.hpp"

namespace qnd::keymedia {

// One more open of the entry by the calling process.
void record_open(MediaHandleEntry& e);

// One open of the calling process balanced; a process with none recorded
// changes nothing.
void record_close(MediaHandleEntry& e);

// Whether every open of an entry in use belongs to a process that has ended
// (or whose number now names another process). Any open that cannot be
// told so (one unrecorded, a holder in another process numbering, one
// whose process cannot be looked at) counts as alive.
bool held_only_by_ended_processes(const MediaHandleEntry& e);

}  // namespace qnd::keymedia
