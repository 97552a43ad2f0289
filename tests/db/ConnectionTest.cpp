// The connection against the sandbox server: connecting, errors and the error hook, hold/release,
// server information, statement encoding and statement execution.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/MySQL.h"
#include "platform/Errors.h"

namespace {

// A local TCP port that refuses connections: a socket bound to it but not listening.
class ClosedPort {
public:
    // Does not throw: when any socket call fails, port_ stays 0, and a test has to check for that
    // before it uses the port.
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname below reads back which one it
        // was.
        addr.sin_port = 0;
        // There is deliberately no listen call, so a TCP connect to the port is refused. Keeping
        // the socket bound until the destructor stops another process from taking the port
        // meanwhile.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A local TCP port that accepts connections but never says a word (a hung server).
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Once the socket listens, the system completes TCP handshakes by itself up to the
        // backlog. Nothing calls accept or writes, so a client connects and then waits in vain for
        // the server's greeting.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0)
            return;
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs `action` and returns the error it raised (fails the test when none or another kind came).
template <typename F>
db::EDatabaseError ExpectDatabaseError(F action) {
    try {
        action();
    } catch (const db::EDatabaseError& e) {
        return e;
    } catch (const std::exception& e) {
        // ADD_FAILURE records the failure but does not leave the function, so something must still
        // be returned. The code -1 equals none of the codes the callers compare with.
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return db::EDatabaseError(-1, e.what());
    }
    ADD_FAILURE() << "no error was raised";
    return db::EDatabaseError(-1, "none");
}

// One way to spoil a connection that would otherwise work, with the code and a piece of the
// message that must result.
struct ConnectErrorCase {
    const char* what;
    int expectedCode;
    const char* messagePart;
    // A plain function pointer, so the lambdas in the table cannot capture; the port that is known
    // only at run time comes in as an argument.
    void (*setUp)(db::TMySQLConnection&, int closedPort);
};

// Codes from 2000 up come from the client library, those from 1000 from the server. The closed
// port and the unknown character set therefore fail on the client's side, the other two at the
// server.
const ConnectErrorCase kConnectErrors[] = {
    {"closed port", 2003, "127.0.0.1",
     [](db::TMySQLConnection& c, int closedPort) { c.Port = closedPort; }},
    {"wrong password", 1045, "Access denied",
     [](db::TMySQLConnection& c, int) { c.Password = "not-the-password"; }},
    {"unknown database", 1049, "no_such_database_here",
     [](db::TMySQLConnection& c, int) { c.Database = "no_such_database_here"; }},
    {"unknown character set", 2019, "no_such_charset",
     [](db::TMySQLConnection& c, int) { c.Charset = "no_such_charset"; }},
};

TEST(ConnectionTest, ConnectErrorsCarryTheirCodes) {
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    for (const auto& c : kConnectErrors) {
        SCOPED_TRACE(c.what);
        // A new connection for each case, so that one spoiled setting does not carry over into the
        // next.
        auto con = testdb::RootConnection();
        c.setUp(*con, closed.port());
        std::vector<int> hookCodes;
        con->OnError = [&](db::TMySQLConnection& sender, const db::EDatabaseError& e, bool& raise) {
            EXPECT_EQ(&sender, con.get());
            // The flag arrives as true: a hook that does nothing leaves the error to be raised.
            EXPECT_TRUE(raise);
            hookCodes.push_back(e.ErrorCode());
        };
        auto error = ExpectDatabaseError([&] { con->Connect(); });
        EXPECT_EQ(error.ErrorCode(), c.expectedCode) << error.what();
        EXPECT_NE(error.Message().find(c.messagePart), std::string::npos) << error.Message();
        // Comparing the whole vector also proves the number of calls: a hook run twice would leave
        // two codes.
        EXPECT_EQ(hookCodes, std::vector<int>{c.expectedCode});
        EXPECT_FALSE(con->Connected());
    }
}

TEST(ConnectionTest, SilentServerEndsInAnErrorAfterTheTimeout) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    auto con = testdb::RootConnection();
    con->Port = silent.port();
    con->ConnectTimeoutSeconds = 1;
    auto error = ExpectDatabaseError([&] { con->Connect(); });
    // The TCP connect itself succeeds, so the result is 2013, a connection lost while waiting for
    // the greeting, and not 2003 as for the closed port.
    EXPECT_EQ(error.ErrorCode(), 2013) << error.what();
    EXPECT_FALSE(con->Connected());
}

TEST(ConnectionTest, LocalhostMeansTcpToThePort) {
    auto con = testdb::RootConnection();
    // By default the client library takes this name to mean the local Unix socket and ignores the
    // port. The query below asks the server that answered for its port, and HostInfo must still
    // give the name as it was set.
    con->Server = "localhost";
    con->Connect();
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT @@port"));
    query.Open(true);
    EXPECT_EQ(query.AsInteger(0), testdb::Port());
    EXPECT_EQ(con->HostInfo(), "localhost");
}

TEST(ConnectionTest, ConnectionWorksAfterAFailedAttempt) {
    auto con = testdb::RootConnection("no_such_database_here");
    // The returned error is not needed; the helper already fails the test when none is raised.
    ExpectDatabaseError([&] { con->Connect(); });
    con->Database.clear();
    con->Connect();
    EXPECT_TRUE(con->Connected());
}

TEST(ConnectionTest, HookClearingRaiseGivesTheSilentAbort) {
    // On connecting.
    auto con = testdb::RootConnection("no_such_database_here");
    int calls = 0;
    con->OnError = [&](db::TMySQLConnection&, const db::EDatabaseError& e, bool& raise) {
        ++calls;
        // Only the unknown database (1049) and the missing table (1146) are silenced; any other
        // code keeps raise as true and comes out as an EDatabaseError.
        if (e.ErrorCode() == 1049 || e.ErrorCode() == 1146) raise = false;
    };
    EXPECT_THROW(con->Connect(), platform::EAbort);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(con->Connected());

    // On a statement, and the statement after it still works.
    con->Database.clear();
    con->Connect();
    // Declared after con, so it is destroyed first, while the connection it was given still
    // exists.
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    EXPECT_THROW(con->ExecSQL(std::string_view("DELETE FROM missing_table")), platform::EAbort);
    EXPECT_EQ(calls, 2);
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT * FROM missing_table"));
    EXPECT_THROW(query.Open(), platform::EAbort);
    // Opening a query goes through the same hook as ExecSQL: one call for the connect, one for the
    // DELETE, one for this SELECT.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(query.Active());

    // A code the hook leaves alone is raised as usual, after the hook saw it.
    auto error = ExpectDatabaseError([&] { con->ExecSQL(std::string_view("SELEC 1")); });
    EXPECT_EQ(error.ErrorCode(), 1064);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
    // A statement that succeeds does not call the hook, so the count stays at 4.
    EXPECT_EQ(calls, 4);
}

TEST(ConnectionTest, ErrorsOfThisLayerGoThroughTheHookToo) {
    auto con = testdb::ConnectRoot();
    int calls = 0;
    con->OnError = [&](db::TMySQLConnection&, const db::EDatabaseError& e, bool& raise) {
        ++calls;
        // Code 0 marks an error that neither the server nor the client library reported.
        EXPECT_EQ(e.ErrorCode(), 0);
        raise = false;
    };
    con->UseUnicode = false;
    con->IsUtf8 = false;
    // With both flags off each unit must fit in one byte. U+011F is above 0xFF, so the encoding
    // fails before anything is sent, and the hook turns that error into the silent abort.
    EXPECT_THROW(con->ExecSQL(std::u16string_view(u"SELECT '\u011F'")), platform::EAbort);
    EXPECT_EQ(calls, 1);
}

TEST(ConnectionTest, ConnectIsANoOpWhenConnected) {
    auto con = testdb::ConnectRoot();
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT CONNECTION_ID()"));
    query.Open(true);
    // The server gives each session its own id, so an equal id after the second Connect shows that
    // no new session was opened.
    const auto id = query.AsInteger(0);
    query.Close();
    con->Connect();
    query.Open(true);
    EXPECT_EQ(query.AsInteger(0), id);
}

TEST(ConnectionTest, HoldConnectsAndOnlyItsOwnReleaseDisconnects) {
    auto con = testdb::RootConnection();
    ASSERT_FALSE(con->Connected());
    // This hold finds the connection closed and opens it, so the release that matches it is the
    // one that must close it.
    con->Hold();
    EXPECT_TRUE(con->Connected());
    con->Hold();  // nested: already connected
    // Undoes only the nested hold; the outer one still needs the connection.
    con->Release();
    EXPECT_TRUE(con->Connected());
    con->Release();  // the hold that connected
    EXPECT_FALSE(con->Connected());

    // A connection that was open before the run stays open.
    con->Connect();
    con->Hold();
    con->Release();
    // The hold found the connection already open, so its release leaves it open.
    EXPECT_TRUE(con->Connected());
    // A release without a hold does nothing.
    con->Release();
    EXPECT_TRUE(con->Connected());
}

TEST(ConnectionTest, CurrentDatabaseFollowsChanges) {
    auto con = testdb::ConnectRoot();
    EXPECT_EQ(con->CurrentDatabase(), "");
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    EXPECT_EQ(con->CurrentDatabase(), scratch.name());
    // The setting is changed along with the session; the reconnect further down depends on it.
    EXPECT_EQ(con->Database, scratch.name());

    auto error = ExpectDatabaseError([&] { con->SetCurrentDatabase("no_such_database_here"); });
    EXPECT_EQ(error.ErrorCode(), 1049);
    // A failed change must leave the session in the database it was in before.
    EXPECT_EQ(con->CurrentDatabase(), scratch.name());

    // The setting is used by the next connect.
    con->Disconnect();
    // Connect sends the Database setting as the default database, which is how a new session ends
    // up in the scratch database again.
    con->Connect();
    EXPECT_EQ(con->CurrentDatabase(), scratch.name());
}

TEST(ConnectionTest, CurrentDatabaseWithAnOddName) {
    auto con = testdb::RootConnection();
    // Has to be set before Connect, so that the UTF-8 bytes in the database name are read as the
    // letters they stand for.
    con->Charset = "utf8mb4";
    con->Connect();
    // A blank, a backquote, a quote and Turkish letters (UTF-8).
    testdb::ScratchDatabase scratch(*con, "t_odd name`'\xC4\x9F\xC5\x9F");
    con->SetCurrentDatabase(scratch.name());
    // The name takes two routes in this test: a change on an open session here, and the default
    // database of a connect below. A backquote or quote could break either one.
    EXPECT_EQ(con->CurrentDatabase(), scratch.name());
    con->Disconnect();
    con->Connect();  // as the default database of a connect
    EXPECT_EQ(con->CurrentDatabase(), scratch.name());
}

TEST(ConnectionTest, ServerAndClientInformation) {
    auto con = testdb::ConnectRoot();
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT VERSION()"));
    query.Open(true);
    const std::string version = query.AsString(0);
    EXPECT_EQ(con->ServerVersionText(), version);
    const std::string numbers = std::to_string(con->ServerMajor()) + "." + std::to_string(con->ServerMinor()) +
                                "." + std::to_string(con->ServerRelease());
    // rfind with position 0 can only match at the very start, so this checks a prefix; the version
    // text may go on with a suffix after the three numbers.
    EXPECT_EQ(version.rfind(numbers, 0), 0u) << version << " vs " << numbers;
    // A major number below 10, such as 8, fails here.
    EXPECT_GE(con->ServerMajor(), 10);
    EXPECT_FALSE(db::TMySQLConnection::ClientVersionText().empty());
    EXPECT_EQ(con->HostInfo(), testdb::Host());
    EXPECT_TRUE(con->Protocol41());
}

// The table shows the precedence: a named Charset wins even when UseUnicode is set, and UseUnicode
// chooses utf8mb4 only when Charset is empty.
TEST(ConnectionTest, CharsetOption) {
    struct CharsetCase {
        const char* charset;
        bool useUnicode;
        const char* expected;
    };
    const CharsetCase cases[] = {
        {"latin1", false, "latin1"},
        {"utf8mb4", false, "utf8mb4"},
        {"", true, "utf8mb4"},
        {"latin1", true, "latin1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.useUnicode ? " unicode" : ""));
        auto con = testdb::RootConnection();
        // Both settings are made before Connect, since the check is on what the new session starts
        // with.
        con->Charset = c.charset;
        con->UseUnicode = c.useUnicode;
        con->Connect();
        db::TMySQLQuery query(*con);
        query.SetSQL(std::string("SELECT @@character_set_client, @@character_set_connection, @@character_set_results"));
        query.Open(true);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(query.AsString(i), c.expected);
    }
}

// A server whose init_connect names another character set (a legacy configuration) gives it to the
// sessions of accounts without SUPER; the connection has its own set all the same.
TEST(ConnectionTest, CharsetOptionHoldsWhateverTheServerSetsAtConnect) {
    auto root = testdb::ConnectRoot();
    // The process id in the account name keeps test runs going on at the same time from colliding
    // on one server.
    const std::string user = "'ic_" + std::to_string(::getpid()) + "'@'127.0.0.1'";
    root->ExecSQL("CREATE USER " + user + " IDENTIFIED BY 'Ic-Parola-1'");
    // The variable is global to the server, so the old value is kept here and written back below
    // for other sessions.
    const std::string saved = testdb::Rows(*root, "SELECT @@global.init_connect")[0][0];
    root->ExecSQL(std::string("SET GLOBAL init_connect = 'SET NAMES latin1'"));
    db::TMySQLConnection con;
    con.Server = testdb::Host();
    con.Port = testdb::Port();
    con.Username = "ic_" + std::to_string(::getpid());
    con.Password = "Ic-Parola-1";
    con.Charset = "utf8mb4";
    // Whatever Connect throws is swallowed, because the global setting must be restored and the
    // account dropped in either case; success is judged afterwards by Connected().
    try {
        con.Connect();
    } catch (...) {
    }
    root->ExecSQL("SET GLOBAL init_connect = " + root->QuoteString(saved));
    root->ExecSQL("DROP USER " + user);
    // Stands after the cleanup because a failed ASSERT leaves the test at once. The session that
    // is already open goes on although its account has been dropped.
    ASSERT_TRUE(con.Connected());
    EXPECT_EQ(testdb::Rows(con, "SELECT @@character_set_client, @@character_set_connection, @@character_set_results"),
              (std::vector<std::vector<std::string>>{{"utf8mb4", "utf8mb4", "utf8mb4"}}));
    // The two bytes of the letter must arrive as sent: C49F shows that no conversion took place
    // between client and session.
    EXPECT_EQ(testdb::Rows(con, "SELECT HEX('\xC4\x9F')")[0][0], "C49F");
}

TEST(ConnectionTest, LocalInfileIsRefused) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    con->ExecSQL(std::string_view("CREATE TABLE t (line TEXT)"));
    auto error = ExpectDatabaseError(
        [&] { con->ExecSQL(std::string_view("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE t")); });
    // Any code will do: the test requires that the statement fails, not who refuses it.
    EXPECT_NE(error.ErrorCode(), 0);
    EXPECT_TRUE(con->Connected());
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT COUNT(*) FROM t"));
    query.Open(true);
    // The statement must not have loaded a single line before it failed, and the session must
    // still answer.
    EXPECT_EQ(query.AsInteger(0), 0);
}

TEST(ConnectionTest, StatementEncodingByTheTwoFlags) {
    // Not connected at all: encoding depends on the two flags alone.
    db::TMySQLConnection con;
    const std::u16string turkish = u"SELECT '\u011F\u00FC\u015F'";  // ğüş
    con.UseUnicode = true;
    con.IsUtf8 = true;
    EXPECT_EQ(con.EncodeStatement(turkish), "SELECT '\xC4\x9F\xC3\xBC\xC5\x9F'");
    // The literal for this mode contains a zero unit, which would end it early, so its length is
    // given: 8 units up to the quote, 5 characters and the closing quote make 14.
    con.UseUnicode = false;
    con.IsUtf8 = false;
    // Byte-transparent: each unit up to 0xFF is the byte of the same value.
    EXPECT_EQ(con.EncodeStatement(std::u16string_view(u"SELECT '\u00C4\u009F\u00FC\u0000\u00FF'", 14)),
              std::string("SELECT '\xC4\x9F\xFC\0\xFF'", 14));
    // A unit above 0xFF has no byte of the same value, so the call throws instead of putting in a
    // substitute.
    EXPECT_THROW(con.EncodeStatement(turkish), db::EDatabaseError);
}

TEST(ConnectionTest, TextReachesTheServerAsTheFlagsSay) {
    auto con = testdb::RootConnection();
    con->Charset = "utf8mb4";
    con->Connect();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    con->ExecSQL(std::string_view("CREATE TABLE t (id INT, s VARCHAR(20) CHARACTER SET utf8mb4)"));

    // Unicode mode: 16-bit text goes out as UTF-8.
    con->UseUnicode = true;
    con->IsUtf8 = true;
    // Three units become six bytes: U+011F is C4 9F, U+0130 is C4 B0 and U+015F is C5 9F, as the
    // HEX column confirms below.
    con->ExecSQL(std::u16string_view(u"INSERT INTO t VALUES (1, '\u011F\u0130\u015F')"));
    // Byte-transparent: the UTF-8 bytes of "çö", one code unit each, reach the server unchanged.
    con->UseUnicode = false;
    con->IsUtf8 = false;
    con->ExecSQL(std::u16string_view(u"INSERT INTO t VALUES (2, '\u00C3\u00A7\u00C3\u00B6')"));

    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT s, HEX(s) FROM t ORDER BY id"));
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.AsString(0), "\xC4\x9F\xC4\xB0\xC5\x9F");
    // HEX gives plain ASCII, so it shows the stored bytes whatever conversion the result text
    // might go through.
    EXPECT_EQ(query.AsString(1), "C49FC4B0C59F");
    query.Next();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.AsString(0), "\xC3\xA7\xC3\xB6");
    query.Next();
    EXPECT_TRUE(query.Eof());

    // A query's 16-bit text is encoded the same way.
    query.SetSQL(std::u16string_view(u"SELECT id FROM t WHERE s = '\u00C3\u00A7\u00C3\u00B6'"));
    // The flags are still off, so the four units of the literal go out as C3 A7 C3 B6 and match
    // the second row only.
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.AsInteger(0), 2);
}

