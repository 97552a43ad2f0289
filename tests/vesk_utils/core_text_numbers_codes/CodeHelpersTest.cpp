/*
 * Pins down the results of CodeHelpers for identity numbers, barcode and IMEI check digits,
 * character sets, code classification, checksums and counters. Nearly all tests walk a table of
 * inputs and expected outputs and share no mutable state, so they can run in any order. Failures
 * use EXPECT, so one bad row does not hide the rows after it, and the input is attached to the
 * message. Text is UTF-16 except in the character set checks, and U8 converts it for those
 * messages.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "vesk_utils/core/CodeHelpers.h"
#include "vesk_utils/core/ConvertError.h"

namespace {

using testsupport::U8;
using testsupport::Util;
using vesk::CodeHelpers;

// Valid identity numbers: 10000000146 is the widely published test number; the others were worked
// by hand with the official rule (tenth digit = (7 x odd-placed sum - even-placed sum) mod 10,
// eleventh = sum of the first ten mod 10). 19090909018 has a negative 7 x odd - even.
const std::u16string kValidTc[] = {u"10000000146", u"12345678950", u"22222222220", u"10000000078", u"19090909018"};

TEST(CodeHelpersTest, TcNoKontrolAcceptsValidNumbers) {
    for (const auto& tc : kValidTc) EXPECT_TRUE(CodeHelpers::TCNoKontrol(tc)) << U8(tc);
}

// The first nine digits fix both check digits, so of the 100 possible endings just one may pass.
// Trying the other 99 catches a check that tests only one of the two digits.
TEST(CodeHelpersTest, TcNoKontrolRejectsEveryOtherCheckPair) {
    for (const auto& tc : kValidTc) {
        for (int last2 = 0; last2 < 100; ++last2) {
            std::u16string candidate = tc.substr(0, 9);
            candidate.push_back(static_cast<char16_t>(u'0' + last2 / 10));
            candidate.push_back(static_cast<char16_t>(u'0' + last2 % 10));
            // Skips the one ending that is valid for this prefix, which would otherwise fail the
            // expectation below.
            if (candidate == tc) continue;
            EXPECT_FALSE(CodeHelpers::TCNoKontrol(candidate)) << U8(candidate);
        }
    }
}

TEST(CodeHelpersTest, TcNoKontrolLengthLeadingZeroAndNonDigits) {
    // A wrong length is an ordinary false, not an exception. For 01234567840 the odd places sum to
    // 20 and the even ones to 16, so 140 - 16 = 124 gives 4, and the ten digits sum to 40, giving
    // 0. Only the leading zero can reject it.
    const std::pair<std::u16string, bool> cases[] = {
        {u"1000000014", false}, {u"100000001460", false}, {u"", false},
        {u"01234567840", false},  // passes both check digits, but no number starts with 0
    };
    for (const auto& [tc, out] : cases) EXPECT_EQ(CodeHelpers::TCNoKontrol(tc), out) << U8(tc);
    // Each string has exactly 11 characters, so the length check cannot turn it away first. Signs,
    // blanks and the Arabic-Indic digit one must throw, which rules out a lenient number parser or
    // a Unicode-wide digit test.
    const std::u16string bad[] = {u"1000000014a", u" 1000000014", u"+1000000014", u"-1000000014", u"1000000014١"};
    for (const auto& tc : bad) EXPECT_THROW(CodeHelpers::TCNoKontrol(tc), vesk::EConvertError) << U8(tc);
}

TEST(CodeHelpersTest, Gs1CheckDigits) {
    enum Kind { EAN8, EAN13, UPCA, UPCE };
    struct Case {
        Kind kind;
        std::u16string in, out;
    };
    // Weights run 3, 1, 3, 1 from the right, and the check digit lifts the sum to a multiple of
    // ten. An article number is zero-filled to six digits and gets the "3" before the zero fill to
    // full length: 12345 becomes 3012345, whose sum 15+4+9+2+3+0+9 = 42 gives 8. Empty input
    // counts as article 000000.
    const Case cases[] = {
        {EAN13, u"590123412345", u"5901234123457"},
        {EAN13, u"400638133393", u"4006381333931"},   // published EAN-13
        {EAN13, u"123456", u"0000031234566"},          // six-digit article number: "3" in front
        {EAN13, u"12345", u"0000030123458"},
        {EAN13, u"99590123412345", u"5901234123457"},  // longer: the last 12 digits
        {EAN13, u"", u"0000030000001"},
        {EAN8, u"9638507", u"96385074"},
        {EAN8, u"5512345", u"55123457"},               // published EAN-8
        {EAN8, u"123456", u"31234566"},
        {UPCA, u"03600029145", u"036000291452"},       // published UPC-A
        {UPCA, u"12345678901", u"123456789012"},
        {UPCE, u"123456", u"1234565"},
        {UPCE, u"01234", u"0012348"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        switch (c.kind) {
            case EAN8: EXPECT_EQ(CodeHelpers::Code_EAN8(c.in), c.out); break;
            case EAN13: EXPECT_EQ(CodeHelpers::Code_EAN13(c.in), c.out); break;
            case UPCA: EXPECT_EQ(CodeHelpers::Code_UPCA(c.in), c.out); break;
            // Short input is zero-filled to six digits and weighted as it stands: 001234 gives
            // 12+3+6+1 = 22, so the digit is 8.
            case UPCE: EXPECT_EQ(CodeHelpers::Code_UPCE(c.in), c.out); break;
        }
    }
    EXPECT_THROW(CodeHelpers::Code_EAN13(u"59012341234X"), vesk::EConvertError);
    EXPECT_THROW(CodeHelpers::Code_EAN8(u"abc"), vesk::EConvertError);
    EXPECT_THROW(CodeHelpers::Code_UPCA(u"0360002914 "), vesk::EConvertError);
    EXPECT_THROW(CodeHelpers::Code_UPCE(u"12-456"), vesk::EConvertError);
}

TEST(CodeHelpersTest, ImeiCheckDigit) {
    // Luhn rule over the first 14 characters: every second digit is doubled and its digits added.
    // 49015420323751 sums to 52, so 8 is appended. An all-zero number sums to 0 and must give 0,
    // not 10.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"49015420323751", u"490154203237518"},
        {u"35209900176148", u"352099001761481"},       // published IMEI
        {u"490154203237510", u"4901542032375108"},     // extra characters stay before the digit
        {u"00000000000000", u"000000000000000"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CodeHelpers::Code_IMEI(in), out) << U8(in);
    EXPECT_THROW(CodeHelpers::Code_IMEI(u"4901542032375"), vesk::EConvertError);   // 13 characters
    EXPECT_THROW(CodeHelpers::Code_IMEI(u"4901542032375a"), vesk::EConvertError);  // not a digit
    EXPECT_THROW(CodeHelpers::Code_IMEI(u""), vesk::EConvertError);
}

TEST(CodeHelpersTest, CharacterSets) {
    struct Case {
        std::string text;
        bool code128, code39;
    };
    // Empty text passes both checks because no character in it fails. "!" and "~" are the
    // outermost characters accepted for Code 128, with the blank and 0x7F just outside. "\xDD" is
    // negative where char is signed, so a comparison without regard to sign could misjudge it.
    const Case cases[] = {
        {"ABC-123", true, true}, {"abc", true, false},   {"a b", false, false}, {"A B", false, false},
        {"", true, true},        {"!~", true, false},    {"+-*/.", true, true}, {"$", true, false},
        {"\x7F", false, false},  {"\xDD", false, false}, {"\t", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CodeHelpers::CODE128_harfKontrol(c.text), c.code128);
        EXPECT_EQ(CodeHelpers::CODE39_harfKontrol(c.text), c.code39);
    }
}

