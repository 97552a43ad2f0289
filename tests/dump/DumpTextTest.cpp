/*
 * Checks the text building blocks of a dump with fixed inputs and exact expected bytes, without a
 * server or a file. The first tests cut text into lines and tell SQL code from quotes and
 * comments. The next ones build single pieces: comments, templates, field values, INSERT heads,
 * percentages and dates. The writer tests send lines through a TDumpLineWriter into a string
 * stream or a vector, where the target has to be set before the first line and Flush called before
 * the stream's content is compared. Most tests are tables of cases run by one loop, so a new rule
 * usually means a new row.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "db/Escaping.h"
#include "dump/DumpText.h"
#include "platform/Errors.h"

namespace dump {
namespace {

// A break ends a line rather than separating two, so "a\n" is one line and "a\n\n" is "a" plus an
// empty one. CR LF counts as one break, but LF CR as two: "a\n\rb" gives "a", "" and "b". In
// "x\r\r\ny" the first CR stands alone and the second pairs with the LF, which leaves one empty
// line between x and y.
TEST(DumpText, SplitLinesAtEveryKindOfBreak) {
    using V = std::vector<std::string_view>;
    const std::pair<const char*, V> cases[] = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\r\nb", V{"a", "b"}},
        {"a\nb\rc", V{"a", "b", "c"}},
        {"a\n", V{"a"}},
        {"a\n\n", V{"a", ""}},
        {"a\r\n\r\n", V{"a", ""}},
        {"\r\n", V{""}},
        {"a\n\rb", V{"a", "", "b"}},
        {"x\r\r\ny", V{"x", "", "y"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << testing::PrintToString(text);
}

// A break inside '...', "..." or backticks belongs to the quoted text, so the line keeps it byte
// for byte, CR LF included. Outside quotes the same three kinds of break apply as for SplitLines.
TEST(DumpText, ServerTextsBreakLinesOnlyOutsideQuotes) {
    using V = std::vector<std::string_view>;
    struct Case {
        const char* text;
        // Decides where a string closes. For 'a\' followed by a break, false lets the quote after
        // the backslash close the string, and the break then splits. Inside backticks a backslash
        // escapes nothing even when this is true.
        bool backslashEscapes;
        V lines;
        // True when the last line runs out inside a "--" or "#" comment, even if a line break
        // follows it, as in "RETURN 1 -- x\n". Text put behind such a line without a new break
        // would become part of the comment. A comment on an earlier line does not count.
        bool endsInLineComment;
    };
    const Case cases[] = {
        {"", true, V{}, false},
        {"a\nb", true, V{"a", "b"}, false},
        {"a\r\nb\rc\n", true, V{"a", "b", "c"}, false},
        {"RETURN 'x\ny'", true, V{"RETURN 'x\ny'"}, false},
        {"`a\r\nb` (\n`c\rd`", true, V{"`a\r\nb` (", "`c\rd`"}, false},
        {"\"a\nb\"\nc", true, V{"\"a\nb\"", "c"}, false},
        // Escaped and doubled quotes stay inside; a backslash escapes only with backslash escapes.
        {"'it\\'s\n' x\ny", true, V{"'it\\'s\n' x", "y"}, false},
        {"'it''s\n' x\ny", true, V{"'it''s\n' x", "y"}, false},
        {"'a\\'\nb", false, V{"'a\\'", "b"}, false},
        {"`a\\`\nb", true, V{"`a\\`", "b"}, false},
        // Quotes inside comments open nothing; the comment's own line end is a line end.
        {"a -- it's\nb 'c\nd'", true, V{"a -- it's", "b 'c\nd'"}, false},
        {"a # it's\nb", true, V{"a # it's", "b"}, false},
        {"a /* it's\n */ 'b\nc'", true, V{"a /* it's", " */ 'b\nc'"}, false},
        // An executable comment is code: quotes inside it count.
        {"/*!50100 'a\nb' */\nc", true, V{"/*!50100 'a\nb' */", "c"}, false},
        // "--" is a comment only before a blank or a control character.
        {"a --1 'b\nc'", true, V{"a --1 'b\nc'"}, false},
        {"RETURN 1 -- the end", true, V{"RETURN 1 -- the end"}, true},
        {"RETURN 1 --", true, V{"RETURN 1 --"}, true},
        {"RETURN 1 # x $$", true, V{"RETURN 1 # x $$"}, true},
        {"RETURN 1 -- x\n", true, V{"RETURN 1 -- x"}, true},
        {"-- x\nRETURN 1", true, V{"-- x", "RETURN 1"}, false},
        {"RETURN '-- x'", true, V{"RETURN '-- x'"}, false},
        {"RETURN /* -- x */ 1", true, V{"RETURN /* -- x */ 1"}, false},
    };
    for (const auto& c : cases) {
        const TSqlLines split = SplitSqlLines(c.text, c.backslashEscapes);
        EXPECT_EQ(split.lines, c.lines) << testing::PrintToString(c.text);
        EXPECT_EQ(split.endsInLineComment, c.endsInLineComment) << testing::PrintToString(c.text);
    }
}

