/*
 * Turns doubles and integers into UTF-16 text and back, with the decimal and thousands marks taken
 * from the caller's FormatSettings. For output a double becomes a 15-digit decimal (ToDecimal15),
 * SplitFixed lays that out as integer and fraction digits, and RoundFixed rounds those digits as
 * text when a number of decimals is given. For input TryStrToFloat rewrites the text into the
 * ASCII form std::from_chars takes, while ScanInteger gathers digits by hand and reports where it
 * stopped. The functions share no state, and the conversions do not depend on the C locale.
 */
#include "vesk_utils/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/Text.h"
#include "vesk_utils/core/ConvertError.h"

namespace vesk::numtext {

namespace {

// A decimal number 0.d1d2d3... x 10^exponent. `digits` has no leading or trailing zeros; it is
// empty for zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Position of the decimal point relative to the first digit: 1234.5 is "12345" with exponent
    // 4, 0.005 is "5" with exponent -2.
    int exponent = 0;
};

// The sign is taken off by hand because std::from_chars rejects a leading "+", which std::to_chars
// writes in exponents such as "e+03".
int ParseSmallInt(std::string_view s) {
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return neg ? -v : v;
}

// The value to 15 significant digits, correctly rounded from its binary value.
Decimal ToDecimal15(double value) {
    Decimal d;
    // Negative zero leaves here too, with `negative` still false, so it prints without a minus.
    if (value == 0.0) return d;
    d.negative = std::signbit(value);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));  // d.ddddddddddddddde+XX
    const std::size_t e = s.find('e');
    d.digits.push_back(s[0]);
    d.digits.append(s.substr(2, e - 2));
    // The scientific form has one digit before the point and Decimal has none, hence the + 1:
    // 1.2345e+03 becomes 0.12345 x 10^4.
    d.exponent = ParseSmallInt(s.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Integer and fraction digits of a decimal in fixed-point form, without rounding.
void SplitFixed(const Decimal& d, std::string& intDigits, std::string& fracDigits) {
    intDigits.clear();
    fracDigits.clear();
    const int len = static_cast<int>(d.digits.size());
    if (d.exponent > 0) {
        const int take = std::min(d.exponent, len);
        intDigits = d.digits.substr(0, static_cast<std::size_t>(take));
        // The number has fewer digits than integer places, so zeros fill the gap: "12345" with
        // exponent 6 gives "123450".
        if (d.exponent > len) intDigits.append(static_cast<std::size_t>(d.exponent - len), '0');
        if (len > d.exponent) fracDigits = d.digits.substr(static_cast<std::size_t>(d.exponent));
    } else {
        intDigits = "0";
        if (len > 0) {
            // A zero or negative exponent counts the zeros between the point and the first digit:
            // "5" with exponent -2 gives "0" and "005".
            fracDigits.assign(static_cast<std::size_t>(-d.exponent), '0');
            fracDigits += d.digits;
        }
    }
    if (intDigits.empty()) intDigits = "0";
}

// Rounds the fixed-point digits to `decimals` decimals, half away from zero.
void RoundFixed(std::string& intDigits, std::string& fracDigits, std::size_t decimals) {
    if (fracDigits.size() <= decimals) {
        fracDigits.append(decimals - fracDigits.size(), '0');
        return;
    }
    // Looking at the first dropped digit is enough, because the digits are exact decimal text
    // without a sign. A value such as 1.005, stored slightly below that in binary, therefore still
    // rounds to 1.01 at two decimals.
    const bool up = fracDigits[decimals] >= '5';
    fracDigits.resize(decimals);
    if (!up) return;
    std::string all = intDigits + fracDigits;
    std::size_t i = all.size();
    bool carry = true;
    while (carry && i > 0) {
        --i;
        if (all[i] == '9') {
            all[i] = '0';
        } else {
            ++all[i];
            carry = false;
        }
    }
    // The carry ran through every digit, so the number grows by one place: "9" and "995" at two
    // decimals go "999", "000", "1000" and are split into "10" and "00".
    if (carry) all.insert(all.begin(), '1');
    intDigits = all.substr(0, all.size() - decimals);
    fracDigits = all.substr(all.size() - decimals);
}

bool AllZero(const std::string& a, const std::string& b) {
    for (char c : a) if (c != '0') return false;
    for (char c : b) if (c != '0') return false;
    return true;
}

// Widens byte by byte, which is right only for ASCII input such as digits, signs and exponents.
std::u16string Ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// These texts ignore the format settings, and TryStrToFloat does not read them back.
std::u16string NonFinite(double value) {
    if (std::isnan(value)) return u"NAN";
    return value < 0 ? u"-INF" : u"INF";
}

}  // namespace

