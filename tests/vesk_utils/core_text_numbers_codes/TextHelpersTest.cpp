/*
 * Checks the text, number-string and code-page helpers of vesk::TextHelpers against tables of
 * inputs and expected results. Most tests loop over their table, and a trace or streamed message
 * names the row that failed. The helpers are called through the class name, except in the last
 * test, which goes through the shared object from Util(). Rows that turn numbers into text need
 * the Turkish format settings; the test environment applies them by making that object before the
 * first test. The tests share no other state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/TextHelpers.h"

namespace {

using platform::DateTime;
using platform::Variant;
using testsupport::U8;
using testsupport::Util;
using vesk::TextHelpers;

// Row for helpers whose result depends on one text alone. The rows are filled by position, so the
// input must stay the first member and the expected text the second.
struct MapCase {
    std::u16string in, out;
};

// The dotted and dotless i are separate letters: i becomes İ and ı becomes I. That is why the
// plain alphabet row leaves out i, which would not give the ASCII capital.
TEST(TextHelpersTest, UpperCaseExUsesTheTurkishTable) {
    const MapCase cases[] = {
        {u"istanbul ılık", u"İSTANBUL ILIK"},
        {u"çğöşü", u"ÇĞÖŞÜ"},
        {u"abcdefghjklmnopqrstuvwxyz", u"ABCDEFGHJKLMNOPQRSTUVWXYZ"},
        {u"Iİ 0-9 .,!", u"Iİ 0-9 .,!"},  // capitals, digits, punctuation unchanged
        {u"éßжω", u"éßжω"},              // letters outside the table unchanged
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::UpperCaseEx(c.in), c.out);
        // Both helpers are held to the same expected text, so a change to the mapping of one alone
        // fails here.
        EXPECT_EQ(TextHelpers::HepsiBuyukHarf(c.in), c.out);
    }
}

TEST(TextHelpersTest, LowerCaseExIsTheReverseTable) {
    const MapCase cases[] = {
        {u"İSTANBUL ILIK", u"istanbul ılık"},
        {u"ÇĞÖŞÜ", u"çğöşü"},
        {u"ABCDEFGHJKLMNOPQRSTUVWXYZ", u"abcdefghjklmnopqrstuvwxyz"},
        {u"iı 0-9", u"iı 0-9"},
        {u"ÉЖΩ", u"ÉЖΩ"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::LowerCaseEx(c.in), c.out);
    }
}

// The two strings list the same letters in the same order, with q, w and x added at the end. The
// round trip works only because each small letter has its own capital: if i and ı both became I,
// one of them could not come back.
TEST(TextHelpersTest, CaseMappingRoundTripsTheTurkishAlphabet) {
    const std::u16string small = u"abcçdefgğhıijklmnoöprsştuüvyzqwx";
    const std::u16string capital = u"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZQWX";
    EXPECT_EQ(TextHelpers::UpperCaseEx(small), capital);
    EXPECT_EQ(TextHelpers::LowerCaseEx(capital), small);
    EXPECT_EQ(TextHelpers::LowerCaseEx(TextHelpers::UpperCaseEx(small)), small);
}

// The one-character form follows the same table as UpperCaseEx, so é stays é. BasHarfBuyuk differs
// there and gives É.
TEST(TextHelpersTest, BuyukHarfMapsOneCharacter) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'i', u'İ'}, {u'ı', u'I'}, {u'a', u'A'}, {u'ş', u'Ş'}, {u'İ', u'İ'}, {u'1', u'1'}, {u'é', u'é'},
    };
    // The character is cast to int so that a failure prints its code as a plain number.
    for (const auto& [in, out] : cases) EXPECT_EQ(TextHelpers::BuyukHarf(in), out) << static_cast<int>(in);
}

// The result is a single character, not the changed text. Turkish rules come first (i gives İ, ı
// gives I), but letters outside the Turkish table are raised too, such as ÿ to Ÿ and ж to Ж. A
// digit or blank in first place comes back as it is; the helper does not look further for a
// letter.
TEST(TextHelpersTest, BasHarfBuyukGivesTheCapitalOfTheFirstCharacter) {
    const std::pair<std::u16string, char16_t> cases[] = {
        {u"ılık", u'I'}, {u"istanbul", u'İ'}, {u"çay", u'Ç'}, {u"ğ", u'Ğ'}, {u"ördek", u'Ö'},
        {u"şeker", u'Ş'}, {u"üzüm", u'Ü'}, {u"ankara", u'A'}, {u"Ankara", u'A'},
        {u"élan", u'É'}, {u"ÿ", u'Ÿ'}, {u"ωμέγα", u'Ω'}, {u"жук", u'Ж'}, {u"ł", u'Ł'},
        {u"1a", u'1'}, {u" a", u' '},
        {u"", u'\0'},  // empty text: the zero character
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(U8(in));
        EXPECT_EQ(TextHelpers::BasHarfBuyuk(in), out);
    }
}

TEST(TextHelpersTest, BasHarflerBuyukCapitalisesEachWord) {
    const MapCase cases[] = {
        {u"İSTANBUL ılık şehir", u"İstanbul Ilık Şehir"},
        {u"ali veli", u"Ali Veli"},
        {u"  iki  boşluk", u"  İki  Boşluk"},
        {u"ali-veli", u"Ali-veli"},
        {u"IŞIK", u"Işık"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::BasHarflerBuyuk(c.in), c.out);
    }
}

TEST(TextHelpersTest, WesternFoldingKeepsCase) {
    const MapCase cases[] = {
        {u"Çağrı Şişli", u"Cagri Sisli"},
        {u"İĞÜÖÇŞ ığüöçş Ii", u"IGUOCS iguocs Ii"},
        {u"abc é", u"abc é"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::TrtoWestern_(c.in), c.out);
        EXPECT_EQ(TextHelpers::LoginTrPassword_(c.in), c.out);
    }
}

TEST(TextHelpersTest, LoginFoldingGivesAsciiCapitals) {
    const MapCase cases[] = {
        {u"çağrı", u"CAGRI"},
        {u"İstanbul Işık", u"ISTANBUL ISIK"},
        {u"ÇçĞğİıÖöŞşÜü", u"CCGGIIOOSSUU"},
        {u"abc-1é", u"ABC-1é"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::LoginTrBuyukHarf_(c.in), c.out);
    }
}

// Pieces are numbered from 0, and a piece counts only when a separator ends it. In "a;b;c;" piece
// 2 is c, but without the last separator the same number gives empty text. A number past the end
// also gives empty text, so a caller cannot tell a missing piece from an empty one.
TEST(TextHelpersTest, SplitStringPiecesEndAtASeparator) {
    struct Case {
        std::u16string value;
        char16_t sep;
        int num;
        std::u16string out;
    };
    const Case cases[] = {
        {u"a;b;c", u';', 2, u""},  // the text after the last separator is not a piece
        {u"a;b;c;", u';', 2, u"c"},
        {u";x;", u';', 0, u""},
        {u";x;", u';', 1, u"x"},
        {u"a;b;c", u';', 0, u"a"},
        {u"a;b;c", u';', 1, u"b"},
        {u"a;;b;", u';', 1, u""},
        {u"a;;b;", u';', 2, u"b"},
        {u"a;b;c;", u';', 3, u""},
        {u"abc", u';', 0, u""},
        {u"", u';', 0, u""},
        {u"ş|ğ|", u'|', 1, u"ğ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.value) + " #" + std::to_string(c.num));
        EXPECT_EQ(TextHelpers::SplitString(c.value, c.sep, c.num), c.out);
    }
    // A negative number is an error, unlike one that is too large, which gives empty text.
    EXPECT_THROW(TextHelpers::SplitString(u"a;b;", u';', -1), vesk::EListIndexError);
}

// Fields are numbered from 1; field n lies between bar n-1 and bar n, with the start of the text
// standing in for the bar before field 1. "a|b|c|" has three bars, so field 4 has a start but no
// end and gives empty text, while field 5 has no start. White space is cut at both ends of a
// field, tabs and line ends included, but kept inside it.
TEST(TextHelpersTest, GetValueReadsBarEndedFields) {
    // The marker returned when the field has no starting bar or its number is below 1. It differs
    // from the empty text given for an empty or unended field.
    const std::u16string tenX = u"XXXXXXXXXX";
    struct Case {
        std::u16string source;
        int field;
        std::u16string out;
    };
    const Case cases[] = {
        {u"a|b|c|", 1, u"a"},
        {u"a|b|c|", 2, u"b"},
        {u"a|b|c|", 3, u"c"},
        {u"a|b|c|", 4, u""},    // starting bar exists, ending one does not
        {u"a|b|c|", 5, tenX},   // not even the starting one
        {u"a|b|c|", 0, tenX},
        {u"a|b|c|", -1, tenX},
        {u" x | y |", 1, u"x"},
        {u" x | y |", 2, u"y"},
        {u"a||b|", 2, u""},
        {u"a||b|", 3, u"b"},
        {u"abc", 1, u""},
        {u"abc", 2, tenX},
        {u"", 1, u""},
        {u"|a|", 1, u""},
        {u"|a|", 2, u"a"},
        {u"\tz\r\n|", 1, u"z"},
        {u"a|b c|", 2, u"b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.source) + " #" + std::to_string(c.field));
        EXPECT_EQ(TextHelpers::GetValue_(c.source, c.field), c.out);
    }
}

// The tag is passed with its angle brackets, and the first matching pair wins. A missing opening
// tag, a missing closing tag and an empty element all give empty text, so the result does not tell
// them apart.
TEST(TextHelpersTest, GetWordXmlTakesTheTextUpToTheClosingTag) {
    struct Case {
        std::u16string source, tag, out;
    };
    const Case cases[] = {
        {u"<r><id>7</id></r>", u"<id>", u"7"},
        {u"<r><id>7</id></r>", u"<ad>", u""},
        {u"<id>7", u"<id>", u""},
        {u"<id></id>", u"<id>", u""},
        {u"<a>x</a><a>y</a>", u"<a>", u"x"},
        {u"</id><id>5</id>", u"<id>", u"5"},  // a closing tag before the opening one is not the end
        {u"<ID>1</ID>", u"<id>", u""},        // case-sensitive
        {u"<ad>Çağrı Şen</ad>", u"<ad>", u"Çağrı Şen"},
        {u"x", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.source) + " " + U8(c.tag));
        EXPECT_EQ(TextHelpers::GetWordXML_(c.source, c.tag), c.out);
    }
}

// A doubled ampersand gets no special treatment: "Yeni && Eski" loses one and keeps the other.
TEST(TextHelpersTest, StripHotkeyChangeRemovesTheFirstAmpersand) {
    const MapCase cases[] = {
        {u"&Kaydet", u"Kaydet"}, {u"Yeni && Eski", u"Yeni & Eski"}, {u"Kay&det", u"Kaydet"},
        {u"Kaydet", u"Kaydet"},  {u"", u""},                         {u"&", u""},
        {u"Aç (&A)", u"Aç (A)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::StripHotkeyChange(c.in), c.out);
    }
}

// The first match may be anywhere; after it, replacing goes on only while the next match starts
// exactly where the last one ended. In "00100" the two leading zeros become ##, the 1 stops the
// run, and the last zeros stay. Matches are taken whole, so "0000123" with the pattern "00" takes
// two steps and gives "--123". An empty replacement deletes the run.
TEST(TextHelpersTest, LeftStringReplaceContinuesOnlyOverDirectlyFollowingMatches) {
    struct Case {
        std::u16string s, oldPattern, newPattern, out;
    };
    const Case cases[] = {
        {u"000123", u"0", u" ", u"   123"},
        {u"XaYa", u"a", u"b", u"XbYa"},
        {u"XXaab", u"a", u"b", u"XXbbb"},
        {u"Xaaa", u"a", u"b", u"Xbbb"},  // every direct match, not only as many as the first position
        {u"0000123", u"00", u"-", u"--123"},
        {u"00100", u"0", u"#", u"##100"},
        {u"aaa", u"a", u"", u""},
        {u"ab", u"ab", u"cd", u"cd"},
        {u"abc", u"", u"x", u"abc"},  // an empty pattern is never found
        {u"abc", u"z", u"x", u"abc"},
        {u"", u"a", u"b", u""},
        {u"AaA", u"a", u"b", u"AbA"},  // case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.s) + " / " + U8(c.oldPattern));
        EXPECT_EQ(TextHelpers::LeftStringReplace(c.s, c.oldPattern, c.newPattern), c.out);
    }
}

// The three filters differ in what they keep besides 0 to 9: SadeceSayi keeps the minus sign,
// SadeceSayi2 nothing, SadeceSayi3 the point. They drop characters without reading a number, so
// "-1,5" becomes "-15" in the first and "15" in the others.
TEST(TextHelpersTest, DigitFilters) {
    struct Case {
        std::u16string in, sayi, sayi2, sayi3;
        bool check;
    };
    const Case cases[] = {
        {u"12-3a.4", u"12-34", u"1234", u"123.4", false},
        {u"", u"", u"", u"", true},
        {u"0123456789", u"0123456789", u"0123456789", u"0123456789", true},
        {u"abc", u"", u"", u"", false},
        {u" 1", u"1", u"1", u"1", false},
        {u"-1,5", u"-15", u"15", u"15", false},
        {u"١٢", u"", u"", u"", false},  // digits of other scripts are not digits here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::SadeceSayi(c.in), c.sayi);
        EXPECT_EQ(TextHelpers::SadeceSayi2(c.in), c.sayi2);
        EXPECT_EQ(TextHelpers::SadeceSayi3(c.in), c.sayi3);
        // The check asks whether a character other than a digit occurs, so empty text passes.
        // Sayi_Kontrol answers false for empty text, so the two cannot replace each other.
        EXPECT_EQ(TextHelpers::SadeceSayiCheck(c.in), c.check);
    }
}

// Takes bytes, not UTF-16. Signs, points and blanks all make the answer false, so true means one
// or more digits and nothing else.
TEST(TextHelpersTest, SayiKontrolOnBytes) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},  // empty text holds no number
        {"0123", true}, {"9", true}, {"12.3", false}, {"-1", false}, {" 1", false},
        {"\xB2", false},  // superscript two in Windows-1254 is not a digit
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextHelpers::Sayi_Kontrol(in), out) << in;
}

// The helper splits its argument in two: it returns the ASCII letters in order and leaves
// everything else in the argument. Turkish letters count as the rest, so "çağ1" gives a and leaves
// "çğ1".
TEST(TextHelpersTest, GetAlphaSubstrMovesAsciiLetters) {
    struct Case {
        std::u16string in, letters, rest;
    };
    const Case cases[] = {
        {u"a1-B2", u"aB", u"1-2"},
        {u"çağ1", u"a", u"çğ1"},
        {u"", u"", u""},
        {u"123", u"", u"123"},
        {u"AbC", u"AbC", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        // The helper changes its argument, so it works on a copy and the table row stays intact
        // for the comparison.
        std::u16string s = c.in;
        EXPECT_EQ(TextHelpers::GetAlphaSubstr(s), c.letters);
        EXPECT_EQ(s, c.rest);
    }
}

// Bytes 0 to 13 are overwritten with zero, not taken out, so positions after them do not move.
// Bytes 14 and 15 are kept although they are control bytes too.
TEST(TextHelpersTest, RemoveCharactersZeroesControlBytesAndKeepsLength) {
    std::string in;
    for (int b = 0; b <= 15; ++b) in.push_back(static_cast<char>(b));
    in += "a\xFE";
    std::string expected(14, '\0');
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the letter a would be read as part of \x0F.
    expected += "\x0E\x0F" "a\xFE";
    const std::string out = TextHelpers::RemoveCharacters(in);
    EXPECT_EQ(out.size(), in.size());
    EXPECT_EQ(out, expected);
}

// The lengths are given explicitly because a string built from a bare literal would end at its
// first zero byte. Here the zeros are taken out and the text gets shorter, unlike in
// RemoveCharacters.
TEST(TextHelpersTest, RemoveNullCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\0\0", 2), ""},
        {std::string("a\0b\0", 4), "ab"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextHelpers::RemoveNullCharacters(in), out);
}

// The same byte gives different letters by code page: 0xFE is ş in 1254 and 28599 but þ in 28591.
// An unknown code page gives empty text even for plain ASCII, and a broken UTF-8 byte becomes
// U+FFFD; neither throws.
TEST(TextHelpersTest, StringToWideStringByCodePage) {
    struct Case {
        std::string bytes;
        std::uint16_t codePage;
        std::u16string out;
    };
    const Case cases[] = {
        {"\xFE", 1254, u"ş"},
        {"\xDD\xFD\xD0\xF0", 1254, u"İıĞğ"},
        {"\x80", 1254, u"€"},
        {"\xFE", 0, u"ş"},  // the system's ANSI code page
        {"\xC5\x9F", 65001, u"ş"},
        {"\xFF", 65001, u"\uFFFD"},
        {"\xFE", 28591, u"þ"},
        {"\xFE\xD0\xDD", 28599, u"şĞİ"},
        {"abc", 437, u""},  // code page not known here
        {"", 1254, u""},
        {std::string("a\0b", 3), 1254, std::u16string(u"a\0b", 3)},  // a zero byte does not cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " cp" + std::to_string(c.codePage));
        EXPECT_EQ(TextHelpers::StringToWideString(c.bytes, c.codePage), c.out);
    }
}

// The result is the index of the first match: "Sil" gives 0 although "sil" also stands at 2. Empty
// text matches an empty entry, and -1 means no match. Only A to Z are folded, so i does not find
// İ.
TEST(TextHelpersTest, StringToCaseSelectIgnoresAsciiCaseOnly) {
    const std::vector<std::u16string> list = {u"SIL", u"EKLE", u"sil", u"", u"İ"};
    const std::pair<std::u16string, int> cases[] = {
        {u"ekle", 1}, {u"Sil", 0}, {u"x", -1}, {u"", 3}, {u"İ", 4}, {u"i", -1}, {u"ı", -1},
    };
    for (const auto& [sel, out] : cases) {
        SCOPED_TRACE(U8(sel));
        EXPECT_EQ(TextHelpers::StringToCaseSelect(sel, list), out);
    }
    EXPECT_EQ(TextHelpers::StringToCaseSelect(u"a", {}), -1);
}

// Each character is ranked by the Turkish alphabet with case ignored, and the first difference
// decides; if there is none, the shorter text comes first. Result 0 therefore does not mean
// identical texts: "a!" and "a " tie. Letters outside the alphabet, such as é, rank before a.
TEST(TextHelpersTest, CompareStringSeKoHakoTextInTurkishOrder) {
    struct Case {
        std::u16string a, b;
        int out;
    };
    const Case cases[] = {
        {u"çay", u"cep", 1},   // ç ranks after c
        {u"ab", u"abc", -1},   {u"abc", u"ab", 1},  {u"abc", u"abc", 0},
        {u"ABC", u"abc", 0},   {u"ı", u"i", -1},    {u"İ", u"i", 0},
        {u"I", u"ı", 0},       {u"z", u"ç", 1},     {u"ğ", u"h", -1},
        {u"ş", u"t", -1},      {u"ü", u"v", -1},    {u"ö", u"p", -1},
        {u"a!", u"a ", 0},     // punctuation ranks with the blank
        {u"1", u"a", -1},      {u"9", u"0", 1},     {u"é", u"a", -1},
        {u"", u"", 0},         {u"", u"a", -1},     {u"Çağrı", u"Cem", 1},
        {u"10", u"9", -1},     // texts compare character by character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.a) + " vs " + U8(c.b));
        EXPECT_EQ(TextHelpers::CompareStringSeKoHako(Variant(c.a), Variant(c.b)), c.out);
    }
}

// Two values of one kind compare as numbers or dates. An integer and a double are different kinds,
// so 2 against 10.0 compares "2" with "10" and gives 1. The 2.5 row needs the comma as decimal
// separator, so it would fail under point settings.
TEST(TextHelpersTest, CompareStringSeKoHakoValuesOfOneKindByValue) {
    // Ordinary comparisons with NaN are all false, so the order needs a rule of its own: NaN comes
    // before other numbers and equals itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Variant a, b;
        int out;
    };
    const Case cases[] = {
        {Variant(std::int64_t{2}), Variant(std::int64_t{10}), -1},  // as text '2' > '10'
        {Variant(std::int64_t{5}), Variant(std::int64_t{5}), 0},
        {Variant(-7), Variant(3), -1},
        {Variant(2.5), Variant(10.0), -1},
        {Variant(DateTime{45000.0}), Variant(DateTime{100.0}), 1},
        {Variant(nan), Variant(1.0), -1},
        {Variant(nan), Variant(nan), 0},
        // mixed kinds compare as text under the process settings
        {Variant(2), Variant(10.0), 1},
        {Variant(2.5), Variant(u"2,5"), 0},
        {Variant(true), Variant(u"TRUE"), 0},
        {Variant::Null(), Variant(u""), 0},
        {Variant(), Variant(u"a"), -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(TextHelpers::CompareStringSeKoHako(cases[i].a, cases[i].b), cases[i].out);
    }
}

// Only the digits at the end are counted up, and leading zeros keep their width: 099 becomes 100.
// When the digits run out the number grows, as 99 to 100, without touching earlier digits: A9B9
// gives A9B10. Text without a trailing number gets 1 added. A hyphen before the digits is part of
// the text, not a sign.
TEST(TextHelpersTest, NumaratorIncrementsTheTrailingNumber) {
    const MapCase cases[] = {
        {u"AB099", u"AB100"}, {u"AB99", u"AB100"}, {u"ABC", u"ABC1"}, {u"999", u"1000"},
        {u"", u"1"},          {u"X-09", u"X-10"},  {u"A1B2", u"A1B3"}, {u"A9B9", u"A9B10"},
        {u"0", u"1"},         {u"9", u"10"},       {u"Ş-9", u"Ş-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.in));
        EXPECT_EQ(TextHelpers::Numarator(c.in), c.out);
    }
}

// Calls through the object compile only while its class offers these helpers as members, which the
// tests above do not check.
TEST(TextHelpersTest, MethodsAreReachableOnTheUtilityObject) {
    auto& util = Util();
    EXPECT_EQ(util.UpperCaseEx(u"istanbul"), u"İSTANBUL");
    EXPECT_EQ(util.Numarator(u"A9"), u"A10");
    EXPECT_EQ(util.CompareStringSeKoHako(Variant(u"çay"), Variant(u"cep")), 1);
}

}  // namespace
