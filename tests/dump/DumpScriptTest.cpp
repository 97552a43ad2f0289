// Script layout: byte order marks and encodings, header, setting lines, database section and
// table structure blocks, against the sandbox server.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include <unistd.h>

#include "dump/DumpTestUtil.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

namespace {

using dumptest::Comment;
using dumptest::CrLf;
using dumptest::RunDump;
using dumptest::Scratch;

struct EncodingCase {
    const char* charset;    // connection's character-set option
    bool unicode;           // Unicode mode
    const char* bom;        // first bytes of the file
    const char* named;      // character set of the SET NAMES line ("" for none)
};

TEST(DumpScript, HeaderSettingsAndByteOrderMarkPerEncoding) {
    const EncodingCase cases[] = {
        {"utf8mb4", false, "", "utf8mb4"},
        {"UTF8", false, "\xEF\xBB\xBF", "utf8"},
        {"latin1", false, "", "latin1"},
        {"", false, "", ""},
        {"utf8mb4", true, "\xFF\xFE", "utf8"},
        {"", true, "\xFF\xFE", "utf8"},
    };
    Scratch s;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.unicode ? " unicode" : ""));
        auto con = dumptest::Connection(s.name(), c.charset, c.unicode);
        con->Connect();
        dump::TMySQLDump d;
        d.SetConnection(con.get());
        d.SetObjects({dump::doTables});
        std::string script = RunDump(d);
        ASSERT_EQ(script.compare(0, std::strlen(c.bom), c.bom), 0);
        script.erase(0, std::strlen(c.bom));
        if (c.unicode) {
            ASSERT_EQ(script.size() % 2, 0u);
            std::u16string units;
            for (std::size_t i = 0; i < script.size(); i += 2)
                units += static_cast<char16_t>(static_cast<unsigned char>(script[i]) |
                                               (static_cast<unsigned char>(script[i + 1]) << 8));
            script = platform::Utf16ToUtf8(units);
        }
        const auto lines = dumptest::CrLfLines(script);
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[0], "-- Dump writer version: 1.0.0");
        EXPECT_EQ(lines[1], "-- MySQL server version: " + con->ServerVersionText());
        EXPECT_EQ(lines[2], "-- MySQL client version: " + db::TMySQLConnection::ClientVersionText());
        EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(-- Script date \d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)")))
            << lines[3];
        EXPECT_EQ(lines[4], "-- " + std::string(70, '-') + " ");
        EXPECT_EQ(lines[5], "-- Server: 127.0.0.1");
        EXPECT_EQ(lines[6], "-- Database: " + s.name());
        EXPECT_EQ(lines[7], "");
        // Nothing but the setting lines follows the header in a database without tables.
        const std::size_t headerEnd = script.find("\r\n\r\n") + 4;
        EXPECT_EQ(script.substr(headerEnd),
                  dumptest::StartSettings(c.named, true) + dumptest::EndSettings(c.named, true));
    }
}

