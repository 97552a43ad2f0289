// What the restore takes a statement of a backup script for (dump/DumpStatements.h), read with the
// lexer: one line per case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/DumpStatements.h"
#include "platform/Text.h"

using namespace dump;

namespace {

struct KindCase {
    std::string sql;
    TDumpStatementKind kind;
    // Names without their quoting: `a``b` is expected as a`b. The outer braces list tables and the
    // inner ones the parts of one name, so {{db, t}} is one qualified table while {{a}, {b}} are
    // two. Rows of kind dskOther or dskSchemaChange expect an empty list even where the text names
    // a table.
    std::vector<TStatementName> tables;
};

std::u16string U(const std::string& s) { return platform::Utf8ToUtf16(s); }

// 200 rows make about 3,300 characters. The word VALUES stands in front of them, so the kind can
// be told from the start of the statement without reading the rows.
const std::string kLongValues = [] {
    std::string rows;
    for (int i = 0; i < 200; ++i) rows += (i ? ",(" : "(") + std::to_string(i) + ",'row text')";
    return rows;
}();
// 150 quoted names make about 2,000 characters, and what decides comes only after them: the same
// list followed by VALUES is an insert of data, followed by SELECT it is dskOther. A classifier
// that looked at the beginning alone could not tell the two apart.
const std::string kLongColumns = [] {
    std::string cols;
    for (int i = 0; i < 150; ++i) cols += (i ? ", `column_" : "`column_") + std::to_string(i) + "`";
    return cols;
}();

// The dump writer's form of a text that cannot stand in the script as it is: "0x" and its bytes.
std::string Hex(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (char ch : text) {
        // char may be signed, and a byte such as 0xC3 would then be negative and index in front of
        // the digit table. As an unsigned value it gives 12 and 3, so "C3" is added. Two digits
        // are written for each byte, so the count of digits is always even; an empty text gives a
        // bare "0x".
        const auto b = static_cast<unsigned char>(ch);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}
// The body ends in 'a\', which is a closed literal only where backslash is no escape character
// (NO_BACKSLASH_ESCAPES). With ordinary escapes the quote belongs to the text and the literal
// never ends. The statement must still be recognised as a CREATE, so this sample shows that the
// kind does not hang on reading the body to its end.
const std::string kFunction = "CREATE DEFINER=`root`@`localhost` FUNCTION `f`() RETURNS varchar(10) RETURN 'a\\'";
// About 1,530 characters, so its hexadecimal form has some 3,060 digits: a single token longer
// than the long statements' first 1024 characters.
const std::string kLongProcedure = "CREATE PROCEDURE p() SELECT '" + std::string(1500, 'x') + "'";

class DumpStatementKindTest : public ::testing::TestWithParam<KindCase> {};

}  // namespace

// Runs once for each row of the table below. The kind and the table list are both compared, so a
// statement of the right kind with a wrong, missing or additional table fails too. The SQL text is
// printed with a failure because the generated test names carry only a row number.
TEST_P(DumpStatementKindTest, Classified) {
    const KindCase& c = GetParam();
    const TDumpStatement s = ClassifyDumpStatement(U(c.sql));
    EXPECT_EQ(s.Kind, c.kind) << c.sql;
    EXPECT_EQ(s.Tables, c.tables) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, DumpStatementKindTest,
    ::testing::Values(
        // The data block, as the dump writer writes it (comments in front belong to the statement).
        KindCase{"-- \r\n-- Dumping data for table t\r\n-- \r\n\r\nLOCK TABLES t WRITE", dskLockTableWrite, {{u"t"}}},
        KindCase{"lock table `a``b` write", dskLockTableWrite, {{u"a`b"}}},
        KindCase{"/*!40000 ALTER TABLE t DISABLE KEYS */", dskDisableKeys, {{u"t"}}},
        KindCase{"/*!40000 ALTER TABLE `db`.`t` ENABLE KEYS */", dskEnableKeys, {{u"db", u"t"}}},
        KindCase{"ALTER TABLE `x*/y` DISABLE KEYS", dskDisableKeys, {{u"x*/y"}}},
        KindCase{"BEGIN", dskBegin, {}},
        KindCase{"begin", dskBegin, {}},
        KindCase{"COMMIT", dskCommit, {}},
        KindCase{"INSERT INTO t VALUES\r\n (1,'a'),\r\n (2,NULL)", dskInsert, {{u"t"}}},
        KindCase{"INSERT INTO status VALUES (1)", dskInsert, {{u"status"}}},
        KindCase{"INSERT INTO `order`(`a`, `b`) VALUES (1,2)", dskInsert, {{u"order"}}},
        KindCase{"REPLACE DELAYED INTO t VALUES (1)", dskInsert, {{u"t"}}},
        KindCase{"INSERT IGNORE INTO `d`.`t` VALUES ('/*!40000 x */')", dskInsert, {{u"d", u"t"}}},
        KindCase{"UNLOCK TABLES", dskUnlockTables, {}},
        // Long statements: decided from their first tokens, or read whole when those do not decide.
        KindCase{("INSERT INTO t VALUES " + kLongValues), dskInsert, {{u"t"}}},
        KindCase{("INSERT INTO t (" + kLongColumns + ") VALUES (1)"), dskInsert, {{u"t"}}},
        KindCase{("INSERT INTO t (" + kLongColumns + ") SELECT 1"), dskOther, {}},
        // Look-alikes that are something else.
        KindCase{"LOCK TABLES t READ", dskOther, {}},
        KindCase{"LOCK TABLES t WRITE, u WRITE", dskOther, {}},
        KindCase{"BEGIN WORK", dskOther, {}},
        KindCase{"BEGIN NOT ATOMIC SELECT 1; END", dskOther, {}},
        KindCase{"INSERT INTO t SELECT * FROM u", dskOther, {}},
        KindCase{"ALTER TABLE t ADD COLUMN c INT", dskSchemaChange, {}},
        KindCase{"SELECT 1", dskOther, {}},
        KindCase{"CALL p()", dskOther, {}},
        // Session settings.
        KindCase{"/*!40101 SET NAMES utf8mb4 */", dskSet, {}},
        KindCase{"/*!40103 SET TIME_ZONE='+00:00' */", dskSet, {}},
        KindCase{"/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */", dskSet, {}},
        KindCase{"SET @a = @@GLOBAL.max_allowed_packet", dskSet, {}},
        KindCase{"SET SESSION sql_mode = ''", dskSet, {}},
        KindCase{"SET GLOBAL max_allowed_packet = 1048576", dskOther, {}},
        KindCase{"SET @@global.max_allowed_packet = 1048576", dskOther, {}},
        KindCase{"SET @x = 1, GLOBAL y = 2", dskOther, {}},
        KindCase{"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", dskOther, {}},
        KindCase{"SET STATEMENT max_statement_time = 1 FOR SELECT 1", dskOther, {}},
        KindCase{"USE `lumora_db`", dskUse, {}},
        // Structure.
        KindCase{"DROP TABLE IF EXISTS t", dskDropTable, {{u"t"}}},
        KindCase{"DROP TABLE a, `b`", dskDropTable, {{u"a"}, {u"b"}}},
        KindCase{"DROP TEMPORARY TABLE t", dskOther, {}},
        KindCase{"DROP VIEW IF EXISTS v", dskSchemaChange, {}},
        KindCase{"DROP DATABASE IF EXISTS d", dskSchemaChange, {}},
        KindCase{"CREATE TABLE `t` (\r\n  `id` int(11) NOT NULL,\r\n  PRIMARY KEY (`id`)\r\n) ENGINE=InnoDB", dskCreateTable,
                 {{u"t"}}},
        KindCase{"CREATE TABLE IF NOT EXISTS t (a INT CHECK (a LIKE 'x%'))", dskCreateTable, {{u"t"}}},
        KindCase{"CREATE OR REPLACE TABLE t (a INT)", dskCreateTable, {{u"t"}}},
        KindCase{"CREATE TABLE t (a INT) SELECT 1 AS a", dskSchemaChange, {}},
        KindCase{"CREATE TABLE t AS SELECT 1", dskSchemaChange, {}},
        KindCase{"CREATE TABLE t LIKE u", dskSchemaChange, {}},
        KindCase{"CREATE TEMPORARY TABLE t (a INT)", dskOther, {}},
        KindCase{"CREATE DEFINER=`root`@`localhost` FUNCTION `f`() RETURNS int(11)\r\nRETURN 1", dskSchemaChange, {}},
        KindCase{"CREATE ALGORITHM=UNDEFINED VIEW v AS SELECT 1", dskSchemaChange, {}},
        KindCase{"TRUNCATE TABLE t", dskSchemaChange, {}},
        KindCase{"GRANT SELECT ON *.* TO `u`@`%`", dskSchemaChange, {}},
        // The settings around the data, and around each routine, trigger and event; their objects.
        KindCase{"/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */", dskSet, {}},
        KindCase{"/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */", dskSet, {}},
        KindCase{"/*!50003 SET @OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE='STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES', "
                 "@OLD_OBJECT_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, CHARACTER_SET_CLIENT='latin1', "
                 "@OLD_OBJECT_COLLATION_CONNECTION=@@COLLATION_CONNECTION, COLLATION_CONNECTION='latin1_swedish_ci', "
                 "@OLD_OBJECT_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='SYSTEM' */",
                 dskSet, {}},
        KindCase{"/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE, CHARACTER_SET_CLIENT=@OLD_OBJECT_CHARACTER_SET_CLIENT */", dskSet,
                 {}},
        KindCase{"CREATE DATABASE `d` /*!40100 DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci */ COMMENT 'a */ b'",
                 dskSchemaChange, {}},
        KindCase{"CREATE DEFINER=`u`@`127.0.0.1` TRIGGER `tr` BEFORE INSERT ON `t` FOR EACH ROW SET NEW.a = 1",
                 dskSchemaChange, {}},
        KindCase{"DROP EVENT IF EXISTS `e`", dskSchemaChange, {}},
        KindCase{"CREATE DEFINER=`root`@`localhost` EVENT `e` ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION "
                 "PRESERVE DISABLE DO DELETE FROM t",
                 dskSchemaChange, {}},
        KindCase{"INSERT INTO `inv`(`id`, `secret`, `note`) VALUES (1,42,'gizli')", dskInsert, {{u"inv"}}},
        // A create statement in hexadecimal (EXECUTE IMMEDIATE), read from its bytes.
        KindCase{"EXECUTE IMMEDIATE " + Hex(kFunction), dskSchemaChange, {}},
        KindCase{"-- \r\n-- StoredProc `f`\r\n-- \r\n\r\nEXECUTE IMMEDIATE CONVERT(" + Hex(kFunction) + " USING utf8mb4)",
                 dskSchemaChange, {}},
        KindCase{"execute immediate convert( " + Hex(kFunction) + "\r\n using latin1 ) ", dskSchemaChange, {}},
        KindCase{"EXECUTE IMMEDIATE " + Hex(kLongProcedure), dskSchemaChange, {}},
        KindCase{"EXECUTE IMMEDIATE " + Hex("CREATE TABLE t (a INT)"), dskSchemaChange, {}},
        KindCase{"EXECUTE IMMEDIATE " + Hex("SET @a = 1"), dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE " + Hex("INSERT INTO t VALUES (1)"), dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE " + Hex(kFunction) + " USING 1", dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE CONVERT(" + Hex(kFunction) + " USING utf8mb4), 1", dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE CONVERT(" + Hex(kFunction) + ")", dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE 'CREATE TABLE t (a INT)'", dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE 0x435", dskOther, {}},
        KindCase{"EXECUTE IMMEDIATE 0x", dskOther, {}},
        KindCase{"/*!50003 EXECUTE IMMEDIATE " + Hex(kFunction) + " */", dskOther, {}},
        // Nothing but comments.
        KindCase{"-- the end", dskCommentOnly, {}},
        KindCase{"/* a note */", dskCommentOnly, {}}));

// Whether a table keeps its rows in key order (InnoDB with a primary key), read from its create
// statement: only then may its data load on several connections at once.
TEST(DumpStatementTest, KeyOrderedTablesAreInnoDbWithAPrimaryKey) {
    struct Case {
        std::string sql;
        // True only when the statement itself names both InnoDB and a primary key. A unique key
        // does not count, nor does a column called `primary` or the words inside a COMMENT. The
        // table's own ENGINE decides, not that of a partition: the MyISAM row stays false although
        // its partition says InnoDB.
        bool keyOrdered;
    };
    // The column list alone comes to about 1,390 characters, which puts both PRIMARY KEY and
    // ENGINE beyond the first 1024. Stopping there would give false for a table that is key
    // ordered.
    std::string manyColumns;
    for (int i = 0; i < 150; ++i) manyColumns += (i ? ", c" : "c") + std::to_string(i) + " INT";
    const std::vector<Case> cases = {
        {"CREATE TABLE `t` (\r\n  `id` int(11) NOT NULL,\r\n  `s` varchar(9) DEFAULT NULL,\r\n  PRIMARY KEY (`id`),\r\n"
         "  KEY `s` (`s`)\r\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_turkish_ci",
         true},
        {"CREATE TABLE t (id INT PRIMARY KEY) ENGINE = innodb", true},
        {"CREATE TABLE t (a INT, b INT, PRIMARY KEY (a, b)) ENGINE=InnoDB PARTITION BY HASH (a) PARTITIONS 3", true},
        {"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=MyISAM", false},
        {"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=Aria", false},
        {"CREATE TABLE t (id INT PRIMARY KEY)", false},  // the server's default engine: unknown here
        {"CREATE TABLE t (id INT NOT NULL, UNIQUE KEY (id)) ENGINE=InnoDB", false},
        {"CREATE TABLE t (id INT, `primary` INT, KEY `key` (`primary`)) ENGINE=InnoDB", false},
        {"CREATE TABLE t (id INT) ENGINE=InnoDB COMMENT 'PRIMARY KEY'", false},
        {"CREATE TABLE t (a INT PRIMARY KEY) ENGINE=MyISAM PARTITION BY HASH (a) (PARTITION p0 ENGINE=InnoDB)", false},
        {"CREATE TABLE t (" + manyColumns + ", id INT PRIMARY KEY) ENGINE=InnoDB", true},  // read past its first 1024 characters
    };
    for (const Case& c : cases) {
        const TDumpStatement s = ClassifyDumpStatement(U(c.sql));
        EXPECT_EQ(s.Kind, dskCreateTable) << c.sql;
        EXPECT_EQ(s.KeyOrdered, c.keyOrdered) << c.sql;
    }
}

// A create statement split so that its plain and spatial keys are added after the rows: what goes
// out first, the ALTER TABLE that follows, and the statements that are left whole.
TEST(DumpStatementTest, SecondaryKeysAreSplitOffWhereBuildingThemLaterMakesTheSameTable) {
    struct Case {
        std::string sql;
        std::string create;   // empty: not split
        std::string addKeys;
    };
    // A sample with each sort of key. The plain and the spatial key move to the ALTER TABLE; the
    // primary, unique and full-text keys stay. The comment 'x, (y)' holds a comma and parentheses,
    // so cutting the list at bare commas or counting brackets without regard to strings would
    // break the key in two.
    const std::string crlf = "CREATE TABLE `t` (\r\n  `id` int(11) NOT NULL,\r\n  `a` int(11) DEFAULT NULL,\r\n"
                             "  `g` point NOT NULL,\r\n  PRIMARY KEY (`id`),\r\n  UNIQUE KEY `u` (`a`),\r\n"
                             "  KEY `a` (`a`,`id`) COMMENT 'x, (y)',\r\n  SPATIAL KEY `g` (`g`),\r\n"
                             "  FULLTEXT KEY `f` (`a`)\r\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
    // Splitting needs certainty that the later ALTER TABLE gives the same table. With IF NOT
    // EXISTS the create may do nothing, and the keys would then be added to a table that was
    // already there. An AUTO_INCREMENT column must start some key from the beginning, so `id`
    // stays, and `w` before it stays to keep the order; only `x` moves. Where no key follows,
    // nothing is split. Columns named `key` and `index` are no keys, and an unquoted column in a
    // key leaves the statement whole.
    const std::vector<Case> cases = {
        {crlf,
         "CREATE TABLE `t` (\r\n  `id` int(11) NOT NULL,\r\n  `a` int(11) DEFAULT NULL,\r\n  `g` point NOT NULL,\r\n"
         "  PRIMARY KEY (`id`),\r\n  UNIQUE KEY `u` (`a`),\r\n  FULLTEXT KEY `f` (`a`)\r\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "ALTER TABLE `t` ADD KEY `a` (`a`,`id`) COMMENT 'x, (y)', ADD SPATIAL KEY `g` (`g`)"},
        {"CREATE OR REPLACE TABLE `d`.`t``x` (`a` INT, `b` INT, INDEX `b` (`b` DESC) IGNORED, KEY `a` (`a`)) ENGINE = InnoDB",
         "CREATE OR REPLACE TABLE `d`.`t``x` (`a` INT, `b` INT) ENGINE = InnoDB",
         "ALTER TABLE `d`.`t``x` ADD INDEX `b` (`b` DESC) IGNORED, ADD KEY `a` (`a`)"},
        // The AUTO_INCREMENT column keeps the key it starts, and the keys before it stay before it;
        // the keys after it go.
        {"CREATE TABLE t (`id` INT NOT NULL AUTO_INCREMENT, `a` INT, PRIMARY KEY (`a`), KEY `w` (`a`), KEY `id` (`id`), "
         "KEY `x` (`a`, `id`)) ENGINE=InnoDB",
         "CREATE TABLE t (`id` INT NOT NULL AUTO_INCREMENT, `a` INT, PRIMARY KEY (`a`), KEY `w` (`a`), KEY `id` (`id`)) ENGINE=InnoDB",
         "ALTER TABLE t ADD KEY `x` (`a`, `id`)"},
        {"CREATE TABLE t (`id` INT NOT NULL AUTO_INCREMENT, `a` INT, KEY `w` (`a`), KEY `id` (`id`)) ENGINE=InnoDB", "", ""},
        // Left whole.
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT, UNIQUE KEY (`a`), FULLTEXT KEY `f` (`a`)) ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT, KEY `a` (`a`)) ENGINE=MyISAM", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT, KEY `a` (`a`))", "", ""},
        {"CREATE TABLE IF NOT EXISTS t (`id` INT PRIMARY KEY, `a` INT, KEY `a` (`a`)) ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `p` INT, KEY `p` (`p`), CONSTRAINT `fk` FOREIGN KEY (`p`) REFERENCES `o` (`id`)) "
         "ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT, KEY `a` (`a`)) ENGINE=InnoDB PARTITION BY HASH (`id`) PARTITIONS 2", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT, KEY `a` (`a`)) ENGINE=InnoDB /*!50100 PARTITION BY HASH (`id`) */", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `a` INT /*!80000 , KEY `a` (`a`) */) ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t (KEY `a` (`a`), `a` INT) ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `key` INT, `index` INT) ENGINE=InnoDB", "", ""},
        {"CREATE TABLE t LIKE u", "", ""},
        {"CREATE TABLE t (`id` INT PRIMARY KEY, `v` VECTOR(3) NOT NULL, KEY `a` (`id`), VECTOR INDEX `v` (`v`)) ENGINE=InnoDB",
         "", ""},
        {"CREATE TABLE t (id INT PRIMARY KEY, a INT, KEY `a` (a)) ENGINE=InnoDB", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::optional<TDeferredKeys> split = DeferSecondaryKeys(U(c.sql));
        // An empty create text means that no split is expected, and the result must then be empty
        // as well. The assertion also guards the reads of split below; it leaves the whole test on
        // failure, so later rows are not tried.
        ASSERT_EQ(split.has_value(), !c.create.empty());
        if (!split) continue;
        // The exact text is compared, spaces and line breaks included: a removed key takes its own
        // line and comma with it, and the last entry left has no comma behind it. Converting back
        // to UTF-8 keeps failure messages readable.
        EXPECT_EQ(platform::Utf16ToUtf8(split->Create), c.create);
        // The keys keep their original order and wording, each with ADD in front, in a single
        // ALTER TABLE on the name as it was written, quoting and database part included.
        EXPECT_EQ(platform::Utf16ToUtf8(split->AddKeys), c.addKeys);
    }
    // A foreign key is seen by the classification too: such a table waits for keys being added.
    EXPECT_TRUE(ClassifyDumpStatement(U(cases[8].sql)).References);
    // The rows are picked by position: 8 is the one with the foreign key, 0 the first sample,
    // which has none. A row inserted before the ninth would shift the first of these checks to
    // another statement.
    EXPECT_FALSE(ClassifyDumpStatement(U(cases[0].sql)).References);
}

