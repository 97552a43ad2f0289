/*
 * Turns text into double date-times and back, following the separators and patterns of the
 * FormatSettings the caller passes in. Reading runs a Scanner over the text: ParseDateTime tries a
 * date first and otherwise starts again for a time alone, and StrToDateTime adds the calendar
 * check and joins day and fraction into one number. Writing goes the other way, with
 * DecodeDateTime splitting the number and FormatDateTime walking the pattern. Text of the wrong
 * shape or with impossible values ends in EConvertError. Nothing is kept between calls.
 */
#include "vesk_utils/core/DateText.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/Calendar.h"
#include "platform/Text.h"
#include "vesk_utils/core/ConvertError.h"

namespace vesk::datetext {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

[[noreturn]] void NotADateTime(std::u16string_view text) {
    throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid date and time");
}

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y in the pattern decides, so "dd.MM.yyyy" gives DMY. A pattern with none of
// these letters also counts as DMY.
DateOrder OrderOf(const std::u16string& shortDateFormat) {
    for (char16_t c : shortDateFormat) {
        if (c == u'd' || c == u'D') return DateOrder::DMY;
        if (c == u'm' || c == u'M') return DateOrder::MDY;
        if (c == u'y' || c == u'Y') return DateOrder::YMD;
    }
    return DateOrder::DMY;
}

// A cursor over text it does not own, so the viewed text must outlive it. A read that fails may
// already have moved pos, which is public so that ParseDateTime can rewind it before a second
// attempt.
class Scanner {
public:
    explicit Scanner(std::u16string_view t) : text_(t) {}
    std::size_t pos = 0;