TEST(DumpScript, SettingLinesFollowTheSelection) {
    Scratch s;
    s.Exec("CREATE TABLE t (a INT)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.Options().GenerateHeader = false;
    // No table, row or view section: no foreign-key and SQL-mode lines.
    d.SetObjects({dump::doStoredProcs});
    EXPECT_EQ(RunDump(d), dumptest::StartSettings("utf8mb4", false) + dumptest::EndSettings("utf8mb4", false));
    d.SetObjects({});
    EXPECT_EQ(RunDump(d), dumptest::StartSettings("utf8mb4", false) + dumptest::EndSettings("utf8mb4", false));
    // No comment lines anywhere without GenerateHeader.
    d.SetObjects({dump::doDatabase, dump::doTables, dump::doData});
    const std::string script = RunDump(d);
    EXPECT_EQ(script.find("-- "), std::string::npos);
    EXPECT_EQ(script.rfind(dumptest::StartSettings("utf8mb4", true), 0), 0u);
}

TEST(DumpScript, DatabaseSection) {
    struct Case {
        bool header;
        bool addDrop;
        const char* expected;  // with @ for the database name and % for its options
    };
    const Case cases[] = {
        {true, true, "-- \r\n-- Database @ structure\r\n-- \r\n\r\nUSE mysql;\r\nDROP DATABASE IF EXISTS @;\r\nCREATE DATABASE @%;\r\nUSE @;\r\n\r\n"},
        {true, false, "-- \r\n-- Database @ structure\r\n-- \r\n\r\nCREATE DATABASE @%;\r\nUSE @;\r\n\r\n"},
        {false, true, "USE mysql;\r\nDROP DATABASE IF EXISTS @;\r\nCREATE DATABASE @%;\r\nUSE @;\r\n\r\n"},
        {false, false, "CREATE DATABASE @%;\r\nUSE @;\r\n\r\n"},
    };
    struct Database {
        std::string name;
        const char* alter;    // the database's own settings
        const char* options;  // as the script writes them after the name
    };
    const Database databases[] = {
        {testdb::UniqueName(), "CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci",
         " /*!40100 DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci */"},
        // A name that needs quotes; a comment that holds a quote and the end of a comment.
        {testdb::UniqueName("x") + "-q", "CHARACTER SET latin1 COLLATE latin1_bin COMMENT 'it''s */ -- x'",
         " /*!40100 DEFAULT CHARACTER SET latin1 COLLATE latin1_bin */ COMMENT 'it\\'s */ -- x'"},
    };
    auto admin = testdb::ConnectRoot();
    for (const Database& database : databases) {
        const std::string& name = database.name;
        testdb::ScratchDatabase scratch(*admin, name);
        admin->ExecSQL("ALTER DATABASE " + testdb::QuoteIdentifier(name) + " " + database.alter);
        auto con = dumptest::Connection(name);
        const std::string quoted = name.find('-') == std::string::npos ? name : "`" + name + "`";
        for (const auto& c : cases) {
            dump::TMySQLDump d;
            d.SetConnection(con.get());
            d.SetObjects({dump::doDatabase});
            d.Options().GenerateHeader = c.header;
            d.Options().AddDrop = c.addDrop;
            std::string expected;
            for (const char* p = c.expected; *p; ++p) {
                if (*p == '@') expected += quoted;
                else if (*p == '%') expected += database.options;
                else expected += *p;
            }
            std::string script = RunDump(d);
            if (c.header) script.erase(0, script.find("\r\n\r\n") + 4);  // the header
            EXPECT_EQ(dumptest::Body(script, "utf8mb4", false), expected) << name << c.header << c.addDrop;
        }
    }
}

// An account name part as the user section writes it: in backquotes, inner backquotes doubled.
std::string BackquotedPart(const std::string& part) {
    std::string out = "`";
    for (char c : part) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// An account of the server for the length of a test.
struct ScratchAccount {
    ScratchAccount(db::TMySQLConnection& admin, const std::string& user) : admin(admin), account("'" + user + "'@'localhost'") {
        admin.ExecSQL("DROP USER IF EXISTS " + account);
        admin.ExecSQL("CREATE USER " + account);
    }
    ~ScratchAccount() {
        try {
            admin.ExecSQL("DROP USER IF EXISTS " + account);
        } catch (...) {
        }
    }
    db::TMySQLConnection& admin;
    std::string account;
};

TEST(DumpScript, UserPermissionsSection) {
    Scratch s;
    // A user name with a backquote and a blank, granted rights on the scratch database.
    ScratchAccount user(*s.admin, "dump`user x");
    s.admin->ExecSQL("GRANT SELECT, INSERT ON `" + s.name() + "`.* TO " + user.account);
    // A role: MariaDB lists it in mysql.user without a host, and SHOW GRANTS names it alone. Its
    // admin is the scratch account, so that root's grants, which other tests compare, stay as they are.
    const std::string role = "dump_role_" + std::to_string(::getpid());
    s.admin->ExecSQL("CREATE ROLE `" + role + "` WITH ADMIN " + user.account);
    platform::ScopeExit dropRole([&] { s.admin->TryExecSQL("DROP ROLE IF EXISTS `" + role + "`"); });
    s.admin->ExecSQL("GRANT SELECT ON `" + s.name() + "`.* TO `" + role + "`");
    // What the section must hold, read from the server: for each row of mysql.user in its order,
    // every row of SHOW GRANTS for that account (the writer keeps all of them, not only the
    // first) with ";" added, one line each.
    std::vector<std::pair<std::string, std::string>> grants;  // account, its lines
    {
        db::TMySQLQuery users(*s.admin);
        users.SetSQL(std::string("SELECT * FROM mysql.user"));  // the server's order of this very query
        users.Open(true);
        const int userColumn = users.FieldIndex("User");
        const int hostColumn = users.FieldIndex("Host");
        const int roleColumn = users.FieldIndex("is_role");
        ASSERT_GE(userColumn, 0);
        ASSERT_GE(hostColumn, 0);
        ASSERT_GE(roleColumn, 0);
        for (; !users.Eof(); users.Next()) {
            std::string account = BackquotedPart(users.AsString(static_cast<std::size_t>(userColumn)));
            if (users.AsString(static_cast<std::size_t>(roleColumn)) != "Y")
                account += "@" + BackquotedPart(users.AsString(static_cast<std::size_t>(hostColumn)));
            db::TMySQLQuery rows(*s.admin);
            rows.SetSQL("SHOW GRANTS FOR " + account);
            try {
                rows.Open(true);
            } catch (const db::EDatabaseError& e) {
                EXPECT_EQ(e.ErrorCode(), 1141) << e.what();  // dropped by another test since the listing
                continue;
            }
            std::string lines;
            bool lineBreak = false;
            for (; !rows.Eof(); rows.Next()) {
                lineBreak = lineBreak || rows.AsString(0).find_first_of("\r\n") != std::string::npos;
                lines += rows.AsString(0) + ";\r\n";
            }
            // A line break inside a quoted name stays as the server has it (the line-end tests pin
            // that); such accounts of other tests are left out here.
            if (!lineBreak) grants.emplace_back(account, lines);
        }
    }
    // Tests running beside this one create and drop accounts of their own; the comparison holds the
    // accounts that both the expectation and the script saw (ours and root among them).
    auto compared = [&grants](const std::string& section) {
        std::string expected, actual;
        for (const auto& [account, lines] : grants) {
            std::string written;
            for (std::size_t at = 0, end; at < section.size(); at = end + 2) {
                end = section.find("\r\n", at);
                if (end == std::string::npos) end = section.size();
                const std::string line = section.substr(at, end - at);
                const std::size_t to = line.find(" TO " + account);
                const std::size_t after = to == std::string::npos ? 0 : to + 4 + account.size();
                if (to != std::string::npos && (line[after] == ';' || line[after] == ' ')) written += line + "\r\n";
            }
            if (written.empty()) continue;
            expected += lines;
            actual += written;
        }
        return std::pair{expected, actual};
    };
    for (bool header : {true, false}) {
        dump::TMySQLDump d;
        d.SetConnection(s.con.get());
        d.SetObjects({dump::doUsers});
        d.Options().GenerateHeader = header;
        std::string script = RunDump(d);
        if (header) script.erase(0, script.find("\r\n\r\n") + 4);  // the header
        const std::string body = dumptest::Body(script, "utf8mb4", false);
        const std::string lead = header ? Comment("User permissions") : std::string();
        ASSERT_EQ(body.substr(0, lead.size()), lead);
        ASSERT_GE(body.size(), lead.size() + 2);
        EXPECT_EQ(body.substr(body.size() - 5), ";\r\n\r\n") << "one blank line after the section";
        const auto [expected, actual] = compared(body.substr(lead.size(), body.size() - lead.size() - 2));
        EXPECT_EQ(actual, expected) << header;
        EXPECT_NE(actual.find(" TO `root`@`localhost`"), std::string::npos);
        EXPECT_NE(actual.find("GRANT SELECT, INSERT ON `" + s.name() + "`.* TO `dump``user x`@`localhost`;\r\n"),
                  std::string::npos);
        EXPECT_NE(actual.find("GRANT SELECT ON `" + s.name() + "`.* TO `" + role + "`;\r\n"), std::string::npos);
    }
    // After the database section, before anything else.
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doDatabase, dump::doUsers});
    d.Options().GenerateHeader = false;
    const std::string body = dumptest::Body(RunDump(d), "utf8mb4", false);
    const std::size_t section = body.find("\r\nGRANT ");
    ASSERT_NE(section, std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 5), ";\r\n\r\n");
    EXPECT_NE(compared(body.substr(section)).second.find(" TO `dump``user x`@`localhost`;"), std::string::npos);
    EXPECT_EQ(body.rfind("USE mysql;\r\n", 0), 0u);
}

