// Whole runs: progress events, the in-memory script, failures, escaping by the server's SQL mode,
// and the reserved words the naming rule knows, against the sandbox server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "dump/DumpTestUtil.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

namespace {

using dumptest::RunDump;
using dumptest::Scratch;

using Event = std::tuple<std::string, int, int, int>;

// An account with only `rights` on the scratch database, for the length of a test, and its
// connection to it.
class LimitedAccount {
public:
    LimitedAccount(Scratch& s, const std::string& prefix, const std::string& rights)
        : admin_(*s.admin), account_("'" + prefix + std::to_string(::getpid()) + "'@'127.0.0.1'") {
        admin_.ExecSQL("CREATE USER " + account_);
        admin_.ExecSQL("GRANT " + rights + " ON `" + s.name() + "`.* TO " + account_);
        con = dumptest::Connection(s.name());
        con->Username = prefix + std::to_string(::getpid());
        con->Connect();
    }
    ~LimitedAccount() {
        con.reset();
        admin_.TryExecSQL("DROP USER " + account_);
    }
    LimitedAccount(const LimitedAccount&) = delete;
    LimitedAccount& operator=(const LimitedAccount&) = delete;

    std::unique_ptr<db::TMySQLConnection> con;

private:
    db::TMySQLConnection& admin_;
    std::string account_;
};


TEST(DumpRun, ProgressEventsInOrder) {
    Scratch s;
    s.Exec("CREATE PROCEDURE r1() SELECT 1");
    s.Exec("CREATE TABLE t (a INT)");
    s.Exec("INSERT INTO t VALUES (1),(2),(3)");
    s.Exec("CREATE TABLE e (a INT)");
    s.Exec("CREATE VIEW v AS SELECT a FROM t");
    s.Exec("CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET @x = 1");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews, dump::doTriggers});
    std::vector<Event> events;
    d.OnBackupProgress = [&](dump::TBaseDump& sender, const std::string& name, int num, int count, int percent) {
        EXPECT_EQ(&sender, &d);
        events.emplace_back(name, num, count, percent);
    };
    RunDump(d);
    const std::vector<Event> expected = {
        {"r1", 0, 1, 0},
        {"e", 0, 3, 0},   {"e", 0, 3, 0},  {"e", 0, 3, 0},  {"e", 0, 3, 100},
        {"t", 1, 3, 0},   {"t", 1, 3, 0},  {"t", 1, 3, 0},  {"t", 1, 3, 33}, {"t", 1, 3, 66}, {"t", 1, 3, 99},
        {"t", 1, 3, 100},
        {"v", 2, 3, 0},   {"v", 2, 3, 0},
        {"tr", 0, 1, 0},
    };
    EXPECT_EQ(events, expected);
    // Data only: no structure event, the rest alike.
    events.clear();
    d.SetObjects({dump::doData});
    RunDump(d);
    EXPECT_EQ(events, (std::vector<Event>{{"e", 0, 3, 0}, {"e", 0, 3, 0}, {"e", 0, 3, 100}, {"t", 1, 3, 0},
                                          {"t", 1, 3, 0}, {"t", 1, 3, 33}, {"t", 1, 3, 66}, {"t", 1, 3, 99},
                                          {"t", 1, 3, 100}}));
}

// The stream's lines decoded the way the in-memory script holds them.
std::vector<std::u16string> DecodedLines(const std::string& script, bool unicode) {
    std::vector<std::u16string> out;
    for (const std::string& line : dumptest::CrLfLines(script))
        out.push_back(unicode ? platform::Utf8ToUtf16(line) : platform::Latin1ToUtf16(line));
    return out;
}

TEST(DumpRun, InMemoryScriptHoldsTheSameLines) {
    Scratch s;
    s.Exec("CREATE TABLE t (a VARCHAR(20)) DEFAULT CHARSET=utf8mb4");
    s.Exec("INSERT INTO t VALUES ('\xC3\x87\xC4\x9F\xC4\xB1\xC5\x9F\xC3\xB6\xC3\xBC'), ('x')");
    for (bool unicode : {false, true}) {
        auto con = dumptest::Connection(s.name(), "utf8mb4", unicode);
        dump::TMySQLDump d;
        d.SetConnection(con.get());
        dumptest::UseBackupRunSettings(d);
        d.Options().GenerateHeader = false;
        d.Backup();
        std::string stream = RunDump(d);
        EXPECT_TRUE(d.SQL().empty()) << "the list is cleared by every run";
        if (unicode) {
            ASSERT_EQ(stream.rfind("\xFF\xFE", 0), 0u);
            std::u16string units;
            for (std::size_t i = 2; i + 1 < stream.size(); i += 2)
                units += static_cast<char16_t>(static_cast<unsigned char>(stream[i]) | (static_cast<unsigned char>(stream[i + 1]) << 8));
            stream = platform::Utf16ToUtf8(units);
        }
        d.Backup();
        EXPECT_EQ(d.SQL(), DecodedLines(stream, unicode)) << unicode;
    }
}

