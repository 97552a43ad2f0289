/*
 * Pins the conversions between numbers and text that take their format settings as an argument, so
 * the same value can be checked with a comma and with a point in one process. Writing comes first
 * (shortest, fixed and grouped forms), then strict float reading, lenient integer scanning and
 * rounding to integers, and last the variant conversions that combine these with date text. The
 * functions differ on purpose in how they treat ties, bad input and range, and the tables record
 * those differences. No test changes shared state, so order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/NumberText.h"
#include "vesk_utils/core/VariantText.h"

namespace {

using namespace vesk::numtext;
using testsupport::PointSettings;
using testsupport::TurkishSettings;
using testsupport::U8;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberTextTest, FloatToStrShortestFifteenDigits) {
    struct Case {
        double value;
        std::u16string turkish, point;
    };
    // Values are rounded to 15 significant digits, so 2/3 ends in 7 and the noise in 0.1 + 0.2
    // disappears. Plain digits are used from 0.0001 up to below 1e15; outside that range the text
    // has an exponent with no plus sign or padding. Negative zero loses its sign.
    const Case cases[] = {
        {1234.5678, u"1234,5678", u"1234.5678"},
        {1234.56, u"1234,56", u"1234.56"},
        {0.1 + 0.2, u"0,3", u"0.3"},
        {1.0 / 3.0, u"0,333333333333333", u"0.333333333333333"},
        {2.0 / 3.0, u"0,666666666666667", u"0.666666666666667"},
        {100.0, u"100", u"100"},
        {0.0, u"0", u"0"},
        {-0.0, u"0", u"0"},
        {-2.5, u"-2,5", u"-2.5"},
        {999999999999999.0, u"999999999999999", u"999999999999999"},
        {1e15, u"1E15", u"1E15"},
        {1.5e20, u"1,5E20", u"1.5E20"},
        {0.0001, u"0,0001", u"0.0001"},
        {0.00001, u"1E-5", u"1E-5"},
        {1.5e-7, u"1,5E-7", u"1.5E-7"},
        {-1.25e-10, u"-1,25E-10", u"-1.25E-10"},
        {kNaN, u"NAN", u"NAN"},
        {kInf, u"INF", u"INF"},
        {-kInf, u"-INF", u"-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.turkish));
        EXPECT_EQ(FloatToStr(c.value, TurkishSettings()), c.turkish);
        EXPECT_EQ(FloatToStr(c.value, PointSettings()), c.point);
    }
}

TEST(NumberTextTest, FloatToStrFixedNeverUsesAnExponent) {
    // Same digits as FloatToStr, but the exponent is written out as zeros: 5.55e-17 needs sixteen
    // of them after the comma. There is no grouping, even at 1e15.
    const std::pair<double, std::u16string> cases[] = {
        {1.5e-7, u"0,00000015"}, {5.55111512312578e-17, u"0,0000000000000000555111512312578"},
        {1e15, u"1000000000000000"}, {-1.5e20, u"-150000000000000000000"}, {1234.5, u"1234,5"}, {0.0, u"0"},
    };
    for (const auto& [v, out] : cases) EXPECT_EQ(FloatToStrFixed(v, TurkishSettings()), out) << U8(out);
}

TEST(NumberTextTest, FormatNumberGroupsAndRoundsHalfAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        std::u16string out;
    };
    // Grouping has to follow rounding: 999.995 first carries to 1000,00 and only then gets its
    // separator. The number of decimals is held between 0 and 18, so -3 acts as 0 and 40 as 18.
    // NaN is written as NAN instead of raising.
    const Case cases[] = {
        {1234.567, 2, u"1.234,57"},
        {1234.5678, 2, u"1.234,57"},
        {1234.0, 2, u"1.234,00"},
        {1234.5, 0, u"1.235"},
        {1234.4, 0, u"1.234"},
        {2.5, 0, u"3"},
        {-2.5, 0, u"-3"},
        {1.005, 2, u"1,01"},  // the value as typed, not its binary neighbour 1.00499...
        {0.125, 2, u"0,13"},
        {999.995, 2, u"1.000,00"},
        {-0.001, 2, u"0,00"},  // rounds to zero: no sign
        {0.0, 3, u"0,000"},
        {123.0, 2, u"123,00"},
        {1234567.891, 2, u"1.234.567,89"},
        {-1234567.891, 1, u"-1.234.567,9"},
        {100000.0, 0, u"100.000"},
        {1e15, 2, u"1.000.000.000.000.000,00"},
        {1.5e-7, 8, u"0,00000015"},
        {1.5, -3, u"2"},      // negative decimals count as 0
        {1.0, 40, u"1,000000000000000000"},  // at most 18 decimals
        {kNaN, 2, u"NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.out));
        EXPECT_EQ(FormatNumber(c.value, c.decimals, TurkishSettings()), c.out);
    }
    EXPECT_EQ(FormatNumber(1234.5, 2, PointSettings()), u"1,234.50");
}

TEST(NumberTextTest, StrToFloatUnderTheSettings) {
    struct Case {
        std::u16string text;
        bool ok;
        double value;
    };
    // Spaces around the number are allowed, and digits may be missing on one side of the separator
    // but not on both. The limits are not symmetric: 1E-400 is too small for a double and reads as
    // 0, while 1E400 is refused.
    const Case cases[] = {
        {u"1234,5", true, 1234.5},
        {u"  -12,25  ", true, -12.25},
        {u"+3", true, 3.0},
        {u"1234,", true, 1234.0},
        {u",5", true, 0.5},
        {u"1,5E3", true, 1500.0},
        {u"1,5e-3", true, 0.0015},
        {u"1E-400", true, 0.0},
        {u"1.234", false, 0},   // no thousands separators
        {u"1.5", false, 0},     // not the decimal separator of these settings
        {u"", false, 0},
        {u" ", false, 0},
        {u",", false, 0},
        {u"-", false, 0},
        {u"1,5E", false, 0},
        {u"12a", false, 0},
        {u"1 2", false, 0},
        {u"1E400", false, 0},
        {u"NAN", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // No row expects -99, so a call that reports success without storing a value is caught.
        // What v holds after a failure is left unchecked.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v, TurkishSettings()), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
            EXPECT_DOUBLE_EQ(StrToFloat(c.text, TurkishSettings()), c.value);
        } else {
            // The throwing form must refuse exactly the rows that the Try form refuses.
            EXPECT_THROW(StrToFloat(c.text, TurkishSettings()), vesk::EConvertError);
        }
    }
    EXPECT_DOUBLE_EQ(StrToFloat(u"1.5", PointSettings()), 1.5);
}

TEST(NumberTextTest, StrToFloatErrorNamesTheText) {
    try {
        StrToFloat(u"12x", TurkishSettings());
        // Without this line the test would pass when nothing is thrown, since the message check
        // sits in the handler.
        FAIL() << "no exception";
    } catch (const vesk::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12x' is not a valid floating point value");
    }
}

TEST(NumberTextTest, FloatTextRoundTrips) {
    // Each value has at most 15 significant digits, which is what FloatToStr keeps; 1.0 / 3.0
    // would not come back closely enough. 1.5e20 and 7e-9 take the exponent form both ways.
    const double values[] = {0.1, 1234.56, -99999.99, 1e-3, 123456789012.345, 1.5e20, 7e-9};
    for (double v : values) {
        const std::u16string s = FloatToStr(v, TurkishSettings());
        EXPECT_DOUBLE_EQ(StrToFloat(s, TurkishSettings()), v) << U8(s);
    }
}

TEST(NumberTextTest, ScanIntegerReadsLikeVal) {
    struct Case {
        std::u16string text;
        std::int64_t value;
        std::size_t stop;
        bool complete, overflow;
    };
    // stop is the index of the first character not read, and complete is true only if a number was
    // found and nothing follows it. Leading spaces are skipped, but a trailing one leaves the scan
    // incomplete. On overflow the digit that does not fit is left unread: 9223372036854775808
    // gives 922337203685477580 with stop 18.
    const Case cases[] = {
        {u"123", 123, 3, true, false},
        {u"  -45", -45, 5, true, false},
        {u"+7", 7, 2, true, false},
        {u"12a", 12, 2, false, false},
        {u"$FF", 255, 3, true, false},
        {u"0x1f", 31, 4, true, false},
        {u"abc", 0, 0, false, false},
        {u"", 0, 0, false, false},
        {u"-", 0, 1, false, false},
        {u"9223372036854775807", INT64_MAX, 19, true, false},
        {u"-9223372036854775808", INT64_MIN, 20, true, false},
        {u"9223372036854775808", 922337203685477580, 18, false, true},
        {u"12 ", 12, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        const IntScan r = ScanInteger(c.text);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.overflow, c.overflow);
    }
}

TEST(NumberTextTest, RoundHalfEven) {
    // Ties go to the even neighbour, so 1.5 and 2.5 both give 2. FormatNumber turns 2.5 into 3, so
    // the two cannot stand in for each other.
    const std::pair<double, std::int64_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7.0, 7},
    };
    for (const auto& [v, out] : cases) EXPECT_EQ(RoundHalfEven(v), out) << v;
    EXPECT_THROW(RoundHalfEven(kNaN), vesk::EConvertError);
    // 1e19 is above the 64-bit maximum of about 9.22e18, where a plain cast would be undefined
    // behaviour.
    EXPECT_THROW(RoundHalfEven(1e19), vesk::EConvertError);
}

TEST(NumberTextTest, VariantConversions) {
    using platform::DateTime;
    using platform::Variant;
    namespace vt = vesk::vartext;
    const auto tr = TurkishSettings();
    EXPECT_EQ(vt::VariantToText(Variant(), tr), u"");
    EXPECT_EQ(vt::VariantToText(Variant::Null(), tr), u"");
    EXPECT_EQ(vt::VariantToText(Variant(-12), tr), u"-12");
    EXPECT_EQ(vt::VariantToText(Variant(false), tr), u"False");
    EXPECT_EQ(vt::VariantToText(Variant(2.5), tr), u"2,5");
    // A DateTime at midnight is written as a date alone; with any time of day, as in the next
    // check, the time follows.
    EXPECT_EQ(vt::VariantToText(Variant(DateTime{45296.0}), tr), u"05.01.2024");
    EXPECT_EQ(vt::VariantToText(Variant(DateTime{45296.5}), tr), u"05.01.2024 12:00:00");
    EXPECT_EQ(vt::VariantToText(Variant(u"ş"), tr), u"ş");

    EXPECT_DOUBLE_EQ(vt::VariantToDouble(Variant(u"1,5"), tr), 1.5);
    EXPECT_DOUBLE_EQ(vt::VariantToDouble(Variant(true), tr), 1.0);
    EXPECT_DOUBLE_EQ(vt::VariantToDouble(Variant(DateTime{45296.25}), tr), 45296.25);
    EXPECT_THROW(vt::VariantToDouble(Variant(u"1.5"), tr), vesk::EConvertError);

    EXPECT_EQ(vt::VariantToInt32(Variant(2.5), tr), 2);
    EXPECT_EQ(vt::VariantToInt32(Variant(3.5), tr), 4);
    // Text is read as a decimal number and then rounded, so "7,6" gives 8.
    EXPECT_EQ(vt::VariantToInt32(Variant(u"7,6"), tr), 8);
    // Both values exceed 2147483647 and must raise instead of being cut to 32 bits.
    EXPECT_THROW(vt::VariantToInt32(Variant(std::int64_t{1} << 40), tr), vesk::EConvertError);
    EXPECT_THROW(vt::VariantToInt32(Variant(1e10), tr), vesk::EConvertError);
}

}  // namespace
