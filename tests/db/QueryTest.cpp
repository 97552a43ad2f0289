// Queries against the sandbox server: column metadata of every column type the dump meets, exact
// value bytes, streamed and buffered reading, early close, errors while rows are fetched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/MySQL.h"
#include "platform/Errors.h"

namespace {

using namespace std::string_literals;

// Column flags as the server sends them.
constexpr unsigned kNotNull = 1, kBlobFlag = 16, kUnsigned = 32, kBinaryFlag = 128, kEnumFlag = 256,
                   kSetFlag = 2048;

// One column of the table that the metadata test builds; its position in kColumns gives the column
// its name, c0, c1 and so on.
struct ColumnCase {
    const char* definition;  // column type in CREATE TABLE
    // Pasted into the INSERT as it stands, so text values carry their own quotes.
    const char* literal;     // value inserted
    // A std::string and not a char pointer, because some values contain zero bytes that would cut
    // a C string short.
    std::string expected;    // the bytes the server sends back
    // The code from the result's metadata, which is coarser than the declared type: all TEXT and
    // BLOB sizes and JSON give ftBlob, and ENUM and SET give ftString.
    int typeCode;
    // True for numbers and dates as well, since the server reports those with the binary character
    // set too.
    bool binary;
    bool largeObject;
    // A minimum: flags that are present but not listed here do not fail the test.
    unsigned flagsSet;  // flags that must be present
};

// Every column type the dump writer meets, with the type code, binary mark and large-object mark
// the server reports for it and the exact text of a value.
const std::vector<ColumnCase> kColumns = {
    {"TINYINT", "-5", "-5", db::ftTiny, true, false, 0},
    {"TINYINT(1)", "1", "1", db::ftTiny, true, false, 0},
    {"SMALLINT UNSIGNED", "65535", "65535", db::ftShort, true, false, kUnsigned},
    {"MEDIUMINT", "-8388608", "-8388608", db::ftInt24, true, false, 0},
    {"INT NOT NULL", "2147483647", "2147483647", db::ftLong, true, false, kNotNull},
    {"BIGINT", "-9223372036854775808", "-9223372036854775808", db::ftLongLong, true, false, 0},
    {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615", db::ftLongLong, true, false, kUnsigned},
    {"DECIMAL(10,2)", "12.5", "12.50", db::ftNewDecimal, true, false, 0},
    {"DECIMAL(30,10)", "-12345678901234567890.0123456789", "-12345678901234567890.0123456789", db::ftNewDecimal,
     true, false, 0},
    {"FLOAT", "1.5", "1.5", db::ftFloat, true, false, 0},
    {"DOUBLE", "0.1", "0.1", db::ftDouble, true, false, 0},
    {"DATE", "'2024-01-31'", "2024-01-31", db::ftDate, true, false, 0},
    {"TIME", "'13:05:00'", "13:05:00", db::ftTime, true, false, 0},
    {"TIME(3)", "'-838:59:59.5'", "-838:59:59.500", db::ftTime, true, false, 0},
    {"DATETIME", "'2024-01-31 13:05:00'", "2024-01-31 13:05:00", db::ftDateTime, true, false, 0},
    {"DATETIME(6)", "'2024-01-31 13:05:00.123456'", "2024-01-31 13:05:00.123456", db::ftDateTime, true, false,
     0},
    {"DATE", "'0000-00-00'", "0000-00-00", db::ftDate, true, false, 0},  // zero dates stay as sent
    {"DATETIME", "'0000-00-00 00:00:00'", "0000-00-00 00:00:00", db::ftDateTime, true, false, 0},
    {"TIMESTAMP NULL", "'2024-01-31 13:05:00'", "2024-01-31 13:05:00", db::ftTimestamp, true, false, 0},
    {"YEAR", "2024", "2024", db::ftYear, true, false, 0},
    {"BIT(8)", "b'01000001'", "A", db::ftBit, true, false, 0},
    {"BIT(16)", "b'0000000011111111'", "\0\xFF"s, db::ftBit, true, false, 0},
    {"CHAR(5)", "'ab'", "ab", db::ftString, false, false, 0},
    {"CHAR(5) COLLATE utf8mb4_bin", "'ab'", "ab", db::ftString, false, false, kBinaryFlag},
    {"VARCHAR(20)", "'\xC4\x9F\xC3\xBC'", "\xC4\x9F\xC3\xBC", db::ftVarString, false, false, 0},
    {"VARCHAR(300)", "'long'", "long", db::ftVarString, false, false, 0},
    {"BINARY(4)", "'ab'", "ab\0\0"s, db::ftString, true, false, kBinaryFlag},
    {"VARBINARY(10)", "x'00FF00'", "\0\xFF\0"s, db::ftVarString, true, false, kBinaryFlag},
    {"TINYTEXT", "'tiny'", "tiny", db::ftBlob, false, true, kBlobFlag},
    {"TEXT", "'text'", "text", db::ftBlob, false, true, kBlobFlag},
    {"MEDIUMTEXT", "'medium'", "medium", db::ftBlob, false, true, kBlobFlag},
    {"LONGTEXT", "'long'", "long", db::ftBlob, false, true, kBlobFlag},
    {"TINYBLOB", "x'00'", "\0"s, db::ftBlob, true, true, kBlobFlag | kBinaryFlag},
    {"BLOB", "x'00FF'", "\0\xFF"s, db::ftBlob, true, true, kBlobFlag | kBinaryFlag},
    {"MEDIUMBLOB", "x'41'", "A", db::ftBlob, true, true, kBlobFlag | kBinaryFlag},
    {"LONGBLOB", "x'4200'", "B\0"s, db::ftBlob, true, true, kBlobFlag | kBinaryFlag},
    {"ENUM('a','b')", "'b'", "b", db::ftString, false, false, kEnumFlag},
    {"SET('x','y')", "'x,y'", "x,y", db::ftString, false, false, kSetFlag},
    {"JSON", "'{\"k\": [1, 2]}'", "{\"k\": [1, 2]}", db::ftBlob, false, true, kBlobFlag},
    {"GEOMETRY", "ST_GeomFromText('POINT(1 2)')",
     "\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\0\xF0\x3F\0\0\0\0\0\0\0\x40"s, db::ftGeometry, true, true,
     kBlobFlag | kBinaryFlag},
    {"POINT", "ST_GeomFromText('POINT(1 2)')", "\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\0\xF0\x3F\0\0\0\0\0\0\0\x40"s,
     db::ftGeometry, true, true, kBlobFlag | kBinaryFlag},
};

// Gives each test its own connection and an empty scratch database that is already the current
// one.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        con = testdb::RootConnection();
        // Set before Connect so that the session starts with it; the UTF-8 literals in the column
        // table rely on it.
        con->Charset = "utf8mb4";
        con->Connect();
        scratch = std::make_unique<testdb::ScratchDatabase>(*con);
        con->SetCurrentDatabase(scratch->name());
    }
    void TearDown() override {
        // The database goes first because it was made with this connection. The queries in a test
        // body are local and already gone, so no streamed result is in the way.
        scratch.reset();
        con.reset();
    }
    // The cast picks the byte overload, so the text goes out as it is, without the 16-bit
    // encoding.
    void Exec(const std::string& sql) { con->ExecSQL(std::string_view(sql)); }

