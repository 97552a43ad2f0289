// Round trip and peer compatibility against the sandbox server:
//  - a database dumped by the dump writer (the backup run's settings) and restored with
//    RestoreFromFile gives the same tables, rows, routines and triggers;
//  - a script made by the server's own mariadb-dump (--routines --triggers) restored with sqlrun
//    gives the same database as the mariadb client gives from the same script.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "archive/EntryReader.h"
#include "archive/ZipFiles.h"
#include "dump/MySQLDump.h"
#include "restore/RestoreHelpers.h"

using namespace restoretest;

namespace {

// What a database holds, in comparable form: per table its CHECKSUM TABLE result and its SHOW
// CREATE TABLE text; per routine its type, parameters and body; per trigger its table, event,
// timing and body. Carriage returns are removed from routine and trigger bodies (the backup script
// gives them CR LF line ends).
std::map<std::string, std::string> Snapshot(db::TMySQLConnection& con, const std::string& dbName) {
    // The prefix of each key keeps the kinds apart in one map, and callers rely on it: one test
    // looks up "rows hareket", another picks out the keys that start with "checksum ". Views are
    // not included, because the table query asks for BASE TABLE only.
    std::map<std::string, std::string> out;
    const std::string lit = "'" + dbName + "'";
    for (const auto& t : Column(con, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + lit +
                                         " AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME")) {
        std::string q = "`" + dbName + "`.`";
        // A backtick inside a quoted name has to be doubled. The fixture's other odd names, such
        // as `1st-table`, pass through unchanged and need only the outer backticks.
        for (char c : t) q += c == '`' ? std::string("``") : std::string(1, c);
        q += "`";
        db::TMySQLQuery sum(con);
        sum.SetSQL("CHECKSUM TABLE " + q);
        sum.Open(true);
        // Column 0 of the CHECKSUM TABLE result is the table name, so the value to compare is in
        // column 1. The same holds for SHOW CREATE TABLE below.
        out["checksum " + t] = sum.AsString(1);
        sum.Close();
        db::TMySQLQuery create(con);
        create.SetSQL("SHOW CREATE TABLE " + q);
        create.Open(true);
        out["create " + t] = create.AsString(1);
        create.Close();
        // The checksum already covers the content. The count makes a difference readable, and it
        // lets a test check that the fixture was filled at all.
        out["rows " + t] = Scalar(con, "SELECT COUNT(*) FROM " + q);
    }
    auto noCr = [](std::string s) {
        std::string r;
        for (char c : s)
            if (c != '\r') r += c;
        return r;
    };
    db::TMySQLQuery r(con);
    // The type is part of the key because a procedure and a function may share a name in one
    // database. The definer and the creation times are not read, so a restore may change them
    // without failing the comparison.
    r.SetSQL("SELECT ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_DEFINITION, IS_DETERMINISTIC, "
             "SQL_DATA_ACCESS, ROUTINE_COMMENT FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + lit);
    r.Open(true);
    for (; !r.Eof(); r.Next())
        out["routine " + r.AsString(0) + " " + r.AsString(1)] = r.AsString(2) + "|" + noCr(r.AsString(3)) + "|" +
                                                               r.AsString(4) + "|" + r.AsString(5) + "|" + r.AsString(6);
    r.Close();
    db::TMySQLQuery p(con);
    // For a function, the server also lists the return value here, at position 0 with neither mode
    // nor name, so a changed return type shows up as well.
    p.SetSQL("SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, DTD_IDENTIFIER FROM "
             "information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = " + lit);
    p.Open(true);
    for (; !p.Eof(); p.Next())
        out["param " + p.AsString(0) + " " + p.AsString(1)] = p.AsString(2) + " " + p.AsString(3) + " " + p.AsString(4);
    p.Close();
    db::TMySQLQuery g(con);
    g.SetSQL("SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_STATEMENT FROM "
             "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + lit);
    g.Open(true);
    for (; !g.Eof(); g.Next())
        out["trigger " + g.AsString(0)] =
            g.AsString(1) + " " + g.AsString(2) + " " + g.AsString(3) + " " + noCr(g.AsString(4));
    g.Close();
    return out;
}

void ExpectSame(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    // The loop below walks only the keys of `a`. An object that exists only in `b` is noticed by
    // this size check alone, which does not name it.
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end()) {
            ADD_FAILURE() << "missing after restore: " << k;
            continue;
        }
        EXPECT_EQ(v, it->second) << k;
    }
}

// The fixture database: every column type, utf8mb4 text, all 256 byte values, zero dates, names
// that need quotes, a procedure and a function with ";" in their bodies, triggers.
void CreateFixture(db::TMySQLConnection& con, const std::string& dbName) {
    auto x = [&](const std::string& sql) { con.ExecSQL(sql); };
    // This must come before the inserts. Without strict mode and the zero-date modes the server
    // accepts '0000-00-00', and NO_AUTO_VALUE_ON_ZERO lets a 0 be stored in an AUTO_INCREMENT
    // column. The setting belongs to the session, so it stays on the caller's connection.
    x("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION,NO_AUTO_VALUE_ON_ZERO'");
    // The statements below use unqualified table names and depend on this default database.
    x("USE `" + dbName + "`");
    x("CREATE TABLE `all types` (id INT NOT NULL PRIMARY KEY, ti TINYINT, tb TINYINT(1), si SMALLINT, "
      "mi MEDIUMINT UNSIGNED, bi BIGINT, ub BIGINT UNSIGNED, de DECIMAL(30,10), fl FLOAT, db DOUBLE, bt BIT(12), "
      "yr YEAR, d DATE, t TIME(3), dt DATETIME(6), ts TIMESTAMP NULL DEFAULT NULL, ch CHAR(10), "
      "vc VARCHAR(300), tx TEXT, lt LONGTEXT, bn BINARY(4), vb VARBINARY(300), bl BLOB, lb LONGBLOB, "
      "en ENUM('a','b c','ç'), st SET('x','y','z'), js JSON, ge GEOMETRY NULL, "
      "`odd ``name`` col` INT, `çğ` VARCHAR(10)) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_turkish_ci");
    // Most numeric values sit at a limit of their type, for instance 16777215 is 2^24 - 1 and
    // 18446744073709551615 is 2^64 - 1. The LONGTEXT value is 5 * 20000 = 100000 characters, more
    // than a TEXT column can hold, and the LONGBLOB value is 4 * 100000 = 400000 bytes.
    x("INSERT INTO `all types` VALUES (1, -128, 1, -32768, 16777215, -9223372036854775808, 18446744073709551615, "
      "-12345678901234567890.0123456789, 1.5, -2.2250738585072014e-308, b'101010101010', 1901, '0000-00-00', "
      "'-838:59:59.999', '0000-00-00 00:00:00', NULL, 'ab', 'çğıİşöüÇĞŞÖÜ €😀 \\'\"\\\\', "
      "CONCAT('line1', CHAR(13), CHAR(10), 'line2', CHAR(0), CHAR(26), 'end'), REPEAT('uzun ', 20000), "
      "UNHEX('00FF7F80'), UNHEX('" + [] {
          std::string h;
          const char* d = "0123456789ABCDEF";
          // Writes each byte value as two hex digits, high half first: 171 gives 171 >> 4 = 10 and
          // 171 & 15 = 11, so "AB". The 512 digits become 256 bytes, which fit in VARBINARY(300).
          for (int i = 0; i < 256; ++i) {
              h += d[i >> 4];
              h += d[i & 15];
          }
          return h;
      }() + "'), UNHEX(REPEAT('00FF5C27220D0A1A', 100)), REPEAT(UNHEX('DEADBEEF'), 100000), 'ç', 'x,z', "
      "'{\"a\": [1, \"ş\"]}', ST_GeomFromText('POINT(1 2)'), 7, 'ğ')");
    // Empty strings here and NULLs in row 3 must stay distinct after a restore. The half second is
    // stored as .500000 in DATETIME(6).
    x("INSERT INTO `all types` (id, d, dt, ts, vc, vb, bl) VALUES (2, '2024-02-29', '2024-01-31 13:05:00.5', "
      "'2024-01-31 13:05:00', '', '', '')");
    x("INSERT INTO `all types` (id) VALUES (3)");
    x("CREATE TABLE `1st-table` (`key` INT PRIMARY KEY AUTO_INCREMENT, `order` VARCHAR(20)) DEFAULT CHARSET=utf8mb4");
    // The 0 must stay 0. If it were replaced by the next automatic value it would become 1 and
    // collide with the explicit 1 that follows.
    x("INSERT INTO `1st-table` VALUES (0, 'sıfır'), (1, 'bir'), (2, NULL)");
    x("CREATE TABLE hareket (id INT PRIMARY KEY, tutar DECIMAL(12,2), log VARCHAR(60)) DEFAULT CHARSET=utf8mb4");
    std::string rows;
    // Builds one multi-row VALUES list; the comma goes before each row except the first. It starts
    // (1,1.25,'satır 1'),(2,2.25,'satır 2').
    for (int i = 1; i <= 3000; ++i) rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(i) + "," +
                                            std::to_string(i) + ".25,'satır " + std::to_string(i) + "')";
    x("INSERT INTO hareket VALUES " + rows);
    // A table without rows still has to come back, with its definition and a row count of 0.
    x("CREATE TABLE bos (id INT)");
    x("CREATE PROCEDURE toplam(IN p INT, OUT s DECIMAL(14,2))\nBEGIN\n  DECLARE i INT DEFAULT 0;\n"
      "  SELECT SUM(tutar) INTO s FROM hareket WHERE id <= p;\n  IF s IS NULL THEN\n    SET s = 0;\n  END IF;\nEND");
    x("CREATE FUNCTION selam(ad VARCHAR(20)) RETURNS VARCHAR(40) DETERMINISTIC\nBEGIN\n"
      "  RETURN CONCAT('Merhaba; ', ad);\nEND");
    // The triggers are created after the rows are inserted, so they do not fire while the fixture
    // is being filled.
    x("CREATE TRIGGER hareket_bi BEFORE INSERT ON hareket FOR EACH ROW\nBEGIN\n"
      "  IF NEW.log IS NULL THEN SET NEW.log = 'yok'; END IF;\nEND");
    x("CREATE TRIGGER hareket_au AFTER UPDATE ON hareket FOR EACH ROW SET @son = NEW.id");
}

// Runs a shell command line; returns its exit code.
int Shell(const std::string& line) {
    const int rc = std::system(line.c_str());
    // std::system returns a wait status, not the exit code itself. A shell that did not end
    // normally gives -1, which none of the expected codes equals.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ClientArgs() {
    // The MariaDB tools accept --no-defaults only as the first option, so this text must directly
    // follow the program name. The TCP setting matters when the host is localhost, where the
    // client would otherwise use the local socket.
    return "--no-defaults --protocol=tcp -h" + testdb::Host() + " -P" + std::to_string(testdb::Port()) + " -uroot";
}

}  // namespace

