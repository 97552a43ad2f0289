// The splitter against the server's own client: a script made by the installed mariadb-dump (tables
// with awkward values, a view, routines and a trigger in DELIMITER ;; blocks), a backup-shaped
// script (CR LF, DELIMITER $$ blocks, extended INSERTs; also with a UTF-8 byte order mark and no
// final line end), a table of the client's DELIMITER and executable-comment forms, and a dump of a
// database whose names hold "*/" are split by our processor and by sqlsplit, and run through the
// `mariadb` client with the sandbox server's general query log on. The statements must be the ones
// the client sent, apart from comments and runs of white space (the client strips those; the
// splitter keeps them). The last dump is also restored by both, and every object must be there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestDb.h"
#include "platform/Text.h"
#include "script/MySQLScript.h"
#include "script/ScriptProcessor.h"

using namespace script;

namespace {

namespace fs = std::filesystem;

fs::path TempDir() {
    const char* b = std::getenv("DORSAN_BINARY_DIR");
    fs::path dir = fs::path(b && *b ? b : ".") / "tests-tmp" / "script";
    fs::create_directories(dir);
    return dir;
}

std::string ClientArgs() {
    return " -h " + testdb::Host() + " -P " + std::to_string(testdb::Port()) + " -u root --protocol=TCP";
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Split {
    std::string bytes;  // the statement as it would be sent
    bool omit = false;
};

// Our statements, as the restore would send them (default code page: the file's bytes; otherwise UTF-8).
std::vector<Split> SplitFile(const fs::path& path) {
    struct Owner : TScriptProcessorOwner {
        std::istream* in = nullptr;
        std::vector<std::u16string> lines;
        std::vector<Split> out;
        const std::vector<std::u16string>& SQLLines() const override { return lines; }
        std::istream* Stream() const override { return in; }
        void ExecuteStatementHook(TBaseScriptProcessor& p, const std::u16string& sql, int, TScriptParams*, bool&,
                                  bool& omit) override {
            std::string bytes;
            if (p.GetEncoding() == TEncoding::Default) EXPECT_TRUE(platform::Utf16ToLatin1(sql, bytes));
            else bytes = platform::Utf16ToUtf8(sql);
            out.push_back({bytes, omit});
        }
    };
    std::ifstream in(path, std::ios::binary);
    Owner owner;
    owner.in = &in;
    TMySQLScriptProcessor p(owner);
    while (p.ExecuteNextStatement()) {
    }
    return owner.out;
}

// Comments other than executable ones dropped (and the dump's sandbox-mode marker, which the client
// interprets itself), runs of white space made one blank, trimmed. Works on bytes.
std::string Normalize(const std::string& bytes) {
    TMySQLParser p(platform::Latin1ToUtf16(bytes));
    p.SetOmitBlank(false);
    p.SetUppered(false);
    p.SetQuotedString(true);
    std::vector<std::pair<int, std::u16string>> tokens;
    for (int c = p.GetNextToken(); c != TokenEnd; c = p.GetNextToken()) tokens.emplace_back(c, p.Lexem());
    // "--" and a line end: a comment line for the server and the client (two symbols for our lexer).
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].second == u"-" && tokens[i + 1].second == u"-" &&
            (i + 2 == tokens.size() || (tokens[i + 2].first == TokenBlank &&
                                        tokens[i + 2].second.find_first_of(u"\r\n") != std::u16string::npos))) {
            tokens[i] = {TokenComment, u"--"};
            tokens[i + 1] = {TokenBlank, u" "};
        }
    }
    std::u16string out;
    bool blank = false;
    for (const auto& [c, lexem] : tokens) {
        if (c == TokenComment) {
            const bool executable = lexem.rfind(u"/*!", 0) == 0 || lexem.rfind(u"/*M!", 0) == 0;
            if (!executable || lexem.rfind(u"/*M!999999", 0) == 0) {
                blank = true;
                continue;
            }
        }
        if (c == TokenBlank) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += u' ';
        blank = false;
        out += lexem;
    }
    std::string result;
    platform::Utf16ToLatin1(out, result);
    return result;
}