    std::unique_ptr<db::TMySQLConnection> con;
    std::unique_ptr<testdb::ScratchDatabase> scratch;
};

TEST_F(QueryTest, ColumnMetadataAndValuesOfEveryType) {
    std::string create = "CREATE TABLE types (";
    std::string values = "INSERT INTO types VALUES (";
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        // Gives "c0 TINYINT, c1 TINYINT(1), ..."; only the first column goes without a comma
        // before it.
        create += (i ? ", c" : "c") + std::to_string(i) + " " + kColumns[i].definition;
        values += (i ? ", " : "") + std::string(kColumns[i].literal);
    }
    Exec(create + ") DEFAULT CHARSET=utf8mb4");
    Exec(values + ")");

    // Both ways of reading must give the same metadata and the same bytes.
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "streamed");
        db::TMySQLQuery query(*con);
        query.SetSQL(std::string("SELECT * FROM types"));
        query.Open(buffered);
        ASSERT_EQ(query.FieldCount(), kColumns.size());
        ASSERT_FALSE(query.Eof());
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            const auto& c = kColumns[i];
            const auto& f = query.Field(i);
            SCOPED_TRACE(c.definition);
            EXPECT_EQ(f.name, "c" + std::to_string(i));
            // The SELECT uses no aliases, so the shown and the original names of column and table
            // agree.
            EXPECT_EQ(f.orgName, f.name);
            EXPECT_EQ(f.table, "types");
            EXPECT_EQ(f.orgTable, "types");
            EXPECT_EQ(f.database, scratch->name());
            EXPECT_EQ(f.typeCode, c.typeCode);
            EXPECT_EQ(f.binary, c.binary) << "charset " << f.charsetNr;
            // Number 63 is the server's binary character set. The mark follows this number and not
            // the binary flag: CHAR(5) with utf8mb4_bin has the flag, yet it is text.
            EXPECT_EQ(f.binary, f.charsetNr == 63);
            EXPECT_EQ(f.largeObject, c.largeObject);
            // The mask drops the other flags: for INT NOT NULL only bit 1 is compared, whatever
            // else is set.
            EXPECT_EQ(f.flags & c.flagsSet, c.flagsSet) << "flags " << f.flags;
            EXPECT_GT(f.length, 0u);
            EXPECT_FALSE(query.IsNull(i));
            EXPECT_EQ(query.Value(i), c.expected);
            EXPECT_EQ(query.AsString(i), c.expected);
        }
        // The scale is checked for this one type, found by its definition, so the text here must
        // match the entry in kColumns exactly.
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            if (std::string(kColumns[i].definition) == "DECIMAL(10,2)") {
                EXPECT_EQ(query.Field(i).decimals, 2u);
            }
        query.Next();
        EXPECT_TRUE(query.Eof());
    }
}

