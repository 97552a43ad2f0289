// Restores of the dump writer's own scripts against the sandbox server: frames joined into fewer
// transactions, data blocks on further connections, and what stays as a statement-by-statement run
// has it (the data, failures at their positions on the calling thread, the error actions, rows that
// a rolled-back transaction took with it). Also a stream that can only be read forward.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "dump/MySQLDump.h"
#include "dump/RestoreRouter.h"
#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "restore/RestoreFixture.h"
#include "restore/RestoreHelpers.h"
#include "script/BaseScript.h"

using namespace restoretest;

namespace {

// A script in the dump writer's format: its header and start settings, then what the test adds.
class OwnScript {
public:
    explicit OwnScript(bool header = true, bool startSettings = true) {
        if (header) {
            Line("-- Dump writer version: 1.0.0");
            Line("-- MySQL server version: 10.11.19-MariaDB");
            Line("-- MySQL client version: 3.3.8");
            Line("-- Script date 15.01.2026 09:30:05");
            Line("-- " + std::string(70, '-') + " ");
            Line("-- Server: 127.0.0.1");
            Line("-- Database: test");
            Line("");
        }
        if (!startSettings) return;
        Line("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;");
        Line("/*!40101 SET NAMES utf8mb4 */;");
        Line("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
        Line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
        Line("/*!50002 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES' */;");
        Line("/*M!100201 SET @OLD_CHECK_CONSTRAINT_CHECKS=@@CHECK_CONSTRAINT_CHECKS, CHECK_CONSTRAINT_CHECKS=0 */;");
        Line("/*!50500 SET @OLD_INNODB_STRICT_MODE=@@INNODB_STRICT_MODE, INNODB_STRICT_MODE=0 */;");
        Line("/*M!101100 SET @OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@@EXPLICIT_DEFAULTS_FOR_TIMESTAMP, "
             "EXPLICIT_DEFAULTS_FOR_TIMESTAMP=1 */;");
    }
    OwnScript& Line(const std::string& s) {
        text += s + "\r\n";
        return *this;
    }
    OwnScript& Structure(const std::string& table, const std::string& columns) {
        Line("-- ").Line("-- Table structure for table " + table).Line("-- ").Line("");
        Line("DROP TABLE IF EXISTS " + table + ";");
        return Line("CREATE TABLE " + table + " (" + columns + ") ENGINE=InnoDB;").Line("");
    }
    // The data block: one frame (BEGIN, INSERT, COMMIT) per entry of `frames` (its row list).
    OwnScript& Data(const std::string& table, const std::vector<std::string>& frames) {
        Line("-- ").Line("-- Dumping data for table " + table).Line("-- ").Line("");
        Line("LOCK TABLES " + table + " WRITE;");
        Line("/*!40000 ALTER TABLE " + table + " DISABLE KEYS */;");
        for (const std::string& rows : frames) Line("BEGIN;").Line("INSERT INTO " + table + " VALUES").Line(rows + ";").Line("COMMIT;");
        Line("/*!40000 ALTER TABLE " + table + " ENABLE KEYS */;");
        return Line("UNLOCK TABLES;").Line("");
    }
    OwnScript& End() {
        Line("/*M!100201 SET CHECK_CONSTRAINT_CHECKS=@OLD_CHECK_CONSTRAINT_CHECKS */;");
        Line("/*!50500 SET INNODB_STRICT_MODE=@OLD_INNODB_STRICT_MODE */;");
        Line("/*M!101100 SET EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP */;");
        Line("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
        return Line("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
    }
    std::string text;
};

// `count` frames of `perFrame` rows (id, text) from id `first` on.
std::vector<std::string> Frames(int first, int count, int perFrame) {
    std::vector<std::string> frames;
    int id = first;
    for (int f = 0; f < count; ++f) {
        std::string rows;
        for (int r = 0; r < perFrame; ++r, ++id)
            rows += std::string(r ? ",\r\n" : "") + " (" + std::to_string(id) + ",'satır " + std::to_string(id) + " ''ü''')";
        frames.push_back(rows);
    }
    return frames;
}

const char* const kColumns = "id INT NOT NULL PRIMARY KEY, s VARCHAR(60) CHARACTER SET utf8mb4";

// The second column of the first row (SHOW CREATE TABLE's text, CHECKSUM TABLE's sum).
std::string SecondColumn(db::TMySQLConnection& con, const std::string& sql) {
    db::TMySQLQuery q(con);
    q.SetSQL(sql);
    q.Open(true);
    const std::string value = q.Eof() ? std::string() : q.AsString(1);
    q.Close();
    return value;
}

// The dump writer's backup of the database `source` is connected to: `objects`, the keys disabled
// around each table's rows, frames of `batch` rows.
std::string BackupOf(db::TMySQLConnection& source, dump::TMySQLDumpObjects objects, int batch) {
    dump::TMySQLDump writer;
    writer.SetConnection(&source);
    writer.SetObjects(std::move(objects));
    writer.MySQLOptions().SetDisableKeys(true);
    writer.MySQLOptions().SetCommitBatchSize(batch);
    std::ostringstream out;
    writer.BackupToStream(out, "");
    writer.SetConnection(nullptr);
    return out.str();
}

// Line (0-based) of a position in a text with CR LF line ends.
std::int64_t LineOf(const std::string& text, std::size_t pos) {
    std::int64_t line = 0;
    for (std::size_t i = 0; i < pos; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

class OwnScriptRestoreTest : public RestoreFixture {
protected:
    std::vector<std::string> Ids(const std::string& table) {
        return Column(*root, "SELECT id FROM `" + scratch->name() + "`." + table + " ORDER BY id");
    }
    std::int64_t SessionStatus(const std::string& name) {
        db::TMySQLQuery q(*con);
        q.SetSQL("SHOW SESSION STATUS LIKE '" + name + "'");
        q.Open(true);
        const std::int64_t n = q.Eof() ? -1 : std::stoll(q.AsString(1));
        q.Close();
        return n;
    }
    // Restores `file` with the dump's settings; the statements that failed.
    std::vector<std::u16string> RestoreNotingFailures(const ScriptFile& file) {
        std::vector<std::u16string> failed;
        dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string& sql, script::TErrorAction&) {
            failed.push_back(sql);
        };
        dump.RestoreFromFile(file.path());
        dump.OnError = nullptr;
        return failed;
    }
    // Connections whose current database is the scratch database (the restore's own included);
    // a closed connection leaves the list a moment after it is closed.
    std::int64_t ConnectionsAfterRestore() {
        const std::string sql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + scratch->name() + "'";
        std::int64_t n = 0;
        for (int i = 0; i < 100; ++i) {
            n = std::stoll(Scalar(*root, sql));
            if (n <= 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return n;
    }

};

class JobsTest : public OwnScriptRestoreTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// The same script restored with each number of jobs gives the data a statement-by-statement restore
// gives; a trigger created after the data never fires for the restored rows; with one job the data
// of each table is committed once, and no further connection outlives the restore.
TEST_P(JobsTest, SameDataAsStatementByStatement) {
    const int jobs = GetParam();
    auto script = [](bool header) {
        OwnScript s(header);
        s.Structure("a", kColumns).Data("a", Frames(1, 30, 20));
        s.Structure("b", kColumns).Data("b", Frames(1, 10, 7));
        s.Structure("c", kColumns).Data("c", Frames(1, 1, 1));
        s.Line("CREATE VIEW v AS SELECT COUNT(*) AS n FROM a;");
        s.Line("CREATE TRIGGER b_bi BEFORE INSERT ON b FOR EACH ROW SET NEW.s = CONCAT(NEW.s, '!');");
        return s.End().text;
    };
    // The reference: the same statements without the dump writer's header, sent one by one.
    testdb::ScratchDatabase reference(*root, testdb::UniqueName("ref"));
    {
        auto refCon = RestoreConnection(reference.name());
        dump::TMySQLDump plain;
        plain.SetConnection(refCon.get());
        ScriptFile file(script(false));
        plain.RestoreFromFile(file.path());
    }

    ScriptFile file(script(true));
    dump.RestoreJobs = jobs;
    int errors = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++errors;
    };
    const std::int64_t commits = SessionStatus("Com_commit");
    dump.RestoreFromFile(file.path());
    const std::int64_t ownCommits = SessionStatus("Com_commit") - commits;

    EXPECT_EQ(errors, 0);
    for (const char* table : {"a", "b", "c"}) {
        const std::string rows = std::string("SELECT CONCAT(id, ':', HEX(s)) FROM `%s`.") + table + " ORDER BY id";
        auto in = [&](const std::string& db) { return rows.substr(0, rows.find("%s")) + db + rows.substr(rows.find("%s") + 2); };
        const std::vector<std::string> restored = Column(*root, in(scratch->name()));
        EXPECT_FALSE(restored.empty()) << table;
        EXPECT_EQ(restored, Column(*root, in(reference.name()))) << table;
    }
    EXPECT_EQ(Scalar(*root, "SELECT n FROM `" + scratch->name() + "`.v"), "600");
    EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM `" + scratch->name() + "`.b WHERE s LIKE '%!'"), "0");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    if (jobs == 1) {
        EXPECT_EQ(ownCommits, 3);  // one transaction per table instead of 41
    } else {
        EXPECT_EQ(ownCommits, 0);  // the data went to the further connections
    }
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobsTest, ::testing::Values(1, 2, 3));

// Each further connection gets the script's settings that came before the first data block: with
// NO_AUTO_VALUE_ON_ZERO an id 0 stays 0, and a TIMESTAMP is read in the script's time zone.
TEST_F(OwnScriptRestoreTest, FurtherConnectionsGetTheScriptsSessionSettings) {
    OwnScript s;
    s.Line("/*!40103 SET TIME_ZONE='+05:00' */;");
    s.Structure("t", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, ts TIMESTAMP NULL");
    s.Structure("u", kColumns);
    s.Data("t", {" (0,'2024-01-01 12:00:00'),\r\n (7,'2024-06-01 00:30:00')"});
    s.Data("u", Frames(1, 3, 2));
    ScriptFile file(s.End().text);
    dump.RestoreJobs = 2;
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Ids("t"), (std::vector<std::string>{"0", "7"}));
    EXPECT_EQ(Column(*root, "SELECT UNIX_TIMESTAMP(ts) FROM `" + scratch->name() + "`.t ORDER BY id"),
              (std::vector<std::string>{"1704092400", "1717183800"}));
    EXPECT_EQ(Ids("u").size(), 6u);
}

// While a further connection loads a table the script's connection waits for it before the next
// table's structure (and the further connections wait while it runs that): a server that ends
// sessions idle for a moment (the caller's session has wait_timeout 1 here) ends none of them
// halfway. The script's connection has its own limit back afterwards.
TEST_F(OwnScriptRestoreTest, NoConnectionIsEndedAsIdleWhileTheOthersWork) {
    con->ExecSQL(std::string_view("SET SESSION wait_timeout = 1"));
    OwnScript s;
    s.Structure("a", kColumns);
    s.Line("CREATE TRIGGER a_slow BEFORE INSERT ON a FOR EACH ROW SET NEW.s = CONCAT(NEW.s, SLEEP(0.5));");
    s.Data("a", Frames(1, 1, 4));
    s.Structure("b", kColumns).Data("b", Frames(1, 2, 3));
    ScriptFile file(s.End().text);
    dump.RestoreJobs = 2;
    int errors = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string&, script::TErrorAction&) {
        ADD_FAILURE() << e.what();
        ++errors;
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Ids("a").size(), 4u);
    EXPECT_EQ(Ids("b").size(), 6u);
    EXPECT_EQ(Scalar(*con, "SELECT @@session.wait_timeout"), "1");
}

// A program's restore session (dump::SetRestoreSession) waits before its first statement while the
// safety copy of a large database is made: one that the server would end after a second idle is
// still there after two.
TEST_F(OwnScriptRestoreTest, TheRestoreSessionOutlastsAShortIdleLimit) {
    con->ExecSQL(std::string_view("SET SESSION wait_timeout = 1"));
    dump::SetRestoreSession(*con);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(Scalar(*con, "SELECT 1"), "1");
}

// ---- The session of the further connections -------------------------------------------------------

namespace {

// Each row records the session its INSERT ran in.
const char* const kSessionColumns =
    "blk INT, cid BIGINT, tz VARCHAR(64), coll VARCHAR(64), mode VARCHAR(512), fk INT, uc INT, csc VARCHAR(64)";
std::string SessionRow(int block) {
    return " (" + std::to_string(block) +
           ", CONNECTION_ID(), @@session.time_zone, @@session.collation_connection, @@session.sql_mode, "
           "@@session.foreign_key_checks, @@session.unique_checks, @@session.character_set_client)";
}
const char* const kSessionOfRow = "CONCAT_WS('|', blk, tz, coll, mode, fk, uc, csc)";

}  // namespace

// The further connections have the session of the script's own connection: the settings its caller
// made before the restore (collation, time zone, unique checks), the script's start settings, and
// every SET of the script before each block (a routine's or trigger's own SQL mode block and a time
// zone set after the first data block included). The routine blocks, one of them in hexadecimal,
// and the trigger block run as barriers: every block still loads on a further connection.
TEST_F(OwnScriptRestoreTest, FurtherConnectionsHaveTheSessionOfTheScriptsConnection) {
    con->ExecSQL(std::string_view("SET time_zone = '+08:00', unique_checks = 0"));  // collation: utf8mb4_turkish_ci
    OwnScript s(true, false);
    s.Line("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
    s.Line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
    s.Line("/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;");
    s.Line("DELIMITER $$");
    s.Line("/*!50003 SET @OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE='ANSI_QUOTES', @OLD_OBJECT_TIME_ZONE=@@TIME_ZONE, "
           "TIME_ZONE='-02:00' */ $$");
    s.Line("CREATE PROCEDURE p() SELECT 1 $$");
    s.Line("/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE, TIME_ZONE=@OLD_OBJECT_TIME_ZONE */ $$");
    s.Line("EXECUTE IMMEDIATE 0x" + Hex("CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN 1") + " $$");
    s.Line("DELIMITER ;");
    for (const char* t : {"s1", "s2", "s3"}) s.Structure(t, kSessionColumns);
    s.Data("s1", {SessionRow(1), SessionRow(2)});
    s.Data("s2", {SessionRow(3)});
    s.Line("DELIMITER $$");
    s.Line("/*!50003 SET @OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE='STRICT_ALL_TABLES' */ $$");
    s.Line("CREATE TRIGGER s1_bi BEFORE INSERT ON s1 FOR EACH ROW SET NEW.blk = -NEW.blk $$");
    s.Line("/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE */ $$");
    s.Line("DELIMITER ;");
    s.Line("/*!40103 SET TIME_ZONE='+03:00' */;");
    s.Data("s3", {SessionRow(4)});
    ScriptFile file(s.text);
    dump.RestoreJobs = 2;
    int errors = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++errors;
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(errors, 0);

    const std::string session = "utf8mb4_turkish_ci|NO_AUTO_VALUE_ON_ZERO|0|0|utf8mb4";
    EXPECT_EQ(Scalar(*con, "SELECT CONCAT_WS('|', @@session.time_zone, @@session.collation_connection, @@session.sql_mode, "
                           "0 + @@session.foreign_key_checks, 0 + @@session.unique_checks, @@session.character_set_client)"),
              "+03:00|" + session);
    std::vector<std::string> rows;
    for (const char* t : {"s1", "s2", "s3"}) {
        for (const std::string& r : Column(*root, std::string("SELECT ") + kSessionOfRow + " FROM `" + scratch->name() +
                                                      "`." + t + " ORDER BY blk"))
            rows.push_back(r);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1|+00:00|" + session, "2|+00:00|" + session, "3|+00:00|" + session,
                                              "4|+03:00|" + session}));
    const std::string ownId = Scalar(*con, "SELECT CONNECTION_ID()");
    for (const char* t : {"s1", "s2", "s3"})
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM `" + scratch->name() + "`." + t + " WHERE cid = " + ownId), "0") << t;
    EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
                                scratch->name() + "'"),
              "2");
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// A backup of the dump writer with the backup run's settings (routines and triggers with their own
// SQL modes, a routine written in hexadecimal, an event, invisible columns, time stamps) restored
// with three jobs on a session in another time zone than the backup's: the same rows, moments and
// objects, and no data frame committed on the script's own connection.
TEST_F(OwnScriptRestoreTest, DumpWritersBackupComesBackTheSameOnFurtherConnections) {
    testdb::ScratchDatabase source(*root, testdb::UniqueName("src"));
    auto src = testdb::RootConnection(source.name());
    src->Charset = "utf8mb4";
    src->Connect();
    for (const char* sql : {
             "SET time_zone = '+05:30'",
             "CREATE TABLE ts (id INT PRIMARY KEY, t TIMESTAMP NULL, d DATETIME NULL, hidden INT INVISIBLE)",
             "INSERT INTO ts (id, t, d, hidden) VALUES (1, '2024-03-31 02:30:00', '2024-03-31 02:30:00', 7), "
             "(2, '2038-01-19 08:44:07', '2038-01-19 08:44:07', NULL), (3, NULL, NULL, 9)",
             "CREATE TABLE big (id INT PRIMARY KEY, s VARCHAR(40))",
             "INSERT INTO big SELECT seq, CONCAT('satır ', seq) FROM seq_1_to_3000",
             "CREATE TABLE small (id INT PRIMARY KEY)",
             "INSERT INTO small SELECT seq FROM seq_1_to_120",
             "SET sql_mode = 'NO_BACKSLASH_ESCAPES'",
             "CREATE FUNCTION f_esc() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'a\\'",
             "SET sql_mode = 'ANSI_QUOTES'",
             "CREATE TRIGGER big_bi BEFORE INSERT ON big FOR EACH ROW SET NEW.s = UPPER(NEW.s)",
             "SET sql_mode = DEFAULT",
             "CREATE EVENT e ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE DO DELETE FROM big",
         })
        src->ExecSQL(std::string_view(sql));
    const std::string script = BackupOf(
        *src, {dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews, dump::doTriggers, dump::doEvents}, 50);
    ASSERT_NE(script.find("EXECUTE IMMEDIATE"), std::string::npos);
    ASSERT_NE(script.find("TIME_ZONE='+00:00'"), std::string::npos);

    con->ExecSQL(std::string_view("SET time_zone = '-07:00'"));
    ScriptFile file(script);
    dump.RestoreJobs = 3;
    const std::int64_t commits = SessionStatus("Com_commit");
    const std::vector<std::u16string> failed = RestoreNotingFailures(file);
    EXPECT_TRUE(failed.empty()) << platform::Utf16ToUtf8(failed.front());
    EXPECT_EQ(SessionStatus("Com_commit") - commits, 0);

    auto both = [&](const std::string& sql) {
        auto in = [&](const std::string& db) {
            std::string q = sql;
            for (std::size_t at = q.find("%s"); at != std::string::npos; at = q.find("%s", at)) q.replace(at, 2, "`" + db + "`");
            return q;
        };
        EXPECT_EQ(Column(*root, in(scratch->name())), Column(*root, in(source.name()))) << sql;
    };
    both("SELECT CONCAT_WS('|', id, UNIX_TIMESTAMP(t), d, hidden) FROM %s.ts ORDER BY id");
    both("SELECT CONCAT(COUNT(*), '|', SUM(CRC32(CONCAT(id, s)))) FROM %s.big");
    both("SELECT COUNT(*) FROM %s.small");
    for (const std::string& db : {source.name(), scratch->name()}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(Scalar(*root, "SELECT `" + db + "`.f_esc()"), "a\\");
        EXPECT_EQ(Scalar(*root, "SELECT CONCAT_WS('|', SQL_MODE, ACTION_STATEMENT) FROM information_schema.TRIGGERS "
                                "WHERE TRIGGER_SCHEMA = '" + db + "'"),
                  "ANSI_QUOTES|SET NEW.s = UPPER(NEW.s)");
        EXPECT_EQ(Scalar(*root, "SELECT CONCAT_WS('|', SQL_MODE, EXECUTE_AT) FROM information_schema.EVENTS "
                                "WHERE EVENT_SCHEMA = '" + db + "'"),
                  Scalar(*root, "SELECT CONCAT_WS('|', SQL_MODE, EXECUTE_AT) FROM information_schema.EVENTS "
                                "WHERE EVENT_SCHEMA = '" + source.name() + "'"));
        EXPECT_EQ(Scalar(*root, "SELECT SQL_MODE FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" + db + "'"),
                  "NO_BACKSLASH_ESCAPES");
    }
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// The secondary keys of InnoDB tables are built after their rows: every table comes back with the
// keys it had, in their order, whatever their kinds, with one connection and with several. A table
// whose foreign key references a key being built waits for it; an AUTO_INCREMENT column keeps its
// key; a table without rows gets its keys too.
TEST_F(OwnScriptRestoreTest, SecondaryKeysBuiltAfterTheRowsGiveBackTheSameTables) {
    testdb::ScratchDatabase source(*root, testdb::UniqueName("src"));
    auto src = testdb::RootConnection(source.name());
    src->Connect();
    for (const char* sql : {
             "CREATE TABLE a_parent (id INT PRIMARY KEY, code INT, KEY code (code))",
             "INSERT INTO a_parent SELECT seq, seq FROM seq_1_to_20000",
             "CREATE TABLE b_child (id INT PRIMARY KEY, pcode INT, KEY pcode (pcode), "
             "CONSTRAINT fk_child FOREIGN KEY (pcode) REFERENCES a_parent (code))",
             "INSERT INTO b_child SELECT seq, seq FROM seq_1_to_500",
             "CREATE TABLE c_mixed (id INT PRIMARY KEY, a INT, b INT NOT NULL, c VARCHAR(100), d INT, f TEXT, "
             "g POINT NOT NULL, v INT AS (a + 1) VIRTUAL, e INT, KEY ka (a), UNIQUE KEY ub (b), KEY kc (c(10)) COMMENT 'x, (y)', "
             "FULLTEXT KEY ff (f), KEY kd (d DESC, a), SPATIAL KEY sg (g), KEY kv (v), KEY ke (e) IGNORED, UNIQUE KEY ue (e, d))",
             "INSERT INTO c_mixed (id, a, b, c, d, f, g, e) SELECT seq, seq % 7, seq, CONCAT('c', seq), seq % 11, "
             "CONCAT('metin ', seq), POINT(seq, seq), seq FROM seq_1_to_3000",
             "CREATE TABLE d_empty (id INT PRIMARY KEY, a INT, KEY a (a))",
             "CREATE TABLE e_auto (id INT NOT NULL AUTO_INCREMENT, a INT NOT NULL, PRIMARY KEY (a), KEY ai (a, id), KEY id (id), KEY z (a))",
             "INSERT INTO e_auto (a) SELECT seq FROM seq_1_to_300",
             "CREATE TABLE f_heap (a INT, b VARCHAR(10), KEY b (b))",
             "INSERT INTO f_heap SELECT seq, CONCAT('b', seq) FROM seq_1_to_300",
         })
        src->ExecSQL(std::string_view(sql));
    ScriptFile file(BackupOf(*src, {dump::doTables, dump::doData}, 200));

    const char* const tables[] = {"a_parent", "b_child", "c_mixed", "d_empty", "e_auto", "f_heap"};
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        dump.RestoreJobs = jobs;
        dump.RestorePartBytes = 20000;
        const std::vector<std::u16string> failed = RestoreNotingFailures(file);
        EXPECT_TRUE(failed.empty()) << platform::Utf16ToUtf8(failed.front());
        for (const char* t : tables) {
            SCOPED_TRACE(t);
            auto in = [&](const std::string& db) { return "`" + db + "`." + t; };
            EXPECT_EQ(SecondColumn(*root, "SHOW CREATE TABLE " + in(scratch->name())),
                      SecondColumn(*root, "SHOW CREATE TABLE " + in(source.name())));
            EXPECT_EQ(SecondColumn(*root, "CHECKSUM TABLE " + in(scratch->name()) + " EXTENDED"),
                      SecondColumn(*root, "CHECKSUM TABLE " + in(source.name()) + " EXTENDED"));
        }
    }
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// An account may carry a time limit for every statement (MAX_STATEMENT_TIME, a guard against
// runaway queries); building a table's keys after its rows is one long statement, on the script's
// connection and on the further ones, and the restore session lifts the limit for it.
TEST_F(OwnScriptRestoreTest, KeysAreBuiltWhateverTimeLimitTheAccountHas) {
    const std::string user = "slow_" + std::to_string(::getpid());
    root->ExecSQL("CREATE USER '" + user + "'@'127.0.0.1' WITH MAX_STATEMENT_TIME 0.02");
    root->ExecSQL("GRANT ALL ON `" + scratch->name() + "`.* TO '" + user + "'@'127.0.0.1'");
    platform::ScopeExit dropUser([&] { root->TryExecSQL("DROP USER '" + user + "'@'127.0.0.1'"); });
    OwnScript s;
    s.Structure("k", "id INT NOT NULL PRIMARY KEY, s VARCHAR(60), KEY s (s), KEY si (s, id)");
    s.Data("k", Frames(1, 60, 1000));
    ScriptFile file(s.End().text);
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        auto limited = testdb::RootConnection(scratch->name());
        limited->Username = user;
        limited->Charset = "utf8mb4";
        limited->Connect();
        ASSERT_NE(Scalar(*limited, "SELECT @@max_statement_time"), "0.000000");
        dump::SetRestoreSession(*limited);
        dump.SetConnection(limited.get());
        dump.RestoreJobs = jobs;
        const std::vector<std::u16string> failed = RestoreNotingFailures(file);
        dump.SetConnection(con.get());
        EXPECT_TRUE(failed.empty()) << platform::Utf16ToUtf8(failed.front());
        // With further connections the keys were built on one of them.
        EXPECT_EQ(SecondColumn(*limited, "SHOW SESSION STATUS LIKE 'Com_alter_table'") == "0", jobs > 1);
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                                    scratch->name() + "' AND TABLE_NAME = 'k' AND INDEX_NAME IN ('s', 'si')"),
                  "3");
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM `" + scratch->name() + "`.k"), "60000");
    }
}