TEST(DumpRun, FailureLeavesThePartialScriptWithoutEndSettings) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    s.Exec("INSERT INTO t VALUES (1)");
    auto con = dumptest::Connection(s.name());  // not connected: the run connects and releases it
    dump::TMySQLDump d;
    d.SetConnection(con.get());
    d.SetObjects({dump::doTables, dump::doData});
    d.SetTableNames("t,missing");
    const auto file = std::filesystem::temp_directory_path() / (testdb::UniqueName() + ".sql");
    EXPECT_THROW(d.BackupToFile(file.string(), ""), db::EDatabaseError);
    EXPECT_FALSE(con->Connected());
    EXPECT_EQ(d.TargetStream(), nullptr);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    EXPECT_NE(written.find("INSERT INTO t VALUES\r\n (1);\r\n"), std::string::npos);
    EXPECT_NE(written.find("DROP TABLE IF EXISTS missing;\r\n"), std::string::npos);
    EXPECT_EQ(written.find("@OLD_FOREIGN_KEY_CHECKS */;"), std::string::npos);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

// The run reads one consistent snapshot: rows another connection commits meanwhile are not in the
// script, and a table whose definition changes meanwhile fails the run with the server's code and
// the table's name: rebuilt, emptied or dropped before its turn (the server refuses it), changed in
// place before its turn (its rows would be the snapshot's under the new definition), or changed
// between its structure and its rows (they would not match). Either way the session's time zone is
// put back and no transaction stays open.
TEST(DumpRun, OneSnapshotForTheWholeRun) {
    Scratch s;
    s.Exec("SET time_zone = '+05:00'");
    auto other = dumptest::Connection(s.name());
    other->Connect();
    enum When { duringTheFirstTable, betweenStructureAndRows };
    struct Case {
        const char* meanwhile;  // run by another connection on b_second
        When when;
        int error;              // the run's error code, 0 for none
    };
    const Case cases[] = {
        {"INSERT INTO b_second VALUES (2, 2)", duringTheFirstTable, 0},
        {"ALTER TABLE b_second FORCE", duringTheFirstTable, 1412},
        {"TRUNCATE TABLE b_second", duringTheFirstTable, 1412},
        {"DROP TABLE b_second", duringTheFirstTable, 1146},
        {"ALTER TABLE b_second ADD COLUMN c INT DEFAULT 5", duringTheFirstTable, 1412},
        {"ALTER TABLE b_second DROP COLUMN v", duringTheFirstTable, 1412},
        {"ALTER TABLE b_second RENAME COLUMN v TO w", duringTheFirstTable, 1412},
        {"ALTER TABLE b_second ADD COLUMN c INT DEFAULT 5", betweenStructureAndRows, 1412},
        {"ALTER TABLE b_second DROP COLUMN v", betweenStructureAndRows, 1412},
        {"ALTER TABLE b_second MODIFY v BIGINT", betweenStructureAndRows, 1412},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.meanwhile) + (c.when == duringTheFirstTable ? " before" : " between"));
        s.Exec("DROP TABLE IF EXISTS a_first, b_second");
        s.Exec("CREATE TABLE a_first (id INT PRIMARY KEY)");
        s.Exec("CREATE TABLE b_second (id INT PRIMARY KEY, v INT)");
        s.Exec("INSERT INTO a_first VALUES (1)");
        s.Exec("INSERT INTO b_second VALUES (1, 1)");
        for (const bool structure : {true, false}) {
            if (!structure && c.when == betweenStructureAndRows) continue;
            SCOPED_TRACE(structure ? "tables and rows" : "rows only");
            dump::TMySQLDump d;
            d.SetConnection(s.con.get());
            if (structure)
                d.SetObjects({dump::doTables, dump::doData});
            else
                d.SetObjects({dump::doData});
            // The moment: the first event of a_first, or b_second's event after its structure.
            int events = 0;
            bool done = false;
            d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int, int) {
                const bool now = c.when == duringTheFirstTable ? name == "a_first" : name == "b_second" && ++events == 2;
                if (!now || done) return;
                done = true;
                other->ExecSQL(std::string(c.meanwhile));
            };
            int error = 0;
            std::string message, script;
            try {
                script = RunDump(d);
            } catch (const db::EDatabaseError& e) {
                error = e.ErrorCode();
                message = e.what();
            }
            EXPECT_TRUE(done);
            EXPECT_EQ(error, c.error) << script;
            if (c.error == 0) {
                EXPECT_NE(script.find("INSERT INTO b_second VALUES\r\n (1,1);\r\n"), std::string::npos) << script;
            } else if (c.error == 1412) {
                EXPECT_EQ(message, "Table definition has changed, please retry transaction (table b_second)");
            }
            EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT @@session.time_zone", 0), "+05:00");
            EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT @@in_transaction", 0), "0");
            // Put the table back for the other selection.
            s.Exec("DROP TABLE IF EXISTS b_second");
            s.Exec("CREATE TABLE b_second (id INT PRIMARY KEY, v INT)");
            s.Exec("INSERT INTO b_second VALUES (1, 1)");
        }
    }
}