// The delimiter counts wherever the server would read code, even in the middle of an unquoted name
// such as @a$$b, and inside an executable comment. Strings, backticked names and plain comments
// hide it. The text 'x\' $$' appears twice: with backslash escapes the string runs on over $$,
// without them it closes after the backslash and $$ is code.
TEST(DumpText, DelimiterInCodeOnly) {
    struct Case {
        const char* text;
        bool backslashEscapes;
        bool found;
    };
    const Case cases[] = {
        {"SET @a$$b = 1", true, true},
        {"SET @a = '$$'", true, false},
        {"SET `a$$b` = 1", true, false},
        {"SET @a = 1 -- $$", true, false},
        {"SET @a = 1 # $$", true, false},
        {"SET @a = /* $$ */ 1", true, false},
        {"SET @a = /*!50000 $$ */ 1", true, true},
        {"SET @a = 'x\\' $$'", true, false},
        {"SET @a = 'x\\' $$'", false, true},
        {"$$", true, true},
        {"", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OccursInCode(c.text, "$$", c.backslashEscapes), c.found) << c.text;
}

// A raw line break in a name or value would end a "--" comment and turn the rest into statements,
// so control characters come out as visible escapes: \n, \r and \t by letter, others such as 0x7F
// as \x and two uppercase hex digits. Backslashes and UTF-8 bytes pass unchanged, so the result is
// for reading and cannot be turned back into the original. The case with a zero byte gives its
// length of 4, since the literal would otherwise stop at that byte.
TEST(DumpText, CommentTextCannotLeaveItsLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain `name`", "plain `name`"},
        {"a\nDROP TABLE t;\n-- x", "a\\nDROP TABLE t;\\n-- x"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("z\0\x1A\x7F", 4), "z\\x00\\x1A\\x7F"},
        {"\xC5\x9F\xF0\x9F\x98\x80 \\ */", "\xC5\x9F\xF0\x9F\x98\x80 \\ */"},
    };
    for (const auto& [text, comment] : cases) EXPECT_EQ(CommentText(text), comment) << testing::PrintToString(text);
}

TEST(DumpText, VersionCommentOnlyWhenNothingCanCloseIt) {
    EXPECT_EQ(VersionComment("40000", "ALTER TABLE t DISABLE KEYS"), "/*!40000 ALTER TABLE t DISABLE KEYS */");
    EXPECT_EQ(VersionComment("40000", "ALTER TABLE `t*/x` DISABLE KEYS"), "ALTER TABLE `t*/x` DISABLE KEYS");
    EXPECT_EQ(VersionComment("40000", "ALTER TABLE `t/*x` DISABLE KEYS"), "/*!40000 ALTER TABLE `t/*x` DISABLE KEYS */");
}

// The mode list is compared item by item between commas, ignoring case. A plain substring search
// would fail the third check, where the wanted name is merely the start of a longer one.
TEST(DumpText, SqlModeHasWholeNamesOnly) {
    EXPECT_TRUE(SqlModeHas("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES", "NO_BACKSLASH_ESCAPES"));
    EXPECT_TRUE(SqlModeHas("no_backslash_escapes", "NO_BACKSLASH_ESCAPES"));
    EXPECT_FALSE(SqlModeHas("NO_BACKSLASH_ESCAPES_X,ANSI", "NO_BACKSLASH_ESCAPES"));
    EXPECT_FALSE(SqlModeHas("", "ANSI"));
}

// Arguments are used from left to right. Surplus ones are ignored, and a placeholder without an
// argument becomes empty text: "%s %s" with one argument gives "a " with the blank kept.
TEST(DumpText, FormatTemplateReplacesEachPlaceholderInTurn) {
    EXPECT_EQ(FormatTemplate("-- Table %s\r\n", {"t"}), "-- Table t\r\n");
    EXPECT_EQ(FormatTemplate("%s and %s", {"a", "b"}), "a and b");
    EXPECT_EQ(FormatTemplate("no name", {"x"}), "no name");
    EXPECT_EQ(FormatTemplate("%s %s", {"a"}), "a ");
}

