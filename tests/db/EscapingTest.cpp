// The escaping rule on its own, without a server.
#include <gtest/gtest.h>

#include <string>

#include "db/Escaping.h"

namespace {

using namespace std::string_literals;

struct EscapeCase {
    std::string input;
    std::string backslashForm;
    std::string doubledQuoteForm;
};

const EscapeCase kCases[] = {
    {"", "''", "''"},
    {"plain text", "'plain text'", "'plain text'"},
    {"\0"s, "'\\0'", "'\0'"s},
    {"\n", "'\\n'", "'\n'"},
    {"\r", "'\\r'", "'\r'"},
    {"\x1A", "'\\Z'", "'\x1A'"},
    {"\"", "'\\\"'", "'\"'"},
    {"'", "'\\''", "''''"},
    {"\\", "'\\\\'", "'\\'"},
    {"it's", "'it\\'s'", "'it''s'"},
    {"a'b\\c\rd\ne\0f\x1Ag\"h"s, "'a\\'b\\\\c\\rd\\ne\\0f\\Zg\\\"h'", "'a''b\\c\rd\ne\0f\x1Ag\"h'"s},
    // Bytes of 0x80 and above are copied: a UTF-8 "ş" and a lone 0xFF byte.
    {"\xC5\x9F\xFF", "'\xC5\x9F\xFF'", "'\xC5\x9F\xFF'"},
    // A multi-byte character whose trailing byte is 0x5C in some code pages stays as it is here.
    {"\x81\x5C", "'\x81\\\\'", "'\x81\\'"},
    // Other control characters are copied.
    {"\t\x01\x7F", "'\t\x01\x7F'", "'\t\x01\x7F'"},
};

TEST(EscapingTest, BytesFollowTheTable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(db::QuoteEscaped(c.input, false), c.backslashForm);
        EXPECT_EQ(db::QuoteEscaped(c.input, true), c.doubledQuoteForm);
    }
}

TEST(EscapingTest, SixteenBitTextFollowsTheSameTable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        // Each byte as the code unit of the same value.
        std::u16string in(c.input.begin(), c.input.end());
        for (std::size_t i = 0; i < c.input.size(); ++i) in[i] = static_cast<unsigned char>(c.input[i]);
        auto widen = [](const std::string& s) {
            std::u16string out;
            for (unsigned char b : s) out.push_back(b);
            return out;
        };
        EXPECT_EQ(db::QuoteEscaped(std::u16string_view(in), false), widen(c.backslashForm));
        EXPECT_EQ(db::QuoteEscaped(std::u16string_view(in), true), widen(c.doubledQuoteForm));
    }
}

TEST(EscapingTest, SixteenBitUnitsAboveLatin1AreCopied) {
    // "Ağ'ı" and a unit whose low byte is a quote (U+0127) and one whose low byte is a backslash (U+015C).
    const std::u16string in = u"A\u011F'\u0131\u0127\u015C";
    EXPECT_EQ(db::QuoteEscaped(std::u16string_view(in), false), u"'A\u011F\\'\u0131\u0127\u015C'");
    EXPECT_EQ(db::QuoteEscaped(std::u16string_view(in), true), u"'A\u011F''\u0131\u0127\u015C'");
}

TEST(EscapingTest, AllByteValuesRoundTripByUnescaping) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string quoted = db::QuoteEscaped(all, false);
    ASSERT_GE(quoted.size(), 2u);
    ASSERT_EQ(quoted.front(), '\'');
    ASSERT_EQ(quoted.back(), '\'');
    // Undo the escapes the server's way; no unescaped quote may appear inside.
    std::string back;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        ASSERT_NE(c, '\'') << "unescaped quote at " << i;
        if (c != '\\') {
            back.push_back(c);
            continue;
        }
        ASSERT_LT(i + 2, quoted.size());
        char e = quoted[++i];
        switch (e) {
        case '0': back.push_back('\0'); break;
        case 'n': back.push_back('\n'); break;
        case 'r': back.push_back('\r'); break;
        case 'Z': back.push_back('\x1A'); break;
        default: back.push_back(e); break;
        }
    }
    EXPECT_EQ(back, all);
}

TEST(EscapingTest, SqlModeDetection) {
    struct ModeCase {
        const char* mode;
        bool expected;
    };
    const ModeCase cases[] = {
        {"", false},
        {"NO_BACKSLASH_ESCAPES", true},
        {"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION", true},
        {"ANSI_QUOTES,no_backslash_escapes", true},
        {"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION", false},
        {"NO_BACKSLASH_ESCAPESX", false},
        {"XNO_BACKSLASH_ESCAPES", false},
    };
    for (const auto& c : cases) EXPECT_EQ(db::SqlModeHasNoBackslashEscapes(c.mode), c.expected) << c.mode;
}

}  // namespace