// Tables of engines without transactions are held still from just before the snapshot to the end
// of the run: another session cannot write them meanwhile (it waits; here it gives up after a
// second), while InnoDB tables and tables the run does not read stay free. The lock ends with the
// run. An account without the LOCK TABLES right still gets its backup, unlocked.
TEST(DumpRun, TablesOutsideTheSnapshotAreHeldStillForTheRun) {
    Scratch s;
    s.Exec("CREATE TABLE a_inno (id INT) ENGINE=InnoDB");
    s.Exec("CREATE TABLE b_myisam (id INT) ENGINE=MyISAM");
    s.Exec("CREATE TABLE `c``aria` (id INT) ENGINE=Aria");
    s.Exec("CREATE TABLE d_memory (id INT) ENGINE=MEMORY");
    for (const char* t : {"a_inno", "b_myisam", "`c``aria`", "d_memory"}) s.Exec("INSERT INTO " + std::string(t) + " VALUES (1)");
    auto writer = dumptest::Connection(s.name());
    writer->Connect();
    writer->ExecSQL(std::string_view("SET SESSION lock_wait_timeout = 1"));
    auto written = [&](const std::string& table) {
        try {
            writer->ExecSQL("INSERT INTO " + table + " VALUES (2)");
            return true;
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), 1205) << e.what();
            return false;
        }
    };
    struct Case {
        const char* tables;  // the run's table list; empty: the whole database
        std::vector<std::pair<std::string, bool>> writable;  // during the run
    };
    const Case cases[] = {
        {"", {{"a_inno", true}, {"b_myisam", false}, {"`c``aria`", false}, {"d_memory", false}}},
        {"a_inno,c`aria", {{"a_inno", true}, {"b_myisam", true}, {"`c``aria`", false}, {"d_memory", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tables: ") + c.tables);
        dump::TMySQLDump d;
        d.SetConnection(s.con.get());
        d.SetObjects({dump::doTables, dump::doData});
        d.SetTableNames(c.tables);
        bool tried = false;
        d.OnBackupProgress = [&](dump::TBaseDump&, const std::string&, int, int, int) {
            if (tried) return;
            tried = true;
            for (const auto& [table, writable] : c.writable) EXPECT_EQ(written(table), writable) << table;
        };
        RunDump(d);
        EXPECT_TRUE(tried);
        for (const auto& [table, writable] : c.writable) EXPECT_TRUE(written(table)) << table << " after the run";
    }
    // An account that may read but not lock.
    LimitedAccount reader(s, "nolock_", "SELECT, SHOW VIEW");
    dump::TMySQLDump d;
    d.SetConnection(reader.con.get());
    d.SetObjects({dump::doTables, dump::doData});
    const std::string script = RunDump(d);
    EXPECT_NE(script.find("INSERT INTO b_myisam VALUES\r\n (1),\r\n (2),"), std::string::npos) << script;
}

// DDL on a held table waits for the lock until the run ends. The run reads that table on the
// session that holds it: a reading of its own would queue behind the waiting DDL, and the two would
// wait for each other until the DDL gave up (here after 5 s; on a server's default, a day).
TEST(DumpRun, DdlWaitingForAHeldTableDoesNotStopTheRun) {
    Scratch s;
    s.Exec("CREATE TABLE a_first (id INT) ENGINE=InnoDB");
    s.Exec("CREATE TABLE b_held (id INT, v INT, t TIMESTAMP NULL) ENGINE=MyISAM");
    // Read on the other session, its time stamps are in UTC all the same.
    s.Exec("SET time_zone = '+05:00'");
    s.Exec("INSERT INTO b_held VALUES (1, 1, '2030-01-01 05:00:00')");
    auto other = dumptest::Connection(s.name());
    other->Connect();
    other->ExecSQL(std::string_view("SET SESSION lock_wait_timeout = 5"));
    const std::string otherId = dumptest::QueryValue(*other, "SELECT CONNECTION_ID()", 0);
    std::thread ddl;
    platform::ScopeExit joinDdl([&] {
        if (ddl.joinable()) ddl.join();
    });
    std::string ddlError = "not run";
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables, dump::doData});
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int, int) {
        if (name != "a_first" || ddl.joinable()) return;
        ddl = std::thread([&] {
            try {
                other->ExecSQL(std::string_view("ALTER TABLE b_held ADD INDEX (v)"));
                ddlError.clear();
            } catch (const db::EDatabaseError& e) {
                ddlError = e.what();
            }
        });
        // The DDL is waiting for the lock before the run goes on to b_held.
        for (int i = 0; i < 500; ++i) {
            if (dumptest::QueryValue(*s.admin, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                                   otherId + " AND STATE LIKE 'Waiting for table metadata lock%'",
                                     0) == "1")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the DDL did not wait for the lock";
    };
    const std::string script = RunDump(d);
    ASSERT_TRUE(ddl.joinable());
    ddl.join();
    EXPECT_EQ(ddlError, "");
    // The run's structure and rows are those from before the DDL.
    EXPECT_NE(script.find("INSERT INTO b_held VALUES\r\n (1,1,'2030-01-01 00:00:00');"), std::string::npos) << script;
    EXPECT_EQ(script.find("KEY `v`"), std::string::npos) << script;
}