std::u16string FloatToStr(double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    const Decimal d = ToDecimal15(value);
    if (d.digits.empty()) return u"0";
    std::u16string out;
    if (d.negative) out.push_back(u'-');
    // Tested after rounding to 15 digits, so 999999999999999.9 already counts as 10^15 and gives
    // "1E15". 0.0001 has exponent -3 and stays in fixed form; 0.00001 gives "1E-5".
    if (d.exponent > 15 || d.exponent < -3) {
        out.push_back(static_cast<char16_t>(d.digits[0]));
        if (d.digits.size() > 1) {
            out.push_back(fs.DecimalSeparator);
            out += Ascii(std::string_view(d.digits).substr(1));
        }
        out.push_back(u'E');
        const int e = d.exponent - 1;
        if (e < 0) out.push_back(u'-');
        out += Ascii(std::to_string(e < 0 ? -e : e));
        return out;
    }
    std::string i, f;
    SplitFixed(d, i, f);
    out += Ascii(i);
    if (!f.empty()) {
        out.push_back(fs.DecimalSeparator);
        out += Ascii(f);
    }
    return out;
}

// The same 15 digits as FloatToStr but never an exponent: 1e20 is written as "1" and twenty zeros,
// and 0.00001 keeps its leading zeros.
std::u16string FloatToStrFixed(double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    const Decimal d = ToDecimal15(value);
    if (d.digits.empty()) return u"0";
    std::string i, f;
    SplitFixed(d, i, f);
    std::u16string out;
    if (d.negative) out.push_back(u'-');
    out += Ascii(i);
    if (!f.empty()) {
        out.push_back(fs.DecimalSeparator);
        out += Ascii(f);
    }
    return out;
}

std::u16string FormatNumber(double value, int decimals, const FormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    const std::size_t places = static_cast<std::size_t>(std::clamp(decimals, 0, 18));
    std::string intDigits, fracDigits;
    const bool negative = std::signbit(value);
    // From here up 15 digits no longer cover the whole integer part, so the binary value is
    // printed directly instead of filling the tail with zeros. The buffer holds the largest
    // double: 309 integer digits, a point and 18 decimals.
    if (std::fabs(value) >= 1e15) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed,
                                     static_cast<int>(places));
        const std::string s(buf, r.ptr);
        const std::size_t dot = s.find('.');
        intDigits = s.substr(0, dot);
        if (dot != std::string::npos) fracDigits = s.substr(dot + 1);
    } else {
        SplitFixed(ToDecimal15(value), intDigits, fracDigits);
        RoundFixed(intDigits, fracDigits, places);
    }
    std::u16string out;
    // The sign is decided after rounding, so -0.001 at two decimals gives "0,00" and not "-0,00".
    if (negative && !AllZero(intDigits, fracDigits)) out.push_back(u'-');
    const std::size_t n = intDigits.size();
    for (std::size_t k = 0; k < n; ++k) {
        // n - k is the number of integer digits still to write; a separator goes in when it is a
        // multiple of three, but never before the first digit.
        if (k > 0 && (n - k) % 3 == 0) out.push_back(fs.ThousandSeparator);
        out.push_back(static_cast<char16_t>(intDigits[k]));
    }
    if (places > 0) {
        out.push_back(fs.DecimalSeparator);
        out += Ascii(fracDigits);
    }
    return out;
}