// Random tables (mostly InnoDB, some MyISAM) with random keys of every kind: plain, unique (by
// hash on a TEXT column), full-text, spatial, on a prefix, descending, on a virtual column, ignored,
// commented, the AUTO_INCREMENT column's wherever it stands, and foreign keys between the tables;
// also CHECK constraints and invisible columns among them. Backed up by the
// dump writer and restored with one and with three connections, every table comes back with its
// definition and its rows.
TEST_F(OwnScriptRestoreTest, RandomTablesAndKeysComeBackTheSame) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const auto chance = [&](int percent) { return pick(100) < percent; };
        testdb::ScratchDatabase source(*root, testdb::UniqueName("src"));
        auto src = testdb::RootConnection(source.name());
        src->Charset = "utf8mb4";
        src->Connect();
        src->ExecSQL(std::string_view("SET foreign_key_checks = 0"));
        const char* const kinds[] = {"INT", "BIGINT", "VARCHAR(40)", "TEXT", "DATE", "DECIMAL(10,2)", "POINT NOT NULL", "CHAR(5)"};
        const char* const values[] = {"seq * 3 % 1000", "seq * 7 % 100003", "CONCAT('v', seq % 977)", "REPEAT('ş', seq % 13)",
                                      "'2026-01-01' + INTERVAL (seq % 400) DAY", "seq / 7", "POINT(seq, seq % 10)",
                                      "LEFT(MD5(seq), 5)"};
        std::vector<std::string> made;  // the tables created
        for (int t = 0; t < 16; ++t) {
            const std::string name = "s" + std::to_string(seed) + "_t" + std::to_string(t);
            std::vector<int> cols(static_cast<std::size_t>(2 + pick(5)));
            for (int& k : cols) k = pick(8);
            const bool autoIncrement = chance(40), virtualColumn = chance(30);
            if (autoIncrement) cols[0] = 0;
            std::vector<std::string> defs, keys;
            for (std::size_t c = 0; c < cols.size(); ++c)
                defs.push_back("`c" + std::to_string(c) + "` " + kinds[cols[c]] + (c == 0 && autoIncrement ? " NOT NULL AUTO_INCREMENT" : ""));
            if (virtualColumn) defs.push_back("`vv` INT AS (LENGTH(`c1`)) VIRTUAL");
            if (chance(25)) defs.push_back("`inv` INT INVISIBLE DEFAULT 7 COMMENT 'KEY (x), INDEX y'");
            const auto indexable = [&](std::size_t c) { return cols[c] != 3 && cols[c] != 6; };
            if (chance(80) && indexable(0)) keys.push_back("PRIMARY KEY (`c0`)");
            else if (autoIncrement) keys.push_back("KEY `ak` (`c0`)");
            for (int k = pick(6); k > 0; --k) {
                const std::size_t c = static_cast<std::size_t>(pick(static_cast<int>(cols.size())));
                const std::string col = "`c" + std::to_string(c) + "`";
                const int kind = pick(6);  // 0-2 plain, 3 unique, 4 full-text, 5 spatial
                std::string key;
                if (cols[c] == 6) {
                    key = "SPATIAL KEY `k" + std::to_string(k) + "` (" + col + ")";
                } else if (kind == 4 && (cols[c] == 2 || cols[c] == 3 || cols[c] == 7)) {
                    key = "FULLTEXT KEY `k" + std::to_string(k) + "` (" + col + ")";
                } else if (kind == 3) {  // on TEXT: a unique key by hash
                    key = "UNIQUE KEY `k" + std::to_string(k) + "` (" + col + ")";
                } else {
                    std::string parts = cols[c] == 3 ? col + "(8)" : col;
                    const std::size_t other = static_cast<std::size_t>(pick(static_cast<int>(cols.size())));
                    if (other != c && indexable(other) && chance(30)) parts += ", `c" + std::to_string(other) + "`" + (chance(30) ? " DESC" : "");
                    if (virtualColumn && chance(25)) parts = "`vv`";
                    key = std::string(chance(50) ? "KEY" : "INDEX") + " `k" + std::to_string(k) + "` (" + parts + ")" +
                          (chance(20) ? " COMMENT 'a, (b)'" : chance(20) ? " IGNORED" : "");
                }
                keys.push_back(key);
            }
            if (chance(25)) keys.push_back("CONSTRAINT `chk" + std::to_string(t) + "` CHECK (`c0` IS NOT NULL OR `c1` IS NULL)");
            if (!made.empty() && chance(20))
                keys.push_back("CONSTRAINT `" + name + "_fk` FOREIGN KEY (`c0`) REFERENCES `" +
                               made[static_cast<std::size_t>(pick(static_cast<int>(made.size())))] + "` (`c0`)");
            std::string create = "CREATE TABLE `" + name + "` (";
            for (std::size_t i = 0; i < defs.size() + keys.size(); ++i)
                create += (i ? ", " : "") + (i < defs.size() ? defs[i] : keys[i - defs.size()]);
            create += std::string(") ENGINE=") + (chance(85) ? "InnoDB" : "MyISAM");
            try {
                src->ExecSQL(std::string_view(create));
            } catch (const std::exception&) {
                continue;  // a combination the server refuses (a foreign key without a matching key)
            }
            made.push_back(name);
            const int rows = std::array{0, 5, 200, 3000}[static_cast<std::size_t>(pick(4))];
            if (rows == 0) continue;
            std::string insert = "INSERT IGNORE INTO `" + name + "` (", select;
            for (std::size_t c = 0; c < cols.size(); ++c) {
                insert += (c ? ", `c" : "`c") + std::to_string(c) + "`";
                select += std::string(c ? ", " : "") + (c == 0 && autoIncrement ? "NULL" : values[cols[c]]);
            }
            src->ExecSQL(insert + ") SELECT " + select + " FROM seq_1_to_" + std::to_string(rows));
        }
        ASSERT_GE(made.size(), 10u);

        ScriptFile file(BackupOf(*src, {dump::doTables, dump::doData}, 100));
        const auto state = [&](const std::string& db, std::size_t t) {
            const std::string table = "`" + db + "`.`" + made[t] + "`";
            std::vector<std::string> rows = Column(*root, "SELECT CONCAT_WS('|', " +
                                                              Scalar(*root, "SELECT GROUP_CONCAT(CONCAT('QUOTE(`', COLUMN_NAME, '`)') "
                                                                            "ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                                                                            "WHERE TABLE_SCHEMA = '" + db + "' AND TABLE_NAME = '" + made[t] + "'") +
                                                              ") AS r FROM " + table + " ORDER BY r");
            rows.insert(rows.begin(), SecondColumn(*root, "SHOW CREATE TABLE " + table));
            return rows;
        };
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(jobs);
            dump.RestoreJobs = jobs;
            dump.RestorePartBytes = 30000;
            const std::vector<std::u16string> failed = RestoreNotingFailures(file);
            EXPECT_TRUE(failed.empty()) << platform::Utf16ToUtf8(failed.front());
            for (std::size_t t = 0; t < made.size(); ++t) {
                SCOPED_TRACE(made[t]);
                EXPECT_EQ(state(scratch->name(), t), state(source.name(), t));
            }
        }
    }
}