// An account that may run a routine sees it listed, but the server shows its text only to its
// definer and to accounts that may read mysql.proc: a script holding its DROP without a CREATE
// would lose it on restore, so the run fails, naming it.
TEST(DumpRun, ARoutineTheAccountMayNotReadFailsTheRun) {
    Scratch s;
    s.Exec("CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN 7");
    LimitedAccount reader(s, "noproc_", "SELECT, EXECUTE");
    dump::TMySQLDump d;
    d.SetConnection(reader.con.get());
    dumptest::UseBackupRunSettings(d);
    try {
        RunDump(d);
        FAIL() << "no error";
    } catch (const dump::EDumpError& e) {
        EXPECT_STREQ(e.what(), "SHOW CREATE FUNCTION f gave no definition: the account may not read it");
    }
    // An account that may read it gets it.
    d.SetConnection(s.con.get());
    EXPECT_NE(RunDump(d).find("RETURN 7"), std::string::npos);
}

// A view whose table is gone backs up, but its CREATE fails on restore, where the server's client
// stops and Dorsan ends on that error: it comes after the triggers and events, and so does a view
// that uses it, so that everything else is restored first.
TEST(DumpRun, BrokenViewsComeAfterEverythingElse) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    s.Exec("CREATE TABLE gone (b INT)");
    s.Exec("CREATE VIEW a_broken AS SELECT b FROM gone");
    s.Exec("CREATE VIEW b_on_broken AS SELECT b FROM a_broken");
    s.Exec("CREATE VIEW z_fine AS SELECT a FROM t");
    s.Exec("DROP TABLE gone");
    s.Exec("CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.a = 1");
    s.Exec("CREATE EVENT e ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE DO DELETE FROM t");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    std::vector<std::string> progress;
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int, int) {
        if (progress.empty() || progress.back() != name) progress.push_back(name);
    };
    const std::string script = RunDump(d);
    std::vector<std::size_t> at;
    for (const char* piece : {"VIEW `z_fine` AS", "TRIGGER tr BEFORE", "EVENT `e`", "VIEW `a_broken` AS", "VIEW `b_on_broken` AS"}) {
        at.push_back(script.find(piece));
        EXPECT_NE(at.back(), std::string::npos) << piece << "\n" << script;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << script;
    EXPECT_EQ(progress, (std::vector<std::string>{"t", "z_fine", "tr", "e", "a_broken", "b_on_broken"}));
}

