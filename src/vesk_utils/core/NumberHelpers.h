// Number, date and amount helpers of the utility object: an amount in Turkish words, truncation and
// rounding of money values, the comma (display) and point (SQL) decimal conventions, day-month-year
// to year-month-day dates, and small clock-based counters.
//
// Every method is a pure function of its arguments and the clock (static; callable on the utility
// object too). They read the process format settings (ProcessFormatSettings()), which the utility
// object sets to decimal ",", thousands "." and date "." with short date "dd.MM.yyyy"; several
// methods rely on exactly these values (they look for a literal "," or drop a literal "."), as
// their descriptions say. No result depends on the machine's C locale, except that of
// StrToFloat_Universal, which is defined by the system's default decimal separator.
//
// Extended-precision arguments are doubles (the extended type of the 64-bit platform is a double).
// "FloatToStr" below is the shortest general text with 15 significant digits (numtext::FloatToStr,
// '1234,5678', exponent form from 10^15 up and below 10^-4); "%n with d decimals" is thousands
// separators and exactly d decimals rounded half away from zero (numtext::FormatNumber,
// '1.234,57'). Numbers of decimals outside 0..18 are taken as the nearest of those.
//
// Conversion failures raise vesk::EConvertError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Variant.h"

namespace vesk {

class NumberHelpers {
public:
    // The amount in Turkish words for a receipt: "Y/ ", the lira words, " TL ", then the kuruş words
    // and " KR." when there are kuruş. Words are written together without blanks; "BİRBİN" is
    // written "BİN". The lira part is the whole part of the 15-digit text of the amount; the kuruş
    // are its first two decimals, cut, not rounded. A positive amount below 10^-4 (whose text has an
    // exponent) is written as zero. A negative amount, one of 10^15 or more, or a NaN/infinity
    // raises EConvertError.
    //   rakyazTR(1234.56) == u"Y/ BİNİKİYÜZOTUZDÖRT TL ELLİALTI KR.";  rakyazTR(0) == u"Y/  TL "
    static std::u16string rakyazTR(double tutar);
    // The number in `s` after removing every thousands separator; a text that does not convert
    // (an empty one included) gives 0.
    //   StripThousandSep(u"1.234,5") == 1234.5;  StripThousandSep(u"abc") == 0
    static double StripThousandSep(const std::u16string& s);
    // FloatToStr(StripThousandSep(value)) with every "," replaced by ".".
    //   FormatFloat(u"1.234,5") == u"1234.5"
    static std::u16string FormatFloat(const std::u16string& value);
    // The number's FloatToStr text, then as the text overload.
    //   FormatFloat(1234.5) == u"1234.5"
    static std::u16string FormatFloat(double value);
    // Empty text, null and empty variant give 0. Other text: leading blanks, a sign, decimal digits
    // (or hexadecimal after "$" or "0x") read up to the first character that does not belong to the
    // number ('12a' -> 12, 'abc' -> 0). Other kinds: the variant conversions of vartext (a double
    // rounds, ties to even; true is 1). A value outside the 32-bit range raises EConvertError.
    //   VarToInt(platform::Variant(u" -12a")) == -12
    static std::int32_t VarToInt(const platform::Variant& AValue);
    // Null gives 0; anything else the variant-to-double conversion (a text must be a number under
    // the format settings, else EConvertError).
    //   VarToDouble(platform::Variant(u"2,5")) == 2.5
    static double VarToDouble(const platform::Variant& AValue);
    // As VarToDouble (the extended type is a double here).
    static double asZero(const platform::Variant& value);
    // True when the value has a fractional part (a NaN or infinity also gives true).
    //   isFloat(2.5) == true;  isFloat(-3.0) == false
    static bool isFloat(double sayi);