    void Blanks() {
        while (pos < text_.size() && text_[pos] == u' ') ++pos;
    }
    bool AtEnd() {
        Blanks();
        return pos == text_.size();
    }
    // Up to nine decimal digits.
    bool Number(int& value, int& length) {
        Blanks();
        value = 0;
        length = 0;
        while (pos < text_.size() && text_[pos] >= u'0' && text_[pos] <= u'9') {
            // Nine digits reach at most 999999999, which fits an int. A tenth digit fails the read
            // before value can overflow.
            if (length == 9) return false;
            value = value * 10 + (text_[pos] - u'0');
            ++length;
            ++pos;
        }
        return length > 0;
    }
    bool Char(char16_t c) {
        Blanks();
        if (pos < text_.size() && text_[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

private:
    std::u16string_view text_;
};

// Moves a short year into the window from currentYear - 50 to currentYear + 49. With 2026 the base
// is 1976 and its century 1900: 76 becomes 1976 and stays, while 75 becomes 1975, lies below the
// base and ends as 2075.
int WidenYear(int y, int currentYear) {
    const int centuryBase = currentYear - 50;
    y += centuryBase / 100 * 100;
    if (y < centuryBase) y += 100;
    return y;
}

// Fills out only once the whole date has been read. Day and month are not range-checked here; that
// is left to the callers of ParseDateTime.
bool ScanDate(Scanner& sc, const FormatSettings& fs, int currentYear, ParsedDateTime& out) {
    int n1, l1, n2, l2, n3 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    const bool three = sc.Char(fs.DateSeparator);
    if (three && !sc.Number(n3, l3)) return false;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    // The length of 4 goes with the default year, so that currentYear is not widened further down.
    int y = currentYear, m, d, yl = 4;
    if (!three) {
        // Without a year, YMD and MDY patterns both mean month before day; only DMY puts the day
        // first.
        if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else if (l1 > 2 || order == DateOrder::YMD) {
        // A first number of three or more digits is taken as the year even under a d-m-y pattern,
        // so "2024.1.5" is 5 January 2024.
        y = n1; yl = l1; m = n2; d = n3;
    } else if (order == DateOrder::DMY) {
        d = n1; m = n2; y = n3; yl = l3;
    } else {
        m = n1; d = n2; y = n3; yl = l3;
    }
    // The number of digits typed decides, not the value: "24" is widened, but "0024" stays year
    // 24.
    if (yl <= 2) y = WidenYear(y, currentYear);
    out.hasDate = true;
    out.year = y;
    out.month = m;
    out.day = d;
    return true;
}

// Writes straight into out as it reads, so out may be half filled when this returns false. Ranges
// are left to ParseDateTime.
bool ScanTime(Scanner& sc, const FormatSettings& fs, ParsedDateTime& out) {
    int len;
    if (!sc.Number(out.hour, len) || !sc.Char(u':') || !sc.Number(out.minute, len)) return false;
    if (sc.Char(u':')) {
        if (!sc.Number(out.second, len)) return false;
        if (sc.Char(u'.') || sc.Char(fs.DecimalSeparator)) {
            // A fraction of a second of one to three digits: ",5" is 500 ms.
            if (!sc.Number(out.msec, len) || len > 3) return false;
            // Scaling goes by the digits typed, so ",05" gets one factor of ten and becomes 50 ms.
            for (; len < 3; ++len) out.msec *= 10;
        }
    }
    out.hasTime = true;
    return true;
}

int CurrentYear() {
    return DecodeDateTime(Now()).year;
}

// Pads with zeros on the left but does not cut: 5 in width 2 gives "05", and a longer number is
// written whole.
void AppendPadded(std::u16string& out, int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    out.append(s.begin(), s.end());
}

}  // namespace

// The month is tested before DaysInMonth is asked, so the lookup sees only 1 to 12.
bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= static_cast<int>(platform::DaysInMonth(year, static_cast<unsigned>(month)));
}

// Does no checking of its own, and the casts would turn a negative month or day into a huge
// number. Check with IsValidDate first.
double EncodeDate(int year, int month, int day) {
    return static_cast<double>(
        platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - platform::kDateTimeDay0);
}

// Adds up whole milliseconds in 64 bits and divides once, so rounding enters only at the end.
// 06:00 is 21600000 / 86400000 = 0.25.
double EncodeTime(int hour, int minute, int second, int msec) {
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

DateTimeParts DecodeDateTime(double dateTime) {
    DateTimeParts p;
    double whole = std::trunc(dateTime);
    // Truncation goes towards zero and the fraction loses its sign, so -1.25 splits into day -1
    // and 0.25, which is 06:00 on 29.12.1899.
    std::int64_t ms = std::llround(std::fabs(dateTime - whole) * static_cast<double>(kMsPerDay));
    // Rounding can fill up the whole day. The clock then restarts at 0 and the day moves on by
    // one, which keeps the hour below 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += 1.0;
    }
    const platform::CivilDate date = platform::CivilFromDays(static_cast<std::int64_t>(whole) + platform::kDateTimeDay0);
    p.year = static_cast<int>(date.year);
    p.month = static_cast<int>(date.month);
    p.day = static_cast<int>(date.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

// Counts the days since 1 January of the same year and adds one, so 1 February gives 31 + 1 = 32.
int DayOfYear(double dateTime) {
    const DateTimeParts p = DecodeDateTime(dateTime);
    return static_cast<int>(platform::DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
                            platform::DaysFromCivil(p.year, 1, 1)) + 1;
}

ParsedDateTime ParseDateTime(std::u16string_view text, const FormatSettings& fs, int currentYear) {
    ParsedDateTime out;
    Scanner sc(text);
    if (ScanDate(sc, fs, currentYear, out)) {
        // A date may stand alone; anything after it must be a complete time that uses up the rest
        // of the text.
        if (!sc.AtEnd() && (!ScanTime(sc, fs, out) || !sc.AtEnd())) NotADateTime(text);
    } else {
        // "09:05" lands here when the date separator is not ":". The failed date attempt has moved
        // the scanner, so both the result and the position are reset.
        out = ParsedDateTime{};
        sc.pos = 0;
        if (!ScanTime(sc, fs, out) || !sc.AtEnd()) NotADateTime(text);
    }
    // The scanner reads no minus sign, so upper limits are enough.
    if (out.hour > 23 || out.minute > 59 || out.second > 59 || out.msec > 999) NotADateTime(text);
    return out;
}

// Text with a time alone keeps the default day 30.12.1899, which passes the calendar check and
// encodes as 0, so "06:00" returns 0.25.
double StrToDateTime(std::u16string_view text, const FormatSettings& fs) {
    const ParsedDateTime p = ParseDateTime(text, fs, CurrentYear());
    if (!IsValidDate(p.year, p.month, p.day)) NotADateTime(text);
    const double date = EncodeDate(p.year, p.month, p.day);
    const double time = EncodeTime(p.hour, p.minute, p.second, p.msec);
    // Before day 0 the fraction has to be subtracted to match DecodeDateTime: 29.12.1899 06:00 is
    // -1 - 0.25 = -1.25. Adding it would give -0.75, another day and time.
    return date < 0 ? date - time : date + time;
}

std::u16string FormatDateTime(std::u16string_view format, double dateTime, const FormatSettings& fs) {
    const DateTimeParts p = DecodeDateTime(dateTime);
    std::u16string out;
    // Set by an hour specifier so that a following "m" means minutes. Separators and quoted text
    // leave it alone, while the other specifiers clear it: in "hh:mm mm" the second "mm" is the
    // month.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        const char16_t lc = platform::AsciiLower(c);
        std::size_t run = 1;
        while (i + run < format.size() && platform::AsciiLower(format[i + run]) == lc) ++run;
        switch (lc) {
            case u'y':
                if (run <= 2) AppendPadded(out, p.year % 100, 2);
                else AppendPadded(out, p.year, 4);
                afterHour = false;
                break;
            case u'm':
                if (afterHour) AppendPadded(out, p.minute, run >= 2 ? 2 : 1);
                else AppendPadded(out, p.month, run >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case u'd':
                AppendPadded(out, p.day, run >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case u'h':
                AppendPadded(out, p.hour, run >= 2 ? 2 : 1);
                afterHour = true;
                break;
            case u'n':
                AppendPadded(out, p.minute, run >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case u's':
                AppendPadded(out, p.second, run >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case u'z':
                // Two or more letters give three digits, so 7 ms is "007" with "zzz" and "7" with
                // "z".
                AppendPadded(out, p.msec, run >= 2 ? 3 : 1);
                afterHour = false;
                break;
            case u'c':
                // Expands through a nested call for each "c" in the run. The patterns in fs must
                // hold no unquoted "c" of their own, or the nesting would not end.
                for (std::size_t k = 0; k < run; ++k) {
                    out += FormatDateTime(fs.ShortDateFormat, dateTime, fs);
                    if (p.hour || p.minute || p.second || p.msec) {
                        out.push_back(u' ');
                        out += FormatDateTime(fs.LongTimeFormat, dateTime, fs);
                    }
                }
                afterHour = false;
                break;
            case u'/':
                out.append(run, fs.DateSeparator);
                break;
            case u'"':
            case u'\'': {
                // The run counted above is replaced here by the length of the quoted piece with
                // its quotes: for 'at' two characters are copied and four are skipped. Without a
                // closing quote the rest of the pattern is copied.
                std::size_t end = format.find(c, i + 1);
                if (end == std::u16string_view::npos) end = format.size();
                out.append(format.substr(i + 1, end - i - 1));
                run = (end < format.size() ? end + 1 : end) - i;
                break;
            }
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

double Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Taken from the same clock reading as the seconds, so the two cannot disagree across a second
    // boundary.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_year counts from 1900 and tm_mon from 0. tm_sec may be 60 in a leap second and is held at
    // 59 to stay within the minute.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

}  // namespace vesk::datetext
