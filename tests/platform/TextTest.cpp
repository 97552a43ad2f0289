#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

using namespace platform;

TEST(Text, Utf8RoundTripIncludingFourByteCharacters) {
    const std::string s = "a\xC4\x9F\xC3\xBC\xC5\x9F\xC4\xB1\xC3\xB6\xC3\xA7 \xF0\x9F\x98\x80";  // ağüşıöç 😀
    const std::u16string u = Utf8ToUtf16(s);
    EXPECT_EQ(u, u"a\u011F\u00FC\u015F\u0131\u00F6\u00E7 \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u), s);
}

TEST(Text, InvalidUtf8BecomesReplacementPerBadByte) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");          // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(Text, Utf8SequenceLengths) {
    struct Case {
        std::string bytes;
        std::size_t at, length;
    };
    const Case cases[] = {
        {"a", 0, 1},
        {"\xC3\xA7", 0, 2},
        {"\xE2\x82\xAC", 0, 3},
        {"\xF0\x9F\x98\x80", 0, 4},
        {"\xC3\xA7", 1, 0},          // a continuation byte begins nothing
        {"\xE2\x82", 0, 0},          // cut by the end of the text
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xFF", 0, 0},
        {"a", 1, 0},                 // past the end
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.bytes, c.at), c.length) << c.bytes << " at " << c.at;
}

TEST(Text, Utf8IntoABuffer) {
    // ASCII runs long enough for the bulk paths, broken by every kind of sequence and bad byte.
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 40; ++i) {
        const std::size_t run = static_cast<std::size_t>(i % 19);
        bytes += std::string(run, 'x');
        expected += std::u16string(run, u'x');
        switch (i % 4) {
            case 0: bytes += "\xC3\xA7"; expected += u"\u00E7"; break;
            case 1: bytes += "\xF0\x9F\x98\x80"; expected += u"\U0001F600"; break;
            case 2: bytes += "\xFF"; expected += u"\uFFFD"; break;
            default: bytes += "\xE2\x82"; expected += u"\uFFFD\uFFFD"; break;  // a sequence cut short
        }
    }
    std::u16string out(bytes.size() + 8, u'#');
    const std::size_t n = Utf8ToUtf16(bytes, out.data());
    EXPECT_EQ(out.substr(0, n), expected);
    EXPECT_EQ(out.substr(n), std::u16string(bytes.size() + 8 - n, u'#'));  // nothing written past it
    EXPECT_EQ(Utf8ToUtf16(bytes), expected);
}

TEST(Text, Latin1IsByteTransparentForAll256Bytes) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::u16string u = Latin1ToUtf16(bytes);
    ASSERT_EQ(u.size(), 256u);
    std::string back;
    ASSERT_TRUE(Utf16ToLatin1(u, back));
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(Utf16ToLatin1(u"a\u011F", back));
    // A unit above 0xFF anywhere in a longer text (within and after the blocks read together): the
    // text before it comes out, and nothing else.
    for (const char16_t wide : {u'\u0100', u'\u011F', u'\u8000', u'\uFFFF'}) {
        for (const std::size_t at : {0u, 7u, 8u, 15u, 16u, 31u, 33u, 39u}) {
            std::u16string text = Latin1ToUtf16(bytes.substr(200, 40));
            text[at] = wide;
            EXPECT_FALSE(Utf16ToLatin1(text, back)) << at;
            EXPECT_EQ(back, bytes.substr(200, at)) << at;
        }
    }
}

TEST(Text, Cp1254TurkishLettersAreOneByteEach) {
    const std::u16string turkish = u"ĞÜŞİÖÇğüşıöç";
    const std::string bytes = Utf16ToCp1254(turkish);
    EXPECT_EQ(bytes, "\xD0\xDC\xDE\xDD\xD6\xC7\xF0\xFC\xFE\xFD\xF6\xE7");
    EXPECT_EQ(Cp1254ToUtf16(bytes), turkish);
    EXPECT_EQ(Utf16ToCp1254(u"\u4E2D"), "?");
    EXPECT_EQ(Cp1254ToUtf16("\x80"), u"\u20AC");
}

TEST(Text, AsciiCaseChangesOnlyTheAsciiLetters) {
    // Bytes of UTF-8 sequences and Turkish letters (İ ı ş) stay; so do the neighbours of the ranges.
    EXPECT_EQ(AsciiUpper("lumora_db-\xC4\xB1\xC5\x9F@[`{"), "LUMORA_DB-\xC4\xB1\xC5\x9F@[`{");
    EXPECT_EQ(AsciiLower("LuMoRa_\xC4\xB0@[`{"), "lumora_\xC4\xB0@[`{");
    EXPECT_EQ(AsciiUpper(u"istanbul ışık"), u"ISTANBUL ışıK");
    EXPECT_EQ(AsciiLower(u"İSTANBUL IŞIK"), u"İstanbul iŞik");
    EXPECT_EQ(AsciiUpper('z'), 'Z');
    EXPECT_EQ(AsciiLower(u'\u0130'), u'\u0130');
    EXPECT_TRUE(SameTextAscii("Name", "nAME"));
    EXPECT_FALSE(SameTextAscii("Name", "Names"));
    EXPECT_FALSE(SameTextAscii(u"ı", u"I"));
}

TEST(Text, TrimBlanksRemovesEveryCharacterUpToTheSpaceAtBothEnds) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},           {"   ", ""},        {"PC", "PC"},     {"  PC  ", "PC"},
        {"\tPC\r\n", "PC"}, {"MY PC", "MY PC"}, {" O'B ", "O'B"}, {std::string("\0PC\x1F", 4), "PC"},
        {"\xC2\xA0x", "\xC2\xA0x"},  // bytes above 0x7F are no blanks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.in), c.out) << c.in;
        EXPECT_EQ(TrimBlanks(Latin1ToUtf16(c.in)), Latin1ToUtf16(c.out)) << c.in;
    }
    EXPECT_EQ(TrimBlanks(u"\u00A0 a \u3000"), u"\u00A0 a \u3000");
    EXPECT_EQ(TrimChars(" \ta=b\x01 \t", " \t"), "a=b\x01");
    EXPECT_EQ(TrimChars("xxyx", "xy"), "");
}

}  // namespace
