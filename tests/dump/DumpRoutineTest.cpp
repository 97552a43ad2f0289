// Routine and trigger blocks, against the sandbox server.
#include <gtest/gtest.h>

#include <sstream>

#include "dump/DumpTestUtil.h"

namespace {

using dumptest::Comment;
using dumptest::CrLf;
using dumptest::RunDump;
using dumptest::Scratch;

// The routine block the script must hold, from the server's own create text and settings.
std::string RoutineBlock(db::TMySQLConnection& con, const std::string& name, const std::string& type, bool drop = true,
                         bool header = true) {
    // The name goes into the statement as given, so a name that needs quotes must arrive quoted,
    // as "`my proc`" does. The same text then serves the heading and the DROP line.
    const std::string show = "SHOW CREATE " + type + " " + name;
    // The numbers are zero-based columns of the SHOW CREATE result: 1 is the SQL mode, 3 the
    // client character set and 4 the connection collation. Column 2 holds the create text, read
    // below.
    const auto [set, back] = dumptest::ObjectSettings(con, show, 1, 3, 4);
    // Everything from the DROP to the restored settings ends in $$, because a routine body may
    // hold semicolons of its own. The settings have to stand before the CREATE, since the server
    // stores the mode and character set in force at that moment with the routine.
    return (header ? Comment("StoredProc " + name) : std::string()) + "DELIMITER $$\r\n" +
           (drop ? "DROP " + type + " IF EXISTS " + name + " $$\r\n" : std::string()) + set + " $$\r\n" +
           CrLf(dumptest::QueryValue(con, show, 2)) + " $$\r\n" + back + " $$\r\nDELIMITER ;\r\n\r\n";
}

// Cuts the script through its first blank line, so the script must hold one. It suits runs that
// write a header; with GenerateHeader off it would cut into the first block instead.
std::string WithoutHeader(std::string script) { return script.erase(0, script.find("\r\n\r\n") + 4); }

// Makes five routines, out of name order so that a test can see the listing sort them. The name pf
// is used twice, which the server allows because procedures and functions have separate name
// spaces, and `my proc` needs quotes. The body of p has bare LF breaks to show their change to CR
// LF.
void CreateRoutines(Scratch& s) {
    s.Exec("CREATE PROCEDURE p(IN a INT)\nBEGIN\n  SELECT a;\n  SELECT a + 1;\nEND");
    s.Exec("CREATE FUNCTION f() RETURNS INT DETERMINISTIC\nRETURN 42");
    s.Exec("CREATE PROCEDURE pf() SELECT 'procedure'");
    s.Exec("CREATE FUNCTION pf() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'function'");
    s.Exec("CREATE PROCEDURE `my proc`() SELECT 1");
}

// Compares the whole script body with blocks built from the server's own definitions, so a
// missing, repeated or wrongly typed routine shows up as a difference.
TEST(DumpRoutines, EveryRoutineOnceWithItsOwnType) {
    Scratch s;
    CreateRoutines(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doStoredProcs});
    std::vector<std::string> names;
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int num, int count, int percent) {
        // The position counts from zero: at the first event names is still empty, so 0 is
        // expected, and at the fifth it holds four names, so 4.
        EXPECT_EQ(num, static_cast<int>(names.size()));
        EXPECT_EQ(count, 5);
        EXPECT_EQ(percent, 0);
        names.push_back(name);
    };
    const std::string body = dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false);
    db::TMySQLConnection& con = *s.con;
    // Blocks come in name order, and for the shared name pf the function precedes the procedure.
    // Every block is followed by one more line end beyond the blank line it closes with.
    EXPECT_EQ(body, RoutineBlock(con, "f", "FUNCTION") + "\r\n" + RoutineBlock(con, "`my proc`", "PROCEDURE") + "\r\n" +
                        RoutineBlock(con, "p", "PROCEDURE") + "\r\n" + RoutineBlock(con, "pf", "FUNCTION") + "\r\n" +
                        RoutineBlock(con, "pf", "PROCEDURE") + "\r\n");
    // Routine names are reported in their quoted form, unlike the trigger and event tests below,
    // where progress gives bare names.
    EXPECT_EQ(names, (std::vector<std::string>{"f", "`my proc`", "p", "pf", "pf"}));
    // The body's LF breaks became CR LF line ends, the last line ends with " $$"; the settings of
    // the script come back after it.
    EXPECT_NE(body.find("BEGIN\r\n  SELECT a;\r\n  SELECT a + 1;\r\nEND $$\r\n/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE"),
              std::string::npos);
}

