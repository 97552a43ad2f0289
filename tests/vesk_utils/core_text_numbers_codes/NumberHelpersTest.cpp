/*
 * Pins the number, money, date and code-generating helpers, mostly with tables of input and exact
 * output text. The helpers take no settings argument and work with the process-wide ones, so the
 * fixture sets the Turkish settings up first, and a test that changes process-wide state has to
 * put it back. Helpers that depend on the clock come in pairs: the form that is handed the instant
 * is checked against exact values, the form that reads the clock only for range, length or digits.
 * Several tables exist to keep near-identical families apart, above all cutting against rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/DateText.h"
#include "vesk_utils/core/NumberHelpers.h"
#include "vesk_utils/core/ScreenMetrics.h"

namespace {

using platform::DateTime;
using platform::Variant;
using testsupport::SettingsGuard;
using testsupport::U8;
using testsupport::Util;
using vesk::NumberHelpers;
using vesk::datetext::EncodeDate;
using vesk::datetext::EncodeTime;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new test for these helpers belongs on this fixture: a plain TEST could run before the Turkish
// settings are in place and get other separators.
class NumberHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { Util(); }  // the utility object's Turkish settings
};

// The expected texts in the rest of the suite rest on these separators, so if this test fails,
// look here before studying other failures.
TEST_F(NumberHelpersTest, SettingsAreTheTurkishOnes) {
    const vesk::FormatSettings& fs = vesk::ProcessFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_EQ(fs.ThousandSeparator, u'.');
    EXPECT_EQ(fs.DateSeparator, u'.');
    EXPECT_EQ(NumberHelpers::RoundToNearestStr(1234.5, 2), u"1.234,50");
}

TEST_F(NumberHelpersTest, RakyazTrWritesTheAmountInWords) {
    // The pattern is "Y/ ", the lira words, " TL ", then the kuruş words and " KR." when there are
    // any. Zero lira gives no words, which leaves two spaces before TL, and zero kuruş leaves a
    // trailing space; both are part of the expected text. A thousands group of exactly one is
    // written BİN without BİR, so 1001000 ends in MİLYONBİN, while 101000 keeps it as YÜZBİRBİN
    // and a million is BİRMİLYON.
    const std::pair<double, std::u16string> cases[] = {
        {1234.56, u"Y/ BİNİKİYÜZOTUZDÖRT TL ELLİALTI KR."},
        {100, u"Y/ YÜZ TL "},
        {0, u"Y/  TL "},
        {-0.0, u"Y/  TL "},
        {0.5, u"Y/  TL ELLİ KR."},
        {1000, u"Y/ BİN TL "},
        {11000, u"Y/ ONBİRBİN TL "},
        {1000000, u"Y/ BİRMİLYON TL "},
        {2000, u"Y/ İKİBİN TL "},
        {0.05, u"Y/  TL BEŞ KR."},
        {1001000, u"Y/ BİRMİLYONBİN TL "},
        {101000, u"Y/ YÜZBİRBİN TL "},
        {100000, u"Y/ YÜZBİN TL "},
        {1100, u"Y/ BİNYÜZ TL "},
        {21.01, u"Y/ YİRMİBİR TL BİR KR."},
        {1.999, u"Y/ BİR TL DOKSANDOKUZ KR."},  // cut, not rounded
        {0.1 + 0.2, u"Y/  TL OTUZ KR."},
        {7000000000, u"Y/ YEDİMİLYAR TL "},
        {3e12, u"Y/ ÜÇTRİLYON TL "},
        {999999999999999.0,
         u"Y/ DOKUZYÜZDOKSANDOKUZTRİLYONDOKUZYÜZDOKSANDOKUZMİLYARDOKUZYÜZDOKSANDOKUZMİLYON"
         u"DOKUZYÜZDOKSANDOKUZBİNDOKUZYÜZDOKSANDOKUZ TL "},
        {465.78, u"Y/ DÖRTYÜZALTMIŞBEŞ TL YETMİŞSEKİZ KR."},
        {1e-20, u"Y/  TL "},  // below a kuruş, even in exponent form
    };
    for (const auto& [amount, words] : cases) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(NumberHelpers::rakyazTR(amount), words);
    }
}

TEST_F(NumberHelpersTest, RakyazTrRaisesForAmountsItCannotWrite) {
    // The largest amount written is 999999999999999, so 1e15 is the first one refused. Any amount
    // below zero raises, even one kuruş, though -0.0 passes as zero in the table above.
    const double bad[] = {-5.0, -0.01, 1e15, 2.5e18, kNaN, std::numeric_limits<double>::infinity()};
    for (double v : bad) EXPECT_THROW(NumberHelpers::rakyazTR(v), vesk::EConvertError) << v;
    // The guard has to stand before the two assignments: the settings are process-wide, and the
    // tests that follow expect the Turkish ones.
    SettingsGuard guard;
    vesk::ProcessFormatSettings().DecimalSeparator = u'.';
    vesk::ProcessFormatSettings().ThousandSeparator = u',';
    EXPECT_THROW(NumberHelpers::rakyazTR(1234.5), vesk::EConvertError);  // relies on a "," decimal
    // A whole amount has no decimal separator in its text, so it still works under the swapped
    // settings.
    EXPECT_EQ(NumberHelpers::rakyazTR(1234), u"Y/ BİNİKİYÜZOTUZDÖRT TL ");
}

TEST_F(NumberHelpersTest, StripThousandSepAndFormatFloat) {
    // The dots are dropped and the rest is read with a decimal comma, so "-1.000.000,25" becomes
    // -1000000.25. Text that is no number yields 0 instead of raising, which means a caller cannot
    // tell "abc" from a real zero.
    const std::pair<std::u16string, double> strip[] = {
        {u"1.234,5", 1234.5}, {u"abc", 0}, {u"", 0}, {u"12", 12}, {u"-1.000.000,25", -1000000.25}, {u"1,5E3", 1500},
    };
    for (const auto& [text, value] : strip) EXPECT_DOUBLE_EQ(NumberHelpers::StripThousandSep(text), value) << U8(text);

    // The text overload reads like StripThousandSep and writes a point decimal without trailing
    // zeros: "-2,50" becomes "-2.5", and unreadable text becomes "0".
    const std::pair<std::u16string, std::u16string> textCases[] = {
        {u"1.234,5", u"1234.5"}, {u"", u"0"}, {u"0,1", u"0.1"}, {u"x", u"0"}, {u"-2,50", u"-2.5"},
    };
    for (const auto& [in, out] : textCases) EXPECT_EQ(NumberHelpers::FormatFloat(in), out) << U8(in);

    // The double overload writes at most 15 significant digits, so 0.1 + 0.2 comes out as 0.3.
    // Very large values keep their exponent form, so the result is not always plain digits.
    const std::pair<double, std::u16string> numberCases[] = {
        {1234.5, u"1234.5"}, {0.1 + 0.2, u"0.3"}, {1.5e20, u"1.5E20"}, {-2.0, u"-2"}, {0, u"0"},
    };
    for (const auto& [in, out] : numberCases) EXPECT_EQ(NumberHelpers::FormatFloat(in), out) << in;
}

TEST_F(NumberHelpersTest, VarToIntVarToDoubleAsZero) {
    struct IntCase {
        Variant v;
        std::int32_t out;
    };
    // Text is read up to the first character that does not fit, so "12a" gives 12 and "abc" gives
    // 0. A fractional value is rounded with ties going to the even neighbour: 2.5 becomes 2 and
    // 3.5 becomes 4.
    const IntCase ints[] = {
        {Variant::Null(), 0}, {Variant(), 0},       {Variant(u""), 0},         {Variant(u"12a"), 12},
        {Variant(u" -7"), -7}, {Variant(u"+5"), 5}, {Variant(u"$FF"), 255},    {Variant(u"0x1F"), 31},
        {Variant(u"abc"), 0},  {Variant(42), 42},   {Variant(2.5), 2},         {Variant(3.5), 4},
        {Variant(true), 1},    {Variant(u"2147483647"), 2147483647},
    };
    for (std::size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(NumberHelpers::VarToInt(ints[i].v), ints[i].out) << i;
    // Values beyond 32 bits raise rather than wrap, whether they arrive as text or as a 64-bit
    // integer.
    EXPECT_THROW(NumberHelpers::VarToInt(Variant(u"99999999999")), vesk::EConvertError);
    EXPECT_THROW(NumberHelpers::VarToInt(Variant(std::int64_t{1} << 40)), vesk::EConvertError);

    struct DoubleCase {
        Variant v;
        double out;
    };
    // Null counts as 0, and a DateTime gives its serial number unchanged.
    const DoubleCase doubles[] = {
        {Variant::Null(), 0}, {Variant(u"2,5"), 2.5}, {Variant(3), 3}, {Variant(DateTime{45000.5}), 45000.5},
        {Variant(-1.25), -1.25},
    };
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        EXPECT_DOUBLE_EQ(NumberHelpers::VarToDouble(doubles[i].v), doubles[i].out) << i;
        EXPECT_DOUBLE_EQ(NumberHelpers::asZero(doubles[i].v), doubles[i].out) << i;
    }
    // Unlike VarToInt, the double conversions need the whole text to be a number under the
    // settings: "2.5" is refused because the decimal sign is a comma, and empty text raises even
    // in asZero.
    EXPECT_THROW(NumberHelpers::VarToDouble(Variant(u"x")), vesk::EConvertError);
    EXPECT_THROW(NumberHelpers::VarToDouble(Variant(u"2.5")), vesk::EConvertError);
    EXPECT_THROW(NumberHelpers::asZero(Variant(u"")), vesk::EConvertError);
}

TEST_F(NumberHelpersTest, IsFloat) {
    // True means the value has a fractional part. 1e300 is whole because doubles of that size have
    // no bits left for a fraction. NaN also reports true, so true does not promise a finite
    // number.
    const std::pair<double, bool> cases[] = {
        {2.5, true}, {-3.0, false}, {0.0, false}, {kNaN, true}, {-0.5, true}, {1e300, false}, {1e-300, true},
    };
    for (const auto& [v, out] : cases) EXPECT_EQ(NumberHelpers::isFloat(v), out) << v;
}

TEST_F(NumberHelpersTest, TruncationFamilyCutsInsteadOfRounding) {
    struct Case {
        double value;
        int digits;
        std::u16string text;
        double number;
    };
    // Digits past the limit are dropped toward zero, so -1.999 gives -1,99. The tiny rows matter
    // because 1.5e-7 in its short text form is "1,5E-7"; cutting that text directly would keep the
    // 1,5, so the digits must be laid out without an exponent first.
    const Case cases[] = {
        {1.999, 2, u"1,99", 1.99},
        {1234.5678, 2, u"1.234,56", 1234.56},
        {1234.0, 2, u"1.234,00", 1234},
        {-1.999, 2, u"-1,99", -1.99},
        {1234.5678, 0, u"1.234", 1234},
        {0.1 + 0.2, 2, u"0,30", 0.3},
        {2.675, 2, u"2,67", 2.67},
        {1234567.891, 1, u"1.234.567,8", 1234567.8},
        {5.55111512312578e-17, 2, u"0,00", 0},  // float noise cuts to zero
        {1.5e-7, 8, u"0,00000015", 1.5e-7},
        {1.5e20, 2, u"150.000.000.000.000.000.000,00", 1.5e20},
        {0.0, 2, u"0,00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // The two text functions must agree with each other, and so must the two numeric ones
        // below; a change to one member of a pair needs the same change in the other.
        EXPECT_EQ(NumberHelpers::TruncNumS(c.value, c.digits), c.text);
        EXPECT_EQ(NumberHelpers::NumToStr(c.value, c.digits), c.text);
        EXPECT_DOUBLE_EQ(NumberHelpers::TruncNum(c.value, c.digits), c.number);
        EXPECT_DOUBLE_EQ(NumberHelpers::NumToNum(c.value, c.digits), c.number);
    }
    // NaN raises here, whereas numtext::FormatNumber writes it as NAN.
    EXPECT_THROW(NumberHelpers::TruncNumS(kNaN, 2), vesk::EConvertError);
}

TEST_F(NumberHelpersTest, RoundingFamily) {
    struct Case {
        double value;
        int digits;
        double rounded;
        std::u16string str, virgul, nokta;
    };
    // Halves go away from zero, judged on the decimal value as typed: 1.005 gives 1.01 although
    // its stored double is slightly smaller. A carry can lengthen the number, as when 999.995
    // becomes 1.000,00. The three texts differ only in punctuation: grouped with a comma,
    // ungrouped with a comma, and ungrouped with a point.
    const Case cases[] = {
        {1234.567, 2, 1234.57, u"1.234,57", u"1234,57", u"1234.57"},
        {1.999, 2, 2.0, u"2,00", u"2,00", u"2.00"},
        {1234.5, 2, 1234.5, u"1.234,50", u"1234,50", u"1234.50"},
        {1234.4, 0, 1234, u"1.234", u"1234", u"1234"},
        {1234.5, 0, 1235, u"1.235", u"1235", u"1235"},
        {2.5, 0, 3, u"3", u"3", u"3"},
        {-2.5, 0, -3, u"-3", u"-3", u"-3"},
        {1.005, 2, 1.01, u"1,01", u"1,01", u"1.01"},
        {0.125, 2, 0.13, u"0,13", u"0,13", u"0.13"},
        {-0.001, 2, 0, u"0,00", u"0,00", u"0.00"},
        {999.995, 2, 1000, u"1.000,00", u"1000,00", u"1000.00"},
        {1234567.891, 2, 1234567.89, u"1.234.567,89", u"1234567,89", u"1234567.89"},
        {1234.567, -1, 1235, u"1.235", u"1235", u"1235"},  // negative decimals count as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.str));
        // EXPECT_DOUBLE_EQ treats -0.0 and 0 as equal, so for -0.001 it is the texts below that
        // prove the minus sign is gone.
        EXPECT_DOUBLE_EQ(NumberHelpers::RoundToNearest(c.value, c.digits), c.rounded);
        EXPECT_EQ(NumberHelpers::RoundToNearestStr(c.value, c.digits), c.str);
        EXPECT_EQ(NumberHelpers::FormatVirgul(c.value, c.digits), c.virgul);
        EXPECT_EQ(NumberHelpers::FormatNokta(c.value, c.digits), c.nokta);
    }
    EXPECT_THROW(NumberHelpers::RoundToNearest(kNaN, 2), vesk::EConvertError);
}

// The same input through both families, so that merging their code would show up at once.
TEST_F(NumberHelpersTest, TruncationVersusRounding) {
    EXPECT_EQ(NumberHelpers::TruncNumS(1.999, 2), u"1,99");
    EXPECT_EQ(NumberHelpers::RoundToNearestStr(1.999, 2), u"2,00");
}

TEST_F(NumberHelpersTest, FormatFloatVirgun) {
    // In these rows a "." with one or two characters after it becomes the decimal comma and the
    // other dots are removed. So "1.234" is read as 1234 and not as a fraction. "." is left with
    // nothing and becomes "0" like empty text, while in ".." the first dot has one character after
    // it and survives as a comma.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"1234.50", u"1234,50"}, {u"1234.5", u"1234,5"}, {u"1.234", u"1234"}, {u"", u"0"},
        {u"1.234.56", u"1234,56"},  // the other "." are thousands separators
        {u"1.234.567", u"1234567"}, {u"12", u"12"}, {u".5", u",5"}, {u"1234,50", u"1234,50"},
        {u".", u"0"}, {u"..", u","}, {u"-12.5", u"-12,5"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NumberHelpers::formatFloatVirgun(in), out) << U8(in);
}

TEST_F(NumberHelpersTest, StrToFloatUniversalOnBothSystems) {
    struct Case {
        std::u16string text, commaSystem, pointSystem;
    };
    // Letters, spaces and currency signs are dropped, and of several separators only the last is
    // kept. A last "," becomes "." only where the system separator is a comma; on a point system
    // "1.234,56" comes back as "1234,56", so the result there is not always a point decimal. A
    // single "." is kept on both systems, which is why "TL 1.000" stays "1.000".
    const Case cases[] = {
        {u"1.234,56", u"1234.56", u"1234,56"},
        {u"1,234.56", u"1234.56", u"1234.56"},
        {u"12,5 TL", u"12.5", u"12,5"},
        {u"12.5", u"12.5", u"12.5"},
        {u"1234", u"1234", u"1234"},
        {u"-1.5", u"-1.5", u"-1.5"},
        {u"12,", u"12,", u"12,"},  // the last character is never inspected
        {u"", u"", u""},
        {u"1,234,567.8", u"1234567.8", u"1234567.8"},
        {u"1.234.567,8", u"1234567.8", u"1234567,8"},
        {u"TL 1.000", u"1.000", u"1.000"},
        {u"₺ 3,75", u"3.75", u"3,75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // Passing the separator explicitly keeps this test independent of the locale the process
        // runs under.
        EXPECT_EQ(NumberHelpers::StrToFloat_Universal(c.text, u','), c.commaSystem);
        EXPECT_EQ(NumberHelpers::StrToFloat_Universal(c.text, u'.'), c.pointSystem);
    }
    // Texts of any length are read (no 255-character limit).
    const std::u16string longText = std::u16string(300, u'1') + u",5";
    EXPECT_EQ(NumberHelpers::StrToFloat_Universal(longText, u','), std::u16string(300, u'1') + u".5");
}

TEST_F(NumberHelpersTest, IntToTimeAndTimeToInt) {
    // The parts are not padded, and hours do not wrap at a day: 3725 = 1*3600 + 2*60 + 5 gives
    // 1:2:5, and 90000 gives 25:0:0.
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {3725, u"1:2:5"}, {3723, u"1:2:3"}, {0, u"0:0:0"}, {86399, u"23:59:59"}, {90000, u"25:0:0"}, {59, u"0:0:59"},
    };
    for (const auto& [sec, text] : cases) EXPECT_EQ(NumberHelpers::IntToTime(sec), text) << sec;

    // The date part is ignored and milliseconds are cut, so 23:59:59.400 gives 86399 and not
    // 86400, which would lie outside the range of a day.
    const std::pair<double, std::int32_t> times[] = {
        {EncodeTime(1, 2, 3, 0), 3723},
        {EncodeDate(2024, 1, 5) + EncodeTime(23, 59, 59, 400), 86399},
        {0.0, 0},
        {45000.5, 43200},
    };
    for (const auto& [dt, sec] : times) EXPECT_EQ(NumberHelpers::TimeToIntAt(dt), sec) << dt;

    const std::int32_t now = NumberHelpers::TimeToInt();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 86400);
}

TEST_F(NumberHelpersTest, TarihRevertAndRotate) {
    // Only the dashes are replaced; the order of year, month and day stays as it was.
    EXPECT_EQ(NumberHelpers::TarihRevert(u"2024-01-05"), u"2024.01.05");
    EXPECT_EQ(NumberHelpers::TarihRevert(u""), u"");

    // Two kinds of bad input part ways here: text with the shape of a date but no such day gives
    // an empty result, while text of another shape raises, as the last loop of this test checks.
    // Callers have to handle both.
    const std::pair<std::u16string, std::u16string> rotate[] = {
        {u"05.01.2024", u"2024-01-05"},
        {u"5.1.2024", u"2024-01-05"},
        {u"31.12.1999", u"1999-12-31"},
        {u"29.02.2024", u"2024-02-29"},
        {u"29.02.2023", u""},  // not a calendar date
        {u"31.02.2024", u""},
        {u"00.01.2024", u""},
        {u"05.13.2024", u""},
        {u"05.01.2024 09:05:07", u"2024-01-05"},
        {u"2024.01.05", u"2024-01-05"},
        {u" 05.01.2024 ", u"2024-01-05"},
    };
    for (const auto& [in, out] : rotate) EXPECT_EQ(NumberHelpers::TarihRotate(in), out) << U8(in);

    // The time is appended without padding, and only if the text had one: a typed 00:00 gives "
    // 0:0:0", a bare date gives nothing. Milliseconds are cut, so 59.999 seconds stay 59.
    const std::pair<std::u16string, std::u16string> rotate2[] = {
        {u"05.01.2024 09:05:07", u"2024-01-05 9:5:7"},
        {u"05.01.2024", u"2024-01-05"},
        {u"05.01.2024 00:00", u"2024-01-05 0:0:0"},
        {u"5.1.2024 9:05", u"2024-01-05 9:5:0"},
        {u"5.1.2024", u"2024-01-05"},
        {u"05.01.2024 23:59:59.999", u"2024-01-05 23:59:59"},
        {u"31.02.2024 10:00:00", u""},  // invalid date: empty, no time either
    };
    for (const auto& [in, out] : rotate2) EXPECT_EQ(NumberHelpers::TarihRotate2(in), out) << U8(in);

    const std::u16string bad[] = {u"abc", u"", u"05/01/2024", u"05.01.2024 25:00:00", u"05.01.2024 x"};
    for (const auto& in : bad) {
        EXPECT_THROW(NumberHelpers::TarihRotate(in), vesk::EConvertError) << U8(in);
        EXPECT_THROW(NumberHelpers::TarihRotate2(in), vesk::EConvertError) << U8(in);
    }
}

TEST_F(NumberHelpersTest, SaatRotate) {
    // A missing time reads as midnight and missing seconds as 00, and the parts are padded here,
    // unlike in TarihRotate2.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"9:5:7", u"09:05:07"},
        {u"05.01.2024 09:05:07", u"09:05:07"},
        {u"23:59", u"23:59:00"},
        {u"05.01.2024", u"00:00:00"},
        {u"12:30:45.750", u"12:30:45"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NumberHelpers::SaatRotate(in), out) << U8(in);
    // An impossible date raises here even though only the time is wanted; TarihRotate2 returns
    // empty text for the same kind of input.
    const std::u16string bad[] = {u"24:00:00", u"abc", u"31.02.2024 10:00", u""};
    for (const auto& in : bad) EXPECT_THROW(NumberHelpers::SaatRotate(in), vesk::EConvertError) << U8(in);
}

TEST_F(NumberHelpersTest, CentimetresAndPixels) {
    // Pixels are centimetres / 2.54 * pixels per inch, so 2.54 cm gives exactly the resolution. At
    // 120 per inch, 60 pixels are half an inch, or 1.27 cm.
    EXPECT_NEAR(NumberHelpers::CMToPixel(2.54), 96.0, 1e-9);
    EXPECT_NEAR(NumberHelpers::PixelToCM(96), 2.54, 1e-9);
    EXPECT_NEAR(NumberHelpers::CMToPixel(1.0), 37.795275590551178, 1e-9);
    vesk::SetScreenPixelsPerInchSource([] { return 120.0; });
    EXPECT_NEAR(NumberHelpers::CMToPixel(2.54), 120.0, 1e-9);
    EXPECT_NEAR(NumberHelpers::PixelToCM(60), 1.27, 1e-9);
    vesk::SetScreenPixelsPerInchSource([] { return 0.0; });  // a useless answer falls back to 96
    EXPECT_NEAR(NumberHelpers::CMToPixel(2.54), 96.0, 1e-9);
    // The source is process-wide and outlives the test, so the empty function takes the lambda out
    // again and brings back the default of 96.
    vesk::SetScreenPixelsPerInchSource({});
    EXPECT_NEAR(NumberHelpers::CMToPixel(2.54), 96.0, 1e-9);
}

TEST_F(NumberHelpersTest, UNum) {
    // The text is the year, the day of the year without padding, then hhnnss: 2024, 5 and 090703
    // join to 20245090703. 1 February is day 32.
    const std::pair<double, std::u16string> cases[] = {
        {EncodeDate(2024, 1, 5) + EncodeTime(9, 7, 3, 0), u"20245090703"},
        {EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 0), u"2024366235959"},
        {EncodeDate(2023, 2, 1) + EncodeTime(0, 0, 0, 0), u"202332000000"},
    };
    for (const auto& [dt, out] : cases) EXPECT_EQ(NumberHelpers::uNumAt(dt), out);
    const std::u16string now = NumberHelpers::uNum();
    // Four year digits, one to three day digits and six time digits give 11 to 13 characters.
    EXPECT_GE(now.size(), 11u);
    EXPECT_LE(now.size(), 13u);
    EXPECT_EQ(now.find_first_not_of(u"0123456789"), std::u16string::npos) << U8(now);
}

TEST_F(NumberHelpersTest, AddDigitTexts) {
    struct Case {
        std::u16string a, b, sum;
    };
    // The texts are added column by column from the right. The result keeps the width of the
    // longer one, so the leading zero of "093015123" survives, and a final carry adds a digit, as
    // in 999 + 1. Empty text counts as zero.
    const Case cases[] = {
        {u"999", u"1", u"1000"}, {u"48", u"093015123", u"093015171"}, {u"0", u"0", u"0"},
        {u"", u"5", u"5"},       {u"123", u"877", u"1000"},           {u"5", u"5", u"10"},
        {u"875770470", u"235959999", u"1111730469"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberHelpers::AddDigitTexts(c.a, c.b), c.sum) << U8(c.a) << "+" << U8(c.b);
        // Swapping the arguments puts the shorter text on the other side, so the padding is
        // checked both ways.
        EXPECT_EQ(NumberHelpers::AddDigitTexts(c.b, c.a), c.sum) << U8(c.b) << "+" << U8(c.a);
    }
    EXPECT_THROW(NumberHelpers::AddDigitTexts(u"1a", u"1"), vesk::EConvertError);
}

TEST_F(NumberHelpersTest, UniqueRandomNumber) {
    // Worked by hand: the digits of the Unix seconds s_i are summed as code(s_i) << (8 i mod 32),
    // then the time "hhnnsszzz" is added digit by digit.
    struct Case {
        double convDate, now;
        std::u16string out;
    };
    // For 12345 s the character codes are 49, 50, 51, 52 and 53. The first four are shifted by 0,
    // 8, 16 and 24 bits and the fifth by 0 again: 49 + 12800 + 3342336 + 872415232 + 53 =
    // 875770470. A minus sign is summed like a digit, with code 45, so dates before 1970 work too.
    const Case cases[] = {
        // 1.1.1970 00:00:00 -> "0" -> 48
        {25569.0, EncodeTime(9, 30, 15, 123), u"093015171"},
        // 10 s -> "10" -> 49 + (48 << 8) = 12337
        {25569.0 + 10.0 / 86400, 0.0, u"000012337"},
        // 1.25 s: 250 ms + 1.25 s -> 251 -> 50 + (53 << 8) + (49 << 16) = 3224882
        {25569.0 + 1.25 / 86400, 0.0, u"003224882"},
        // 12345 s: the shift wraps at the fifth digit -> 875770470, plus 235959999
        {25569.0 + 12345.0 / 86400, EncodeTime(23, 59, 59, 999), u"1111730469"},
        // the day before: -86400 -> "-86400" -> 875980893
        {25568.0, 0.0, u"875980893"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberHelpers::UniqueRandomNumberAt(c.convDate, c.now), c.out) << c.convDate;
    }
    const std::u16string now = NumberHelpers::UniqueRandomNumber(EncodeDate(2024, 1, 5));
    // The time part has nine digits and the addition never shortens the longer text, so nine is
    // the least length; a carry can make it ten.
    EXPECT_GE(now.size(), 9u);
    EXPECT_EQ(now.find_first_not_of(u"0123456789"), std::u16string::npos) << U8(now);
}

// The calls repeat rows from the tests above, so a failure here alone points to how the object
// exposes the helpers and not to their arithmetic.
TEST_F(NumberHelpersTest, MethodsAreReachableOnTheUtilityObject) {
    auto& util = Util();
    EXPECT_EQ(util.rakyazTR(1000), u"Y/ BİN TL ");
    EXPECT_EQ(util.FormatNokta(1234.5, 2), u"1234.50");
    EXPECT_EQ(util.TarihRotate(u"05.01.2024"), u"2024-01-05");
}

}  // namespace