// Runs the writer in the order it needs: stream and encoding first, then the mark, then the lines.
// The writer buffers, so the stream may be read only after Flush.
std::string WriteWith(TDumpEncoding encoding, const std::vector<std::string>& lines) {
    std::ostringstream out;
    TDumpLineWriter w;
    w.SetStream(&out);
    w.SetEncoding(encoding);
    w.WriteByteOrderMark();
    for (const auto& l : lines) w.WriteLine(l);
    w.Flush();
    return out.str();
}

// deAnsi writes no mark and passes the bytes through untouched, while UTF-16 decodes them as UTF-8
// first: C5 9F is U+015F and comes out as 5F 01. An empty line still gets its CR LF.
TEST(DumpText, WriterEncodingsAndByteOrderMarks) {
    const std::string turkish = "\xC5\x9F\xC4\xB1";  // "şı" in UTF-8
    EXPECT_EQ(WriteWith(TDumpEncoding::deAnsi, {"a", "", turkish}), "a\r\n\r\n" + turkish + "\r\n");
    // The literal is split after the mark because a hex escape takes as many hex digits as follow,
    // and the letter a is one.
    EXPECT_EQ(WriteWith(TDumpEncoding::deUtf8, {"a"}), "\xEF\xBB\xBF" "a\r\n");
    // The expected string has an explicit length since it holds zero bytes: 2 for the mark, 6 for
    // "a" and its line end, 4 for the two letters and 4 for the last line end make 16.
    EXPECT_EQ(WriteWith(TDumpEncoding::deUtf16LE, {"a", turkish}),
              std::string("\xFF\xFE" "a\0\r\0\n\0" "\x5F\x01\x31\x01\r\0\n\0", 16));
    // A 4-byte character becomes a surrogate pair.
    EXPECT_EQ(WriteWith(TDumpEncoding::deUtf16LE, {"\xF0\x9F\x98\x80"}),
              std::string("\xFF\xFE\x3D\xD8\x00\xDE\r\0\n\0", 10));
}

TEST(DumpText, WriterFlushesLargeOutputAndCountsBytes) {
    std::ostringstream out;
    TDumpLineWriter w;
    w.SetStream(&out);
    const std::string line(1000, 'x');
    for (int i = 0; i < 200; ++i) w.WriteLine(line);
    EXPECT_GT(out.str().size(), 0u);  // flushed on the way, not only at the end
    w.Flush();
    EXPECT_EQ(out.str().size(), 200u * 1002u);
    // Each line costs 1000 characters plus CR LF, so 200 lines make 200400 bytes. The count has to
    // agree with what reached the stream, including the parts flushed on the way.
    EXPECT_EQ(w.BytesWritten(), 200u * 1002u);
}

TEST(DumpText, WriterReportsAFailingStream) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    TDumpLineWriter w;
    w.SetStream(&out);
    // This must not throw: one short line stays in the buffer, so the bad stream shows only at
    // Flush. A caller that skipped the last Flush could miss the failure.
    w.WriteLine("a");
    EXPECT_THROW(w.Flush(), platform::EFileError);
}

// With a vector as target there is no Flush, and lines arrive without a line end. The mode applies
// to the lines written after it is set: the same two bytes give two characters before
// SetUnicodeSource and one afterwards.
TEST(DumpText, WriterIntoLinesDecodesByMode) {
    std::vector<std::u16string> lines;
    TDumpLineWriter w;
    w.SetLines(&lines);
    w.WriteLine("\xC5\x9F");
    w.SetUnicodeSource(true);
    w.WriteLine("\xC5\x9F");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::u16string{0xC5, 0x9F}));  // byte for byte
    EXPECT_EQ(lines[1], std::u16string(1, char16_t(0x015F)));
}

// The flag wins over the character set name, whatever that is. Otherwise the name must be exactly
// utf8 in either case; utf8mb4 does not match and gets the unmarked byte-for-byte encoding.
TEST(DumpText, ChooseEncoding) {
    EXPECT_EQ(ChooseEncoding(true, "latin1"), TDumpEncoding::deUtf16LE);
    EXPECT_EQ(ChooseEncoding(true, ""), TDumpEncoding::deUtf16LE);
    EXPECT_EQ(ChooseEncoding(false, "UTF8"), TDumpEncoding::deUtf8);
    EXPECT_EQ(ChooseEncoding(false, "utf8"), TDumpEncoding::deUtf8);
    EXPECT_EQ(ChooseEncoding(false, "utf8mb4"), TDumpEncoding::deAnsi);
    EXPECT_EQ(ChooseEncoding(false, ""), TDumpEncoding::deAnsi);
}