TEST(DumpStatementTest, DataStatementsBelongToTheirTablesBlock) {
    const TStatementName t = {u"t"};
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"INSERT INTO t VALUES (1)"), t));
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"INSERT INTO `t` VALUES (1)"), t));
    EXPECT_FALSE(IsDataStatementOf(ClassifyDumpStatement(u"INSERT INTO u VALUES (1)"), t));
    // Names are compared part by part, and the current database is not considered: d.t has two
    // parts and t has one, so they differ.
    EXPECT_FALSE(IsDataStatementOf(ClassifyDumpStatement(u"INSERT INTO d.t VALUES (1)"), t));
    // BEGIN, COMMIT and UNLOCK TABLES name no table, so they belong to whichever block is being
    // read.
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"BEGIN"), t));
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"COMMIT"), t));
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"/*!40000 ALTER TABLE t ENABLE KEYS */"), t));
    EXPECT_FALSE(IsDataStatementOf(ClassifyDumpStatement(u"/*!40000 ALTER TABLE u ENABLE KEYS */"), t));
    EXPECT_TRUE(IsDataStatementOf(ClassifyDumpStatement(u"UNLOCK TABLES"), t));
    // LOCK TABLES opens a block and is not one of the statements within it, even for the same
    // table.
    EXPECT_FALSE(IsDataStatementOf(ClassifyDumpStatement(u"LOCK TABLES t WRITE"), t));
    EXPECT_FALSE(IsDataStatementOf(ClassifyDumpStatement(u"SELECT * FROM t"), t));
}

TEST(DumpStatementTest, OwnHeaderIsTheDumpWritersFirstComment) {
    // The header counts only as the very first comment of the script. Another tool's header, the
    // same words inside a string, or a different comment in front of it all give false, and so
    // does an empty script.
    EXPECT_TRUE(HasDumpWriterHeader(u"-- Dump writer version: 1.0.0\r\n-- MySQL server version: 10.11\r\n\r\n"
                                    u"/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */"));
    EXPECT_FALSE(HasDumpWriterHeader(u"-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB\r\n"
                                     u"/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */"));
    EXPECT_FALSE(HasDumpWriterHeader(u"/*!40101 SET NAMES utf8mb4 */"));
    EXPECT_FALSE(HasDumpWriterHeader(u"SELECT '-- Dump writer version: 1.0.0'"));
    EXPECT_FALSE(HasDumpWriterHeader(u"-- a note\r\n-- Dump writer version: 1.0.0\r\nSELECT 1"));
    EXPECT_FALSE(HasDumpWriterHeader(u""));
}
