// The proleptic Gregorian calendar as a count of days (Howard Hinnant's civil-day algorithms).
//
// Day 0 is 1 January 1970; the count runs backwards and forwards without limit (year 0 and the
// years before it included), so the date-time values of the code base (days since 30 December
// 1899, day kDateTimeDay0) convert with one subtraction.
#pragma once

#include <cstdint>

namespace platform {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
};

//   IsLeapYear(2024) == true;  IsLeapYear(1900) == false;  IsLeapYear(2000) == true
constexpr bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of `month` (1 to 12) in `year`.
//   DaysInMonth(2024, 2) == 29
constexpr unsigned DaysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day number of a date (month 1 to 12, day 1 to 31; a day beyond the month's end counts on into
// the next month).
//   DaysFromCivil(1970, 1, 1) == 0;  DaysFromCivil(1899, 12, 30) == -25569
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);  // year of the 400-year era
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // from 1 March
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // day of the era
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Date of a day number.
//   CivilFromDays(-25569) == {1899, 12, 30}
constexpr CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = doy - (153 * mp + 2) / 5 + 1;
    date.month = mp < 10 ? mp + 3 : mp - 9;
    date.year = static_cast<std::int64_t>(yoe) + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// Day number of 30 December 1899, day 0 of the date-time values (a double: days since that date,
// the time of day as the fraction).
inline constexpr std::int64_t kDateTimeDay0 = DaysFromCivil(1899, 12, 30);

}  // namespace platform
