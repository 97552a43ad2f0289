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

TEST(Text, Latin1IsByteTransparentForAll256Bytes) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::u16string u = Latin1ToUtf16(bytes);
    ASSERT_EQ(u.size(), 256u);
    std::string back;
    ASSERT_TRUE(Utf16ToLatin1(u, back));
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(Utf16ToLatin1(u"a\u011F", back));
}

TEST(Text, Cp1254TurkishLettersAreOneByteEach) {
    const std::u16string turkish = u"ĞÜŞİÖÇğüşıöç";
    const std::string bytes = Utf16ToCp1254(turkish);
    EXPECT_EQ(bytes, "\xD0\xDC\xDE\xDD\xD6\xC7\xF0\xFC\xFE\xFD\xF6\xE7");
    EXPECT_EQ(Cp1254ToUtf16(bytes), turkish);
    EXPECT_EQ(Utf16ToCp1254(u"\u4E2D"), "?");
    EXPECT_EQ(Cp1254ToUtf16("\x80"), u"\u20AC");
}

}  // namespace