TEST(RoundTripTest, DumpWriterScriptRestoredWithRestoreFromFile) {
    auto root = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*root);
    CreateFixture(*root, scratch.name());
    const auto before = Snapshot(*root, scratch.name());
    // Guards against a comparison of two empty databases, which would pass without proving
    // anything.
    ASSERT_EQ(before.at("rows hareket"), "3000");

    // Backup as the backup run does it.
    ScriptFile file("");
    {
        // `d` holds a raw pointer to this connection, so the connection is declared first and
        // destroyed last. The block ends both before the database is dropped.
        auto con = testdb::RootConnection(scratch.name());
        con->Charset = "utf8mb4";
        dump::TMySQLDump d;
        d.SetConnection(con.get());
        d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doTriggers});
        d.MySQLOptions().SetDisableKeys(true);
        d.MySQLOptions().SetCommitBatchSize(50);
        d.BackupToFile(file.path(), "");
    }
    root->ExecSQL("DROP DATABASE `" + scratch.name() + "`");

    // The scratch database no longer exists at this point, so the connection opens on another one.
    // The script itself has to create and select the database it restores.
    auto con = RestoreConnection("mysql");
    dump::TMySQLDump d;
    d.SetConnection(con.get());
    std::vector<std::string> errors;
    // Continuing after an error collects the failures of the whole script instead of stopping at
    // the first, and the snapshot comparison still runs.
    d.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string&, script::TErrorAction& a) {
        errors.push_back(e.what());
        a = script::eaContinue;
    };
    // Starting at -1 lets a first report of 0 pass the check that progress never goes back. It
    // also makes the final check for 100 fail if no progress is reported.
    int last = -1;
    d.OnRestoreProgress = [&](dump::TBaseDump&, int p) {
        EXPECT_GE(p, last);
        last = p;
    };
    d.RestoreFromFile(file.path());
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(last, 100);
    ExpectSame(before, Snapshot(*root, scratch.name()));
    // The routines work.
    EXPECT_EQ(Scalar(*root, "SELECT `" + scratch.name() + "`.selam('Dünya')"), "Merhaba; Dünya");
}