TEST_F(QueryTest, NullEmptyAndZeroBytes) {
    Exec("CREATE TABLE t (id INT, s VARCHAR(20), b BLOB)");
    // The doubled backslash leaves \0 for the server to read, which turns it into a zero byte
    // inside the value.
    Exec("INSERT INTO t VALUES (1, NULL, NULL), (2, '', ''), (3, 'a\\0b', x'0000'), (4, CONCAT('x', CHAR(0)), "
         "x'00410000')");
    struct RowCase {
        bool sNull;
        std::string s;
        bool bNull;
        std::string b;
    };
    // One entry for each id, in the order of the ORDER BY.
    const RowCase rows[] = {
        {true, "", true, ""},
        {false, "", false, ""},
        {false, "a\0b"s, false, "\0\0"s},
        {false, "x\0"s, false, "\0A\0\0"s},
    };
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT s, b FROM t ORDER BY id"));
    query.Open();
    for (const auto& r : rows) {
        ASSERT_FALSE(query.Eof());
        EXPECT_EQ(query.IsNull(0), r.sNull);
        // NULL also reads as an empty value, so the first two rows differ only in IsNull.
        EXPECT_EQ(query.Value(0), r.s);
        // Checks the length by itself, because a value cut at its first zero byte would come out
        // shorter.
        EXPECT_EQ(query.Value(0).size(), r.s.size());
        EXPECT_EQ(query.IsNull(1), r.bNull);
        EXPECT_EQ(query.Value(1), r.b);
        EXPECT_EQ(query.AsString(1), r.b);
        query.Next();
    }
    EXPECT_TRUE(query.Eof());
}

TEST_F(QueryTest, LargeValueArrivesWhole) {
    Exec("CREATE TABLE t (b LONGBLOB)");
    // 5 MB with every byte value.
    Exec("INSERT INTO t SELECT REPEAT(UNHEX('000102030405060708090A0B0C0D0E0F'), 5 * 65536 / 16 * 16)");
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT b, LENGTH(b) FROM t"));
    query.Open();
    ASSERT_FALSE(query.Eof());
    const auto value = query.Value(0);
    // The server's own count of the bytes, to compare with what arrived.
    ASSERT_EQ(static_cast<std::int64_t>(value.size()), query.AsInteger(1));
    // The pattern 00 to 0F is 16 bytes long and is repeated 5 * 65536 times, which makes 5242880
    // bytes.
    EXPECT_EQ(value.size(), 5u * 65536u * 16u);
    // Position i holds i % 16. The step of 4099 leaves remainder 3 when divided by 16, so the
    // samples go through all 16 values in turn without reading every byte.
    for (std::size_t i = 0; i < value.size(); i += 4099) ASSERT_EQ(static_cast<unsigned char>(value[i]), i % 16);
}

