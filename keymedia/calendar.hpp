#pragma once
// The kit's own calendar (1970 to 2099, every fourth year a leap year) and its
// clock. The clock can be replaced, so tests can fix the creation time of a
// key file.
#include <cstdint>

#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {

qx_date to_qx_date(std::uint32_t seconds);
std::uint32_t to_seconds(const qx_date& date);

using ClockFn = std::uint32_t (*)();
// nullptr restores the system clock; returns the previous clock.
ClockFn set_clock(ClockFn clock);
std::uint32_t now_seconds();

}  // namespace qnd::keymedia