// Runs the script through the client into `database` with the general query log on and returns
// the statements the client's connection sent, in order.
std::vector<std::string> ClientStatements(db::TMySQLConnection& con, const std::string& database, const fs::path& script) {
    // The general log is switched for the whole server: tests that run at the same time take turns
    // (a lock file in the build folder; tests of other folders that switch the log use it too).
    const fs::path lockPath = TempDir().parent_path() / "mariadb_general_log.lock";
    const int lockFd = ::open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    EXPECT_GE(lockFd, 0);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) {
                ::flock(fd, LOCK_UN);
                ::close(fd);
            }
        }
    } unlock{lockFd};
    con.ExecSQL("SET GLOBAL log_output = 'TABLE'");
    con.ExecSQL("SET GLOBAL general_log = 1");
    const std::string cmd = "mariadb" + ClientArgs() + " --default-character-set=utf8mb4 " + database + " < '" +
                            script.string() + "' > '" + script.string() + ".out' 2>&1";
    const int rc = std::system(cmd.c_str());
    con.ExecSQL("SET GLOBAL general_log = 0");
    EXPECT_EQ(rc, 0) << ReadFile(script.string() + ".out");

    db::TMySQLQuery q(con);
    q.SetSQL("SELECT thread_id FROM mysql.general_log WHERE command_type = 'Connect' AND argument LIKE '% on " +
             database + " using%' ORDER BY event_time DESC LIMIT 1");
    q.Open(true);
    EXPECT_FALSE(q.Eof()) << "the client's connection is not in the general log";
    if (q.Eof()) return {};
    const std::string thread = q.AsString(0);
    q.Close();
    // The client runs USE itself (Init DB, then SELECT DATABASE()); it stands here as the USE it was.
    q.SetSQL("SELECT command_type, argument FROM mysql.general_log WHERE command_type IN ('Query', 'Init DB') "
             "AND thread_id = " + thread);
    q.Open(true);
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
        const std::string arg(q.Value(1));
        if (q.AsString(0) == "Init DB") out.push_back("USE " + arg);
        else if (arg != "SELECT DATABASE()") out.push_back(arg);
    }
    return out;
}

// The general query log writes a byte that is not valid UTF-8 as the text \xHH.
std::string AsLogged(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            ++i;
        }
    }
    return out;
}

void ExpectSameStatements(const std::vector<Split>& ours, const std::vector<std::string>& client) {
    // A statement of comments only (the dump's closing "-- Dump completed" line) is sent by the
    // splitter and not by the client: compared without comments, it is nothing.
    std::vector<std::string> a;
    for (const auto& s : ours)
        if (!s.omit && !Normalize(s.bytes).empty()) a.push_back(Normalize(AsLogged(s.bytes)));
    std::vector<std::string> b;
    for (const auto& s : client) b.push_back(Normalize(s));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "statement " << i;
}

// Decodes the "sql" values of sqlsplit's output (\u00XX is a byte of that value there).
std::vector<Split> SqlsplitStatements(const fs::path& script) {
    const fs::path out = script.string() + ".json";
    const std::string cmd = std::string(SQLSPLIT_PATH) + " '" + script.string() + "' > '" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<Split> result;
    std::istringstream lines(ReadFile(out));
    std::string line;
    while (std::getline(lines, line)) {
        const std::string head = "{\"sql\": \"";
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        Split s;
        std::size_t i = head.size();
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                s.bytes += line[i];
                continue;
            }
            const char e = line[++i];
            if (e == 'n') s.bytes += '\n';
            else if (e == 'r') s.bytes += '\r';
            else if (e == 't') s.bytes += '\t';
            else if (e == 'u') {
                s.bytes += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else s.bytes += e;
        }
        s.omit = line.find("\"omit\": true", i) != std::string::npos;
        EXPECT_NE(line.find("\"startLine\": "), std::string::npos);
        result.push_back(s);
    }
    return result;
}

}  // namespace