TEST(PeerTest, MariadbDumpScriptGivesTheSameDatabaseAsTheClient) {
    auto root = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*root);
    CreateFixture(*root, scratch.name());
    root->ExecSQL("USE `" + scratch.name() + "`");
    // Snapshot leaves views out, so this one is compared by its row count. Each `tutar` is the id
    // plus 0.25, so id 2000 already qualifies (2000.25 > 2000) and the view has 1001 rows, ids
    // 2000 to 3000.
    root->ExecSQL(std::string("CREATE VIEW buyuk AS SELECT id, tutar FROM hareket WHERE tutar > 2000"));
    const auto original = Snapshot(*root, scratch.name());

    ScriptFile file("");
    // With --databases the dump contains CREATE DATABASE and USE. Both restores below need them,
    // since each starts after the database was dropped.
    ASSERT_EQ(Shell("mariadb-dump " + ClientArgs() + " --routines --triggers --databases " + scratch.name() +
                    " --result-file='" + file.path() + "' 2>/dev/null"),
              0);

    // sqlrun
    root->ExecSQL("DROP DATABASE `" + scratch.name() + "`");
    // Assignments placed before a command apply to that command only. The trailing space ends the
    // empty password and separates it from whatever follows.
    const std::string env = "DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
                            " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= ";
    const std::string err = file.path() + ".err";
    EXPECT_EQ(Shell(env + "'" + std::string(SQLRUN_PATH) + "' '" + file.path() + "' 2>'" + err + "'"), 0);
    std::ifstream errFile(err);
    const std::string errText((std::istreambuf_iterator<char>(errFile)), {});
    EXPECT_EQ(errText.find("failed"), std::string::npos) << errText;
    std::filesystem::remove(err);
    // Both restores write to the same database name, so this result and the view count must be
    // read before the next DROP DATABASE.
    const auto ours = Snapshot(*root, scratch.name());
    const std::string ourView = Scalar(*root, "SELECT COUNT(*) FROM `" + scratch.name() + "`.buyuk");

    // the server's own client
    root->ExecSQL("DROP DATABASE `" + scratch.name() + "`");
    ASSERT_EQ(Shell("mariadb " + ClientArgs() + " < '" + file.path() + "'"), 0);
    const auto theirs = Snapshot(*root, scratch.name());
    ExpectSame(theirs, ours);
    EXPECT_EQ(ourView, Scalar(*root, "SELECT COUNT(*) FROM `" + scratch.name() + "`.buyuk"));
    // And both equal the original data.
    for (const auto& [k, v] : original) {
        // Searching backwards from position 0 can match only at the start of the key, which makes
        // this a prefix test. Only checksums are held against the original; definitions, routines
        // and triggers are compared between the two restores above.
        if (k.rfind("checksum ", 0) == 0) {
            EXPECT_EQ(v, ours.at(k)) << k;
        }
    }
}