TEST(CodeHelpersTest, BarcodeDnaClassifiesByShape) {
    struct Case {
        std::u16string in, tipIn, out, tipOut;
    };
    // Eight digits split by the first one: 3 means an article number, 0 means UPC-E, and 9 here
    // gives EAN-8. For 31234567 the leading 3 and the last digit are dropped, although the check
    // digit of 3123456 would be 6, so the match goes by shape alone. Empty input clears the type,
    // while unclassifiable text leaves it untouched.
    const Case cases[] = {
        {u"123", u"x", u"000123", u"ARTİKEL"},
        {u"123456", u"x", u"123456", u"ARTİKEL"},
        {u"", u"x", u"", u""},
        {u"31234567", u"x", u"123456", u"ARTİKEL"},
        {u"01234565", u"x", u"01234565", u"UPC-E"},
        {u"96385074", u"x", u"96385074", u"EAN-8"},
        {u"5901234123457", u"x", u"5901234123457", u"EAN-13"},
        {u"036000291452", u"x", u"036000291452", u"UPC-A"},
        {u"12345678901234", u"x", u"12345678901234", u"CODABAR"},
        {u"490154203237518", u"x", u"490154203237518", u"IMEI"},
        {u"ABC-123", u"x", u"ABC-123", u"CODE-128"},
        {u"abc", u"x", u"abc", u"CODE-128"},
        {u"1234567", u"x", u"1234567", u"CODE-128"},  // digits of no known length
        {u"A B", u"keep", u"A B", u"keep"},           // a blank: no type
        {u"ÇAY", u"keep", u"ÇAY", u"keep"},
        {u"中1", u"keep", u"中1", u"keep"},           // outside the code page: no type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        // Both arguments are changed in place, so each row works on copies. The starting type "x"
        // shows that a type was written, and "keep" shows that none was.
        std::u16string barkod = c.in, tip = c.tipIn;
        CodeHelpers::BarcodeDNA(barkod, tip);
        EXPECT_EQ(barkod, c.out);
        EXPECT_EQ(tip, c.tipOut);
    }
}