TEST(DumpCompare, MariadbDumpScriptGivesTheClientsStatements) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase source(*con, testdb::UniqueName("src"));
    testdb::ScratchDatabase target(*con, testdb::UniqueName("dst"));
    con->SetCurrentDatabase(source.name());
    con->ExecSQL("CREATE TABLE t (id INT PRIMARY KEY, ad VARCHAR(60), b BLOB, d DATE) DEFAULT CHARSET=utf8mb4");
    con->ExecSQL(std::string("INSERT INTO t VALUES (1,'O''Brien \\\\ \"x\" ; -- no /* no */',X'00FF275C0D0A',"
                             "'2024-01-31'),(2,'\xC3\xA7\xC4\x9F\\nsat\xC4\xB1r\\r\\n$$ ;;',NULL,NULL),(3,'',X'',NULL)"));
    con->ExecSQL("CREATE TABLE `we;ird``name` (`a b` INT)");
    con->ExecSQL("INSERT INTO `we;ird``name` VALUES (1),(2)");
    con->ExecSQL("CREATE PROCEDURE p(IN a INT) lbl: BEGIN DECLARE x INT DEFAULT CASE WHEN a > 0 THEN 1 ELSE 2 END; "
                 "IF a > 0 THEN SELECT ';', 'END;' FROM dual; END IF; BEGIN SELECT 2; END; END lbl");
    con->ExecSQL("CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC RETURN x + 1");
    con->ExecSQL("CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.ad = CONCAT(NEW.ad, ';'); END");
    con->ExecSQL("CREATE VIEW v AS SELECT id, ad FROM t WHERE ad <> ';'");

    const fs::path dump = TempDir() / (source.name() + ".sql");
    const std::string cmd = "mariadb-dump" + ClientArgs() + " --routines --triggers " + source.name() + " > '" +
                            dump.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = ReadFile(dump);
    ASSERT_NE(text.find("DELIMITER ;;"), std::string::npos);
    ASSERT_NE(text.find("/*!50003 CREATE*/ /*!50017 DEFINER="), std::string::npos);
    ASSERT_NE(text.find("lbl: BEGIN"), std::string::npos);

    const auto ours = SplitFile(dump);
    // The DELIMITER commands are handed on omitted, the routines and the trigger whole.
    int omitted = 0;
    for (const auto& s : ours) omitted += s.omit ? 1 : 0;
    EXPECT_EQ(omitted, 6);
    bool routineWhole = false;
    for (const auto& s : ours)
        if (s.bytes.find("PROCEDURE `p`") != std::string::npos && s.bytes.find("END lbl") != std::string::npos)
            routineWhole = true;
    EXPECT_TRUE(routineWhole);

    const auto viaTool = SqlsplitStatements(dump);
    ASSERT_EQ(viaTool.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(viaTool[i].bytes, ours[i].bytes) << i;
        EXPECT_EQ(viaTool[i].omit, ours[i].omit) << i;
    }

    ExpectSameStatements(ours, ClientStatements(*con, target.name(), dump));
}

TEST(DumpCompare, BackupShapedScriptGivesTheClientsStatements) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase connectDb(*con, testdb::UniqueName("c"));
    const std::string n = testdb::UniqueName("bk");
    std::string s =
        "-- Dump writer version: 1.0.0\r\n-- MySQL server version: 10.11\r\n-- Script date 16.12.2026 10:00:00\r\n"
        "-- ----------------------------------------------------------------------- \r\n\r\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n/*!40101 SET NAMES utf8mb4 */;\r\n"
        "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\r\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n"
        "-- \r\n-- Database " + n + " structure\r\n-- \r\n\r\nUSE mysql;\r\nDROP DATABASE IF EXISTS " + n +
        ";\r\nCREATE DATABASE " + n + ";\r\nUSE " + n + ";\r\n\r\n"
        "-- \r\n-- StoredProc p1\r\n-- \r\n\r\nDELIMITER $$\r\nDROP PROCEDURE IF EXISTS p1 $$\r\n"
        "CREATE DEFINER=`root`@`localhost` PROCEDURE `p1`(IN a INT)\r\nBEGIN\r\n  DECLARE x INT;\r\n"
        "  SET x = CASE WHEN a > 0 THEN 1 ELSE 2 END;\r\n  SELECT x, ';' FROM dual; -- inner\r\nEND $$\r\nDELIMITER ;\r\n\r\n\r\n"
        "-- \r\n-- Table structure for table t\r\n-- \r\n\r\nDROP TABLE IF EXISTS t;\r\n"
        "CREATE TABLE `t` (\r\n  `id` int(11) NOT NULL,\r\n  `ad` varchar(50) DEFAULT NULL,\r\n  PRIMARY KEY (`id`)\r\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\r\n\r\n"
        "-- \r\n-- Dumping data for table t\r\n-- \r\n\r\nLOCK TABLES t WRITE;\r\n/*!40000 ALTER TABLE t DISABLE KEYS */;\r\n"
        "BEGIN;\r\nINSERT INTO t VALUES\r\n (1,'a\\'b;'),\r\n (2,'\xC3\xA7\\r\\n -- x'),\r\n (3,NULL);\r\nCOMMIT;\r\n"
        "/*!40000 ALTER TABLE t ENABLE KEYS */;\r\nUNLOCK TABLES;\r\n\r\n"
        "DELIMITER $$\r\n-- \r\n-- Trigger tr1\r\n-- \r\n\r\nCREATE TRIGGER tr1 BEFORE INSERT ON t FOR EACH ROW\r\n"
        "BEGIN\r\n  SET NEW.ad = CONCAT(NEW.ad, ';');\r\nEND $$\r\n\r\nDELIMITER ;\r\n\r\n"
        "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n"
        "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\r\n";
    for (const bool bom : {false, true}) {
        SCOPED_TRACE(bom ? "UTF-8 byte order mark, no final line end" : "no byte order mark");
        std::string bytes = s;
        if (bom) bytes = "\xEF\xBB\xBF" + bytes.substr(0, bytes.size() - 2);
        const fs::path path = TempDir() / (n + (bom ? "_bom.sql" : ".sql"));
        WriteFile(path, bytes);
        const auto ours = SplitFile(path);
        ASSERT_GE(ours.size(), 20u);
        const auto viaTool = SqlsplitStatements(path);
        ASSERT_EQ(viaTool.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(viaTool[i].bytes, ours[i].bytes) << i;
        ExpectSameStatements(ours, ClientStatements(*con, connectDb.name(), path));
    }
    con->ExecSQL("DROP DATABASE IF EXISTS " + n);
}