// ---- sqlrun exit codes and reports ---------------------------------------------------------------

namespace {

// How sqlrun gets the script.
enum class Given {
    File,
    Archive,                // a backup archive holding the script under the archive's name
    ArchiveWithoutScript,   // a backup archive holding the script under another name
    CutArchive,             // a backup archive cut short
};

struct SqlrunCase {
    const char* name;
    std::string script;        // "@DB@" stands for the scratch database; empty: no file is written
    // Appended after the default settings on the command line, so a repeated name wins:
    // DORSAN_DB_PORT=1 here replaces the real port.
    std::string env;           // extra environment settings
    // The cases fix these codes: 0 for success, 1 when statements failed but the run went on, 2
    // for wrong usage or a bad setting, 3 for no connection, 4 when the script cannot be read.
    // Code 4 can come late: with the unreadable character, the row inserted before it remains.
    int exitCode;
    // Each text must occur somewhere in the error output. "@OFFSET@" stands for the position of
    // the statement on the table `missing`.
    std::vector<std::string> stderrHas;
    // An empty list skips the check, so it does not assert that the table is empty.
    std::vector<std::string> rows;  // ids in t afterwards (when the table exists)
    Given given = Given::File;
};

// The archive sqlrun is given for `c`, made beside `script`.
std::string MakeArchive(const SqlrunCase& c, const std::string& script, const std::string& scriptPath) {
    const std::string zip = scriptPath + ".zip";
    const std::string entry = c.given == Given::ArchiveWithoutScript ? "other.sql" : archive::ScriptEntryName(zip);
    EXPECT_TRUE(archive::AddEntry(zip, entry, script).ok());
    // A zip file ends with its directory of entries and an end record. Dropping the last 30 bytes
    // damages that part and leaves the stored script data whole.
    if (c.given == Given::CutArchive) std::filesystem::resize_file(zip, std::filesystem::file_size(zip) - 30);
    return zip;
}

class SqlrunTest : public ::testing::TestWithParam<SqlrunCase> {};

std::string Replace(std::string s, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains `what` is not
    // replaced again. `what` must not be empty, because an empty text is found at every position.
    for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += with.size()) s.replace(p, what.size(), with);
    return s;
}

const std::string kTable = "USE `@DB@`;\r\nCREATE TABLE t (id INT PRIMARY KEY);\r\n";

}  // namespace

