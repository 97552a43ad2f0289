// The survey a restore makes of its script before the first statement: complete or cut short, the
// largest statement in bytes as sent, the databases the script drops or creates, the client commands
// in error. No server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dump/RestoreCheck.h"
#include "script/Parser.h"
#include "script/ScriptProcessor.h"

namespace dump {
namespace {

// The lines our dump writer puts around a backup script, with and without a character set.
const std::string kHeader =
    "-- Dump writer version: 1.0.0\r\n-- MySQL server version: 10.11.6-MariaDB\r\n-- MySQL client version: 3.3.8\r\n"
    "-- Script date 15.01.2026 09:30:05\r\n-- ----------------------------------------------------------------------- \r\n"
    "-- Server: 127.0.0.1\r\n-- Database: lumora_db\r\n\r\n";
// Saving the old values in @OLD_ variables is what obliges a script of ours to end with
// kCharsetEnd.
const std::string kCharsetStart =
    "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n"
    "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;\r\n"
    "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;\r\n"
    "/*!40101 SET NAMES utf8mb4 */;\r\n";
// Saves two more settings. In a script without the character set lines, the matching SQL mode line
// in kTableEnd is the closing line to expect.
const std::string kTableStart =
    "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\r\n"
    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n";
// The cut cases search for "(2)," and "COMMIT;" in the whole script, so both must stay in this
// text and must not appear earlier.
const std::string kBody =
    "USE mysql;\r\nDROP DATABASE IF EXISTS lumora_db;\r\nCREATE DATABASE lumora_db;\r\nUSE lumora_db;\r\n\r\n"
    "DROP TABLE IF EXISTS musteri;\r\nCREATE TABLE `musteri` (\r\n  `id` int(11) NOT NULL\r\n);\r\n\r\n"
    "BEGIN;\r\nINSERT INTO musteri VALUES (1),(2),(3);\r\nCOMMIT;\r\n\r\n";
// The order matters: the SQL mode line has to come last, because a script without a character set
// is complete once it has been reached.
const std::string kTableEnd =
    "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";
const std::string kCharsetEnd =
    "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\r\n"
    "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\r\n"
    "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\r\n";
// The settings nest, so those saved first are restored last. This constant is built from the ones
// above while the program starts, and must therefore stay below them.
const std::string kFull = kHeader + kCharsetStart + kTableStart + kBody + kTableEnd + kCharsetEnd;

// Feeds the bytes as a stream, with no conversion, so a byte order mark in the text reaches the
// survey as it would from a file.
TScriptSurvey Survey(const std::string& bytes) {
    std::istringstream in(bytes);
    return SurveyScript(in);
}

// UTF-16LE with its byte order mark, from ASCII and two-byte UTF-8 text.
std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        // Joins a lead byte 110xxxxx with its follower: C5 9F gives 5 << 6 | 1F = 0x15F, written
        // below as 5F 01, low byte first. The index moves past the second byte here; longer
        // sequences are not handled, so test texts must not contain them.
        if ((c & 0xE0) == 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

struct CompletenessCase {
    const char* name;
    std::string script;
    bool dumpFormat;
    bool incomplete;
};

// A script can be called incomplete only if the dump header marks it as ours; others may end
// anywhere, even when they save the same settings. With the header, the settings saved at the
// start decide which closing line is due, and if none were saved nothing is expected.
TEST(RestoreCheck, ScriptsOfOursEndWithTheClosingLinesTheirStartCallsFor) {
    // Comments may follow the closing lines, but a further statement may not. The last line cut by
    // 12 bytes ends at "@OLD_COLLATION_CONNE", inside its comment, and does not count as closing.
    // Nor does a routine's own SET SQL_MODE=@OLD_OBJECT_SQL_MODE, since it restores from a
    // different variable. A setting saved after the SQL mode may be restored after it too.
    const CompletenessCase cases[] = {
        {"whole backup", kFull, true, false},
        {"whole backup, UTF-8 mark", "\xEF\xBB\xBF" + kFull, true, false},
        {"whole backup, UTF-16 mark", Utf16(kFull), true, false},
        {"no character set: ends with the SQL mode line", kHeader + kTableStart + kBody + kTableEnd, true, false},
        {"no header (GenerateHeader off)", kCharsetStart + kTableStart + kBody + kTableEnd + kCharsetEnd, false, false},
        {"nothing saved: no closing line to expect", kHeader + "CREATE DATABASE a;\r\n", true, false},
        {"cut inside a row", kFull.substr(0, kFull.find("(2),")), true, true},
        {"cut at a line end inside the rows", kFull.substr(0, kFull.find("COMMIT;")), true, true},
        {"cut before the character-set closing lines", kHeader + kCharsetStart + kTableStart + kBody + kTableEnd, true, true},
        {"cut inside the last line", kFull.substr(0, kFull.size() - 12), true, true},
        {"cut inside the start settings", kHeader + kCharsetStart.substr(0, 30), true, true},
        {"a statement after the closing lines", kFull + "SELECT 1;\r\n", true, true},
        {"a comment after the closing lines", kFull + "-- end of the dump\r\n", true, false},
        {"no character set, a setting saved after the SQL mode",
         kHeader + kTableStart + "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;\r\n" + kBody + kTableEnd +
             "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\r\n",
         true, false},
        {"no character set, cut after a routine's own closing",
         kHeader + kTableStart + kBody + "/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE */;\r\n", true, true},
        {"no character set, cut after a row", kHeader + kTableStart + kBody, true, true},
        {"not ours: cut anywhere", "CREATE TABLE t (a INT);\r\nINSERT INTO t VALUES (1", false, false},
        {"not ours, saving settings too", kCharsetStart + kBody, false, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TScriptSurvey s = Survey(c.script);
        EXPECT_EQ(s.DumpFormat, c.dumpFormat);
        EXPECT_EQ(s.Incomplete(), c.incomplete);
    }
}

// The size covers the statement text without its delimiter and line end, and is counted in bytes
// rather than characters.
TEST(RestoreCheck, LargestStatementInBytesAsSent) {
    const std::string row = "INSERT INTO t VALUES ('" + std::string(1000, 'a') + "')";
    {
        SCOPED_TRACE("no mark: the script's bytes as they are");
        const std::string turkish = "INSERT INTO t VALUES ('\xC5\x9F\xC4\xB1')";  // "şı": four bytes
        const TScriptSurvey s = Survey("SELECT 1;\r\n" + turkish + ";\r\n" + row + ";\r\nSELECT 2;\r\n");
        EXPECT_EQ(s.Statements, 4u);
        EXPECT_EQ(s.LargestStatementBytes, row.size());
        EXPECT_EQ(s.LargestStatementLine, 2);
        EXPECT_EQ(Survey(turkish + ";").LargestStatementBytes, turkish.size());
    }
    {
        SCOPED_TRACE("UTF-16: sent as UTF-8");
        const std::string turkish = "INSERT INTO t VALUES ('\xC5\x9F\xC4\xB1\xC3\xA7')";
        // The text is measured after conversion: the three letters take six bytes in UTF-8, and
        // the blown-up UTF-16 size of the ASCII part does not matter.
        EXPECT_EQ(Survey(Utf16(turkish + ";\r\n")).LargestStatementBytes, turkish.size());
    }
    {
        SCOPED_TRACE("a routine body in a DELIMITER block is one statement; the commands are not sent");
        const std::string body = "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END";
        // While $$ is the delimiter, the semicolons in the body split nothing, so the procedure
        // and the last SELECT make two statements.
        const TScriptSurvey s = Survey("DELIMITER $$\r\n" + body + " $$\r\nDELIMITER ;\r\nSELECT 1;\r\n");
        EXPECT_EQ(s.Statements, 2u);
        EXPECT_EQ(s.LargestStatementBytes, body.size() + 1);  // the blank before " $$" goes with it
    }
}

// A name is listed once, at its first appearance, with its quotes removed and doubled backticks
// reduced to one; lumora_db is dropped, created and used but appears a single time. Keywords match
// in any case but as whole words, which keeps USER_DEFINED_NOT_USE out. Words inside strings and
// comments do not count, and a comment between the keyword and the name is skipped.
TEST(RestoreCheck, DatabasesTheScriptDropsCreatesOrUses) {
    const std::string script =
        "USE mysql;\r\n"
        "DROP DATABASE IF EXISTS lumora_db;\r\n"
        "CREATE DATABASE lumora_db;\r\n"
        "create schema `odd``name`;\r\n"
        "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `peer` /*!40100 DEFAULT CHARACTER SET utf8mb4 */;\r\n"
        "DROP SCHEMA \"dq\";\r\n"
        "USE other;\r\n"
        "DROP TABLE IF EXISTS db;\r\n"
        "CREATE TABLE database_list (a INT);\r\n"
        "SELECT 'DROP DATABASE x';\r\n"
        "/* DROP DATABASE y */ SELECT 1;\r\n"
        "CREATE DATABASE `\xC3\xBC`;\r\n"
        "USE `odd``name`;\r\n"
        "use /* the last */ `x y`;\r\n"
        "USER_DEFINED_NOT_USE;\r\n";
    EXPECT_EQ(Survey(script).Databases,
              (std::vector<std::string>{"mysql", "lumora_db", "odd`name", "peer", "dq", "other", "\xC3\xBC", "x y"}));
    // Names come back as UTF-8 whatever the script's encoding, so they compare equal to those of
    // an unmarked script.
    EXPECT_EQ(Survey(Utf16("CREATE DATABASE `\xC3\xBC`;")).Databases, std::vector<std::string>{"\xC3\xBC"});
}

// Another program's dump of one database chooses none: the first statement that works in the
// current database before any USE is found, with its line (-1: none).
TEST(RestoreCheck, StatementsThatNeedADatabaseBeforeAnyUse) {
    const struct {
        const char* script;
        std::int64_t line;
    } cases[] = {
        {"/*!40101 SET NAMES utf8mb4 */;\r\nUSE mysql;\r\nDROP DATABASE IF EXISTS a;\r\nCREATE DATABASE a;\r\nUSE a;\r\n"
         "DROP TABLE IF EXISTS t;\r\n",
         -1},
        {"/*M!999999\\- enable the sandbox mode */ \n-- comment\n--\n-- Host: h\n--\n/*!40101 SET @OLD_X=@@X */;\n"
         "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `a`;\nUSE `a`;\nCREATE TABLE t (a INT);\n",
         -1},
        {"/*!40101 SET NAMES utf8mb4 */;\n\n--\n-- Table structure\n--\n\nDROP TABLE IF EXISTS `servers`;\n", 6},
        {"CREATE DATABASE x;\r\nCREATE TABLE x.t (a INT);\r\nUSE x;\r\n", 1},
        {"SET NAMES utf8;\r\n-- c\r\nLOCK TABLES t WRITE;\r\n", 2},
        {"DELIMITER $$\r\nCREATE PROCEDURE p() SELECT 1 $$\r\nDELIMITER ;\r\n", 1},
        {"-- only a comment\r\n", -1},
        {"USE a;\r\nDROP TABLE t;\r\nUSE b;\r\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Survey(c.script).FirstStatementWithoutDatabaseLine, c.line);
    }
}

// The first statement is well formed and the form feed comes in the second, so the survey has to
// read on past a good start. The error leaves SurveyScript as an exception instead of a partial
// result.
TEST(RestoreCheck, ScriptThatDoesNotSplitRaisesTheLexerError) {
    EXPECT_THROW(Survey("SELECT 1;\r\nSELECT \x0C 2;\r\n"), script::EParserError);
}

// A DELIMITER command without a value is not sent, but the restore reports it as a failing
// statement: the survey counts such commands and says where the first one is.
TEST(RestoreCheck, ClientCommandsInErrorAreCountedWithTheFirstLine) {
    struct Case {
        const char* name;
        std::string script;
        std::uint64_t errors;
        // Counted from 0 like the other lines of the survey; -1 when no command is in error.
        std::int64_t firstLine;
        std::uint64_t statements;
    };
    // A faulty command ends with its own line and leaves the delimiter as it was. Inside the $$
    // block, "SELECT 2; SELECT 3 $$" is therefore one statement, which makes two in all. An
    // unclosed quote does not swallow the following SELECT either. With two faulty commands, the
    // line of the first is kept.
    const Case cases[] = {
        {"valid DELIMITER commands", "DELIMITER $$\r\nSELECT 1 $$\r\nDELIMITER ';'\r\nSELECT 2;\r\n", 0, -1, 2},
        {"no value", "SELECT 1;\r\nDELIMITER\r\nSELECT 2;\r\n", 1, 1, 2},
        {"blanks only, after a comment line", "SELECT 1;\r\n-- note\r\n\r\nDELIMITER \t \r\nSELECT 2;\r\n", 1, 3, 2},
        {"a quoted value not closed", "SELECT 1;\nDELIMITER 'x\nSELECT 2;\n", 1, 1, 2},
        {"an empty quoted value, then none at the end", "SELECT 1;\nSELECT 2;\nDELIMITER ''\nSELECT 3;\nDELIMITER", 2, 2, 3},
        {"after a DELIMITER block: the block's delimiter stays",
         "DELIMITER $$\nSELECT 1 $$\nDELIMITER\nSELECT 2; SELECT 3 $$\nDELIMITER ;\n", 1, 2, 2},
        {"UTF-16", Utf16("SELECT 1;\r\n\r\nDELIMITER\r\nSELECT 2;\r\n"), 1, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TScriptSurvey s = Survey(c.script);
        EXPECT_EQ(s.CommandErrors, c.errors);
        EXPECT_EQ(s.FirstCommandErrorLine, c.firstLine);
        EXPECT_EQ(s.FirstCommandError, c.errors > 0 ? script::kDelimiterWithoutValue : "");
        EXPECT_EQ(s.Statements, c.statements);
    }
}

TEST(RestoreCheck, ProgressRisesToOneHundred) {
    std::istringstream in(kFull);
    std::vector<int> seen;
    SurveyScript(in, [&](int p) { seen.push_back(p); });
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // No equal neighbours in a sorted list means strictly rising values, so the callback is not
    // called again for an unchanged percentage.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

}  // namespace
}  // namespace dump