// The structure block the script must hold for a table, from the server's own create text.
std::string StructureBlock(db::TMySQLConnection& con, const std::string& name, const std::string& showName,
                           bool view = false) {
    return Comment("Table structure for table " + name) + (view ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") +
           name + ";\r\n" + CrLf(dumptest::QueryValue(con, "SHOW CREATE TABLE " + showName, 1)) + ";\r\n\r\n";
}

TEST(DumpScript, StructureBlocksWithNamesThatNeedQuotes) {
    Scratch s;
    Scratch other("other");
    const std::vector<std::pair<std::string, std::string>> tables = {
        // table name as created, name as the script writes it
        {"plain", "plain"},
        {"my table", "`my table`"},
        {"1abc", "`1abc`"},
        {"order", "`order`"},
        {"a`b", "`a``b`"},
        {"m\xC3\xBC\xC5\x9Fteri", "`m\xC3\xBC\xC5\x9Fteri`"},
        {"a-b", "`a-b`"},
    };
    std::string list;
    for (const auto& [table, written] : tables) {
        std::string quoted = "`";
        for (char c : table) quoted += c == '`' ? std::string("``") : std::string(1, c);
        quoted += "`";
        s.Exec("CREATE TABLE " + quoted + " (id INT NOT NULL PRIMARY KEY,\n `value` VARCHAR(10) COMMENT 'x')");
        list += (list.empty() ? "" : ",") + quoted;
    }
    other.Exec("CREATE TABLE t (a INT)");
    list += ",`" + other.name() + "`.t";

    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables});
    d.Options().GenerateHeader = true;
    d.SetTableNames(list);
    std::string script = RunDump(d);
    script.erase(0, script.find("\r\n\r\n") + 4);

    std::string expected;
    for (const auto& [table, written] : tables) expected += StructureBlock(*s.con, written, written);
    // Another database's table: qualified and backquoted in the comment, the drop and the create text.
    const std::string qualified = "`" + other.name() + "`.`t`";
    std::string otherBlock = StructureBlock(*s.con, qualified, qualified);
    const std::size_t at = otherBlock.find("CREATE TABLE `t`");
    ASSERT_NE(at, std::string::npos);
    otherBlock.replace(at, 16, "CREATE TABLE " + qualified);
    expected += otherBlock;
    EXPECT_EQ(dumptest::Body(script), expected);
    // The block's lines end with CR LF, the create statement's last line with ";".
    EXPECT_NE(script.find("\r\n) ENGINE="), std::string::npos);
}