    // The value cut (toward zero, not rounded) after aDigit decimals, in the %n format with aDigit
    // decimals. The cut works on the 15-digit fixed-point text of the value, so tiny values cut to
    // zero: TruncNumS(5.55e-17, 2) == u"0,00".
    //   TruncNumS(1.999, 2) == u"1,99";  TruncNumS(1234.5678, 2) == u"1.234,56"
    static std::u16string TruncNumS(double AValue, int aDigit);
    // Same as TruncNumS.
    static std::u16string NumToStr(double AValue, int aDigit);
    // The cut value's %n text with every "." removed, converted back to a number.
    //   TruncNum(1234.5678, 2) == 1234.56
    static double TruncNum(double AValue, int aDigit);
    // The cut value itself.
    //   NumToNum(-1.999, 2) == -1.99
    static double NumToNum(double AValue, int aDigit);
    // The value rounded to ADigit decimals, half away from zero: the %n text of its 15-digit form
    // with every "." removed, converted back.
    //   RoundToNearest(1234.567, 2) == 1234.57;  RoundToNearest(2.5, 0) == 3
    static double RoundToNearest(double aValue, int ADigit);
    // The %n text with ADigit decimals (for 0 decimals: grouped whole number, no decimal mark).
    //   RoundToNearestStr(1.999, 2) == u"2,00";  RoundToNearestStr(1234.5, 0) == u"1.235"
    static std::u16string RoundToNearestStr(double aValue, int ADigit);
    // The %n text with every "." removed: comma decimal, no thousands separators.
    //   FormatVirgul(1234.567, 2) == u"1234,57";  FormatVirgul(1234.4, 0) == u"1234"
    static std::u16string FormatVirgul(double aValue, int ADigit);
    // FormatVirgul with "," replaced by ".": point decimal for SQL.
    //   FormatNokta(1234.5, 2) == u"1234.50"
    static std::u16string FormatNokta(double aValue, int ADigit);
    // A typed number whose decimal mark may be ".": when the third or (failing that) the second
    // character from the end is ".", that "." is the decimal mark and becomes ","; every other "."
    // is a thousands separator and is removed. An empty result gives "0".
    //   formatFloatVirgun(u"1234.50") == u"1234,50";  (u"1.234") -> u"1234";  (u"1.234.56") -> u"1234,56"
    static std::u16string formatFloatVirgun(const std::u16string& value);
    // Normalises a number text whose decimal mark is unknown. The characters are scanned from the
    // next-to-last back to the first: at the first "." the ","s are removed (point decimal); at the
    // first "," the "."s are removed (comma decimal). When the system's default decimal separator
    // (SystemDefaultDecimalSeparator()) is "," and the decimal is a comma, "," becomes ".". Finally
    // every character other than ",", "-", "." and digits is dropped. Texts of any length are read.
    //   comma system: (u"1.234,56") -> u"1234.56", (u"12,5 TL") -> u"12.5"
    //   point system: (u"1.234,56") -> u"1234,56", (u"1,234.56") -> u"1234.56"
    static std::u16string StrToFloat_Universal(const std::u16string& pText);
    // StrToFloat_Universal with the system decimal separator given (for callers and tests that
    // must not depend on the environment).
    static std::u16string StrToFloat_Universal(const std::u16string& pText, char16_t systemDecimalSeparator);

    // Hours, minutes and seconds of a second count, joined by ":" without leading zeros.
    //   IntToTime(3725) == u"1:2:5"
    static std::u16string IntToTime(std::int32_t Sec);
    // Seconds since midnight of the current local time.
    static std::int32_t TimeToInt();
    // Seconds since midnight of the time of day of `dateTime`.
    //   TimeToIntAt(EncodeTime(1, 2, 3, 0)) == 3723
    static std::int32_t TimeToIntAt(double dateTime);
    // Every "-" becomes ".".
    //   TarihRevert(u"2024-01-05") == u"2024.01.05"
    static std::u16string TarihRevert(const std::u16string& Value);
    // A date (or date-time) text under the format settings as "yyyy-mm-dd"; an invalid calendar
    // date ('31.02.2024') gives an empty text; a text that is not a date raises EConvertError.
    //   TarihRotate(u"05.01.2024") == u"2024-01-05"
    static std::u16string TarihRotate(const std::u16string& Value);
    // As TarihRotate; when `Value` is longer than 10 characters its time follows after a blank as
    // hours:minutes:seconds without leading zeros. An invalid calendar date gives an empty text.
    //   TarihRotate2(u"05.01.2024 09:05:07") == u"2024-01-05 9:5:7"
    static std::u16string TarihRotate2(const std::u16string& Value);
    // The time of a time or date-time text as "hh:mm:ss"; a text that is not one raises
    // EConvertError.
    //   SaatRotate(u"9:5:7") == u"09:05:07"
    static std::u16string SaatRotate(const std::u16string& Value);
    // Centimetres to pixels and back at the screen's pixels per inch (ScreenPixelsPerInch()).
    //   CMToPixel(2.54) == 96 at 96 pixels per inch
    static double CMToPixel(double cm);
    static double PixelToCM(std::int32_t pixelcount);
    // Year, day of the year (no leading zeros), hour, minute and second (two digits each) of the
    // current local time, joined. The clock is read once.
    static std::u16string uNum();
    // uNum for a given date-time.
    //   uNumAt(5 January 2024 09:07:03) == u"20245090703"
    static std::u16string uNumAt(double dateTime);
    // A number text made from `ConvDate` and the current time of day: the decimal digits of a
    // hash of ConvDate's Unix seconds (its milliseconds added as seconds) plus the digits of the
    // current time "hhmmsszzz".
    static std::u16string UniqueRandomNumber(double ConvDate);
    // UniqueRandomNumber with the current time given.
    //   UniqueRandomNumberAt(25569.0, EncodeTime(9, 30, 15, 123)) == u"093015171"  (48 + 093015123)
    static std::u16string UniqueRandomNumberAt(double ConvDate, double now);
    // The sum of two texts of decimal digits: the shorter is left-padded with "0", the digits are
    // added from the right, a final carry becomes a leading "1" (so the result has the length of the
    // longer text, or one more). A character that is not a digit raises EConvertError.
    //   AddDigitTexts(u"999", u"1") == u"1000";  AddDigitTexts(u"48", u"093015123") == u"093015171"
    static std::u16string AddDigitTexts(const std::u16string& a, const std::u16string& b);
};

}  // namespace vesk
