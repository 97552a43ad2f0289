/*
 * Checks the conversion between calendar dates and day numbers counted from 1 January 1970, in
 * both directions. Fixed dates pin the numbering, a walk over four centuries shows that no day is
 * skipped or repeated, and the leap year and month length rules that the walk relies on are tested
 * by themselves.
 */
#include <gtest/gtest.h>

#include "platform/Calendar.h"

namespace {

using namespace platform;

TEST(Calendar, KnownDays) {
    struct Case {
        std::int64_t year;
        unsigned month, day;
        std::int64_t days;
    };
    // Year 0 exists and is a leap year, so the day before 0-01-01 is -1-12-31.
    const Case cases[] = {
        {1970, 1, 1, 0},         {1899, 12, 30, -25569},  {2000, 2, 29, 11016},    {2000, 3, 1, 11017},
        {1900, 3, 1, -25508},    {1, 1, 1, -719162},      {9999, 12, 31, 2932896}, {0, 2, 29, -719469},
        {-1, 12, 31, -719529},   {2024, 1, 5, 19727},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        const CivilDate d = CivilFromDays(c.days);
        EXPECT_EQ(d.year, c.year) << c.days;
        EXPECT_EQ(d.month, c.month) << c.days;
        EXPECT_EQ(d.day, c.day) << c.days;
    }
    static_assert(kDateTimeDay0 == -25569);
}

TEST(Calendar, EveryDayOfFourCenturiesFollowsTheDayBefore) {
    // From 1.3.1600 on, across the leap rule's century exceptions (1700, 1800, 1900 are no leap
    // years, 2000 is).
    CivilDate expected{1600, 3, 1};
    for (std::int64_t n = DaysFromCivil(1600, 3, 1); n < DaysFromCivil(2001, 3, 1); ++n) {
        const CivilDate d = CivilFromDays(n);
        ASSERT_EQ(d.year, expected.year) << n;
        ASSERT_EQ(d.month, expected.month) << n;
        ASSERT_EQ(d.day, expected.day) << n;
        ASSERT_EQ(DaysFromCivil(d.year, d.month, d.day), n);
        // The expected date advances by month lengths alone, apart from the day number arithmetic:
        // after 28.2.1900 the day becomes 29, more than 28, so 1 March follows, while 29.2.2000
        // stands.
        if (++expected.day > DaysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) expected.month = 1, ++expected.year;
        }
    }
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(0));
    EXPECT_EQ(DaysInMonth(2024, 2), 29u);
    EXPECT_EQ(DaysInMonth(1900, 2), 28u);
    EXPECT_EQ(DaysInMonth(2023, 4), 30u);
    EXPECT_EQ(DaysInMonth(2023, 12), 31u);
}

}  // namespace