TEST(DumpRoutines, NamedRoutinesWithoutDropOrHeader) {
    Scratch s;
    CreateRoutines(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doStoredProcs});
    d.Options().AddDrop = false;
    d.Options().GenerateHeader = false;
    // The list takes semicolons with a space after them, and names in backquotes. The blocks
    // follow the list, so pf comes before `my proc` although name order would put it last.
    d.SetStoredProcNames("pf; `my proc`");
    auto block = [&](const std::string& name, const std::string& type) {
        return RoutineBlock(*s.con, name, type, false, false);
    };
    // A name that is a procedure and a function gives both.
    EXPECT_EQ(dumptest::Body(RunDump(d), "utf8mb4", false),
              block("pf", "FUNCTION") + "\r\n" + block("pf", "PROCEDURE") + "\r\n" + block("`my proc`", "PROCEDURE") + "\r\n");
}

// A database without routines, triggers and events: no DELIMITER lines and no empty sections.
TEST(DumpRoutines, NoRoutinesNoTriggersNoDelimiterLines) {
    // The table gets no rows, so its data block comes down to the heading, and the tail of the
    // script can be compared exactly.
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    const std::string script = RunDump(d);
    EXPECT_EQ(script.find("DELIMITER"), std::string::npos);
    EXPECT_EQ(script.find("Event"), std::string::npos);
    // The (empty) table's data block is followed by the end settings.
    const std::string end = Comment("Dumping data for table t") + dumptest::EndSettings("utf8mb4", true);
    // The sizes are unsigned: with a script shorter than the expected tail the subtraction below
    // would wrap round and substr would throw, so the test has to stop here first.
    ASSERT_GE(script.size(), end.size());
    EXPECT_EQ(script.substr(script.size() - end.size()), end);
}

// Trigger groups as the script must hold them, in the given order, from the server's definitions.
std::string TriggerGroups(db::TMySQLConnection& con, const std::vector<std::string>& triggers, bool drop) {
    std::string out;
    for (const std::string& t : triggers) {
        // Names arrive bare here, unlike in RoutineBlock. The statements get the quoted form,
        // while the heading keeps the bare one, as in "Trigger my trig".
        const std::string show = "SHOW CREATE TRIGGER " + dump::QuoteIdentifier(t, false);
        const auto [set, back] = dumptest::ObjectSettings(con, show, 1, 3, 4);
        // The layout differs from a routine block: the heading comes after the DELIMITER line, and
        // a blank line stands before the closing one.
        out += "DELIMITER $$\r\n" + Comment("Trigger " + t);
        if (drop) out += "DROP TRIGGER IF EXISTS " + dump::QuoteIdentifier(t, false) + " $$\r\n";
        out += set + " $$\r\n" + CrLf(dumptest::QueryValue(con, show, 2)) + " $$\r\n" + back +
               " $$\r\n\r\nDELIMITER ;\r\n\r\n";
    }
    return out;
}

// One trigger name holds a space and its table is named by a reserved word, so both need quotes.
// tr1 is made first, yet the tests expect "my trig" before it.
void CreateTriggers(Scratch& s) {
    s.Exec("CREATE TABLE t (a INT, b INT)");
    s.Exec("CREATE TABLE `order` (x INT)");
    s.Exec("CREATE TRIGGER tr1 BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n  SET NEW.b = NEW.a * 2;\nEND");
    s.Exec("CREATE TRIGGER `my trig` AFTER UPDATE ON `order` FOR EACH ROW SET @n = 1");
}

