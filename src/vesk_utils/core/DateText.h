// Dates and times <-> text under the process format settings.
//
// A date-time is a double: days since 30 December 1899, the time of day as the fraction (for days
// before that date the fraction still counts forward from midnight: -1.25 is 29.12.1899 06:00).
// Text is read and written by these routines alone, from the FormatSettings given; the C locale
// and the machine's time-zone names play no part (Now() reads the local wall clock).
#pragma once

#include <string>
#include <string_view>

#include "vesk_utils/core/FormatSettings.h"

namespace vesk::datetext {

// True for a day of the Gregorian calendar between 1.1.0001 and 31.12.9999.
//   IsValidDate(2024, 2, 29) == true;  IsValidDate(2023, 2, 29) == false
bool IsValidDate(int year, int month, int day);

// The date-time of midnight of a valid date; of a time of day (0 <= hour < 24 ...).
//   EncodeDate(1899, 12, 30) == 0.0;  EncodeDate(1970, 1, 1) == 25569.0
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec);

// Calendar and clock parts of a date-time (milliseconds rounded; 23:59:59.9996 carries into the
// next day).
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};
DateTimeParts DecodeDateTime(double dateTime);

// 1 for 1 January ... 366 for 31 December of a leap year.
int DayOfYear(double dateTime);

// A date and/or time as written, before the calendar is checked.
struct ParsedDateTime {
    bool hasDate = false;
    bool hasTime = false;
    int year = 1899, month = 12, day = 30;  // as written (a two-digit year already widened)
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Reads "date", "date time" or "time" text:
//   date  = number sep number [sep number]   (sep = fs.DateSeparator; order from fs.ShortDateFormat,
//           d-m-y by default; a first number of three or more digits is a year: y-m-d; without a
//           third number the year is `currentYear`; a year of one or two digits is widened into
//           the 100 years starting 50 years before `currentYear`)
//   time  = hour ":" minute [":" second [("." | fs.DecimalSeparator) fraction of 1 to 3 digits]]
// Blanks may stand before each number and separator and around the whole. Raises EConvertError
// when the text has another shape or the time is out of range (hour 24, minute 60...). The
// calendar date is NOT checked: "31.02.2024" reads as year 2024, month 2, day 31.
//   ParseDateTime(u"05.01.2024 09:05:07", tr, 2026) -> 2024/1/5 9:5:7
ParsedDateTime ParseDateTime(std::u16string_view text, const FormatSettings& fs, int currentYear);

// ParseDateTime with the current year, then the calendar check: returns the date-time, or raises
// EConvertError ("'31.02.2024' is not a valid date and time").
double StrToDateTime(std::u16string_view text, const FormatSettings& fs);

// Formats a date-time with a pattern. Specifiers (letters in either case): yy, yyyy; m, mm (month,
// or minutes right after an hour specifier); d, dd; h, hh; n, nn (minutes); s, ss; z, zzz; "/" is
// fs.DateSeparator; ":" the time separator ":"; "c" is fs.ShortDateFormat followed, unless the
// time is midnight, by a blank and fs.LongTimeFormat. Text in single or double quotes and any other
// character are copied.
//   FormatDateTime(u"yyyy-mm-dd hh:nn:ss", EncodeDate(2024, 1, 5), tr) == u"2024-01-05 00:00:00"
std::u16string FormatDateTime(std::u16string_view format, double dateTime, const FormatSettings& fs);

// The local wall-clock time now, as a date-time.
double Now();

}  // namespace vesk::datetext