// The defaults describe an ordinary text column. The binary flag is what separates BLOB from TEXT
// and VARBINARY from VARCHAR, which share their type codes.
db::TFieldInfo Field(int type, bool binary = false, bool largeObject = false) {
    db::TFieldInfo f;
    f.typeCode = type;
    f.binary = binary;
    f.largeObject = largeObject;
    return f;
}

struct ValueCase {
    const char* what;
    db::TFieldInfo field;
    bool isNull;
    std::string value;
    bool hexBlob;
    std::string expected;
};

// The type code is looked at before the binary flag: numbers carry the flag too but are written
// bare, while dates and BIT stay quoted. Hex needs both hexBlob and a binary string, blob or
// geometry column, so TEXT keeps its quotes. An empty binary value becomes '' because 0x without
// digits is no valid literal. NULL is told by isNull, never by an empty value.
TEST(DumpText, FieldValuesByTypeCode) {
    using namespace std::string_literals;
    const ValueCase cases[] = {
        {"null text", Field(db::ftVarString), true, "", false, "NULL"},
        {"null number", Field(db::ftLong, true), true, "", false, "NULL"},
        {"empty string", Field(db::ftVarString), false, "", false, "''"},
        {"escapes", Field(db::ftVarString), false, "'\\\r\n\0\x1A\"x"s, false, "'\\'\\\\\\r\\n\\0\\Z\\\"x'"},
        {"utf-8 bytes pass", Field(db::ftString), false, "\xC4\x9F\xF0\x9F\x98\x80", false, "'\xC4\x9F\xF0\x9F\x98\x80'"},
        {"int", Field(db::ftLong, true), false, "-42", false, "-42"},
        {"tinyint", Field(db::ftTiny, true), false, "1", false, "1"},
        {"bigint", Field(db::ftLongLong, true), false, "18446744073709551615", false, "18446744073709551615"},
        {"decimal", Field(db::ftNewDecimal, true), false, "12.50", false, "12.50"},
        {"old decimal", Field(db::ftDecimal, true), false, "1.5", false, "1.5"},
        {"float", Field(db::ftFloat, true), false, "1.5e-7", false, "1.5e-7"},
        {"double", Field(db::ftDouble, true), false, "3.141592653589793", false, "3.141592653589793"},
        {"mediumint", Field(db::ftInt24, true), false, "7", false, "7"},
        {"year", Field(db::ftYear, true), false, "2024", false, "2024"},
        {"date", Field(db::ftDate, true), false, "2024-01-31", false, "'2024-01-31'"},
        {"zero datetime", Field(db::ftDateTime, true), false, "0000-00-00 00:00:00", false, "'0000-00-00 00:00:00'"},
        {"time", Field(db::ftTime, true), false, "-838:59:59", false, "'-838:59:59'"},
        {"timestamp", Field(db::ftTimestamp, true), false, "2024-01-31 13:05:00.123", false, "'2024-01-31 13:05:00.123'"},
        {"newdate", Field(db::ftNewDate, true), false, "2024-02-29", false, "'2024-02-29'"},
        {"bit with zero byte", Field(db::ftBit, true), false, "\0A"s, false, "'\\0A'"},
        {"bit under hexblob", Field(db::ftBit, true), false, "\0A"s, true, "'\\0A'"},
        {"enum", Field(db::ftString), false, "a'b", false, "'a\\'b'"},
        {"text", Field(db::ftBlob, false, true), false, "line\nline", false, "'line\\nline'"},
        {"text under hexblob", Field(db::ftBlob, false, true), false, "ab", true, "'ab'"},
        {"json", Field(db::ftJson, false, true), false, "{\"a\":1}", false, "'{\\\"a\\\":1}'"},
        {"blob", Field(db::ftBlob, true, true), false, "\0\xFF"s, false, "'\\0\xFF'"},
        {"blob hex", Field(db::ftBlob, true, true), false, "\0\xFF"s, true, "0x00FF"},
        {"long blob hex", Field(db::ftLongBlob, true, true), false, "\x12\xAB", true, "0x12AB"},
        {"varbinary hex", Field(db::ftVarString, true), false, "\x01\xFE", true, "0x01FE"},
        {"empty varbinary hex", Field(db::ftVarString, true), false, "", true, "''"},
        {"binary hex", Field(db::ftString, true), false, "\x0A", true, "0x0A"},
        {"varbinary plain", Field(db::ftVarString, true), false, "\x01'", false, "'\x01\\''"},
        {"geometry hex", Field(db::ftGeometry, true, true), false, "\x01\x02", true, "0x0102"},
    };
    for (const auto& c : cases) {
        // The starting "x" proves that the value is appended to what the row already holds and
        // does not replace it.
        std::string out = "x";
        AppendFieldValue(out, c.field, c.isNull, c.value, c.hexBlob,
                         [](std::string_view v) { return db::QuoteEscaped(v, false); });
        EXPECT_EQ(out, "x" + c.expected) << c.what;
    }
}