TEST(DumpTriggers, GroupsWithQuotedNamesAfterTheTables) {
    Scratch s;
    CreateTriggers(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    const std::string script = RunDump(d);
    // No DROP TRIGGER is expected when the run writes the tables too; the next test selects
    // triggers alone and expects one before every CREATE.
    const std::string groups = TriggerGroups(*s.con, {"my trig", "tr1"}, false);
    const std::string end = dumptest::EndSettings("utf8mb4", true);
    ASSERT_GE(script.size(), groups.size() + end.size());
    // Measures back from the end of the script, so the groups must be the last thing before the
    // end settings, with nothing in between.
    EXPECT_EQ(script.substr(script.size() - end.size() - groups.size()), groups + end);
    // The trigger's own statement, with its definer; its line breaks became CR LF line ends.
    const std::string statement = dumptest::QueryValue(*s.con, "SHOW CREATE TRIGGER `my trig`", 2);
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test. The host after the @ is left open.
    EXPECT_EQ(statement.rfind("CREATE DEFINER=`root`@", 0), 0u) << statement;
    EXPECT_NE(script.find(statement + " $$\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("BEGIN\r\n  SET NEW.b = NEW.a * 2;\r\nEND $$\r\n"), std::string::npos);
}

TEST(DumpTriggers, WithoutTablesEachTriggerIsDroppedFirst) {
    Scratch s;
    CreateTriggers(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTriggers});
    EXPECT_EQ(dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false),
              TriggerGroups(*s.con, {"my trig", "tr1"}, true));
    // The same component runs again with a name list, which must narrow the output to tr1 and
    // leave out "my trig".
    d.SetTriggerNames("tr1");
    EXPECT_EQ(dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false), TriggerGroups(*s.con, {"tr1"}, true));
}

// The names are chosen for LIKE patterns, where _ stands for one character and % for any run of
// them. Taken as a pattern, a_b would also match axb, and a% would match all three tables, so
// t_axb would slip in or a trigger would come twice.
TEST(DumpTriggers, ListedTablesGetOnlyTheirOwnTriggers) {
    Scratch s;
    s.Exec("CREATE TABLE a_b (x INT)");
    s.Exec("CREATE TABLE axb (x INT)");
    s.Exec("CREATE TABLE `a%` (x INT)");
    s.Exec("CREATE TRIGGER t_ab BEFORE INSERT ON a_b FOR EACH ROW SET @x = 1");
    s.Exec("CREATE TRIGGER t_axb BEFORE INSERT ON axb FOR EACH ROW SET @x = 2");
    s.Exec("CREATE TRIGGER t_ap BEFORE INSERT ON `a%` FOR EACH ROW SET @x = 3");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTriggers});
    d.SetTableNames("a_b,`a%`");
    std::vector<std::string> names;
    // With listed tables the progress counts tables, not triggers: two are listed, and they are
    // reported by their bare names in list order.
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int count, int) {
        EXPECT_EQ(count, 2);
        names.push_back(name);
    };
    EXPECT_EQ(dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false),
              TriggerGroups(*s.con, {"t_ab"}, true) + TriggerGroups(*s.con, {"t_ap"}, true));
    EXPECT_EQ(names, (std::vector<std::string>{"a_b", "a%"}));
}