TEST(CodeHelpersTest, CalcStrChecksum) {
    struct Case {
        std::u16string s;
        bool zerobased;
        std::int32_t out;
    };
    // Sums the UTF-16 code units, taking 65 ("A") off each one when zerobased is set. ABC gives
    // 65+66+67 = 198, or 0+1+2 = 3. Characters below "A" make the result negative, as the blank
    // does with 32 - 65 = -33.
    const Case cases[] = {
        {u"ABC", true, 3}, {u"ABC", false, 198}, {u"", true, 0}, {u"", false, 0},
        {u"a", true, 32},  {u"ş", false, 0x15F}, {u" ", true, -33},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeHelpers::CalcStrChecksum(c.s, c.zerobased), c.out) << U8(c.s);
}

TEST(CodeHelpersTest, KodSayacStepsTheTrailingNumber) {
    struct Case {
        std::u16string in, out;
        bool stepped;
    };
    // Only the digits at the end count, and their width is kept by zero filling. A minus sign is
    // plain prefix text, so -5 goes to -6. Without trailing digits the code comes back empty,
    // whereas a refused step leaves it as it was. X0999999999999999999 can step because its value
    // fits 64 bits and the leading zero leaves room for the carry.
    const Case cases[] = {
        {u"0099", u"0100", true},
        {u"99", u"100", true},  // a plain number may grow by a digit
        {u"INV0009", u"INV0010", true},
        {u"A99", u"A99", false},  // a prefixed code never outgrows its width
        {u"ABC", u"", false},
        {u"", u"", false},
        {u"0", u"1", true},
        {u"9", u"10", true},
        {u"A-01", u"A-02", true},
        {u"AB12CD0", u"AB12CD1", true},
        {u"ŞUBE-7", u"ŞUBE-8", true},
        {u"-5", u"-6", true},
        {u"9223372036854775806", u"9223372036854775807", true},
        {u"9223372036854775807", u"9223372036854775807", false},    // the largest 64-bit value
        {u"99999999999999999999", u"99999999999999999999", false},  // does not fit 64 bits
        {u"X9999999999999999998", u"X9999999999999999998", false},
        {u"X0999999999999999999", u"X1000000000000000000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        std::u16string code = c.in;
        EXPECT_EQ(CodeHelpers::KodSayac(code), c.stepped);
        // Checked for refused steps too, since the return value alone does not tell a cleared code
        // from an unchanged one.
        EXPECT_EQ(code, c.out);
    }
}

// The other tests name the class directly. Calling through the object from Util() also breaks the
// build if these two names become hidden or ambiguous there.
TEST(CodeHelpersTest, MethodsAreReachableOnTheUtilityObject) {
    auto& util = Util();
    EXPECT_TRUE(util.TCNoKontrol(u"10000000146"));
    EXPECT_EQ(util.Code_EAN8(u"9638507"), u"96385074");
}

}  // namespace
