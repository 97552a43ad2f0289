// Routine and trigger blocks, against the sandbox server.
#include <gtest/gtest.h>

#include "dump/DumpTestUtil.h"

namespace {

using dumptest::Comment;
using dumptest::CrLf;
using dumptest::RunDump;
using dumptest::Scratch;

// The routine block the script must hold, from the server's own create text.
std::string RoutineBlock(db::TMySQLConnection& con, const std::string& name, const std::string& type, bool drop = true) {
    return Comment("StoredProc " + name) + "DELIMITER $$\r\n" +
           (drop ? "DROP " + type + " IF EXISTS " + name + " $$\r\n" : std::string()) +
           CrLf(dumptest::QueryValue(con, "SHOW CREATE " + type + " " + name, 2)) + " $$\r\nDELIMITER ;\r\n\r\n";
}

std::string WithoutHeader(std::string script) { return script.erase(0, script.find("\r\n\r\n") + 4); }

void CreateRoutines(Scratch& s) {
    s.Exec("CREATE PROCEDURE p(IN a INT)\nBEGIN\n  SELECT a;\n  SELECT a + 1;\nEND");
    s.Exec("CREATE FUNCTION f() RETURNS INT DETERMINISTIC\nRETURN 42");
    s.Exec("CREATE PROCEDURE pf() SELECT 'procedure'");
    s.Exec("CREATE FUNCTION pf() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'function'");
    s.Exec("CREATE PROCEDURE `my proc`() SELECT 1");
}

TEST(DumpRoutines, EveryRoutineOnceWithItsOwnType) {
    Scratch s;
    CreateRoutines(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doStoredProcs});
    std::vector<std::string> names;
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int num, int count, int percent) {
        EXPECT_EQ(num, static_cast<int>(names.size()));
        EXPECT_EQ(count, 5);
        EXPECT_EQ(percent, 0);
        names.push_back(name);
    };
    const std::string body = dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false);
    db::TMySQLConnection& con = *s.con;
    EXPECT_EQ(body, RoutineBlock(con, "f", "FUNCTION") + "\r\n" + RoutineBlock(con, "`my proc`", "PROCEDURE") + "\r\n" +
                        RoutineBlock(con, "p", "PROCEDURE") + "\r\n" + RoutineBlock(con, "pf", "FUNCTION") + "\r\n" +
                        RoutineBlock(con, "pf", "PROCEDURE") + "\r\n");
    EXPECT_EQ(names, (std::vector<std::string>{"f", "`my proc`", "p", "pf", "pf"}));
    // The body's LF breaks became CR LF line ends, the last line ends with " $$".
    EXPECT_NE(body.find("BEGIN\r\n  SELECT a;\r\n  SELECT a + 1;\r\nEND $$\r\nDELIMITER ;\r\n"), std::string::npos);
}

TEST(DumpRoutines, NamedRoutinesWithoutDropOrHeader) {
    Scratch s;
    CreateRoutines(s);
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doStoredProcs});
    d.Options().AddDrop = false;
    d.Options().GenerateHeader = false;
    d.SetStoredProcNames("pf; `my proc`");
    auto block = [&](const std::string& name, const std::string& type) {
        return "DELIMITER $$\r\n" + CrLf(dumptest::QueryValue(*s.con, "SHOW CREATE " + type + " " + name, 2)) +
               " $$\r\nDELIMITER ;\r\n\r\n";
    };
    // A name that is a procedure and a function gives both.
    EXPECT_EQ(dumptest::Body(RunDump(d), "utf8mb4", false),
              block("pf", "FUNCTION") + "\r\n" + block("pf", "PROCEDURE") + "\r\n" + block("`my proc`", "PROCEDURE") + "\r\n");
}

TEST(DumpRoutines, NoRoutinesNoTriggersNoDelimiterLines) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    EXPECT_EQ(RunDump(d).find("DELIMITER"), std::string::npos);
}

// Trigger groups as the script must hold them, in the given order, from the server's definitions.
std::string TriggerGroups(db::TMySQLConnection& con, const std::vector<std::string>& triggers, bool drop) {
    std::string out;
    for (const std::string& t : triggers) {
        db::TMySQLQuery q(con);
        q.SetSQL("SELECT ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_STATEMENT FROM "
                 "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME = " + con.QuoteString(t));
        q.Open(true);
        EXPECT_FALSE(q.Eof()) << t;
        if (q.Eof()) continue;
        out += "DELIMITER $$\r\n" + Comment("Trigger " + t);
        if (drop) out += "DROP TRIGGER IF EXISTS " + dump::QuoteIdentifier(t, false) + " $$\r\n";
        out += "CREATE TRIGGER " + dump::QuoteIdentifier(t, false) + " " + q.AsString(0) + " " + q.AsString(1) + " ON " +
               dump::QuoteIdentifier(q.AsString(2), false) + " FOR EACH ROW\r\n" + CrLf(q.AsString(3)) +
               " $$\r\n\r\nDELIMITER ;\r\n\r\n";
    }
    return out;
}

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
    const std::string groups = TriggerGroups(*s.con, {"my trig", "tr1"}, false);
    const std::string end = dumptest::EndSettings("utf8mb4", true);
    ASSERT_GE(script.size(), groups.size() + end.size());
    EXPECT_EQ(script.substr(script.size() - end.size() - groups.size()), groups + end);
    EXPECT_NE(script.find("CREATE TRIGGER `my trig` AFTER UPDATE ON `order` FOR EACH ROW\r\nSET @n = 1 $$\r\n"), std::string::npos);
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
    d.SetTriggerNames("tr1");
    EXPECT_EQ(dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false), TriggerGroups(*s.con, {"tr1"}, true));
}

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
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int, int count, int) {
        EXPECT_EQ(count, 2);
        names.push_back(name);
    };
    EXPECT_EQ(dumptest::Body(WithoutHeader(RunDump(d)), "utf8mb4", false),
              TriggerGroups(*s.con, {"t_ab"}, true) + TriggerGroups(*s.con, {"t_ap"}, true));
    EXPECT_EQ(names, (std::vector<std::string>{"a_b", "a%"}));
}

TEST(DumpRoutines, ListingsKeepToTheDatabaseExactly) {
    auto admin = testdb::ConnectRoot();
    db::TMySQLQuery q(*admin);
    q.SetSQL("SELECT @@lower_case_table_names");
    q.Open(true);
    if (q.AsInteger(0) != 0) GTEST_SKIP() << "database names are not case-sensitive on this server";
    q.Close();
    const std::string base = testdb::UniqueName();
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
        const bool isUpper = db == &upper;
        EXPECT_EQ(script.find("only_upper") != std::string::npos, isUpper);
        EXPECT_EQ(script.find("trg_upper") != std::string::npos, isUpper);
        EXPECT_EQ(script.find("only_lower") != std::string::npos, !isUpper);
        EXPECT_EQ(script.find("trg_lower") != std::string::npos, !isUpper);
    }
}

TEST(DumpRoutines, QuotesInTheDatabaseNameAreEscaped) {
    auto admin = testdb::ConnectRoot();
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
    EXPECT_NE(script.find("CREATE TRIGGER `tq'1` BEFORE INSERT ON t FOR EACH ROW"), std::string::npos);
    EXPECT_NE(script.find("CREATE DATABASE `" + scratch.name() + "`;"), std::string::npos);
}

}  // namespace