// ---- A table loaded in parts ----------------------------------------------------------------------

// The data block of a table the script creates as InnoDB with a primary key is loaded in parts on
// several connections (its rows are kept in key order whatever order they arrive in); the data is
// that of a statement-by-statement run. A table without a primary key or of another engine stays
// on one connection, its rows in script order.
TEST_F(OwnScriptRestoreTest, KeyOrderedTableLoadsInPartsOnSeveralConnections) {
    auto frames = [](int count, int perFrame) {
        std::vector<std::string> out;
        for (int f = 0, id = 1; f < count; ++f) {
            std::string rows;
            for (int r = 0; r < perFrame; ++r, ++id) rows += std::string(r ? "," : " ") + "(" + std::to_string(id) + ",CONNECTION_ID())";
            out.push_back(rows);
        }
        return out;
    };
    OwnScript s;
    s.Structure("k", "id INT NOT NULL PRIMARY KEY, cid BIGINT");
    s.Structure("heap", "id INT NOT NULL, cid BIGINT");
    s.Line("CREATE TABLE m (id INT NOT NULL PRIMARY KEY, cid BIGINT) ENGINE=MyISAM;");
    for (const char* t : {"k", "heap", "m"}) s.Data(t, frames(40, 5));
    ScriptFile file(s.End().text);
    dump.RestoreJobs = 2;
    dump.RestorePartBytes = 300;
    int errors = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++errors;
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(errors, 0);

    std::vector<std::string> all;
    for (int id = 1; id <= 200; ++id) all.push_back(std::to_string(id));
    const std::string ownId = Scalar(*con, "SELECT CONNECTION_ID()");
    for (const char* t : {"k", "heap", "m"}) {
        SCOPED_TRACE(t);
        const std::string table = "`" + scratch->name() + "`." + t;
        EXPECT_EQ(Column(*root, "SELECT id FROM " + table + (std::string(t) == "heap" ? "" : " ORDER BY id")), all);
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(DISTINCT cid) FROM " + table), std::string(t) == "k" ? "2" : "1");
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM " + table + " WHERE cid = " + ownId), "0");
    }
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// ---- A failing statement ---------------------------------------------------------------------------

namespace {

struct FailCase {
    const char* name;
    int jobs;
    script::TErrorAction action;
    bool handler;                   // the dump component has an exception handler
    bool raises;                    // RestoreFromFile raises the server's error
    std::vector<std::string> rows;  // ids in a afterwards
    bool final100;
    std::size_t partBytes = 0;      // of the block of a (0: the default)
};

class FailingStatementTest : public OwnScriptRestoreTest, public ::testing::WithParamInterface<FailCase> {};

}  // namespace

// The third frame of table a holds id 5 twice. The failure is reported once, on the calling thread,
// with that statement and its position; the frames before it stay, the action decides the rest.
// (The key repeats inside the one statement, so the same statement fails whichever connection
// loads which frame first; a key repeated across parts is the next test's.)
TEST_P(FailingStatementTest, ReportedAtItsPositionAndTheActionDecides) {
    const FailCase& c = GetParam();
    OwnScript s;
    s.Structure("a", kColumns);
    s.Data("a", {" (1,'x'),(2,'x')", " (3,'x'),(4,'x')", " (5,'x'),(5,'x')", " (6,'x'),(7,'x')"});
    s.Structure("b", kColumns).Data("b", {" (10,'y')"});
    s.End();
    const std::string failing = "INSERT INTO a VALUES\r\n (5,'x'),(5,'x')";
    const std::size_t at = s.text.find(failing);
    ASSERT_NE(at, std::string::npos);
    ScriptFile file(s.text);

    const std::thread::id caller = std::this_thread::get_id();
    struct Seen {
        std::u16string sql;
        std::int64_t offset, line;
        int code;
        bool onCaller;
    };
    std::vector<Seen> seen;
    dump.RestoreJobs = c.jobs;
    dump.RestorePartBytes = c.partBytes;
    dump.OnError = [&](script::TBaseScript& sender, const std::exception& e, const std::u16string& sql,
                       script::TErrorAction& action) {
        const auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
        seen.push_back({sql, sender.ErrorOffset(), sender.StartLine(), dbe ? dbe->ErrorCode() : -1,
                        std::this_thread::get_id() == caller});
        action = c.action;
    };
    std::vector<bool> shownOnCaller;
    if (c.handler) {
        dump.ExceptionHandler = [&](const std::exception&) { shownOnCaller.push_back(std::this_thread::get_id() == caller); };
    }

    bool raised = false;
    try {
        dump.RestoreFromFile(file.path());
    } catch (const db::EDatabaseError& e) {
        raised = true;
        EXPECT_EQ(e.ErrorCode(), 1062);
    }
    EXPECT_EQ(raised, c.raises);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sql, platform::Utf8ToUtf16(failing));
    EXPECT_EQ(seen[0].offset, static_cast<std::int64_t>(at));
    EXPECT_EQ(seen[0].line, LineOf(s.text, at));
    EXPECT_EQ(seen[0].code, 1062);
    EXPECT_TRUE(seen[0].onCaller);
    EXPECT_EQ(shownOnCaller, c.handler ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(Ids("a"), c.rows);
    if (c.jobs == 1 && c.rows.size() < 6) {
        // A statement-by-statement run stops before table b exists.
        EXPECT_TRUE(Column(*root, "SHOW TABLES FROM `" + scratch->name() + "` LIKE 'b'").empty());
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back() == 100, c.final100);
    EXPECT_EQ(ConnectionsAfterRestore(), 1);  // an abort stops every connection
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FailingStatementTest,
    ::testing::Values(
        FailCase{"ContinueOneJob", 1, script::eaContinue, false, false, {"1", "2", "3", "4", "6", "7"}, true},
        FailCase{"ContinueTwoJobs", 2, script::eaContinue, false, false, {"1", "2", "3", "4", "6", "7"}, true},
        FailCase{"ContinueTwoJobsInParts", 2, script::eaContinue, false, false, {"1", "2", "3", "4", "6", "7"}, true, 20},
        FailCase{"ExceptionShownThreeJobsInParts", 3, script::eaException, true, false, {"1", "2", "3", "4", "6", "7"}, true,
                 20},
        FailCase{"ExceptionShownOneJob", 1, script::eaException, true, false, {"1", "2", "3", "4", "6", "7"}, true},
        FailCase{"ExceptionShownTwoJobs", 2, script::eaException, true, false, {"1", "2", "3", "4", "6", "7"}, true},
        FailCase{"ExceptionWithoutHandlerTwoJobs", 2, script::eaException, false, true, {"1", "2", "3", "4"}, false},
        FailCase{"AbortOneJob", 1, script::eaAbort, false, false, {"1", "2", "3", "4"}, false},
        FailCase{"AbortTwoJobs", 2, script::eaAbort, false, false, {"1", "2", "3", "4"}, false},
        FailCase{"FailOneJob", 1, script::eaFail, false, true, {"1", "2", "3", "4"}, false},
        FailCase{"FailTwoJobs", 2, script::eaFail, false, true, {"1", "2", "3", "4"}, false}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// A deadlock rolls the whole open transaction back, the frames joined before the failing one too.
// A statement-by-statement run had committed those frames: they are run again, and only the
// statement that failed is reported.
TEST_F(OwnScriptRestoreTest, DeadlockLosesNoFrameThatWasCompleted) {
    con->ExecSQL(std::string_view("CREATE TABLE t (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB"));
    OwnScript s;
    s.Data("t", {" (1)", " (1000)", " (2000)"});
    ScriptFile file(s.End().text);

    auto other = testdb::ConnectRoot(scratch->name());
    auto watcher = testdb::ConnectRoot();
    const std::string restoreId = Scalar(*con, "SELECT CONNECTION_ID()");
    std::thread closer;
    // When the second frame is about to go out, the first holds row 1: another transaction takes
    // rows 1000 to 1999, waits until the restore waits for row 1000, and then asks for row 1. The
    // server ends the cycle by rolling back the smaller transaction, the restore's.
    dump.RestoreJobs = 1;
    bool started = false;
    dump.setup = [&](script::TBaseScript& sc) {
        sc.BeforeExecute = [&](script::TBaseScript&, std::u16string& sql, bool&) {
            if (started || sql.find(u"(1000)") == std::u16string::npos) return;
            started = true;
            other->ExecSQL(std::string_view("BEGIN"));
            other->ExecSQL(std::string_view("INSERT INTO t SELECT seq FROM seq_1000_to_1999"));
            closer = std::thread([&] {
                for (int i = 0; i < 500; ++i) {
                    if (Scalar(*watcher, "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'"
                                         " AND trx_mysql_thread_id = " + restoreId) != "0")
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                other->ExecSQL(std::string_view("INSERT INTO t VALUES (1)"));
                other->ExecSQL(std::string_view("ROLLBACK"));
            });
        };
    };
    std::vector<std::pair<int, std::u16string>> failed;
    dump.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string& sql,
                         script::TErrorAction& action) {
        const auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
        failed.emplace_back(dbe ? dbe->ErrorCode() : -1, sql);
        action = script::eaContinue;
    };
    dump.RestoreFromFile(file.path());
    if (closer.joinable()) closer.join();
    ASSERT_TRUE(started);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, 1213);
    EXPECT_EQ(failed[0].second, u"INSERT INTO t VALUES\r\n (1000)");
    EXPECT_EQ(Ids("t"), (std::vector<std::string>{"1", "2000"}));
}

// A key that comes twice in a table loaded in parts, the later one reaching the server first: the
// earlier part then waits for a row the current part holds in its open transaction. The current
// part commits before the block waits for its other parts, so the earlier one fails at once with
// the duplicate key (the other of the pair, as the restore's notes say), instead of both waiting
// until the server's lock wait timeout fails the earlier part.
TEST_F(OwnScriptRestoreTest, KeyTwiceInPartsFailsOneOfThePairWithoutWaitingForTheLockTimeout) {
    // The first part stops between its rows 1 and 50 until another connection lets go of a lock;
    // meanwhile the second part takes row 50 and keeps its transaction open.
    const std::string lock = "'" + scratch->name() + "'";
    OwnScript s;
    s.Structure("a", kColumns);
    s.Data("a", {" (1,'x'),(50,IF(GET_LOCK(" + lock + ", 60),'x','y'))", " (3,'x'),(4,'x')", " (5,'x'),(50,'x')",
                 " (6,'x'),(7,'x')"});
    ScriptFile file(s.End().text);
    auto other = testdb::ConnectRoot();
    ASSERT_EQ(Scalar(*other, "SELECT GET_LOCK(" + lock + ", 0)"), "1");
    std::thread release([&] {
        auto watcher = testdb::ConnectRoot();
        watcher->ExecSQL(std::string_view("SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
        for (int i = 0; i < 3000; ++i) {
            try {
                if (Scalar(*watcher, "SELECT COUNT(*) FROM `" + scratch->name() + "`.a WHERE id = 5") != "0") break;
            } catch (const std::exception&) {
                // The table does not exist yet.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Scalar(*other, "SELECT RELEASE_LOCK(" + lock + ")");
    });
    dump.RestoreJobs = 2;
    dump.RestorePartBytes = 20;
    std::vector<std::pair<int, std::u16string>> failed;
    dump.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string& sql, script::TErrorAction& action) {
        const auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
        failed.emplace_back(dbe ? dbe->ErrorCode() : -1, sql);
        action = script::eaContinue;
    };
    dump.RestoreFromFile(file.path());
    release.join();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, 1062);
    EXPECT_NE(failed[0].second.find(u"(1,'x'),(50,IF("), std::u16string::npos);
    EXPECT_EQ(Ids("a"), (std::vector<std::string>{"3", "4", "5", "6", "7", "50"}));
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// A statement the dump writer does not write inside a data block ends the parallel part there;
// everything is still restored, in script order.
TEST_F(OwnScriptRestoreTest, BlockThatDepartsFromItsShapeRunsOnTheOneConnection) {
    OwnScript s;
    s.Structure("a", kColumns).Structure("b", kColumns).Structure("log", "n INT");
    s.Data("a", Frames(1, 3, 2));
    s.Line("LOCK TABLES b WRITE;").Line("BEGIN;").Line("INSERT INTO b VALUES (1,'x');").Line("COMMIT;");
    s.Line("INSERT INTO log SELECT COUNT(*) FROM a;");
    s.Line("BEGIN;").Line("INSERT INTO b VALUES (2,'y');").Line("COMMIT;").Line("UNLOCK TABLES;");
    s.Data("a", {" (100,'z')"});
    ScriptFile file(s.End().text);
    dump.RestoreJobs = 3;
    int errors = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++errors;
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Ids("a"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "100"}));
    EXPECT_EQ(Ids("b"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Scalar(*root, "SELECT n FROM `" + scratch->name() + "`.log"), "6");
    EXPECT_EQ(ConnectionsAfterRestore(), 1);
}

// ---- A stream read forward only --------------------------------------------------------------------

namespace {

// Serves a text and cannot seek: std::streambuf's own seekoff and seekpos fail.
class ForwardOnly : public std::streambuf {
public:
    explicit ForwardOnly(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

private:
    std::string text_;
};

}  // namespace

TEST_F(OwnScriptRestoreTest, ForwardOnlyStreamIsReadOnceAgainstItsDeclaredSize) {
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(mark.empty() ? "no byte order mark" : "UTF-8 mark");
        con->ExecSQL(std::string_view("DROP TABLE IF EXISTS t"));
        progress.clear();
        OwnScript s;  // ASCII only: with a UTF-8 mark the share read counts characters against bytes
        s.Structure("t", kColumns).Data("t", {" (1,'a'),(2,'b'),(3,'c')", " (4,'d'),(5,'e'),(6,'f')",
                                              " (7,'g'),(8,'h'),(9,'i')", " (10,'j'),(11,'k'),(12,'l')"});
        const std::string bytes = mark + s.End().text;
        ForwardOnly buffer(bytes);
        std::istream stream(&buffer);
        ASSERT_EQ(stream.tellg(), std::istream::pos_type(-1));
        dump.RestoreJobs = 2;
        dump.RestoreFromStream(stream, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(Ids("t").size(), 12u);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}
