// The connection's string escaping against the server, in both SQL modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/MySQL.h"
#include "platform/Text.h"

namespace {

using namespace std::string_literals;

// Checks that quoting a value yields a literal which the server reads back as the same bytes. A
// table pairs values with their expected literal in each SQL mode, and the fixture gives each test
// its own root connection. The tests change the session's mode and the connection's
// CheckServerSqlMode flag, then compare the quoted text. Several also send the literal through a
// SELECT, so the server itself confirms the escaping.
struct QuoteCase {
    std::string value;
    std::string backslashForm;
    std::string doubledQuoteForm;
};

// The s suffix keeps a literal's full length where it holds a real NUL; without it the string
// would end there. In the doubled form only the quote changes: a lone ' becomes '''' but a lone
// backslash stays one backslash.
const std::vector<QuoteCase> kQuoteCases = {
    {"", "''", "''"},
    {"abc", "'abc'", "'abc'"},
    {"\0"s, "'\\0'", "'\0'"s},
    {"\n", "'\\n'", "'\n'"},
    {"\r", "'\\r'", "'\r'"},
    {"\x1A", "'\\Z'", "'\x1A'"},
    {"\"", "'\\\"'", "'\"'"},
    {"'", "'\\''", "''''"},
    {"\\", "'\\\\'", "'\\'"},
    {"O'Neil \\ \"x\"\r\n\0\x1A"s, "'O\\'Neil \\\\ \\\"x\\\"\\r\\n\\0\\Z'", "'O''Neil \\ \"x\"\r\n\0\x1A'"s},
    {"\xC4\x9F\xC3\xBC\xC5\x9F", "'\xC4\x9F\xC3\xBC\xC5\x9F'", "'\xC4\x9F\xC3\xBC\xC5\x9F'"},
};

// Holds NUL, both quote characters, the backslash and sequences that are not valid UTF-8. The
// counter is an int because an 8-bit one could never reach 256 and end the loop.
std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

class QuoteStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        con = testdb::RootConnection("mysql");  // the sequence tables need a current database
        con->Charset = "utf8mb4";
        con->Connect();
    }
    // The bytes the server reads from a quoted literal.
    std::string ServerReads(const std::string& quoted) {
        db::TMySQLQuery query(*con);
        // The _binary introducer makes the server take the literal as raw bytes, so values that
        // are invalid in utf8mb4, such as those from AllBytes, can be compared too.
        query.SetSQL("SELECT _binary " + quoted);
        query.Open(true);
        return query.AsString(0);
    }
    // Replaces the whole mode list, for this session only, and goes through the connection's own
    // ExecSQL.
    void SetSqlMode(const char* mode) { con->ExecSQL("SET SESSION sql_mode = '" + std::string(mode) + "'"); }

    std::unique_ptr<db::TMySQLConnection> con;
};

TEST_F(QuoteStringTest, BackslashFormByDefault) {
    // The flag must make no difference while the session accepts backslash escapes.
    for (bool check : {false, true}) {
        con->CheckServerSqlMode = check;
        for (const auto& c : kQuoteCases) {
            SCOPED_TRACE(::testing::PrintToString(c.value));
            const std::string quoted = con->QuoteString(std::string_view(c.value));
            EXPECT_EQ(quoted, c.backslashForm);
            EXPECT_EQ(ServerReads(quoted), c.value);
        }
        EXPECT_EQ(ServerReads(con->QuoteString(std::string_view(AllBytes()))), AllBytes());
    }
}

TEST_F(QuoteStringTest, DoubledQuotesUnderNoBackslashEscapes) {
    SetSqlMode("NO_BACKSLASH_ESCAPES");
    con->CheckServerSqlMode = true;
    for (const auto& c : kQuoteCases) {
        SCOPED_TRACE(::testing::PrintToString(c.value));
        const std::string quoted = con->QuoteString(std::string_view(c.value));
        EXPECT_EQ(quoted, c.doubledQuoteForm);
        EXPECT_EQ(ServerReads(quoted), c.value);
    }
    EXPECT_EQ(ServerReads(con->QuoteString(std::string_view(AllBytes()))), AllBytes());
    // The 16-bit overload follows the same rule: the quote is doubled, while the backslash and the
    // non-ASCII letter pass unchanged.
    EXPECT_EQ(con->QuoteString(std::u16string_view(u"it's \\ \u011F")), u"'it''s \\ \u011F'");
}

TEST_F(QuoteStringTest, WithoutCheckingTheServerBackslashesStay) {
    SetSqlMode("NO_BACKSLASH_ESCAPES");
    con->CheckServerSqlMode = false;
    // Only the text is compared: in this session the backslash is an ordinary character, so the
    // literal would end at the second quote.
    EXPECT_EQ(con->QuoteString(std::string_view("it's")), "'it\\'s'");
}

TEST_F(QuoteStringTest, FollowsChangesOfTheSqlMode) {
    con->CheckServerSqlMode = true;
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "'\\''");
    // The mode must be recognised inside a longer list, not only when it stands alone.
    SetSqlMode("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "''''");
    SetSqlMode("STRICT_TRANS_TABLES");
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "'\\''");

    // Turned on after the mode changed behind its back (through a query, not a statement).
    con->CheckServerSqlMode = false;
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "'\\''");
    db::TMySQLQuery set(*con);
    set.SetSQL(std::string("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"));
    set.Open();
    set.Close();
    con->CheckServerSqlMode = true;
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "''''");

    // A new connection starts from its own session's mode.
    con->Disconnect();
    // The session's sql_mode is lost with the old connection, so a remembered doubled-quote form
    // would be wrong here.
    con->Connect();
    EXPECT_EQ(con->QuoteString(std::string_view("'")), "'\\''");
}

TEST_F(QuoteStringTest, WhileRowsAreStreamed) {
    // The dump escapes values while its data query is open; the mode must still be right.
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        SetSqlMode(mode);
        con->CheckServerSqlMode = true;
        db::TMySQLQuery query(*con);
        // The quote inside the SQL is written doubled because both modes read that the same way.
        // The rows are 1', 2' and 3'.
        query.SetSQL(std::string("SELECT CONCAT(seq, '''') FROM seq_1_to_3"));
        query.Open();
        std::vector<std::string> quoted;
        // Quoting happens between fetches, when the connection is still busy with an unbuffered
        // result and cannot run another statement to ask for the mode.
        for (; !query.Eof(); query.Next()) quoted.push_back(con->QuoteString(query.Value(0)));
        const std::string expected = *mode ? "'1'''" : "'1\\''";
        // Must stop the test on a wrong count, since the next line indexes the first element.
        ASSERT_EQ(quoted.size(), 3u);
        EXPECT_EQ(quoted[0], expected);
    }
}

TEST_F(QuoteStringTest, SixteenBitTextRoundTripsInUnicodeMode) {
    con->UseUnicode = true;
    con->IsUtf8 = true;
    const std::u16string text = u"\u0130stanbul'da \"\u00E7ay\" \\ \r\n\u015Fek\u0000er\u001A";
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        SetSqlMode(mode);
        con->CheckServerSqlMode = true;
        const std::u16string quoted = con->QuoteString(std::u16string_view(text));
        db::TMySQLQuery query(*con);
        query.SetSQL(std::u16string_view(u"SELECT " + quoted));
        query.Open(true);
        // The text goes out as UTF-16 but AsString gives bytes, so the expected value is converted
        // to UTF-8 first.
        EXPECT_EQ(query.AsString(0), platform::Utf16ToUtf8(text));
    }
}

}  // namespace
