/*
 * Converts numbers, amounts, dates and times to and from text for the utility object, mostly under
 * the process-wide format settings. Much of the arithmetic is done on decimal text: a value is
 * formatted, cut or stripped of separators, and parsed again. Several methods name "," and "."
 * literally and so rely on the Turkish separators being applied first. Methods that need the
 * current time read the clock and pass it to a variant ending in At where there is one, which
 * gives repeatable results for a fixed time.
 */
#include "vesk_utils/core/NumberHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Text.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/DateText.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/core/NumberText.h"
#include "vesk_utils/core/ScreenMetrics.h"
#include "vesk_utils/core/SystemLocale.h"
#include "vesk_utils/core/VariantText.h"

namespace vesk {

namespace {

// Indexed by the digit itself, so the order matters and entry 0 stays empty.
const std::array<const char16_t*, 10> kOnes = {u"", u"BİR", u"İKİ", u"ÜÇ", u"DÖRT", u"BEŞ", u"ALTI", u"YEDİ", u"SEKİZ", u"DOKUZ"};
const std::array<const char16_t*, 10> kTens = {u"", u"ON", u"YİRMİ", u"OTUZ", u"KIRK", u"ELLİ", u"ALTMIŞ", u"YETMİŞ", u"SEKSEN", u"DOKSAN"};
// Runs from the highest group to the lowest, in step with the words array of rakyazTR; the last
// group, the units, has no name.
const std::array<const char16_t*, 6> kGroups = {u"KATRİLYON", u"TRİLYON", u"MİLYAR", u"MİLYON", u"BİN", u""};

// Looked up on each call, so a change of the process settings takes effect at once.
const FormatSettings& Settings() { return ProcessFormatSettings(); }

[[noreturn]] void NotAnInteger(std::u16string_view text) {
    throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid integer value");
}

// The digits of a group of the amount; a character that is not a digit fails as the platform's
// integer conversion of the group does.
std::array<int, 3> GroupDigits(std::u16string_view group) {
    // The group must hold at least three characters. A minus sign left in the padded amount is
    // refused here as well.
    std::array<int, 3> d{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (group[i] < u'0' || group[i] > u'9') NotAnInteger(group);
        d[i] = group[i] - u'0';
    }
    return d;
}

std::u16string RemoveAll(std::u16string s, char16_t c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

std::u16string ReplaceAll(std::u16string s, char16_t from, char16_t to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Keeps the number of decimals within 0 to 18, so a negative count acts as 0.
int ClampDigits(int d) { return std::clamp(d, 0, 18); }

// The value cut after `digits` decimals, as text: the first characters of its 15-digit fixed-point
// text up to `digits` places after the decimal separator (the whole text for a whole number).
std::u16string CutText(double value, int digits) {
    const FormatSettings& fs = Settings();
    const std::u16string s = numtext::FloatToStrFixed(value, fs);
    const std::size_t p = s.find(fs.DecimalSeparator);
    // For 1234,567 and two digits the separator is at 4, so 4 + 1 + 2 = 7 characters remain:
    // "1234,56". A count beyond the end is harmless, as substr stops at the end of the text.
    const std::size_t n = p != std::u16string::npos ? p + 1 + static_cast<std::size_t>(ClampDigits(digits)) : s.size();
    return NumberHelpers::isFloat(value) ? s.substr(0, n) : s;
}

// Cuts the decimal text instead of scaling the double: 0.29 * 100 is slightly below 29 in binary,
// and truncating that would lose a hundredth.
double CutValue(double value, int digits) { return numtext::StrToFloat(CutText(value, digits), Settings()); }

std::u16string Plain(std::int64_t v) { return numtext::IntToStr(v); }

std::u16string Two(int v) {
    std::u16string s = Plain(v);
    if (s.size() < 2) s.insert(s.begin(), u'0');
    return s;
}

std::u16string DashedDate(const datetext::ParsedDateTime& p) {
    return Plain(p.year) + u"-" + Two(p.month) + u"-" + Two(p.day);
}

}  // namespace

// Spells an amount in Turkish words by padding the whole part to 18 digits and reading it as six
// groups of three. 1234,5 has "001" and "234" as its last groups and "50" as its fraction, giving
// "Y/ BİNİKİYÜZOTUZDÖRT TL ELLİ KR.". The comma is searched for literally, so the decimal
// separator must be a comma.
std::u16string NumberHelpers::rakyazTR(double tutar) {
    std::u16string s = numtext::FloatToStr(tutar, Settings());
    if (std::isfinite(tutar) && tutar > 0 && tutar < 1e-4) s = u"0";  // 15-digit text has an exponent
    if (s.find(u',') == std::u16string::npos) s += u",00";
    const std::size_t comma = s.find(u',');
    std::u16string whole = s.substr(0, comma);
    // Further decimals are dropped without rounding: 1,999 keeps "99".
    std::u16string frac = s.substr(comma + 1, 2);
    if (whole.size() < 18) whole.insert(0, 18 - whole.size(), u'0');
    // Six groups hold no more than 18 digits, so a longer whole part is refused rather than cut.
    if (whole.size() > 18) NotAnInteger(whole);
    // A single decimal counts tens, so "5" becomes "50" and not "05".
    frac.append(2 - frac.size(), u'0');

    std::array<std::u16string, 6> words;
    for (std::size_t g = 0; g < 6; ++g) {
        const auto [h, t, u] = GroupDigits(std::u16string_view(whole).substr(g * 3, 3));
        std::u16string& w = words[g];
        // One hundred is plain "YÜZ"; only 2 to 9 put their digit word before it.
        if (h == 1) w += u"YÜZ";
        else if (h > 1) w += std::u16string(kOnes[static_cast<std::size_t>(h)]) + u"YÜZ";
        if (t != 0) w += kTens[static_cast<std::size_t>(t)];
        if (u != 0) w += kOnes[static_cast<std::size_t>(u)];
        // An empty group gets no name, so 1000000 is "BİRMİLYON" without a trailing "BİN".
        if (!w.empty()) w += kGroups[g];
    }
    // One thousand is said without "one" in Turkish, unlike "BİRMİLYON". Only the exact group 001
    // matches, so 21000 keeps "YİRMİBİRBİN".
    if (words[4] == u"BİRBİN") words[4] = u"BİN";

    std::u16string text = u"Y/ ";
    for (const auto& w : words) text += w;

    std::u16string sub;
    // Both characters are checked first because they index the word tables below.
    for (char16_t c : frac) {
        if (c < u'0' || c > u'9') NotAnInteger(frac);
    }
    if (frac[0] != u'0') sub += kTens[static_cast<std::size_t>(frac[0] - u'0')];
    if (frac[1] != u'0') sub += kOnes[static_cast<std::size_t>(frac[1] - u'0')];
    std::u16string result = text + u" TL ";
    if (!sub.empty()) result += sub + u" KR.";
    return result;
}

// Text that does not parse gives 0 instead of an exception, so a caller cannot tell it from a real
// zero. With Turkish settings "1.234,5" becomes "1234,5" and then 1234.5.
double NumberHelpers::StripThousandSep(const std::u16string& s) {
    double v = 0.0;
    if (!numtext::TryStrToFloat(RemoveAll(s, Settings().ThousandSeparator), v, Settings())) return 0.0;
    return v;
}

// Normalises to a decimal point without grouping: "1.234,5" comes out as "1234.5".
std::u16string NumberHelpers::FormatFloat(const std::u16string& value) {
    return ReplaceAll(numtext::FloatToStr(StripThousandSep(value), Settings()), u',', u'.');
}

std::u16string NumberHelpers::FormatFloat(double value) {
    return FormatFloat(numtext::FloatToStr(value, Settings()));
}

// Null, Empty and empty text count as 0. Other text is scanned in a wider type and then checked
// against the 32-bit range, so "2147483648" throws instead of wrapping.
std::int32_t NumberHelpers::VarToInt(const platform::Variant& AValue) {
    using Kind = platform::Variant::Kind;
    if (AValue.kind() == Kind::Null || AValue.kind() == Kind::Empty) return 0;
    if (AValue.kind() != Kind::Text) return vartext::VariantToInt32(AValue, Settings());
    const std::u16string& text = AValue.AsText();
    if (text.empty()) return 0;
    const numtext::IntScan scan = numtext::ScanInteger(text);
    if (scan.overflow || scan.value < INT32_MIN || scan.value > INT32_MAX) {
        throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is out of the 32-bit integer range");
    }
    return static_cast<std::int32_t>(scan.value);
}

// Only Null is turned into 0 here; every other kind, empty text included, is left to
// VariantToDouble.
double NumberHelpers::VarToDouble(const platform::Variant& AValue) {
    if (AValue.IsNull()) return 0.0;
    return vartext::VariantToDouble(AValue, Settings());
}

double NumberHelpers::asZero(const platform::Variant& value) { return VarToDouble(value); }

bool NumberHelpers::isFloat(double sayi) { return sayi - std::trunc(sayi) != 0.0; }

// Cutting comes before formatting, which leaves FormatNumber nothing to round up: 2.999 with two
// digits gives "2,99", not "3,00".
std::u16string NumberHelpers::TruncNumS(double AValue, int aDigit) {
    return numtext::FormatNumber(CutValue(AValue, aDigit), ClampDigits(aDigit), Settings());
}

std::u16string NumberHelpers::NumToStr(double AValue, int aDigit) { return TruncNumS(AValue, aDigit); }

// Goes through the grouped text and removes the points before parsing, as in "1.234,56" to
// "1234,56". This needs "." as the thousand separator and not as the decimal one.
double NumberHelpers::TruncNum(double AValue, int aDigit) {
    return numtext::StrToFloat(RemoveAll(TruncNumS(AValue, aDigit), u'.'), Settings());
}

// Makes the same cut as TruncNum but without grouped text, so it does not depend on which
// separators are set.
double NumberHelpers::NumToNum(double AValue, int aDigit) { return CutValue(AValue, aDigit); }

double NumberHelpers::RoundToNearest(double aValue, int ADigit) {
    const FormatSettings& fs = Settings();
    // The trip through text drops binary noise before rounding, so 0.30000000000000004 enters as
    // 0.3. RoundToNearestStr formats the value without this step.
    const double v = numtext::StrToFloat(numtext::FloatToStr(aValue, fs), fs);
    return numtext::StrToFloat(RemoveAll(numtext::FormatNumber(v, ClampDigits(ADigit), fs), u'.'), fs);
}

std::u16string NumberHelpers::RoundToNearestStr(double aValue, int ADigit) {
    return numtext::FormatNumber(aValue, ClampDigits(ADigit), Settings());
}

std::u16string NumberHelpers::FormatVirgul(double aValue, int ADigit) {
    return RemoveAll(numtext::FormatNumber(aValue, ClampDigits(ADigit), Settings()), u'.');
}

std::u16string NumberHelpers::FormatNokta(double aValue, int ADigit) {
    // The order matters: FormatVirgul has already removed the grouping points, so the only point
    // left afterwards is the decimal one.
    return ReplaceAll(FormatVirgul(aValue, ADigit), u',', u'.');
}

std::u16string NumberHelpers::formatFloatVirgun(const std::u16string& value) {
    const std::size_t n = value.size();
    // A point followed by exactly one or two characters at the end is taken as the decimal mark
    // and the others as grouping: "1.234.56" gives "1234,56", but "1.234" gives "1234".
    std::size_t mark = std::u16string::npos;
    if (n >= 3 && value[n - 3] == u'.') mark = n - 3;
    else if (n >= 2 && value[n - 2] == u'.') mark = n - 2;
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (value[i] != u'.') out.push_back(value[i]);
        else if (i == mark) out.push_back(u',');
    }
    return out.empty() ? u"0" : out;
}

std::u16string NumberHelpers::StrToFloat_Universal(const std::u16string& pText) {
    return StrToFloat_Universal(pText, SystemDefaultDecimalSeparator());
}

std::u16string NumberHelpers::StrToFloat_Universal(const std::u16string& pText, char16_t systemDecimalSeparator) {
    std::u16string text = pText;
    bool commaDecimal = false;
    // Scans from the right, so the last separator counts as the decimal one and the other kind is
    // removed as grouping: both "1.234,56" and "1,234.56" lose their first separator. The final
    // character is not examined, and text shorter than two characters skips the loop.
    for (std::size_t i = text.size() >= 2 ? text.size() - 1 : 0; i-- > 0;) {
        if (text[i] == u'.') {
            text = RemoveAll(text, u',');
            break;
        }
        if (text[i] == u',') {
            text = RemoveAll(text, u'.');
            commaDecimal = true;
            break;
        }
    }
    // Only a system that uses a decimal comma gets the point form; with any other separator
    // "1234,56" keeps its comma.
    if (systemDecimalSeparator == u',' && commaDecimal) text = ReplaceAll(text, u',', u'.');
    std::u16string out;
    for (char16_t c : text) {
        // Drops blanks, letters and currency signs. A minus is kept wherever it stands.
        if (c == u',' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')) out.push_back(c);
    }
    return out;
}

// Parts are not padded and hours may pass 23: 3725 gives 1 hour, 62 - 60 = 2 minutes and 5
// seconds, written "1:2:5".
std::u16string NumberHelpers::IntToTime(std::int32_t Sec) {
    const std::int32_t hours = Sec / 3600;
    const std::int32_t minutes = Sec / 60 - hours * 60;
    const std::int32_t seconds = Sec % 60;
    return Plain(hours) + u":" + Plain(minutes) + u":" + Plain(seconds);
}

std::int32_t NumberHelpers::TimeToInt() { return TimeToIntAt(datetext::Now()); }

std::int32_t NumberHelpers::TimeToIntAt(double dateTime) {
    const datetext::DateTimeParts p = datetext::DecodeDateTime(dateTime);
    return p.hour * 3600 + p.minute * 60 + p.second;
}

std::u16string NumberHelpers::TarihRevert(const std::u16string& Value) { return ReplaceAll(Value, u'-', u'.'); }

std::u16string NumberHelpers::TarihRotate(const std::u16string& Value) {
    const datetext::ParsedDateTime p =
        datetext::ParseDateTime(Value, Settings(), datetext::DecodeDateTime(datetext::Now()).year);
    // A well-formed but impossible day such as 31.02.2024 gives empty text, whereas text of
    // another shape has already thrown in ParseDateTime.
    if (!datetext::IsValidDate(p.year, p.month, p.day)) return {};
    return DashedDate(p);
}

std::u16string NumberHelpers::TarihRotate2(const std::u16string& Value) {
    const datetext::ParsedDateTime p =
        datetext::ParseDateTime(Value, Settings(), datetext::DecodeDateTime(datetext::Now()).year);
    if (!datetext::IsValidDate(p.year, p.month, p.day)) return {};
    std::u16string out = DashedDate(p);
    // The length decides, not hasTime: "05.01.2024" has exactly 10 characters, and longer text
    // gets its time appended unpadded, as in "2024-01-05 9:5:7".
    if (Value.size() > 10) out += u" " + Plain(p.hour) + u":" + Plain(p.minute) + u":" + Plain(p.second);
    return out;
}

std::u16string NumberHelpers::SaatRotate(const std::u16string& Value) {
    const FormatSettings& fs = Settings();
    const datetext::ParsedDateTime p = datetext::ParseDateTime(Value, fs, datetext::DecodeDateTime(datetext::Now()).year);
    // A time alone needs no calendar check. An impossible date throws here, unlike in TarihRotate,
    // which returns empty text.
    if (p.hasDate && !datetext::IsValidDate(p.year, p.month, p.day)) {
        throw EConvertError("'" + platform::Utf16ToUtf8(Value) + "' is not a valid date and time");
    }
    // "mm" means minutes because it follows "hh", so "9:5" comes out as "09:05:00". Milliseconds
    // are dropped by passing 0.
    return datetext::FormatDateTime(u"hh:mm:ss", datetext::EncodeTime(p.hour, p.minute, p.second, 0), fs);
}

// An inch is 2.54 cm, so at 96 pixels per inch 2.54 cm gives 96. The result is not rounded.
double NumberHelpers::CMToPixel(double cm) { return cm / 2.54 * ScreenPixelsPerInch(); }

double NumberHelpers::PixelToCM(std::int32_t pixelcount) { return 2.54 / ScreenPixelsPerInch() * pixelcount; }

std::u16string NumberHelpers::uNum() { return uNumAt(datetext::Now()); }

std::u16string NumberHelpers::uNumAt(double dateTime) {
    const datetext::DateTimeParts p = datetext::DecodeDateTime(dateTime);
    // The day of the year is not padded, so the length varies: 5 January 2024 09:05:07 gives
    // "20245090507".
    return Plain(p.year) + Plain(datetext::DayOfYear(dateTime)) + Two(p.hour) + Two(p.minute) + Two(p.second);
}

std::u16string NumberHelpers::UniqueRandomNumber(double ConvDate) {
    return UniqueRandomNumberAt(ConvDate, datetext::Now());
}

// Depends only on its two arguments, so equal inputs give equal results. Seconds since 1 January
// 1970, which is day 25569, are mixed into a sum, and the time of day in now is added to it as a
// nine-digit number.
std::u16string NumberHelpers::UniqueRandomNumberAt(double ConvDate, double now) {
    const double whole = std::trunc(ConvDate);
    const std::int64_t ms = numtext::RoundHalfEven(std::fabs(ConvDate - whole) * 86400000.0) % 1000;
    const std::int64_t secs = numtext::RoundHalfEven(static_cast<double>(ms) + (ConvDate - 25569.0) * 86400.0);
    const std::u16string digits = Plain(secs);
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Adds each character code shifted by 0, 8, 16 or 24 bits in turn: "10" gives 49 + 48 *
        // 256 = 12337. A minus sign, for dates before 1970, simply adds its own code.
        h += static_cast<std::uint64_t>(digits[i]) << ((8 * i) % 32);
    }
    const std::string hText = std::to_string(h);
    return AddDigitTexts(std::u16string(hText.begin(), hText.end()),
                         datetext::FormatDateTime(u"hhnnsszzz", now, Settings()));
}

// Adds column by column on text, so the length is not bound by an integer type. "95" and "7" are
// padded to "95" and "07": 5 + 7 writes 2 and carries 1, then 9 + 0 + 1 writes 0 and carries 1,
// giving "102". Two empty texts give an empty result.
std::u16string NumberHelpers::AddDigitTexts(const std::u16string& a, const std::u16string& b) {
    for (const auto* s : {&a, &b}) {
        for (char16_t c : *s) {
            if (c < u'0' || c > u'9') NotAnInteger(*s);
        }
    }
    const std::size_t n = std::max(a.size(), b.size());
    const std::u16string x = std::u16string(n - a.size(), u'0') + a;
    const std::u16string y = std::u16string(n - b.size(), u'0') + b;
    std::u16string out(n, u'0');
    int carry = 0;
    for (std::size_t i = n; i-- > 0;) {
        const int sum = (x[i] - u'0') + (y[i] - u'0') + carry;
        out[i] = static_cast<char16_t>(u'0' + sum % 10);
        carry = sum / 10;
    }
    // A column reaches at most 9 + 9 + 1 = 19, so the carry left over can only be 1.
    if (carry) out.insert(out.begin(), u'1');
    return out;
}

}  // namespace vesk