TEST(DumpRun, QueryWithSeveralTablesListed) {
    Scratch s("", "utf8");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetTableNames("a,b");
    std::ostringstream out;
    try {
        d.BackupToStream(out, "SELECT 1");
        FAIL() << "no error";
    } catch (const dump::EDumpError& e) {
        EXPECT_STREQ(e.what(), "To execute BackupQuery TableNames must have not more than one table");
    }
    EXPECT_EQ(out.str(), "\xEF\xBB\xBF");  // only the byte order mark
}

TEST(DumpRun, QueryBackupPutsTheTableListBackAfterAnError) {
    Scratch s;
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetTableNames("x");
    EXPECT_THROW(d.BackupQuery("SELECT * FROM no_such_table"), db::EDatabaseError);
    EXPECT_EQ(d.TableNames(), "x");
}

// The script sets its own SQL mode before its rows (backslash escapes on), so its rows are escaped
// for that mode whatever the session's mode was; the session gets its mode back after the run.
TEST(DumpRun, RowsAreEscapedForTheScriptsOwnSqlMode) {
    Scratch s;
    s.Exec("CREATE TABLE t (a VARCHAR(20))");
    s.Exec("INSERT INTO t VALUES ('it''s \\\\ x')");
    s.con->CheckServerSqlMode = true;
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().GenerateHeader = false;
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        s.Exec(std::string("SET SESSION sql_mode = '") + mode + "'");
        const std::string script = RunDump(d);
        const std::size_t setMode = script.find("SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
        const std::size_t row = script.find(" ('it\\'s \\\\ x');");
        EXPECT_NE(setMode, std::string::npos);
        EXPECT_NE(row, std::string::npos);
        EXPECT_LT(setMode, row);
        EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT @@session.sql_mode", 0), mode);
    }
}

// With sql_quote_show_create off the server leaves names bare that it takes for plain words, a
// column named 1e5 among them; the run reads create texts with it on and puts the session's value
// back.
TEST(DumpRun, CreateTextsQuoteNamesWhateverTheSessionSays) {
    Scratch s;
    s.Exec("CREATE TABLE t (`1e5` INT, plain INT)");
    s.Exec("CREATE VIEW v AS SELECT `1e5` FROM t");
    s.Exec("SET SESSION sql_quote_show_create = 0");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables, dump::doViews});
    const std::string script = RunDump(d);
    for (const char* quoted : {"`1e5` int(11)", "`plain` int(11)", "`t`.`1e5` AS `1e5`"})
        EXPECT_NE(script.find(quoted), std::string::npos) << quoted << "\n" << script;
    EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT @@session.sql_quote_show_create", 0), "0");
}

// Settings the session got from the server would cut every table to a number of rows, refuse a
// large table, stop its reading halfway, read a versioned table as of a moment before its rows, or
// (utf8 taken for utf8mb4) fail the run's own queries; the run reads without them and puts the
// session's back.
TEST(DumpRun, ReadsWhateverTheSessionsLimitsAndModes) {
    Scratch s;
    s.Exec("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(40)) WITH SYSTEM VERSIONING");
    s.Exec("INSERT INTO t SELECT seq, CONCAT('row ', seq) FROM seq_1_to_20000");
    struct Limit {
        const char* set;
        const char* read;
        const char* value;
        bool pause = false;  // the run waits 1.5 s at its first progress event (a slow disk, a busy window)
    };
    for (const Limit& limit : {Limit{"sql_select_limit = 100", "sql_select_limit", "100"},
                               Limit{"max_join_size = 1000", "max_join_size", "1000"},
                               Limit{"max_statement_time = 0.001", "max_statement_time", "0.001000"},
                               Limit{"old_mode = ''", "old_mode", ""},
                               Limit{"system_versioning_asof = '2000-01-01 00:00:00'", "system_versioning_asof",
                                     "2000-01-01 00:00:00.000000"},
                               Limit{"idle_transaction_timeout = 1", "idle_transaction_timeout", "1", true},
                               Limit{"idle_readonly_transaction_timeout = 1", "idle_readonly_transaction_timeout", "1",
                                     true},
                               Limit{"wait_timeout = 1", "wait_timeout", "1", true}}) {
        SCOPED_TRACE(limit.set);
        s.Exec(std::string("SET SESSION ") + limit.set);
        dump::TMySQLDump d;
        d.SetConnection(s.con.get());
        d.SetObjects({dump::doTables, dump::doData});
        bool paused = !limit.pause;
        d.OnBackupProgress = [&](dump::TBaseDump&, const std::string&, int, int, int) {
            if (paused) return;
            paused = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        };
        const std::string script = RunDump(d);
        EXPECT_NE(script.find("(20000,'row 20000')"), std::string::npos);
        EXPECT_EQ(dumptest::QueryValue(*s.con, std::string("SELECT @@session.") + limit.read, 0), limit.value);
        s.Exec(std::string("SET SESSION ") + limit.read + " = DEFAULT");
    }
}