TEST_F(QueryTest, ColumnNamesAliasesAndComputedColumns) {
    Exec("CREATE TABLE t (Id INT, Name VARCHAR(10))");
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT a.Id AS Code, a.Name, 1 + 1 AS two FROM t a"));
    query.Open();
    // The table is empty, yet the columns are described all the same.
    EXPECT_TRUE(query.Eof());
    ASSERT_EQ(query.FieldCount(), 3u);
    EXPECT_EQ(query.Field(0).name, "Code");
    EXPECT_EQ(query.Field(0).orgName, "Id");
    // The alias given in the statement is the table name here; the real one is in orgTable.
    EXPECT_EQ(query.Field(0).table, "a");
    EXPECT_EQ(query.Field(0).orgTable, "t");
    // A computed column comes from no table.
    EXPECT_EQ(query.Field(2).orgTable, "");
    // Names are found without regard to case.
    EXPECT_EQ(query.FieldIndex("code"), 0);
    EXPECT_EQ(query.FieldIndex("NAME"), 1);
    EXPECT_EQ(query.FieldIndex("Two"), 2);
    // Only the shown name counts: the column was renamed to Code, so its original name is not
    // found and the result is -1.
    EXPECT_EQ(query.FieldIndex("Id"), -1);
    // Three columns have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(query.Field(3), platform::EAssertionFailed);
}

TEST_F(QueryTest, RowNumbersAndRecordCount) {
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT seq FROM seq_1_to_5"));
    query.Open(true);
    EXPECT_EQ(query.RecordCount(), 5u);
    std::uint64_t expected = 1;
    for (; !query.Eof(); query.Next(), ++expected) {
        EXPECT_EQ(query.RecNo(), expected);
        EXPECT_EQ(query.AsInteger(0), static_cast<std::int64_t>(expected));
    }
    // Starts at 1 and goes up once for each of the five rows, so 6 means that none was missed or
    // repeated.
    EXPECT_EQ(expected, 6u);
    // Past the last row there is no current row to read from.
    EXPECT_THROW(query.Value(0), platform::EAssertionFailed);

    query.Open();  // streamed: the count is not known
    EXPECT_EQ(query.RecNo(), 1u);
    EXPECT_THROW(query.RecordCount(), db::EDatabaseError);
    // An empty result.
    query.SetSQL(std::string("SELECT seq FROM seq_1_to_5 WHERE seq > 10"));
    for (bool buffered : {false, true}) {
        // Opens again without a Close. In the first round the query still has unread streamed rows
        // from the open above, which must be cleared away first.
        query.Open(buffered);
        EXPECT_TRUE(query.Active());
        EXPECT_TRUE(query.Eof());
        EXPECT_EQ(query.FieldCount(), 1u);
    }
    // Allowed because the last round of the loop was the buffered one.
    EXPECT_EQ(query.RecordCount(), 0u);
}