// The end of a routine block: the delimiter on a line of its own after a body that ends in a line
// comment, another delimiter for a body that holds "$$" as code, and for a body made under
// NO_BACKSLASH_ESCAPES whose quoted text holds a backslash, its bytes in hexadecimal. Each block is
// restored by the dump component and by the server's mode as it was.
TEST(DumpRoutines, BlocksThatNoReaderCanMisread) {
    Scratch s;
    // A delimiter on the last line of this body would be part of the comment and never end the
    // statement. The $$ inside the comment does not force another delimiter, as the check for
    // f_comment shows.
    s.Exec("CREATE FUNCTION f_comment() RETURNS INT DETERMINISTIC\nRETURN 1 -- the end $$");
    // A $ is legal in a bare identifier, so x$$y is real code that a reader using $$ as the
    // delimiter would cut in two.
    s.Exec("CREATE FUNCTION f_dollar() RETURNS INT DETERMINISTIC\nBEGIN\n  DECLARE x$$y INT DEFAULT 2;\n  RETURN x$$y;\nEND");
    // The mode must be set before the CREATE: the SQL literal is 'a\', and with backslash escapes
    // on, the backslash would swallow the closing quote.
    s.Exec("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    s.Exec("CREATE FUNCTION f_backslash() RETURNS VARCHAR(5) DETERMINISTIC RETURN 'a\\'");
    // The session goes back to its default mode before the dump, so the run has to take the mode
    // of f_backslash from the function itself.
    s.Exec("SET SESSION sql_mode = DEFAULT");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doStoredProcs});
    d.Options().GenerateHeader = false;
    const std::string script = RunDump(d);
    auto create = [&](const std::string& name) { return CrLf(dumptest::QueryValue(*s.con, "SHOW CREATE FUNCTION " + name, 2)); };
    EXPECT_NE(script.find(create("f_comment") + "\r\n$$\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("DELIMITER ;;\r\nDROP FUNCTION IF EXISTS f_dollar ;;\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find(create("f_dollar") + " ;;\r\n"), std::string::npos) << script;
    std::string hex;
    // The hexadecimal text is made from the server's bytes as they are, without the CR LF change
    // applied to the other bodies.
    dump::AppendHex(hex, dumptest::QueryValue(*s.con, "SHOW CREATE FUNCTION f_backslash", 2));
    EXPECT_NE(script.find("EXECUTE IMMEDIATE CONVERT(" + hex + " USING utf8mb4) $$\r\n"), std::string::npos) << script;
    // Restored, each function gives its result.
    s.Exec("DROP FUNCTION f_comment");
    s.Exec("DROP FUNCTION f_dollar");
    s.Exec("DROP FUNCTION f_backslash");
    d.SetSQL({});
    std::istringstream in(script);
    d.RestoreFromStream(in);
    EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT CONCAT(f_comment(), f_dollar(), f_backslash())", 0), "12a\\");
    EXPECT_EQ(dumptest::QueryValue(*s.con, "SHOW CREATE FUNCTION f_backslash", 1), "NO_BACKSLASH_ESCAPES");
}

// Events follow the triggers, each with its definer, SQL mode, character set and time zone.
TEST(DumpEvents, BlocksWithTheirOwnSettings) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    // The server stores the session's time zone with a new event, so e_one must carry +03:00 into
    // its block.
    s.Exec("SET time_zone = '+03:00'");
    s.Exec("CREATE EVENT e_one ON SCHEDULE AT '2035-01-01 10:00:00' ON COMPLETION PRESERVE DISABLE DO DELETE FROM t");
    s.Exec("SET time_zone = DEFAULT");
    s.Exec("CREATE EVENT `e two` ON SCHEDULE EVERY 1 DAY STARTS '2035-01-01 00:00:00' DO INSERT INTO t VALUES (1)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    // Without doEvents no event is written.
    d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doTriggers});
    EXPECT_EQ(RunDump(d).find("EVENT"), std::string::npos);
    d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doTriggers, dump::doEvents});
    std::vector<std::string> names;
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int count, int) {
        // The run has one table and two events, so a count of 2 picks out the events' progress and
        // passes over the table's.
        if (count == 2) names.push_back(name);
    };
    const std::string script = RunDump(d);
    auto block = [&](const std::string& name) {
        const std::string show = "SHOW CREATE EVENT " + name;
        // SHOW CREATE EVENT has an extra column, the time zone, at 2. That moves the create text
        // to 3 and the character set and collation to 4 and 5.
        const auto [set, back] = dumptest::ObjectSettings(*s.con, show, 1, 4, 5, 2);
        return Comment("Event " + name) + "DELIMITER $$\r\nDROP EVENT IF EXISTS " + name + " $$\r\n" + set + " $$\r\n" +
               CrLf(dumptest::QueryValue(*s.con, show, 3)) + " $$\r\n" + back + " $$\r\nDELIMITER ;\r\n\r\n";
    };
    const std::string end = dumptest::EndSettings("utf8mb4", true);
    // A space sorts before an underscore, so `e two` comes ahead of e_one, although it was created
    // later.
    const std::string blocks = block("`e two`") + block("e_one");
    ASSERT_GE(script.size(), blocks.size() + end.size());
    EXPECT_EQ(script.substr(script.size() - end.size() - blocks.size()), blocks + end);
    // Looks at the expected text, not the script: it proves that the comparison above really
    // covered the time zone.
    EXPECT_NE(blocks.find("TIME_ZONE='+03:00'"), std::string::npos);
    EXPECT_EQ(names, (std::vector<std::string>{"e two", "e_one"}));
}