// The caller supplies the quoting, so it can follow the session's SQL mode. Under
// NO_BACKSLASH_ESCAPES a quote is doubled and a backslash stays single, since the server would
// store a doubled one as two characters.
TEST(DumpText, FieldValuesWithoutBackslashEscapes) {
    std::string out;
    AppendFieldValue(out, Field(db::ftVarString), false, "it's \\", false,
                     [](std::string_view v) { return db::QuoteEscaped(v, true); });
    EXPECT_EQ(out, "'it''s \\'");
}

// Each head ends with a blank so that the table name can follow directly, and DELAYED comes before
// IGNORE. A value outside the enum raises an error instead of yielding some default statement.
TEST(DumpText, InsertHeads) {
    EXPECT_EQ(InsertHead(itInsert, false), "INSERT INTO ");
    EXPECT_EQ(InsertHead(itInsert, true), "INSERT DELAYED INTO ");
    EXPECT_EQ(InsertHead(itInsertIgnore, false), "INSERT IGNORE INTO ");
    EXPECT_EQ(InsertHead(itInsertIgnore, true), "INSERT DELAYED IGNORE INTO ");
    EXPECT_EQ(InsertHead(itReplaceInto, false), "REPLACE INTO ");
    EXPECT_EQ(InsertHead(itReplaceInto, true), "REPLACE DELAYED INTO ");
    EXPECT_THROW(InsertHead(static_cast<TMySQLInsertType>(7), false), platform::EAssertionFailed);
}

TEST(DumpText, StatementSizerEndsByTheRunningLength) {
    // Head of 20 characters, rows of 100 bytes: the length after k rows is 22 + 102 k; the
    // statement ends with the first row after which it exceeds 16384 - 200.
    TStatementSizer s;
    s.Start(20);
    int rows = 0;
    bool ended = false;
    while (!ended) {
        ++rows;
        ended = s.AddRow(100);
    }
    // Worked out: 16162 / 102 is 158, plus 1 makes 159. After 158 rows the length is 16138, still
    // within 16184; row 159 brings it to 16240 and is the last row of its statement.
    EXPECT_EQ(rows, (16384 - 200 - 22) / 102 + 1);
    // One row longer than 8192 bytes ends its statement at once.
    s.Start(20);
    // The running length would be only 8217 here, far below the limit, so it is the size of the
    // single row that ends the statement. Start has reset the length left from the loop above.
    EXPECT_TRUE(s.AddRow(8193));
    s.Start(20);
    EXPECT_FALSE(s.AddRow(4000));
}

// The result stops at 99, so even the last row does not report completion. More rows than counted
// (7 of 5 would be 140) hit the same cap, and a count of zero gives 99 without a division.
TEST(DumpText, RowPercentIsTruncatedAndCapped) {
    EXPECT_EQ(RowPercent(1, 3), 33);
    EXPECT_EQ(RowPercent(2, 3), 66);
    EXPECT_EQ(RowPercent(3, 3), 99);
    EXPECT_EQ(RowPercent(1, 1), 99);
    EXPECT_EQ(RowPercent(1, 200), 0);
    EXPECT_EQ(RowPercent(7, 5), 99);  // rows added after the count
    EXPECT_EQ(RowPercent(1, 0), 99);
}

TEST(DumpText, ScriptDate) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(ScriptDateText(t), "05.01.2024 07:03:09");
    // A time of exactly midnight is left out together with the blank before it.
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    EXPECT_EQ(ScriptDateText(t), "05.01.2024");
}

}  // namespace
}  // namespace dump