// Names from the server go into the script's comment lines with their control characters as
// visible escapes, so a line break cannot end the comment and run the rest; in statements they
// stay as the server has them. A name that begins and ends with a backquote is quoted like any
// other (it is not the name inside the backquotes).
TEST(DumpScript, NamesNeverLeaveTheirCommentOrStatement) {
    Scratch s;
    const std::string dropper = "nl\nDROP TABLE victim;\n-- x";
    s.Exec("CREATE TABLE victim (a INT)");
    s.Exec("CREATE TABLE " + testdb::QuoteIdentifier(dropper) + " (a INT)");
    s.Exec("INSERT INTO " + testdb::QuoteIdentifier(dropper) + " VALUES (5)");
    s.Exec("CREATE TABLE q (a INT)");
    s.Exec("CREATE TABLE ```q``` (a INT)");
    s.Exec("INSERT INTO ```q``` VALUES (7)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    const std::string script = RunDump(d);
    const std::string quoted = "`nl\nDROP TABLE victim;\n-- x`";
    EXPECT_NE(script.find(Comment("Table structure for table `nl\\nDROP TABLE victim;\\n-- x`")), std::string::npos);
    EXPECT_NE(script.find(Comment("Dumping data for table `nl\\nDROP TABLE victim;\\n-- x`")), std::string::npos);
    EXPECT_NE(script.find("DROP TABLE IF EXISTS " + quoted + ";\r\n"), std::string::npos);
    EXPECT_NE(script.find("LOCK TABLES " + quoted + " WRITE;\r\n"), std::string::npos);
    // Every line that starts a comment is a comment to its end: no line of the script begins with
    // the name's second part.
    EXPECT_EQ(script.find("\r\nDROP TABLE victim;"), std::string::npos);
    // ```q``` is the table `q`, with its own row.
    EXPECT_NE(script.find(Comment("Dumping data for table ```q```") + "LOCK TABLES ```q``` WRITE;\r\n"), std::string::npos);
    EXPECT_NE(script.find("INSERT INTO ```q``` VALUES\r\n (7);\r\n"), std::string::npos);
    // The header names the database the same way.
    auto admin = testdb::ConnectRoot();
    testdb::ScratchDatabase odd(*admin, testdb::UniqueName().substr(0, 50) + "\nx");
    auto con = dumptest::Connection(odd.name());
    dump::TMySQLDump h;
    h.SetConnection(con.get());
    h.SetObjects({dump::doDatabase});
    const std::string header = RunDump(h);
    EXPECT_NE(header.find("\r\n-- Database: " + odd.name().substr(0, odd.name().size() - 2) + "\\nx\r\n"), std::string::npos)
        << header;
    EXPECT_NE(header.find(Comment("Database `" + odd.name().substr(0, odd.name().size() - 2) + "\\nx` structure")),
              std::string::npos);
}

// A line break inside a quoted name or text of a create statement is written as the server sent
// it; line ends outside quotes become CR LF.
TEST(DumpScript, LineBreaksInsideQuotesStay) {
    Scratch s;
    s.Exec("CREATE TABLE `a\nb` (`c\r\nd` INT COMMENT 'x')");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables});
    d.Options().GenerateHeader = false;
    std::string create = dumptest::QueryValue(*s.con, "SHOW CREATE TABLE `a\nb`", 1);
    for (const char* outside : {"(\n  `c", "'x'\n)"}) {
        const std::size_t at = create.find(outside);
        ASSERT_NE(at, std::string::npos) << create;
        create.replace(at + std::string_view(outside).find('\n'), 1, "\r\n");
    }
    EXPECT_EQ(dumptest::Body(RunDump(d)), "DROP TABLE IF EXISTS `a\nb`;\r\n" + create + ";\r\n\r\n");
}