TEST(ConnectionTest, ExecSqlReturnsAffectedRowsAndDropsRows) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    EXPECT_EQ(con->ExecSQL(std::string_view("CREATE TABLE t (id INT PRIMARY KEY, v INT)")), 0u);
    EXPECT_EQ(con->ExecSQL(std::string_view("INSERT INTO t VALUES (1, 0), (2, 0), (3, 0)")), 3u);
    EXPECT_EQ(con->ExecSQL(std::string_view("UPDATE t SET v = 1 WHERE id >= 2")), 2u);
    // The count is of rows really changed, not of rows matched: both rows already hold 1, so the
    // same UPDATE now gives 0.
    EXPECT_EQ(con->ExecSQL(std::string_view("UPDATE t SET v = 1 WHERE id >= 2")), 0u);  // nothing changed
    // Rows of a statement are read and dropped; the connection goes on.
    EXPECT_EQ(con->ExecSQL(std::string_view("SELECT * FROM t")), 0u);
    // Works only if the rows of the SELECT before it were read off the connection; otherwise this
    // statement would be out of sequence.
    EXPECT_EQ(con->ExecSQL(std::string_view("DELETE FROM t")), 3u);
}

TEST(ConnectionTest, ProcedureResultsAreDrained) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    con->ExecSQL(std::string_view("CREATE TABLE t (id INT)"));
    // The call sends two result sets before its INSERT, so all of them have to be read before the
    // connection can take another statement.
    con->ExecSQL(std::string_view(
        "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT seq FROM seq_1_to_1000; INSERT INTO t VALUES (1), (2); END"));
    con->ExecSQL(std::string_view("CREATE PROCEDURE p_fail() BEGIN SELECT 1; SELECT * FROM missing_table; END"));

    con->ExecSQL(std::string_view("CALL p()"));
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT COUNT(*) FROM t"));
    query.Open(true);
    // Two rows prove that the procedure ran on to its last statement.
    EXPECT_EQ(query.AsInteger(0), 2);
    query.Close();

    // An error in a later result of the call is raised, and the connection stays usable.
    auto error = ExpectDatabaseError([&] { con->ExecSQL(std::string_view("CALL p_fail()")); });
    // The first SELECT of the procedure succeeds, so this code is found only by reading on past
    // the first result.
    EXPECT_EQ(error.ErrorCode(), 1146);
    EXPECT_EQ(con->ExecSQL(std::string_view("DO 1")), 0u);
}