TEST(DumpRoutines, ListingsKeepToTheDatabaseExactly) {
    auto admin = testdb::ConnectRoot();
    db::TMySQLQuery q(*admin);
    q.SetSQL("SELECT @@lower_case_table_names");
    q.Open(true);
    // A value other than 0 makes the server compare database names without regard to case, so the
    // two names below would mean the same database.
    if (q.AsInteger(0) != 0) GTEST_SKIP() << "database names are not case-sensitive on this server";
    q.Close();
    const std::string base = testdb::UniqueName();
    // Sixty characters at most plus the three of the suffix give 63, within the server's limit of
    // 64. The two names differ just in the case of one letter.
    testdb::ScratchDatabase upper(*admin, base.substr(0, 60) + "_Ab");
    testdb::ScratchDatabase lower(*admin, base.substr(0, 60) + "_ab");
    admin->SetCurrentDatabase(upper.name());
    admin->ExecSQL("CREATE TABLE t (a INT)");
    admin->ExecSQL("CREATE PROCEDURE only_upper() SELECT 1");
    admin->ExecSQL("CREATE TRIGGER trg_upper BEFORE INSERT ON t FOR EACH ROW SET @x = 1");
    admin->SetCurrentDatabase(lower.name());
    admin->ExecSQL("CREATE TABLE t (a INT)");
    admin->ExecSQL("CREATE PROCEDURE only_lower() SELECT 1");
    admin->ExecSQL("CREATE TRIGGER trg_lower BEFORE INSERT ON t FOR EACH ROW SET @x = 1");
    for (const auto* db : {&upper, &lower}) {
        auto con = dumptest::Connection(db->name());
        dump::TMySQLDump d;
        d.SetConnection(con.get());
        d.SetObjects({dump::doStoredProcs, dump::doTriggers});
        const std::string script = RunDump(d);
        // The loop walks pointers to the two databases, so the address tells which one is being
        // dumped. Every check below then works both ways: its own object must be there, the other
        // database's must not.
        const bool isUpper = db == &upper;
        EXPECT_EQ(script.find("only_upper") != std::string::npos, isUpper);
        EXPECT_EQ(script.find("trg_upper") != std::string::npos, isUpper);
        EXPECT_EQ(script.find("only_lower") != std::string::npos, !isUpper);
        EXPECT_EQ(script.find("trg_lower") != std::string::npos, !isUpper);
    }
}

TEST(DumpRoutines, QuotesInTheDatabaseNameAreEscaped) {
    auto admin = testdb::ConnectRoot();
    // The apostrophe would end a string literal early if the name went unescaped into a listing
    // query. At most 58 characters plus 4 keep the name within the limit of 64.
    testdb::ScratchDatabase scratch(*admin, testdb::UniqueName().substr(0, 58) + "_q'x");
    admin->SetCurrentDatabase(scratch.name());
    admin->ExecSQL("CREATE TABLE t (a INT)");
    admin->ExecSQL("CREATE PROCEDURE pq() SELECT 1");
    admin->ExecSQL("CREATE TRIGGER `tq'1` BEFORE INSERT ON t FOR EACH ROW SET @x = 1");
    auto con = dumptest::Connection(scratch.name());
    dump::TMySQLDump d;
    d.SetConnection(con.get());
    dumptest::UseBackupRunSettings(d);
    const std::string script = RunDump(d);
    EXPECT_NE(script.find("DROP PROCEDURE IF EXISTS pq $$"), std::string::npos);
    EXPECT_NE(script.find("TRIGGER `tq'1` BEFORE INSERT ON t FOR EACH ROW"), std::string::npos);
    // Inside backquotes an apostrophe needs no escape, so the name must appear here unchanged.
    EXPECT_NE(script.find("CREATE DATABASE `" + scratch.name() + "` /*!40100 DEFAULT CHARACTER SET utf8mb4 "), std::string::npos);
}

}  // namespace