TEST(DumpScript, AnotherDatabasesViewIsQualifiedOnce) {
    Scratch s;
    Scratch other("other");
    other.Exec("CREATE TABLE t (a INT)");
    other.Exec("CREATE VIEW vv AS SELECT a FROM t");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables, dump::doViews});
    d.Options().GenerateHeader = false;
    d.SetTableNames("`" + other.name() + "`.vv");
    const std::string qualified = "`" + other.name() + "`.`vv`";
    // The server's create text names the view with its database already: it stays as it is.
    const std::string create = dumptest::QueryValue(*s.con, "SHOW CREATE TABLE " + qualified, 1);
    ASSERT_NE(create.find("VIEW " + qualified + " AS"), std::string::npos) << create;
    const std::string body = dumptest::Body(RunDump(d));
    EXPECT_EQ(body, "DROP VIEW IF EXISTS " + qualified + ";\r\n" + CrLf(create) + ";\r\n\r\n");
    // The block runs on the server as written.
    s.Exec("DROP VIEW " + qualified);
    const std::size_t from = body.find("CREATE ");
    ASSERT_NE(from, std::string::npos);
    s.Exec(body.substr(from, body.rfind(';') - from));
    EXPECT_EQ(dumptest::QueryValue(*s.con, "SHOW CREATE TABLE " + qualified, 1), create);
}

TEST(DumpScript, QuoteNamesQuotesEveryName) {
    Scratch s;
    s.Exec("CREATE TABLE plain (a INT)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables});
    d.Options().GenerateHeader = false;
    d.Options().QuoteNames = true;
    EXPECT_EQ(dumptest::Body(RunDump(d)), "DROP TABLE IF EXISTS `plain`;\r\n" +
                                          CrLf(dumptest::QueryValue(*s.con, "SHOW CREATE TABLE plain", 1)) + ";\r\n\r\n");
    d.Options().AddDrop = false;
    EXPECT_EQ(dumptest::Body(RunDump(d)), CrLf(dumptest::QueryValue(*s.con, "SHOW CREATE TABLE plain", 1)) + ";\r\n\r\n");
}

TEST(DumpScript, ViewsComeSecondAndOnlyWithViewsSelected) {
    Scratch s;
    s.Exec("CREATE TABLE zt (a INT)");
    s.Exec("CREATE VIEW av AS SELECT a FROM zt");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.Options().GenerateHeader = true;
    for (bool fromList : {false, true}) {
        SCOPED_TRACE(fromList);
        d.SetTableNames(fromList ? "av,zt" : "");
        d.SetObjects({dump::doTables, dump::doData});
        std::string script = RunDump(d);
        script.erase(0, script.find("\r\n\r\n") + 4);
        EXPECT_EQ(dumptest::Body(script), StructureBlock(*s.con, "zt", "zt") + Comment("Dumping data for table zt"));
        d.SetObjects({dump::doTables, dump::doData, dump::doViews});
        script = RunDump(d);
        script.erase(0, script.find("\r\n\r\n") + 4);
        EXPECT_EQ(dumptest::Body(script), StructureBlock(*s.con, "zt", "zt") + Comment("Dumping data for table zt") +
                                              StructureBlock(*s.con, "av", "av", true));
    }
}

}  // namespace
