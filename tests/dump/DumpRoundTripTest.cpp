// Round trip through the server's own client: a database dumped by the sqldump tool and loaded by
// the installed `mariadb` client gives the same table checksums, routines, views and triggers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "dump/DumpTestUtil.h"

namespace {

namespace fs = std::filesystem;
using dumptest::Scratch;
using testdb::Rows;

// Wraps text in single quotes so that the shell takes it as one literal word. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Shell(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command through the shell; returns its exit code and (optionally) its standard error.
int RunCommand(const std::string& command, std::string* errors = nullptr) {
    // A unique file name keeps the error text of one run apart from that of another.
    const fs::path err = fs::temp_directory_path() / (testdb::UniqueName() + ".err");
    // The redirection is appended at the end, so a command that already has its own "< file" still
    // works.
    const int status = std::system((command + " 2>" + Shell(err.string())).c_str());
    if (errors) {
        std::ifstream in(err);
        // Replaces the old content, so one string can serve several runs and holds the text of the
        // last one.
        errors->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Removed after the read above, and also when the caller did not ask for the text.
    fs::remove(err);
    // The value from std::system is a wait status, not an exit code, and must be unpacked. A shell
    // ended by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The connection settings go in as environment variables ahead of the program. args is pasted in
// unquoted so that it can hold several options; callers pass file paths through Shell themselves.
std::string SqlDump(const std::string& args) {
    return "DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
           " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= " + Shell(DORSAN_SQLDUMP_PATH) + " " + args;
}

std::string Client(const std::string& database) {
    return "mariadb --protocol=tcp -h" + testdb::Host() + " -P" + std::to_string(testdb::Port()) + " -uroot " +
           Shell(database);
}

// Everything the round trip must keep, read from the server.
struct Snapshot {
    std::map<std::string, std::string> checksums;  // table -> CHECKSUM TABLE
    std::map<std::string, std::string> routines;   // type name -> create text
    std::map<std::string, std::string> views;      // view -> definition
    std::map<std::string, std::string> triggers;   // trigger -> timing event table statement
    // Compares the four maps by key and value, so a lost or an additional object makes two
    // snapshots differ just as a changed one does.
    bool operator==(const Snapshot&) const = default;
};

// Reads over a connection of its own, opened on the database, because CHECKSUM TABLE and SHOW
// CREATE below use names without a database part.
Snapshot Take(const std::string& database) {
    auto con = dumptest::Connection(database);
    con->Connect();
    Snapshot s;
    const std::string lit = con->QuoteString(database);
    // Views are filtered out here and collected by their definition further down. In the CHECKSUM
    // TABLE row, column 0 is the table name and column 1 the checksum.
    for (const auto& t : Rows(*con, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + lit +
                                        " AND TABLE_TYPE = 'BASE TABLE'"))
        s.checksums[t[0]] = Rows(*con, "CHECKSUM TABLE " + dump::BackquoteName(t[0]))[0][1];
    // The type is part of the key because a procedure and a function may share a name: pf gives
    // two entries, "PROCEDURE pf" and "FUNCTION pf". Column 2 of SHOW CREATE is the create text,
    // after the name and the sql_mode.
    for (const auto& r : Rows(*con, "SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES WHERE "
                                    "ROUTINE_SCHEMA = " + lit))
        s.routines[r[0] + " " + r[1]] = Rows(*con, "SHOW CREATE " + r[0] + " " + dump::BackquoteName(r[1]))[0][2];
    for (const auto& v : Rows(*con, "SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS WHERE "
                                    "TABLE_SCHEMA = " + lit))
        s.views[v[0]] = v[1];
    for (const auto& t : Rows(*con, "SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, "
                                    "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + lit))
        s.triggers[t[0]] = t[1] + " " + t[2] + " " + t[3] + " " + t[4];
    return s;
}

// Fills an empty database with the objects that Take reads back. The counts asserted in the first
// round trip test depend on it, so adding an object here means changing them too.
void Fill(db::TMySQLConnection& con) {
    auto exec = [&](const std::string& sql) { con.ExecSQL(sql); };
    // Holds for this session, so it must come before the inserts on the same connection.
    exec("SET SESSION sql_mode = ''");  // zero dates
    exec("CREATE TABLE every_type ("
         " id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, mi MEDIUMINT,"
         " i INT, bi BIGINT, bu BIGINT UNSIGNED, de DECIMAL(20,6), fl FLOAT, db DOUBLE, b1 BIT(1), b64 BIT(64),"
         " bo BOOL, d DATE, t TIME(6), dt DATETIME(6), ts TIMESTAMP NULL DEFAULT NULL, y YEAR, c CHAR(10),"
         " vc VARCHAR(100), bn BINARY(4), vb VARBINARY(300), tb TINYBLOB, bl BLOB, mb MEDIUMBLOB, lb LONGBLOB,"
         " tt TINYTEXT, tx TEXT, mt MEDIUMTEXT, lt LONGTEXT, en ENUM('a','b''c'), st SET('x','y','z'), js JSON,"
         " g GEOMETRY, ip INET6, u UUID) DEFAULT CHARSET=utf8mb4");
    // Takes many columns to a limit or to an awkward value: lowest signed and highest unsigned
    // integers, empty and NULL binaries, and a backslash next to a quote (x'5C27'). REPEAT makes
    // 70000 two-byte letters, 140000 bytes, more than a TEXT column could hold.
    exec("INSERT INTO every_type VALUES (NULL, -128, 255, -32768, -8388608, -2147483648, -9223372036854775808,"
         " 18446744073709551615, -12345678901234.123456, 1.5, 3.141592653589793, b'1', b'1000000000000000000000000000000000000000000000000000000000000001',"
         " TRUE, '0000-00-00', '-838:59:59.000000', '0000-00-00 00:00:00.000000', '2024-01-31 13:05:00', 2155, 'ab  ',"
         " 'Iıİi Ğğ Şş Çç Öö Üü \xF0\x9F\x98\x80 ''q'' \\\\ \\n \\r \\Z \\0 end', x'00FF0D0A', x'', x'00', x'5C27', x'', NULL,"
         " 'Türkçe', 'çok satırlı\\nmetin', '', REPEAT('ş', 70000), 'b''c', 'x,z', '{\"ad\": \"Ömer\", \"n\": [1, 2]}',"
         " ST_GeomFromText('POINT(1 2)'), '::ffff:127.0.0.1', '123e4567-e89b-12d3-a456-426655440000')");
    // Leaves every column but id at NULL, the counterpart of the full row above.
    exec("INSERT INTO every_type (id) VALUES (NULL)");
    exec("INSERT INTO every_type (id, d, dt, fl, de) VALUES (NULL, '2024-02-29', '2024-02-29 23:59:59.999999', -0.25, 0)");
    // All 256 byte values, in a binary string and in a large object.
    std::string all = "x'";
    static const char* hex = "0123456789ABCDEF";
    // Writes each byte as two hex digits, high half first: 171 is 10 * 16 + 11 and gives "AB".
    for (int b = 0; b < 256; ++b) all += std::string{hex[b >> 4], hex[b & 15]};
    all += "'";
    exec("CREATE TABLE bytes (id INT PRIMARY KEY, vb VARBINARY(256), bl BLOB)");
    // The second row holds the same bytes from FF down to 00, so each byte also appears with its
    // neighbours swapped.
    exec("INSERT INTO bytes VALUES (1, " + all + ", " + all + "), (2, REVERSE(" + all + "), REVERSE(" + all + "))");
    // Names that need quotes.
    exec("CREATE TABLE `order` (`select` INT, `my col` VARCHAR(10), `a``b` INT) DEFAULT CHARSET=utf8mb4");
    // Inserted before the trigger on this table exists, so 'x' stays in lower case. A script that
    // created the trigger ahead of its data would load 'X' and change the checksum.
    exec("INSERT INTO `order` VALUES (1, 'x', 2), (NULL, 'ö', NULL)");
    exec("CREATE TABLE `my table` (a INT, b INT)");
    exec("INSERT INTO `my table` (a) VALUES (1), (2), (3)");
    exec("CREATE TABLE `müşteri` (`adı` VARCHAR(20)) DEFAULT CHARSET=utf8mb4");
    exec("INSERT INTO `müşteri` VALUES ('Şükrü'), ('İlknur')");
    exec("CREATE TABLE empty_one (a INT)");
    exec("CREATE VIEW `order view` AS SELECT `select`, `my col` FROM `order`");
    // Routines: a procedure and a function of one name, a body over several lines.
    exec("CREATE PROCEDURE pf(OUT r VARCHAR(20)) SET r = 'procedure'");
    exec("CREATE FUNCTION pf() RETURNS VARCHAR(20) DETERMINISTIC RETURN 'function çağrısı'");
    // The body has semicolons and line breaks of its own, so the script must keep the client from
    // ending the statement at the first semicolon.
    exec("CREATE PROCEDURE `long proc`(IN n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  WHILE i < n DO\n"
         "    SET i = i + 1;\n  END WHILE;\n  SELECT i;\nEND");
    // Triggers, one with a name and a table that need quotes.
    exec("CREATE TRIGGER `my trig` BEFORE INSERT ON `order` FOR EACH ROW SET NEW.`my col` = UPPER(NEW.`my col`)");
    exec("CREATE TRIGGER tr_sum AFTER UPDATE ON `my table` FOR EACH ROW\nBEGIN\n  SET @changed = 1;\nEND");
}

TEST(DumpRoundTrip, ClientLoadsTheScriptIntoTheSameDatabase) {
    auto admin = testdb::ConnectRoot();
    const std::string name = testdb::UniqueName();
    testdb::ScratchDatabase scratch(*admin, name);
    {
        auto con = dumptest::Connection(name);
        con->Connect();
        Fill(*con);
    }
    const Snapshot before = Take(name);
    // Checks that Fill produced what is expected, since two empty snapshots would also compare
    // equal. The six tables are every_type, bytes, order, my table, müşteri and empty_one; the
    // view is not counted among them.
    ASSERT_EQ(before.checksums.size(), 6u);
    ASSERT_EQ(before.routines.size(), 3u);
    ASSERT_EQ(before.triggers.size(), 2u);
    ASSERT_EQ(before.views.size(), 1u);

    const fs::path file = fs::temp_directory_path() / (name + ".sql");
    std::string errors;
    // A failed dump ends the test here, before the source database is dropped.
    ASSERT_EQ(RunCommand(SqlDump("--database " + name + " --out " + Shell(file.string())), &errors), 0) << errors;
    // The script names the database itself: drop it, and the client creates it again.
    admin->ExecSQL("DROP DATABASE `" + name + "`");
    ASSERT_EQ(RunCommand(Client("") + " < " + Shell(file.string()), &errors), 0) << errors;
    fs::remove(file);
    // Whatever Take finds now came from the script, because the database was dropped after the
    // dump.
    EXPECT_EQ(Take(name), before);
}

TEST(DumpRoundTrip, ClientLoadsTheScriptIntoAFreshDatabase) {
    auto admin = testdb::ConnectRoot();
    testdb::ScratchDatabase source(*admin, testdb::UniqueName("src"));
    testdb::ScratchDatabase target(*admin, testdb::UniqueName("dst"));
    {
        auto con = dumptest::Connection(source.name());
        con->Connect();
        Fill(*con);
    }
    const fs::path file = fs::temp_directory_path() / (source.name() + ".sql");
    std::string errors;
    ASSERT_EQ(RunCommand(SqlDump("--database " + source.name() +
                                 " --objects doStoredProcs,doTables,doData,doViews,doTriggers --option HexBlob=True"
                                 " --out " + Shell(file.string())),
                         &errors),
              0)
        << errors;
    // The target is given as the client's database, so objects the script names without a database
    // land there and the source stays in place for comparison.
    ASSERT_EQ(RunCommand(Client(target.name()) + " < " + Shell(file.string()), &errors), 0) << errors;
    fs::remove(file);
    const Snapshot a = Take(source.name());
    const Snapshot b = Take(target.name());
    EXPECT_EQ(a.checksums, b.checksums);
    EXPECT_EQ(a.routines, b.routines);
    // Views are left out of these comparisons: the server writes the database name into a view's
    // definition, so the two texts differ even after a correct load.
    EXPECT_EQ(a.triggers, b.triggers);
    // The view reads the fresh database's table.
    ASSERT_EQ(b.views.size(), 1u);
    // Looks for the target's own name in front of the table. A definition carried over with the
    // source's name would still read the old database.
    EXPECT_NE(b.views.begin()->second.find("`" + target.name() + "`.`order`"), std::string::npos);
}

// A TIMESTAMP NOT NULL column made without a default keeps its definition through a client whose
// server does not give TIMESTAMP columns explicit defaults (there the first such column would become
// one set on every update, the next one defaulting to zero).
TEST(DumpRoundTrip, TimestampColumnsKeepTheirDefinitionWhereDefaultsAreImplicit) {
    auto admin = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*admin, testdb::UniqueName("ts"));
    const std::string table = "`" + scratch.name() + "`.stamps";
    admin->ExecSQL("CREATE TABLE " + table + " (id INT, made TIMESTAMP NOT NULL, seen TIMESTAMP NOT NULL)");
    admin->ExecSQL("INSERT INTO " + table + " VALUES (1, '2020-01-01 00:00:00', '2021-01-01 00:00:00')");
    // Column 1 is the create text, which shows the default and any ON UPDATE clause of both
    // columns.
    const std::string before = Rows(*admin, "SHOW CREATE TABLE " + table)[0][1];
    const fs::path file = fs::temp_directory_path() / (scratch.name() + ".sql");
    std::string errors;
    ASSERT_EQ(RunCommand(SqlDump("--database " + scratch.name() + " --out " + Shell(file.string())), &errors), 0)
        << errors;
    admin->ExecSQL("DROP DATABASE `" + scratch.name() + "`");
    // The init command runs as soon as the client connects, so the implicit defaults are in force
    // before the first statement of the script.
    ASSERT_EQ(RunCommand(Client("") + " --init-command='SET SESSION explicit_defaults_for_timestamp = 0' < " +
                             Shell(file.string()),
                         &errors),
              0)
        << errors;
    fs::remove(file);
    EXPECT_EQ(Rows(*admin, "SHOW CREATE TABLE " + table)[0][1], before);
}

// Expects exit code 1 when the work itself fails, as with a missing database, and 2 when the
// command line is wrong. Where the bad word is known, the error text must name it.
TEST(SqlDumpTool, FailuresEndWithTheErrorText) {
    std::string errors;
    EXPECT_EQ(RunCommand(SqlDump("--database no_such_database_here --out /dev/null"), &errors), 1);
    EXPECT_NE(errors.find("no_such_database_here"), std::string::npos) << errors;
    EXPECT_EQ(RunCommand(SqlDump("--objects doTables,doNothing"), &errors), 2);
    EXPECT_NE(errors.find("doNothing"), std::string::npos) << errors;
    // An option is given as Name=Value, as in HexBlob=True; here the value is missing.
    EXPECT_EQ(RunCommand(SqlDump("--option AddLock"), &errors), 2);
    EXPECT_EQ(RunCommand(SqlDump("--bogus"), &errors), 2);
    EXPECT_EQ(RunCommand(SqlDump("--database x --out /no/such/folder/f.sql"), &errors), 1);
    EXPECT_FALSE(errors.empty());
}

// Compares the tool's output without further options to a dump made in this process with the
// backup run's settings, so a change to the defaults of just one of them fails here.
TEST(SqlDumpTool, DefaultScriptIsTheBackupRunsScript) {
    Scratch s;
    s.Exec("CREATE TABLE t (id INT, s VARCHAR(10))");
    s.Exec("INSERT INTO t VALUES (1,'a'),(2,NULL)");
    const fs::path file = fs::temp_directory_path() / (s.name() + ".sql");
    std::string errors;
    ASSERT_EQ(RunCommand(SqlDump("--database " + s.name() + " --out " + Shell(file.string())), &errors), 0) << errors;
    // Binary mode leaves the line ends as written, which the byte comparison and the search for
    // \r\n below rely on.
    std::ifstream in(file, std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(file);
    dump::TMySQLDump d;
    // d gets a plain pointer to the connection that s holds, so s has to outlive it; being
    // declared first, it does.
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    const std::string expected = dumptest::RunDump(d);
    // Equal apart from the date line of the header.
    auto withoutDate = [](std::string text) {
        const std::size_t at = text.find("-- Script date ");
        // Cuts from the marker up to the line end and keeps the \r\n itself. Without a line end
        // after the marker, the count is large enough to erase the rest of the text.
        return at == std::string::npos ? text : text.erase(at, text.find("\r\n", at) - at);
    };
    EXPECT_EQ(withoutDate(script), withoutDate(expected));
}

}  // namespace
