#pragma once
// For tests: a moment given as a local date and time (month 1-12), with
// daylight saving as the system decides, as the programs' clocks give it.
#include <ctime>

namespace qnd::testing {

inline std::time_t local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace qnd::testing
