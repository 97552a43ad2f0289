/*
 * Pins the date arithmetic in which a double holds whole days in its integer part and the time of
 * day in its fraction. Calendar parts are encoded to such a serial and decoded back, then text is
 * parsed to parts or to a serial, and a serial is written out by pattern. Parsing and calendar
 * checking are separate stages: ParseDateTime judges shape, StrToDateTime also refuses impossible
 * dates. Format settings are passed to each call, so the tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/DateText.h"

namespace {

using namespace vesk::datetext;
using testsupport::TurkishSettings;
using testsupport::U8;

// 5 January 2024 lies 19727 days after 1 January 1970, so its serial is 25569 + 19727 = 45296.
// Days before the zero day are negative whole numbers, down to year 1.
TEST(DateTextTest, EncodeDateCountsDaysFrom30December1899) {
    struct Case {
        int y, m, d;
        double serial;
    };
    const Case cases[] = {
        {1899, 12, 30, 0.0}, {1899, 12, 31, 1.0}, {1900, 1, 1, 2.0}, {1899, 12, 29, -1.0},
        {1970, 1, 1, 25569.0}, {2024, 1, 5, 45296.0}, {2000, 2, 29, 36585.0}, {1, 1, 1, -693593.0},
        {9999, 12, 31, 2958465.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        const DateTimeParts p = DecodeDateTime(c.serial);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
    }
}

// Covers the century rule (1900 has no 29 February, 2000 has one) and the accepted year range, 1
// to 9999.
TEST(DateTextTest, IsValidDate) {
    struct Case {
        int y, m, d;
        bool ok;
    };
    const Case cases[] = {
        {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false}, {2024, 0, 1, false},
        {2024, 1, 0, false}, {0, 1, 1, false}, {10000, 1, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.ok) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DateTextTest, DecodeTimeOfDay) {
    struct Case {
        double dt;
        int y, m, d, h, n, s, ms;
    };
    // In -1.25 the whole part -1 selects 29 December and the size of the fraction, 0.25, gives
    // 06:00; flooring to -2 would give the wrong day. 0.9999999999 of a day is less than 0.01 ms
    // short of midnight, so rounding to milliseconds has to carry into the date as well.
    const Case cases[] = {
        {45296.0 + EncodeTime(9, 5, 7, 250), 2024, 1, 5, 9, 5, 7, 250},
        {45296.5, 2024, 1, 5, 12, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // the fraction counts forward from midnight
        {45296.0 + 0.9999999999, 2024, 1, 6, 0, 0, 0, 0},  // rounds into the next day
    };
    for (const auto& c : cases) {
        const DateTimeParts p = DecodeDateTime(c.dt);
        EXPECT_EQ(p.year, c.y) << c.dt;
        EXPECT_EQ(p.month, c.m) << c.dt;
        EXPECT_EQ(p.day, c.d) << c.dt;
        EXPECT_EQ(p.hour, c.h) << c.dt;
        EXPECT_EQ(p.minute, c.n) << c.dt;
        EXPECT_EQ(p.second, c.s) << c.dt;
        EXPECT_EQ(p.msec, c.ms) << c.dt;
    }
}

TEST(DateTextTest, DayOfYear) {
    EXPECT_EQ(DayOfYear(EncodeDate(2024, 1, 5)), 5);
    EXPECT_EQ(DayOfYear(EncodeDate(2024, 12, 31)), 366);
    EXPECT_EQ(DayOfYear(EncodeDate(2023, 12, 31)), 365);
    // 31 days of January, 28 of February and 1 of March make 60.
    EXPECT_EQ(DayOfYear(EncodeDate(2023, 3, 1)), 60);
}

TEST(DateTextTest, ParseDateTimeShapes) {
    struct Case {
        std::u16string text;
        int y, m, d, h, n, s, ms;
        bool hasDate, hasTime;
    };
    // With 2026 as current year, two-digit years fall in 1976 to 2075: 76 becomes 1976 and 75
    // becomes 2075. Digits after the seconds are a decimal fraction, so ",5" is 500 ms and ".05"
    // is 50 ms. Text with only a time keeps the zero day, 30.12.1899.
    const Case cases[] = {
        {u"05.01.2024", 2024, 1, 5, 0, 0, 0, 0, true, false},
        {u"5.1.2024", 2024, 1, 5, 0, 0, 0, 0, true, false},
        {u" 05 . 01 . 2024 ", 2024, 1, 5, 0, 0, 0, 0, true, false},
        {u"05.01.2024 09:05:07", 2024, 1, 5, 9, 5, 7, 0, true, true},
        {u"05.01.2024 9:05", 2024, 1, 5, 9, 5, 0, 0, true, true},
        {u"05.01.2024 23:59:59.999", 2024, 1, 5, 23, 59, 59, 999, true, true},
        {u"05.01.2024 23:59:59,5", 2024, 1, 5, 23, 59, 59, 500, true, true},
        {u"05.01.2024 23:59:59.05", 2024, 1, 5, 23, 59, 59, 50, true, true},
        {u"2024.01.05", 2024, 1, 5, 0, 0, 0, 0, true, false},  // a long first number is the year
        {u"31.02.2024", 2024, 2, 31, 0, 0, 0, 0, true, false},  // the calendar is not checked here
        {u"9:5:7", 1899, 12, 30, 9, 5, 7, 0, false, true},
        {u"05.01.24", 2024, 1, 5, 0, 0, 0, 0, true, false},
        {u"05.01.76", 1976, 1, 5, 0, 0, 0, 0, true, false},
        {u"05.01.75", 2075, 1, 5, 0, 0, 0, 0, true, false},
        {u"05.01", 2026, 1, 5, 0, 0, 0, 0, true, false},  // no year: the current one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // The current year is an argument, which keeps the rows without a full year independent of
        // the clock.
        const ParsedDateTime p = ParseDateTime(c.text, TurkishSettings(), 2026);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
        EXPECT_EQ(p.hour, c.h);
        EXPECT_EQ(p.minute, c.n);
        EXPECT_EQ(p.second, c.s);
        EXPECT_EQ(p.msec, c.ms);
        EXPECT_EQ(p.hasDate, c.hasDate);
        EXPECT_EQ(p.hasTime, c.hasTime);
    }
}

TEST(DateTextTest, ParseDateTimeRejectsOtherShapes) {
    // A lone hour after the date is no time, and more than three fraction digits are refused
    // rather than cut.
    const std::u16string bad[] = {
        u"", u"abc", u"05/01/2024", u"05.01.2024 x", u"05.01.2024 25:00:00", u"05.01.2024 10:60",
        u"10:00:60", u"10:00:00.1234", u"05.01.2024 10", u"5", u"05..2024", u"05.01.2024.", u"1234567890.1.1",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(U8(text));
        EXPECT_THROW(ParseDateTime(text, TurkishSettings(), 2026), vesk::EConvertError);
    }
}

// The order of the parts comes from ShortDateFormat and the separator from DateSeparator, so
// 01/05/2024 is 5 January here and dots are no longer accepted.
TEST(DateTextTest, ParseDateTimeFollowsTheShortDateOrder) {
    vesk::FormatSettings us = TurkishSettings();
    us.DateSeparator = u'/';
    us.ShortDateFormat = u"MM/dd/yyyy";
    const ParsedDateTime p = ParseDateTime(u"01/05/2024", us, 2026);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.day, 5);
    EXPECT_THROW(ParseDateTime(u"01.05.2024", us, 2026), vesk::EConvertError);
}

TEST(DateTextTest, StrToDateTimeChecksTheCalendar) {
    EXPECT_DOUBLE_EQ(StrToDateTime(u"05.01.2024 12:00", TurkishSettings()), 45296.5);
    EXPECT_THROW(StrToDateTime(u"31.02.2024", TurkishSettings()), vesk::EConvertError);
    // The call above already proves that it throws; this one exists to read the message, which
    // must quote the text as entered.
    try {
        StrToDateTime(u"31.02.2024", TurkishSettings());
    } catch (const vesk::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31.02.2024' is not a valid date and time");
    }
}

TEST(DateTextTest, FormatDateTimePatterns) {
    const double dt = EncodeDate(2024, 1, 5) + EncodeTime(9, 7, 3, 45);
    struct Case {
        std::u16string format, out;
    };
    // "/" stands for the settings' date separator, hence "5.1.24". A single letter writes no
    // leading zero, so 45 ms is "45" under z and "045" under zzz.
    const Case cases[] = {
        {u"yyyy-mm-dd hh:nn:ss.zzz", u"2024-01-05 09:07:03.045"},
        {u"d/m/yy h:n:s z", u"5.1.24 9:7:3 45"},
        {u"hh:mm:ss", u"09:07:03"},  // mm right after an hour is minutes
        {u"dd.MM.yyyy", u"05.01.2024"},
        {u"hhnnsszzz", u"090703045"},
        {u"c", u"05.01.2024 09:07:03"},
        {u"'at' hh \"o'clock\"", u"at 09 o'clock"},
        {u"YYYY", u"2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt, TurkishSettings()), c.out) << U8(c.format);
    // At midnight exactly, "c" leaves the time out.
    EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2024, 1, 5), TurkishSettings()), u"05.01.2024");
}

TEST(DateTextTest, NowIsAPlausibleDate) {
    const DateTimeParts p = DecodeDateTime(Now());
    // A day count from 1970 without the 25569 offset would land seventy years early and fail this
    // bound.
    EXPECT_GE(p.year, 2020);
    EXPECT_LE(p.year, 9999);
}

}  // namespace
