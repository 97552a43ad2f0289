// Number <-> text under the process format settings.
//
// These small routines stand in for the platform's float formatting and parsing. They read only
// the FormatSettings they are given (decimal and thousands separator) and never the C locale, so
// setlocale() in the host process changes none of their results.
//
// Digits: a double is first taken to 15 significant decimal digits (correctly rounded from its
// binary value); every text below is made from those digits. So 1234.56 reads as 1234,56 and
// 0.1 + 0.2 as 0,3, as the user typed them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_utils/core/FormatSettings.h"

namespace vesk::numtext {

// Shortest general text with 15 significant digits ("FloatToStr"): no thousands separators,
// trailing zeros dropped, the settings' decimal separator. Values whose 15-digit form needs more
// than 15 integer digits (from 10^15 up) or is below 10^-4 come out in exponent form, written "E",
// an optional "-" and the exponent without leading zeros. NaN gives "NAN", infinities "INF"/"-INF".
//   FloatToStr(1234.5678, tr) == u"1234,5678";  FloatToStr(1e15, tr) == u"1E15"
std::u16string FloatToStr(double value, const FormatSettings& fs);

// The same 15 significant digits, always in fixed-point notation (never an exponent).
//   FloatToStrFixed(1.5e-7, tr) == u"0,00000015"
std::u16string FloatToStrFixed(double value, const FormatSettings& fs);

// The "%n" number format: thousands separators every three integer digits and exactly `decimals`
// decimals (clamped to 0..18), rounded half away from zero on the 15-digit form (values from
// 10^15 up, where 15 digits do not reach the units, are rounded from their exact binary value).
// A result that rounds to zero carries no sign.
//   FormatNumber(1234.567, 2, tr) == u"1.234,57";  FormatNumber(1.005, 2, tr) == u"1,01"
std::u16string FormatNumber(double value, int decimals, const FormatSettings& fs);

// Text -> double under the settings: optional blanks, an optional sign, digits with at most one
// settings decimal separator (at least one digit in all), an optional exponent ("E" or "e", an
// optional sign, digits), optional blanks. No thousands separators. An exponent too small for a
// double gives 0; too large fails.
//   TryStrToFloat(u"1234,5", v, tr) -> true, v == 1234.5;  TryStrToFloat(u"1.234", v, tr) -> false
bool TryStrToFloat(std::u16string_view text, double& out, const FormatSettings& fs);

// As TryStrToFloat; a text that does not convert raises EConvertError
// ("'abc' is not a valid floating point value").
double StrToFloat(std::u16string_view text, const FormatSettings& fs);

// The platform's integer scan (Pascal's Val): leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x"/"0X". Reading stops at the first character that does not
// belong to the number. `value` holds what was read up to there; `stop` is the 0-based index of that
// character (text.size() when the whole text was read); `complete` is true when the whole text was
// a number with at least one digit; `overflow` is true when the digits did not fit 64 bits (value
// then holds what was read before the digit that overflowed and `stop` points at that digit).
struct IntScan {
    std::int64_t value = 0;
    std::size_t stop = 0;
    bool complete = false;
    bool overflow = false;
    bool anyDigit = false;
};
IntScan ScanInteger(std::u16string_view text);

// Decimal text of a 64-bit integer, ASCII digits with "-" for negatives.
std::u16string IntToStr(std::int64_t value);

// Rounds to the nearest whole number, ties to the even one (the platform's Round). The argument
// must be finite and within the 64-bit range.
std::int64_t RoundHalfEven(double value);

}  // namespace vesk::numtext