TEST(ConnectionTest, OneStatementPerRequestUnlessMultiStatements) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    con->ExecSQL(std::string_view("CREATE TABLE t (id INT)"));
    auto error = ExpectDatabaseError(
        [&] { con->ExecSQL(std::string_view("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")); });
    // Without the option the server takes the text as one statement and rejects it at the second
    // one, so the first INSERT does not run either.
    EXPECT_EQ(error.ErrorCode(), 1064);

    con->MultiStatements = true;
    // The result is the sum over all the statements: 1 for the first INSERT, 0 for the SELECT and
    // 2 for the last INSERT. The option takes effect on the open connection, without a reconnect.
    EXPECT_EQ(con->ExecSQL(std::string_view("INSERT INTO t VALUES (1);\r\nSELECT 1;\r\nINSERT INTO t VALUES (2), (3)")),
              3u);
    con->MultiStatements = false;
    ExpectDatabaseError([&] { con->ExecSQL(std::string_view("INSERT INTO t VALUES (4); INSERT INTO t VALUES (5)")); });

    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT COUNT(*) FROM t"));
    query.Open(true);
    // Only the three rows of the request with MultiStatements on are there; 1, 4 and 5 from the
    // rejected requests add nothing.
    EXPECT_EQ(query.AsInteger(0), 3);
}