TEST_F(QueryTest, AsInteger) {
    struct IntCase {
        const char* expression;
        // When false, the text must be refused as a whole: 12.5 is not rounded, and neither the
        // leading blank nor the trailing letter is skipped.
        bool valid;
        std::int64_t value;
    };
    // The largest signed value still fits, while 18446744073709551615 is beyond the range and is
    // refused, not wrapped. NULL gives 0, so a caller who must tell the two apart has to ask
    // IsNull.
    const IntCase cases[] = {
        {"0", true, 0},
        {"-42", true, -42},
        {"9223372036854775807", true, INT64_MAX},
        {"NULL", true, 0},
        {"'12'", true, 12},
        {"12.5", false, 0},
        {"''", false, 0},
        {"'12a'", false, 0},
        {"' 12'", false, 0},
        {"18446744073709551615", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        db::TMySQLQuery query(*con);
        query.SetSQL("SELECT " + std::string(c.expression));
        query.Open(true);
        if (c.valid)
            EXPECT_EQ(query.AsInteger(0), c.value);
        else
            EXPECT_THROW(query.AsInteger(0), db::EDatabaseError);
    }
}

TEST_F(QueryTest, ClosingAStreamedQueryEarlyKeepsTheConnectionUsable) {
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT seq, REPEAT('x', 100) FROM seq_1_to_200000"));
    for (int round = 0; round < 3; ++round) {
        query.Open();
        for (int i = 0; i < 3; ++i) query.Next();
        // Open already stands on the first row, so three steps lead to the fourth.
        EXPECT_EQ(query.AsInteger(0), 4);
        query.Close();
        EXPECT_FALSE(query.Active());
        // Would fail as out of sequence if Close had left any of the remaining rows on the
        // connection.
        EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
    }
    {
        db::TMySQLQuery dropped(*con);
        dropped.SetSQL(std::string("SELECT seq FROM seq_1_to_200000"));
        dropped.Open();
    }  // destroyed while open
    db::TMySQLQuery next(*con);
    next.SetSQL(std::string("SELECT 7"));
    next.Open();
    // The destructor of the query above must have cleared its unread rows just as Close does.
    EXPECT_EQ(next.AsInteger(0), 7);
}

TEST_F(QueryTest, OneStreamedQueryAtATime) {
    db::TMySQLQuery first(*con);
    first.SetSQL(std::string("SELECT seq FROM seq_1_to_1000"));
    first.Open();
    db::TMySQLQuery second(*con);
    second.SetSQL(std::string("SELECT seq FROM seq_1_to_10"));
    try {
        second.Open();
        FAIL() << "a second streamed query opened";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 2014);
    }
    // The failed open leaves the second query closed, and it must not disturb the first, which is
    // read on below.
    EXPECT_FALSE(second.Active());
    // The first one is still readable to its end.
    std::int64_t sum = 0;
    for (; !first.Eof(); first.Next()) sum += first.AsInteger(0);
    // The sum of 1 to 1000 is 500500, so a lost or repeated row would show.
    EXPECT_EQ(sum, 1000 * 1001 / 2);
    // Read to the end, it no longer blocks the connection even before Close.
    second.Open();
    EXPECT_EQ(second.AsInteger(0), 1);
}

TEST_F(QueryTest, BufferedQueriesCanBeOpenTogether) {
    db::TMySQLQuery a(*con), b(*con);
    a.SetSQL(std::string("SELECT seq FROM seq_1_to_3"));
    b.SetSQL(std::string("SELECT seq * 10 FROM seq_1_to_3"));
    a.Open(true);
    b.Open(true);
    // The rows of both results are already held on the client's side, so the connection is free
    // for another statement.
    EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
    std::int64_t total = 0;
    // Both results have three rows, so testing only the first for its end is enough. The sums are
    // 6 and 60, together 66.
    for (; !a.Eof(); a.Next(), b.Next()) total += a.AsInteger(0) + b.AsInteger(0);
    EXPECT_EQ(total, 66);
}

TEST_F(QueryTest, ErrorWhileRowsAreFetchedIsRaised) {
    // The server fails at the fifth row, after it has sent the first four.
    const std::string sql = "SELECT seq, IF(seq = 5, (SELECT seq FROM seq_1_to_2), seq) FROM seq_1_to_10";
    db::TMySQLQuery query(*con);
    query.SetSQL(sql);
    int hookCalls = 0;
    // The hook leaves its last argument alone, so the error is still raised; it only counts and
    // checks the code.
    con->OnError = [&](db::TMySQLConnection&, const db::EDatabaseError& e, bool&) {
        ++hookCalls;
        EXPECT_EQ(e.ErrorCode(), 1242);
    };
    query.Open();
    int rows = 0;
    try {
        for (; !query.Eof(); query.Next()) ++rows;
        FAIL() << "no error after " << rows << " rows";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 1242);
    }
    // The inner SELECT gives two rows where one is allowed, which is error 1242, but it matters
    // only when seq is 5; the four rows before it are delivered.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(hookCalls, 1);
    // The failed fetch closes the query by itself, and the next statement shows that the
    // connection is free again.
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);

    // Buffered, the same error comes at open.
    EXPECT_THROW(query.Open(true), db::EDatabaseError);
    // Buffered reading fetches all the rows during Open, so the fifth row fails there and the
    // query does not become active.
    EXPECT_FALSE(query.Active());
}

