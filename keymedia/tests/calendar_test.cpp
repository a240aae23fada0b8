/*
 * Checks that time_t_to_qx_date and qx_date_to_time_t turn a table of second counts into dates and
 * back unchanged, and that dates before 1970 give zero.
 */
#include <gtest/gtest.h>

#include "keymedia/qxsoft32.h"

namespace {

struct DateCase {
    uint32_t seconds;
    qx_date date;  // second, minute, hour, day, month, year-1900
};

// For example, 2000-01-01 is 10957 days after 1970-01-01; adding 31 + 28 days gives day 11016, and
// 11016 × 86400 = 951782400 for 29 February.
const DateCase kDates[] = {
    {0, {0, 0, 0, 1, 1, 70}},
    {951782400, {0, 0, 0, 29, 2, 100}},        // 29 February 2000
    {951868800, {0, 0, 0, 1, 3, 100}},         // the day after
    {946684799, {59, 59, 23, 31, 12, 99}},     // last second of 1999
    {68169600, {0, 0, 0, 29, 2, 72}},          // first leap day of the calendar
    {1234567890, {30, 31, 23, 13, 2, 109}},
    {4102444800u, {0, 0, 0, 1, 1, 200}},       // 2100, still in range
};

TEST(KitCalendar, SecondsAndDatesConvertBothWays) {
    for (const DateCase& c : kDates) {
        qx_date d{};
        time_t_to_qx_date(c.seconds, &d);
        EXPECT_EQ(d.second, c.date.second) << c.seconds;
        EXPECT_EQ(d.minute, c.date.minute) << c.seconds;
        EXPECT_EQ(d.hour, c.date.hour) << c.seconds;
        EXPECT_EQ(d.day, c.date.day) << c.seconds;
        EXPECT_EQ(d.month, c.date.month) << c.seconds;
        EXPECT_EQ(d.year, c.date.year) << c.seconds;
        uint32_t back = 0;
        qx_date_to_time_t(&back, &c.date);
        EXPECT_EQ(back, c.seconds);
    }
}

TEST(KitCalendar, DatesBefore1970GiveZero) {
    const qx_date d{0, 0, 12, 31, 12, 69};
    // Starting at 123 shows that the conversion overwrites the output with zero rather than
    // leaving it unchanged.
    uint32_t seconds = 123;
    qx_date_to_time_t(&seconds, &d);
    EXPECT_EQ(seconds, 0u);
}

}  // namespace