TEST(ConnectionTest, CommandRunsStatementsAndCommitsWhenAsked) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    con->ExecSQL(std::string_view("CREATE TABLE t (id INT) ENGINE=InnoDB"));
    // A second session, because the first one would see its own rows even before they are
    // committed.
    auto observer = testdb::ConnectRoot(scratch.name());
    auto visibleRows = [&] {
        db::TMySQLQuery query(*observer);
        query.SetSQL(std::string("SELECT COUNT(*) FROM t"));
        query.Open(true);
        return query.AsInteger(0);
    };

    // Applies to this session only. From here on an INSERT stays in an open transaction until
    // something commits it.
    con->ExecSQL(std::string_view("SET autocommit = 0"));
    db::TMySQLCommand command(*con);
    EXPECT_FALSE(command.AutoCommit);
    command.SetSQL(u"INSERT INTO t VALUES (1), (2)");
    command.Execute();
    EXPECT_EQ(command.RowsAffected(), 2u);
    EXPECT_EQ(visibleRows(), 0);  // not committed yet

    command.AutoCommit = true;
    command.Execute(std::string_view("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(command.RowsAffected(), 1u);
    // All three rows show up: the commit after the second Execute also covers the two rows left
    // pending by the first.
    EXPECT_EQ(visibleRows(), 3);

    command.SetSQL(u"INSERT INTO missing_table VALUES (1)");
    auto error = ExpectDatabaseError([&] { command.Execute(); });
    EXPECT_EQ(error.ErrorCode(), 1146);
}

TEST(ConnectionTest, DisconnectClosesOpenQueries) {
    auto con = testdb::ConnectRoot("mysql");  // the sequence tables need a current database
    db::TMySQLQuery streamed(*con);
    // Many more rows than are read here, so the result is still in progress when the second query
    // tries to open.
    streamed.SetSQL(std::string("SELECT seq FROM seq_1_to_100000"));
    streamed.Open();
    ASSERT_TRUE(streamed.Active());
    db::TMySQLQuery buffered(*con);
    // Only one streamed query at a time; a buffered one needs the connection free as well.
    auto error = ExpectDatabaseError([&] {
        buffered.SetSQL(std::string("SELECT 1"));
        buffered.Open(true);
    });
    // The client library's code for a command sent while the rows of another result are still
    // waiting.
    EXPECT_EQ(error.ErrorCode(), 2014);
    con->Disconnect();
    EXPECT_FALSE(streamed.Active());
    con->Connect();
    // The text set before the failed open is still in place, so the query opens without another
    // SetSQL.
    buffered.Open(true);
    EXPECT_EQ(buffered.AsInteger(0), 1);
}

TEST(ConnectionTest, QueryOutlivingItsConnectionIsSafe) {
    auto con = testdb::ConnectRoot("mysql");
    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT seq FROM seq_1_to_1000"));
    query.Open();
    // The query is still open and streaming here. It has to let go of the connection now, because
    // its own destructor runs later, when the connection no longer exists.
    con.reset();
    EXPECT_FALSE(query.Active());
}

}  // namespace
