/*
 * Converts between seconds since 1970 and qx_date with fixed tables, and keeps the current clock
 * as a replaceable function pointer. Both directions count four-year cycles of 1461 days, with
 * every year divisible by 4 treated as leap. The year field holds years since 1900, so 70 is 1970.
 */
#include "keymedia/calendar.hpp"

#include <atomic>
#include <ctime>

namespace qnd::keymedia {
namespace {

// The day of a common year on which each month starts.
constexpr std::uint32_t kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Days from a cycle's start to each of its years; the third year (1972 in the first cycle) is
// leap, so the fourth starts at 1096.
constexpr std::uint32_t kCycleOffset[4] = {0, 365, 730, 1096};

std::uint32_t system_clock() { return static_cast<std::uint32_t>(std::time(nullptr)); }

std::atomic<ClockFn> g_clock{&system_clock};

}  // namespace

// Example: 790 days gives in_cycle 790 and k 2, so year 72 with day_of_year 60; the leap step
// lowers that to 59, which is month index 2 (March), day 1, so 1 March 1972.
qx_date to_qx_date(std::uint32_t seconds) {
    qx_date d{};
    const std::uint32_t days = seconds / 86400;
    std::uint32_t rest = seconds % 86400;
    d.hour = static_cast<std::int32_t>(rest / 3600);
    rest %= 3600;
    d.minute = static_cast<std::int32_t>(rest / 60);
    d.second = static_cast<std::int32_t>(rest % 60);

    const std::uint32_t in_cycle = days % 1461;
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (kCycleOffset[i] <= in_cycle) k = i;
    const std::uint32_t year = 70 + 4 * (days / 1461) + k;
    std::uint32_t day_of_year = in_cycle - kCycleOffset[k];
    int leap = 0;
    // In a leap year, day 59 is 29 February; shifting later days down by one lets the common-year
    // table serve, and February gets its day back below.
    if (year % 4 == 0 && day_of_year >= 59) {
        leap = 1;
        day_of_year -= 1;
    }
    std::uint32_t month = 0;
    for (std::uint32_t m = 0; m < 12; ++m)
        if (kMonthStart[m] <= day_of_year) month = m;
    std::uint32_t day = day_of_year - kMonthStart[month] + 1;
    if (leap == 1 && month == 1) day += 1;
    d.day = static_cast<std::int32_t>(day);
    d.month = static_cast<std::int32_t>(month + 1);
    d.year = static_cast<std::int32_t>(year);
    return d;
}

std::uint32_t to_seconds(const qx_date& date) {
    // Years before 70 give 0. (year - 70 + 1) / 4 counts the leap days of earlier years, and the
    // line after adds the current year's leap day from March on.
    if (date.year < 70) return 0;
    const std::uint32_t year = static_cast<std::uint32_t>(date.year);
    const std::int32_t month_index = date.month - 1;
    const std::uint32_t month_start =
        (month_index >= 0 && month_index < 12) ? kMonthStart[month_index] : 0;
    std::uint32_t days = month_start + (year - 70 + 1) / 4 + (year - 70) * 365 +
                         static_cast<std::uint32_t>(date.day) - 1;
    if (year % 4 == 0 && date.month >= 3) days += 1;
    return days * 86400 + static_cast<std::uint32_t>(date.hour) * 3600 +
           static_cast<std::uint32_t>(date.minute) * 60 + static_cast<std::uint32_t>(date.second);
}

// The atomic exchange keeps a swap safe against a concurrent now_seconds.
ClockFn set_clock(ClockFn clock) {
    return g_clock.exchange(clock ? clock : &system_clock);
}

std::uint32_t now_seconds() { return g_clock.load()(); }

}  // namespace qnd::keymedia