TEST_F(QueryTest, LostConnectionWhileStreamingIsRaised) {
    // Another session has to send the KILL, because the first one is busy with its streamed rows.
    auto killer = testdb::ConnectRoot();
    db::TMySQLQuery id(*con);
    id.SetSQL(std::string("SELECT CONNECTION_ID()"));
    id.Open(true);
    // Read before the streaming starts, since this connection cannot run another query after that.
    const auto connectionId = id.AsInteger(0);
    id.Close();

    db::TMySQLQuery query(*con);
    // About 5 GB in all, far more than the network buffers hold, so the server is still sending
    // when it is killed.
    query.SetSQL(std::string("SELECT seq, REPEAT('x', 1000) FROM seq_1_to_5000000"));
    query.Open();
    killer->ExecSQL("KILL CONNECTION " + std::to_string(connectionId));
    try {
        for (; !query.Eof(); query.Next()) {
        }
        FAIL() << "all rows arrived from a killed connection";
    } catch (const db::EDatabaseError& e) {
        // Connection lost during a query, or the server's own "connection was killed" when it
        // manages to say so before closing.
        EXPECT_TRUE(e.ErrorCode() == 2013 || e.ErrorCode() == 1927) << e.ErrorCode() << " " << e.what();
    }
    EXPECT_FALSE(query.Active());
    // A fresh connect works again.
    con->Disconnect();
    // Connect does nothing while the connection counts as connected, hence the Disconnect before
    // it.
    con->Connect();
    EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
}

TEST_F(QueryTest, ProcedureCallResults) {
    Exec("CREATE PROCEDURE p() BEGIN SELECT seq FROM seq_1_to_3; SELECT 'second'; END");
    Exec("CREATE PROCEDURE p_fail() BEGIN SELECT seq FROM seq_1_to_3; SELECT * FROM missing_table; END");
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "streamed");
        db::TMySQLQuery query(*con);
        query.SetSQL(std::string("CALL p()"));
        query.Open(buffered);
        int rows = 0;
        for (; !query.Eof(); query.Next()) ++rows;
        // Only the rows of the first result are handed out; the row 'second' is read and dropped.
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);

        query.SetSQL(std::string("CALL p_fail()"));
        // The block covers both the open and the reading, because the error of the second SELECT
        // may come up at either point.
        try {
            query.Open(buffered);
            for (; !query.Eof(); query.Next()) {
            }
            FAIL() << "the failing second statement was not reported";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), 1146);
        }
        EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);

        // Closed before the end of the first result.
        query.SetSQL(std::string("CALL p()"));
        query.Open(buffered);
        query.Close();
        // Closing must also clear away the second result, which was not yet looked at.
        EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
    }
}

TEST_F(QueryTest, StatementWithoutResultSet) {
    Exec("CREATE TABLE t (id INT)");
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("INSERT INTO t VALUES (1)"));
    query.Open();
    // The statement has run and the query counts as open, but with no columns and no rows, so a
    // reading loop ends at once.
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldCount(), 0u);
    query.Close();
    query.SetSQL(std::string("SELECT COUNT(*) FROM t"));
    query.Open();
    // The INSERT ran exactly once: neither the open nor the close sent it a second time.
    EXPECT_EQ(query.AsInteger(0), 1);
}

TEST_F(QueryTest, QueryConnectsItsConnectionWhenNeeded) {
    con->Disconnect();
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT DATABASE()"));
    query.Open();
    EXPECT_TRUE(con->Connected());
    // Opening the query made a new session, and the database chosen in SetUp was still in the
    // connection's settings, so it is the current one again.
    EXPECT_EQ(query.AsString(0), scratch->name());
}

}  // namespace