TEST_P(SqlrunTest, ExitCodeAndReport) {
    const SqlrunCase& c = GetParam();
    auto root = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*root);
    const std::string script = Replace(c.script, "@DB@", scratch.name());
    ScriptFile file(script);
    // For an empty script the path gets a suffix under which nothing is written, which gives
    // sqlrun a file that does not exist.
    const std::string path = c.script.empty()             ? file.path() + ".missing"
                             : c.given == Given::File ? file.path()
                                                      : MakeArchive(c, script, file.path());
    const std::string err = file.path() + ".err";
    const std::string env = "DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
                            " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= " + c.env + " ";
    EXPECT_EQ(Shell(env + "'" + std::string(SQLRUN_PATH) + "' '" + path + "' 2>'" + err + "'"), c.exitCode);
    std::ifstream errFile(err);
    std::string errText((std::istreambuf_iterator<char>(errFile)), {});
    // Puts the marker back in place of the real database name, so the expected texts can be
    // written without knowing that name.
    errText = Replace(errText, scratch.name(), "@DB@");
    // Measured in the script after substitution, because the length of the database name shifts
    // the position. In cases without that statement the number is meaningless, but their expected
    // texts do not use it.
    const std::string offset = std::to_string(script.find("INSERT INTO missing"));
    for (const auto& s : c.stderrHas) {
        EXPECT_NE(errText.find(Replace(s, "@OFFSET@", offset)), std::string::npos) << s << "\n" << errText;
    }
    std::filesystem::remove(err);
    if (c.given != Given::File) std::filesystem::remove(path);
    if (!c.rows.empty()) {
        EXPECT_EQ(Column(*root, "SELECT id FROM `" + scratch.name() + "`.t ORDER BY id"), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlrunTest,
    ::testing::Values(
        SqlrunCase{"Success", kTable + "INSERT INTO t VALUES (1);\r\n", "", 0, {"sqlrun: 100%"}, {"1"}},
        SqlrunCase{"FailingStatementIsReportedAndTheRestoreGoesOn",
                   kTable + "INSERT INTO t VALUES (1);\r\nINSERT INTO missing VALUES (2);\r\nINSERT INTO t VALUES (3);\r\n",
                   "", 1,
                   {"statement at line 4 (offset @OFFSET@) failed: error 1146: Table '@DB@.missing' doesn't exist",
                    "INSERT INTO missing VALUES (2)", "1 statement(s) failed", "sqlrun: 100%"},
                   {"1", "3"}},
        // Another program's dump of one database names none: it fails as in the server's client,
        // where it would otherwise replace tables of the system database.
        SqlrunCase{"ScriptThatNamesNoDatabase", "CREATE TABLE sqlrun_no_database (id INT);\r\n", "", 1,
                   {"error 1046: No database selected", "1 statement(s) failed"}, {}},
        SqlrunCase{"MissingFile", "", "", 4, {"Cannot open file"}, {}},
        SqlrunCase{"UnreadableCharacter", kTable + "INSERT INTO t VALUES (1);\r\n\x01;\r\nINSERT INTO t VALUES (2);\r\n",
                   "", 4, {"The unknown symbol $0001"}, {"1"}},
        SqlrunCase{"NoServer", kTable, "DORSAN_DB_PORT=1", 3, {"cannot connect"}, {}},
        SqlrunCase{"BadPortSetting", kTable, "DORSAN_DB_PORT=abc", 2, {"DORSAN_DB_PORT"}, {}},
        SqlrunCase{"ScriptOfAnArchive", kTable + "INSERT INTO t VALUES (1);\r\nINSERT INTO t VALUES (2);\r\n", "", 0,
                   {"sqlrun: 100%"}, {"1", "2"}, Given::Archive},
        SqlrunCase{"ArchiveWithoutItsScript", kTable, "", 4, {"sqlrun: No entry"}, {}, Given::ArchiveWithoutScript},
        SqlrunCase{"ArchiveCutShort", kTable, "", 4, {"sqlrun: Damaged archive"}, {}, Given::CutArchive}),
    [](const ::testing::TestParamInfo<SqlrunCase>& i) { return std::string(i.param.name); });

TEST(SqlrunUsageTest, WithoutFileNameItShowsTheUsage) {
    // No argument and two arguments are both refused: sqlrun takes exactly one file name.
    EXPECT_EQ(Shell("'" + std::string(SQLRUN_PATH) + "' 2>/dev/null"), 2);
    EXPECT_EQ(Shell("'" + std::string(SQLRUN_PATH) + "' a b 2>/dev/null"), 2);
}