// The forms of the client's own test scripts where a splitter is easily wrong: a DELIMITER command
// without a value (the client reports it and keeps ";"; ours hands it on as an error), quoted
// DELIMITER values (the quotes are not part of the delimiter) and executable comments whose names
// and strings hold "*/".
namespace {
struct ClientFormCase {
    const char* name;
    std::string script;
    int delimiterErrors;  // commands handed on as stDelimiterError
};
}  // namespace

class ClientForms : public ::testing::TestWithParam<ClientFormCase> {};

TEST_P(ClientForms, GiveTheClientsStatements) {
    const ClientFormCase& c = GetParam();
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase target(*con, testdb::UniqueName());
    const fs::path path = TempDir() / (target.name() + ".sql");
    WriteFile(path, c.script);
    const auto ours = SplitFile(path);
    const auto viaTool = SqlsplitStatements(path);
    ASSERT_EQ(viaTool.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(viaTool[i].bytes, ours[i].bytes) << i;
    const std::string json = ReadFile(path.string() + ".json");
    int errors = 0;
    for (std::size_t at = 0; (at = json.find("\"type\": " + std::to_string(stDelimiterError) + ",", at)) != std::string::npos; ++at)
        ++errors;
    EXPECT_EQ(errors, c.delimiterErrors);
    ExpectSameStatements(ours, ClientStatements(*con, target.name(), path));
}

INSTANTIATE_TEST_SUITE_P(
    DumpCompare, ClientForms,
    ::testing::Values(
        ClientFormCase{"delimiterWithoutValue",
                       "SELECT 1;\nDELIMITER\nSELECT 2;\r\nDELIMITER  \t\r\nSELECT 3;\nSELECT 4;\nDELIMITER",
                       3},
        ClientFormCase{"quotedDelimiters",
                       "DELIMITER ':'\nSELECT 1:\nDELIMITER \"$$\"\n"
                       "CREATE PROCEDURE p() BEGIN SELECT 'a;b'; SELECT 2; END $$\nCALL p() $$\n"
                       "DELIMITER `//`\nSELECT 3 //\nDELIMITER ';;' rest of the line\nSELECT 4;;\nDELIMITER ;\nSELECT 5;\n",
                       0},
        ClientFormCase{"executableComments",
                       "CREATE TABLE `t*/y` (`c*/d` VARCHAR(20));\n"
                       "/*!50001 CREATE VIEW `v*/x` AS SELECT `c*/d` AS `k*/`, 'a*/b' AS s FROM `t*/y` */;\n"
                       "/*M!100100 INSERT INTO `t*/y` VALUES (\"c*/;d\"), ('e\\'*/f') */;\n"
                       "/*!SELECT COUNT(*) FROM `v*/x` */;\nSELECT 2;\n",
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Tables and views, triggers, routines and events of `database`, with the checksums of its tables.
std::vector<std::string> Objects(db::TMySQLConnection& con, const std::string& database) {
    const std::string schema = "'" + database + "'";
    std::vector<std::string> out;
    const char* const lists[] = {
        "SELECT CONCAT(table_type, ' ', table_name) FROM information_schema.tables WHERE table_schema = ",
        "SELECT CONCAT('TRIGGER ', trigger_name) FROM information_schema.triggers WHERE trigger_schema = ",
        "SELECT CONCAT(routine_type, ' ', routine_name) FROM information_schema.routines WHERE routine_schema = ",
        "SELECT CONCAT('EVENT ', event_name) FROM information_schema.events WHERE event_schema = "};
    std::vector<std::string> tables;
    for (const char* list : lists) {
        db::TMySQLQuery q(con);
        q.SetSQL(std::string(list) + schema + " ORDER BY 1");
        q.Open(true);
        for (; !q.Eof(); q.Next()) {
            out.push_back(q.AsString(0));
            if (out.back().rfind("BASE TABLE ", 0) == 0) tables.push_back(out.back().substr(11));
        }
    }
    for (const auto& t : tables) {
        db::TMySQLQuery q(con);
        q.SetSQL("CHECKSUM TABLE " + testdb::QuoteIdentifier(database) + "." + testdb::QuoteIdentifier(t));
        q.Open(true);
        if (!q.Eof()) out.push_back("CHECKSUM " + t + " " + q.AsString(1));
    }
    return out;
}

}  // namespace

// A peer's dump of a database whose view, table, trigger, routine and event names hold "*/" (in
// executable comments): split as the client splits it, and restored by our script runner and by the
// client alike, every object present afterwards.
TEST(DumpCompare, PeerDumpWithCommentEndsInNames) {
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase source(*con, testdb::UniqueName("src"));
    testdb::ScratchDatabase viaClient(*con, testdb::UniqueName("client"));
    testdb::ScratchDatabase viaUs(*con, testdb::UniqueName("ours"));
    con->SetCurrentDatabase(source.name());
    for (const char* sql : {
             "CREATE TABLE `t*/y` (id INT PRIMARY KEY, `c*/d` VARCHAR(20) DEFAULT 'a*/b')",
             "INSERT INTO `t*/y` VALUES (1, 'x*/y'), (2, '/*!'), (3, '*/;')",
             "CREATE TABLE `after*/v` (a INT)",
             "INSERT INTO `after*/v` VALUES (7)",
             "CREATE VIEW `v*/x` AS SELECT id, `c*/d`, 's*/t' AS `k*/` FROM `t*/y`",
             "CREATE VIEW `w*/` AS SELECT a FROM `after*/v`",
             "CREATE TRIGGER `tr*/z` BEFORE INSERT ON `t*/y` FOR EACH ROW SET NEW.`c*/d` = CONCAT(NEW.`c*/d`, '*/')",
             "CREATE PROCEDURE `p*/q`() SELECT '*/' FROM `v*/x`",
             "CREATE EVENT `e*/f` ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM `after*/v` WHERE a = '*/'"})
        con->ExecSQL(sql);

    const fs::path dump = TempDir() / (source.name() + ".sql");
    const std::string cmd = "mariadb-dump" + ClientArgs() + " --routines --triggers --events " + source.name() +
                            " > '" + dump.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_NE(ReadFile(dump).find("/*!50001 CREATE VIEW `v*/x`"), std::string::npos);

    const auto ours = SplitFile(dump);
    ExpectSameStatements(ours, ClientStatements(*con, viaClient.name(), dump));

    auto target = testdb::ConnectRoot(viaUs.name());
    script::TMySQLScript restore;
    restore.SetConnection(target.get());
    std::vector<std::string> failures;
    restore.OnError = [&](TBaseScript&, const std::exception& e, const std::u16string&, TErrorAction& a) {
        failures.push_back(e.what());
        a = eaContinue;
    };
    std::ifstream in(dump, std::ios::binary);
    restore.ExecuteStream(in);
    EXPECT_TRUE(failures.empty()) << failures.front();

    const auto expected = Objects(*con, source.name());
    EXPECT_EQ(expected.size(), 9u);  // 2 tables, 2 views, a trigger, a procedure, an event, 2 checksums
    EXPECT_EQ(Objects(*con, viaClient.name()), expected);
    EXPECT_EQ(Objects(*con, viaUs.name()), expected);
}