// Accepts surrounding blanks, a sign, digits with an optional decimal mark and an exponent.
// Thousands separators are not skipped, so "1.234,5" fails under comma settings and callers must
// remove them first. `out` is written only when the result is true.
bool TryStrToFloat(std::u16string_view text, double& out, const FormatSettings& fs) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isDigit = [&](std::size_t k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    while (i < n && text[i] == u' ') ++i;
    std::string ascii;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // A "+" is dropped rather than copied, since std::from_chars does not accept it.
        if (text[i] == u'-') ascii.push_back('-');
        ++i;
    }
    std::size_t intCount = 0, intSignificant = 0, fracLeadingZeros = 0, fracCount = 0;
    bool seenNonZero = false;
    while (isDigit(i)) {
        if (text[i] != u'0') seenNonZero = true;
        if (seenNonZero) ++intSignificant;
        ascii.push_back(static_cast<char>(text[i++]));
        ++intCount;
    }
    if (i < n && text[i] == fs.DecimalSeparator) {
        ++i;
        ascii.push_back('.');
        while (isDigit(i)) {
            if (!seenNonZero && text[i] == u'0') ++fracLeadingZeros;
            if (text[i] != u'0') seenNonZero = true;
            ascii.push_back(static_cast<char>(text[i++]));
            ++fracCount;
        }
    }
    // Needs a digit on at least one side of the mark: ",5" and "5," pass, "," and an empty text do
    // not.
    if (intCount + fracCount == 0) return false;
    long long exponent = 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool negExp = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) negExp = text[i++] == u'-';
        if (!isDigit(i)) return false;
        while (isDigit(i)) {
            // Stops growing at six digits, so an endless exponent cannot overflow the integer.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - u'0');
            ++i;
        }
        if (negExp) exponent = -exponent;
        ascii.push_back('e');
        ascii += std::to_string(exponent);
    }
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return false;
    double v = 0.0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between underflow (the value is tiny: give zero) and overflow (fail).
        const long long magnitude =
            intSignificant > 0 ? static_cast<long long>(intSignificant) + exponent
                               : exponent - static_cast<long long>(fracLeadingZeros);
        // std::from_chars reports both cases with the same error, so the decimal point position of
        // the first nonzero digit decides: "1e-400" gives 1 - 400 = -399 and becomes zero with its
        // sign kept, "123e400" gives 403 and fails.
        if (!seenNonZero || magnitude <= 0) {
            out = (!ascii.empty() && ascii[0] == '-') ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return false;
    out = v;
    return true;
}

double StrToFloat(std::u16string_view text, const FormatSettings& fs) {
    double v = 0.0;
    if (!TryStrToFloat(text, v, fs)) {
        throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid floating point value");
    }
    return v;
}

// Reads the longest integer prefix instead of failing on trailing text: "12a" gives value 12, stop
// 2 and complete false. The sign comes before the hexadecimal prefix, so "-$1F" is -31. Trailing
// blanks also make complete false.
IntScan ScanInteger(std::u16string_view text) {
    IntScan r;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // The negative range reaches one further than the positive one, to -2^63.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        const auto d = static_cast<std::uint64_t>(digit);
        const auto b = static_cast<std::uint64_t>(base);
        // Tests magnitude * b + d > limit without computing it, which could wrap. On overflow the
        // scan stops at the offending digit and the value keeps the digits before it.
        if (magnitude > (limit - d) / b) {
            r.overflow = true;
            break;
        }
        magnitude = magnitude * b + d;
        r.anyDigit = true;
    }
    r.stop = i;
    // Negating in unsigned arithmetic lets a magnitude of 2^63 through, which has no positive
    // std::int64_t counterpart.
    r.value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    r.complete = r.anyDigit && !r.overflow && i == n;
    return r;
}

std::u16string IntToStr(std::int64_t value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::int64_t RoundHalfEven(double value) {
    // The bound lies a little below 2^63 (about 9.22e18), so the final cast stays in range; NaN
    // needs the separate test because its comparisons are false.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        throw EConvertError("Floating point value out of the 64-bit integer range");
    }
    const double f = std::floor(value);
    // Comparing the fraction avoids adding 0.5, which would lift 0.49999999999999994 to 1. With
    // floor the fraction is not negative for negative values either: -2.5 has floor -3, fraction
    // 0.5 and an odd floor, so it goes to -2, while 2.5 stays at 2.
    const double diff = value - f;
    double r = f;
    if (diff > 0.5) r = f + 1.0;
    else if (diff == 0.5) r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
    return static_cast<std::int64_t>(r);
}

}  // namespace vesk::numtext