TEST(DumpRun, AnotherDatabasesTableIsQualifiedInItsDataBlock) {
    Scratch s;
    Scratch other("other");
    other.Exec("CREATE TABLE t (a INT)");
    other.Exec("INSERT INTO t VALUES (5)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables, dump::doData});
    d.SetTableNames(other.name() + ".t");
    std::vector<std::string> names;
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int, int) { names.push_back(name); };
    const std::string q = "`" + other.name() + "`.`t`";
    EXPECT_EQ(dumptest::DataBlock(RunDump(d), q),
              dumptest::Comment("Dumping data for table " + q) + "LOCK TABLES " + q + " WRITE;\r\nINSERT INTO " + q +
                  " VALUES\r\n (5);\r\nUNLOCK TABLES;\r\n\r\n");
    // Progress names the table as the list does, from the first event to the last.
    EXPECT_EQ(names, std::vector<std::string>(5, other.name() + ".t"));
}

// The work queries of a run stay with the component between runs; when their connection is
// destroyed or replaced, the next run makes them afresh on the connection it is given.
TEST(DumpRun, ConnectionDestroyedOrReplacedBetweenRuns) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    s.Exec("INSERT INTO t VALUES (1),(2)");
    s.Exec("CREATE VIEW v AS SELECT a FROM t");
    dump::TMySQLDump d;
    d.MySQLOptions().GenerateHeader = false;  // no date in the script
    auto first = dumptest::Connection(s.name());
    d.SetConnection(first.get());
    const std::string expected = RunDump(d);
    ASSERT_NE(expected.find("INSERT INTO t"), std::string::npos) << expected;
    first.reset();
    EXPECT_EQ(d.Connection(), nullptr);
    try {
        RunDump(d);
        FAIL() << "no error";
    } catch (const dump::EDumpError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    auto second = dumptest::Connection(s.name());
    d.SetConnection(second.get());
    EXPECT_EQ(RunDump(d), expected);
    auto third = dumptest::Connection(s.name());
    d.SetConnection(third.get());
    second.reset();
    EXPECT_EQ(d.Connection(), third.get());
    EXPECT_EQ(RunDump(d), expected);
}

// Every keyword of the server that cannot stand bare as a table or column name is a reserved word
// of the naming rule, and no other keyword is.
TEST(DumpNamingRule, ReservedWordsMatchTheServer) {
    Scratch s;
    db::TMySQLConnection* con = s.con.get();
    std::vector<std::string> keywords;
    {
        db::TMySQLQuery q(*con);
        q.SetSQL("SELECT WORD FROM information_schema.KEYWORDS");
        q.Open(true);
        for (; !q.Eof(); q.Next()) keywords.push_back(q.AsString(0));
    }
    ASSERT_GT(keywords.size(), 300u);
    int reserved = 0;
    for (const std::string& word : keywords) {
        if (dump::NameNeedsQuotes(word) && !dump::IsReservedWord(word)) continue;  // not an identifier anyway
        int code = 0;
        for (const std::string& sql : {"CREATE TABLE " + word + " (a INT)", "CREATE TABLE kw_column (" + word + " INT)"}) {
            try {
                con->ExecSQL(sql);
                con->ExecSQL("DROP TABLE IF EXISTS `" + word + "`, kw_column");
            } catch (const db::EDatabaseError& e) {
                code = e.ErrorCode();
            }
        }
        const bool rejected = code == 1064;
        reserved += rejected;
        EXPECT_EQ(dump::IsReservedWord(word), rejected) << word << " error " << code;
    }
    EXPECT_GT(reserved, 200);
}

}  // namespace
