// Data blocks: the INSERT statements of a table's rows, value texts, statement sizing, transaction
// and lock lines, against the sandbox server.
#include <gtest/gtest.h>

#include <locale>

#include "dump/DumpTestUtil.h"

namespace {

using dumptest::Comment;
using dumptest::DataBlock;
using dumptest::RunDump;
using dumptest::Scratch;

// The whole block under the settings of a backup run. The opening lines nest: lock, keys off,
// BEGIN; the closing lines undo them in reverse order. Both rows share one INSERT, with "," after
// the first row and ";" after the last.
TEST(DumpData, BackupRunBlockByteForByte) {
    Scratch s;
    s.Exec("CREATE TABLE t (id INT, s VARCHAR(10))");
    s.Exec("INSERT INTO t VALUES (1,'a'),(2,NULL)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    dumptest::UseBackupRunSettings(d);
    EXPECT_EQ(DataBlock(RunDump(d), "t"),
              "-- \r\n"
              "-- Dumping data for table t\r\n"
              "-- \r\n"
              "\r\n"
              "LOCK TABLES t WRITE;\r\n"
              "/*!40000 ALTER TABLE t DISABLE KEYS */;\r\n"
              "BEGIN;\r\n"
              "INSERT INTO t VALUES\r\n"
              " (1,'a'),\r\n"
              " (2,NULL);\r\n"
              "COMMIT;\r\n"
              "/*!40000 ALTER TABLE t ENABLE KEYS */;\r\n"
              "UNLOCK TABLES;\r\n"
              "\r\n");
}

// One row of the table in BlockShapes: which table to dump, how to set up the component, and the
// text that must follow.
struct BlockCase {
    const char* what;
    const char* table;  // "t" has the rows (1,'a'),(2,NULL); "e" is empty
    // With doTables the script is expected to create the table afresh, so no TRUNCATE is needed;
    // without it the data block empties the table itself if AddDrop is on.
    bool structure;     // doTables
    // Called last, after the objects and the table name are set, so it can override either.
    std::function<void(dump::TMySQLDump&)> set;
    const char* expected;  // after the comment block
};

// Each case changes as little as possible from the defaults, so that a failure points at one
// option. With the default batch size of 0 no BEGIN or COMMIT appears, and an empty table gets
// neither locks nor an INSERT.
TEST(DumpData, BlockShapes) {
    Scratch s;
    s.Exec("CREATE TABLE t (id INT, s VARCHAR(10))");
    s.Exec("INSERT INTO t VALUES (1,'a'),(2,NULL)");
    s.Exec("CREATE TABLE e (id INT)");
    const BlockCase cases[] = {
        {"defaults", "t", true, [](dump::TMySQLDump&) {},
         "LOCK TABLES t WRITE;\r\nINSERT INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\nUNLOCK TABLES;\r\n\r\n"},
        {"empty table with structure", "e", true, [](dump::TMySQLDump&) {}, ""},
        {"empty table without structure", "e", false, [](dump::TMySQLDump&) {}, "TRUNCATE TABLE e;\r\n\r\n"},
        {"empty table without structure, no drop", "e", false, [](dump::TMySQLDump& d) { d.Options().AddDrop = false; }, ""},
        {"truncate before rows", "t", false, [](dump::TMySQLDump&) {},
         "TRUNCATE TABLE t;\r\nLOCK TABLES t WRITE;\r\nINSERT INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\nUNLOCK TABLES;\r\n\r\n"},
        {"commit batch 0 with keys", "t", true,
         [](dump::TMySQLDump& d) { d.MySQLOptions().SetDisableKeys(true); },
         "LOCK TABLES t WRITE;\r\n/*!40000 ALTER TABLE t DISABLE KEYS */;\r\nINSERT INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\n"
         "/*!40000 ALTER TABLE t ENABLE KEYS */;\r\nUNLOCK TABLES;\r\n\r\n"},
        {"delayed inserts take no locks", "t", true,
         [](dump::TMySQLDump& d) { d.MySQLOptions().SetUseDelayedIns(true); },
         "INSERT DELAYED INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\n\r\n"},
        {"replace, no lock", "t", true,
         [](dump::TMySQLDump& d) {
             // The insert type changes just the verb of the statement; the row lines stay the
             // same.
             d.MySQLOptions().SetInsertType(dump::itReplaceInto);
             d.MySQLOptions().SetAddLock(false);
         },
         "REPLACE INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\n\r\n"},
        {"insert ignore, delayed", "t", true,
         [](dump::TMySQLDump& d) {
             // DELAYED must stand before IGNORE, as the server's grammar demands. AddLock is still
             // on by default here, but delayed inserts leave the lock lines out.
             d.MySQLOptions().SetInsertType(dump::itInsertIgnore);
             d.MySQLOptions().SetUseDelayedIns(true);
         },
         "INSERT DELAYED IGNORE INTO t VALUES\r\n (1,'a'),\r\n (2,NULL);\r\n\r\n"},
        {"complete insert", "t", true, [](dump::TMySQLDump& d) { d.Options().CompleteInsert = true; },
         "LOCK TABLES t WRITE;\r\nINSERT INTO t(id, s) VALUES\r\n (1,'a'),\r\n (2,NULL);\r\nUNLOCK TABLES;\r\n\r\n"},
        {"single rows", "t", true, [](dump::TMySQLDump& d) { d.MySQLOptions().SetUseExtSyntax(false); },
         "LOCK TABLES t WRITE;\r\nINSERT INTO t VALUES (1,'a');\r\nINSERT INTO t VALUES (2,NULL);\r\nUNLOCK TABLES;\r\n\r\n"},
        {"single rows, batch of 1", "t", true,
         [](dump::TMySQLDump& d) {
             // A batch of 1 wraps every row in its own transaction. After the last COMMIT no
             // further BEGIN may follow, which a writer that opens the next batch too early would
             // get wrong.
             d.MySQLOptions().SetUseExtSyntax(false);
             d.MySQLOptions().SetCommitBatchSize(1);
         },
         "LOCK TABLES t WRITE;\r\nBEGIN;\r\nINSERT INTO t VALUES (1,'a');\r\nCOMMIT;\r\nBEGIN;\r\n"
         "INSERT INTO t VALUES (2,NULL);\r\nCOMMIT;\r\nUNLOCK TABLES;\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // A new component for each case, so that no option carries over into the next one.
        dump::TMySQLDump d;
        d.SetConnection(s.con.get());
        d.SetObjects(c.structure ? dump::TMySQLDumpObjects{dump::doTables, dump::doData}
                                 : dump::TMySQLDumpObjects{dump::doData});
        d.SetTableNames(c.table);
        c.set(d);
        // The comment block is the same for all cases and is put in front here, which is why the
        // expected texts leave it out.
        EXPECT_EQ(DataBlock(RunDump(d), c.table), Comment(std::string("Dumping data for table ") + c.table) + c.expected)
            << c.what;
    }
}

// Decimal separator "," for the whole process while a test runs.
struct CommaDecimal : std::numpunct<char> {
    // Nothing else is overridden, so the other number rules stay those of the classic locale.
    char do_decimal_point() const override { return ','; }
};

// One row with a value of each kind, dumped twice: once with default texts and once with HexBlob
// on. Numbers stand bare; strings, dates and times are quoted.
TEST(DumpData, ValueTexts) {
    Scratch s;
    // An empty mode lets the zero date in and keeps the backslash working as an escape character
    // in the strings below.
    s.Exec("SET SESSION sql_mode = ''");
    // The column tx gets a four-byte character, which needs utf8mb4.
    s.Exec("CREATE TABLE v (i INT, n VARCHAR(5), e VARCHAR(5), esc VARCHAR(20), d DECIMAL(10,2), b BIT(16),"
           " vb VARBINARY(10), bl BLOB, zd DATETIME, dd DATE, tm TIME, f DOUBLE, tx TEXT, en ENUM('x','y'),"
           " y YEAR, ti TINYINT(1), big BIGINT UNSIGNED) DEFAULT CHARSET=utf8mb4");
    // The column esc collects the characters that need escaping: quote, backslash, CR, LF, NUL,
    // Ctrl-Z and double quote. The bit value 0000000001000001 is 0x0041, the bytes 00 and 41, and
    // so is written as '\0A'.
    s.Exec("INSERT INTO v VALUES (-7, NULL, '', CONCAT('''', '\\\\', CHAR(13), CHAR(10), CHAR(0), CHAR(26), '\"'), 12.50,"
           " b'0000000001000001', '', x'00FF', '0000-00-00 00:00:00', '2024-01-31', '13:05:00', 0.5,"
           " 'I\xC4\xB1\xC4\x9F\xC5\x9F\xF0\x9F\x98\x80', 'y', 2024, 1, 18446744073709551615)");
    // Set before the runs, so that any number formatted through the global locale would come out
    // as 12,50 or 0,5 and break the column count of the row. The locale takes ownership of the
    // facet, so nothing has to be deleted.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    const std::string plain = DataBlock(RunDump(d), "v");
    // The same component is run again; nothing but this option differs between the two texts.
    d.MySQLOptions().SetHexBlob(true);
    const std::string hex = DataBlock(RunDump(d), "v");
    // The locale belongs to the process, so it is put back before other tests can run under it.
    std::locale::global(previous);
    // The doubled backslashes are those of C++; the script itself holds '\'\\\r\n\0\Z\"'. The BIT
    // value is part of this common start because HexBlob leaves it alone.
    const std::string head = Comment("Dumping data for table v") + "INSERT INTO v VALUES\r\n (-7,NULL,'','\\'\\\\\\r\\n\\0\\Z\\\"',12.50,'\\0A',";
    const std::string tail = ",'0000-00-00 00:00:00','2024-01-31','13:05:00',0.5,'I\xC4\xB1\xC4\x9F\xC5\x9F\xF0\x9F\x98\x80','y',2024,1,18446744073709551615);\r\n\r\n";
    // Without HexBlob the byte 00 is escaped and FF is written raw.
    EXPECT_EQ(plain, head + "'','\\0\xFF'" + tail);
    // Only the filled BLOB turns into a hex literal. The empty VARBINARY stays '', since 0x
    // without digits is no value.
    EXPECT_EQ(hex, head + "'',0x00FF" + tail);
}

// With one statement per row, the batch size counts rows: 120 rows in batches of 50 give the
// transactions 1-50, 51-100 and 101-120.
TEST(DumpData, SingleRowsInBatchesOfFifty) {
    Scratch s;
    s.Exec("CREATE TABLE r (id INT)");
    // The server's sequence engine provides the virtual table seq_1_to_120 with the numbers in
    // order.
    s.Exec("INSERT INTO r SELECT seq FROM seq_1_to_120");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doTables, dump::doData});
    d.MySQLOptions().SetUseExtSyntax(false);
    d.MySQLOptions().SetCommitBatchSize(50);
    d.MySQLOptions().SetAddLock(false);
    std::string expected = Comment("Dumping data for table r");
    for (int i = 1; i <= 120; ++i) {
        if (i == 1 || i == 51 || i == 101) expected += "BEGIN;\r\n";
        expected += "INSERT INTO r VALUES (" + std::to_string(i) + ");\r\n";
        // Row 120 closes a batch of just 20 rows; a writer that commits on full batches only would
        // leave it open.
        if (i == 50 || i == 100 || i == 120) expected += "COMMIT;\r\n";
    }
    expected += "\r\n";
    EXPECT_EQ(DataBlock(RunDump(d), "r"), expected);
}

// Checks where extended INSERT statements are cut by repeating the size rule next to the real
// text, so a cut that comes a row too early or too late is reported with its row number.
TEST(DumpData, ExtendedStatementsAreSplitBySize) {
    Scratch s;
    s.Exec("CREATE TABLE big (id INT, s VARCHAR(40))");
    // Between 0 and 29 letters are appended, so the row lengths vary and the cut does not fall
    // after a fixed number of rows.
    s.Exec("INSERT INTO big SELECT seq, CONCAT('row ', seq, REPEAT('x', seq MOD 30)) FROM seq_1_to_10000");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    // With extended statements a batch size above 0 puts each whole statement in a transaction.
    // The 50 does not limit its rows: these are under 52 bytes each, so a statement holds more
    // than 300.
    d.MySQLOptions().SetCommitBatchSize(50);
    const std::string block = DataBlock(RunDump(d), "big");
    const auto lines = dumptest::CrLfLines(block);
    // Walk the statements: BEGIN;, head, rows ..., COMMIT;
    const std::string head = "INSERT INTO big VALUES";
    // The comment block is three "--" lines and a blank one, so the first BEGIN has index 4.
    std::size_t i = 4;  // after the comment block
    int statements = 0, rows = 0;
    // The blank line that closes the block ends the walk.
    while (i < lines.size() && !lines[i].empty()) {
        ASSERT_EQ(lines[i++], "BEGIN;");
        ASSERT_EQ(lines[i++], head);
        ++statements;
        // The size as the rule counts it, starting with the head and its line end: 22 + 2 = 24
        // here. It is signed because the limit below is computed by subtraction.
        std::int64_t length = static_cast<std::int64_t>(head.size()) + 2;
        // The bytes really written, including the separators that the rule leaves out.
        std::size_t statementBytes = head.size() + 2;
        for (;;) {
            // Stops the test if a statement is never closed, before the index runs past the last
            // line.
            ASSERT_LT(i, lines.size());
            const std::string& row = lines[i++];
            ++rows;
            ASSERT_EQ(row.rfind(" (", 0), 0u) << row;
            const std::string text = row.substr(0, row.size() - 1);  // without "," or ";"
            // The count runs on across statements, so a row lost, repeated or moved at a cut shows
            // up at once. Row 31, for example, must read " (31,'row 31x')".
            EXPECT_EQ(text, " (" + std::to_string(rows) + ",'row " + std::to_string(rows) +
                                std::string(static_cast<std::size_t>(rows % 30), 'x') + "')");
            statementBytes += row.size() + 2;
            length += static_cast<std::int64_t>(text.size()) + 2;
            // The statement is full once two more rows of this length would no longer fit into
            // 16384. For a row text of 40 bytes that is as soon as the length passes 16384 - 80 =
            // 16304.
            const bool full = length > 16384 - 2 * static_cast<std::int64_t>(text.size());
            if (row.back() == ';') {
                // The last row closes its statement however short that is.
                EXPECT_TRUE(full || rows == 10000) << "statement ended early at row " << rows;
                break;
            }
            ASSERT_EQ(row.back(), ',');
            EXPECT_FALSE(full) << "statement not ended at row " << rows;
        }
        // The rule counts each row and its line end; the "," after each row comes on top.
        EXPECT_LE(statementBytes, 16384u * 105u / 100u);
        ASSERT_EQ(lines[i++], "COMMIT;");
    }
    EXPECT_EQ(rows, 10000);
    // At about 35 bytes a row the data comes to some 350 KB, or around twenty statements, so more
    // than ten shows that splitting took place.
    EXPECT_GT(statements, 10);
}

// Tables whose rows SELECT * cannot give back whole: the data query names every stored column
// (invisible ones too, never a generated one) and the INSERT carries the column list; a FLOAT is
// read as the DOUBLE of the same value. Other tables keep the plain form (BackupRunBlockByteForByte).
TEST(DumpData, HiddenGeneratedAndFloatColumns) {
    Scratch s;
    // SELECT * would leave out the invisible column and return both generated ones, whose values
    // an INSERT may not set.
    s.Exec("CREATE TABLE inv (id INT, secret INT INVISIBLE, g INT AS (id * 2) VIRTUAL, st INT AS (id + 1) STORED)");
    s.Exec("INSERT INTO inv (id, secret) VALUES (1, 42), (2, NULL)");
    s.Exec("CREATE TABLE fl (id INT, f FLOAT, d DOUBLE)");
    // The values sit at the edges of FLOAT: its largest finite number in row 3 and its smallest
    // positive one in row 4. In row 2, -1e-50 is too small for a FLOAT and is stored as -0, while
    // the DOUBLE beside it keeps 1e-300.
    s.Exec("INSERT INTO fl VALUES (1, 0.010516252368688583, 0.010516252368688583), (2, -1e-50, 1e-300), "
           "(3, 3.4028234663852886e38, NULL), (4, 1.401298464324817e-45, -0.5), (5, NULL, NULL)");
    // The table is named v`x, with the backquote doubled inside quotes. Two of its three columns
    // are invisible, one has a blank in its name and one is a FLOAT, so quoting, the column list
    // and the FLOAT reading are tested together.
    s.Exec("CREATE TABLE `v``x` (`a b` INT INVISIBLE, f FLOAT INVISIBLE, c INT)");
    s.Exec("INSERT INTO `v``x` (`a b`, f, c) VALUES (7, 0.1, 8)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    const std::string script = RunDump(d);
    // Both generated columns are missing from the list, and the invisible one is named so that its
    // values load again.
    EXPECT_EQ(DataBlock(script, "inv"), Comment("Dumping data for table inv") +
                                            "INSERT INTO inv(id, secret) VALUES\r\n (1,42),\r\n (2,NULL);\r\n\r\n");
    // The FLOAT -0 is read as -1e-50 (a zero literal would give +0).
    EXPECT_EQ(DataBlock(script, "fl"), Comment("Dumping data for table fl") +
                                           "INSERT INTO fl VALUES\r\n (1,0.010516252368688583,0.010516252368688583),\r\n"
                                           " (2,-1e-50,1e-300),\r\n (3,3.4028234663852886e38,NULL),\r\n"
                                           " (4,1.401298464324817e-45,-0.5),\r\n (5,NULL,NULL);\r\n\r\n");
    // The nearest FLOAT to 0.1 is 0.10000000149011612 when read as a DOUBLE; a shorter text would
    // lose the stored value. In the column list only the name with a blank needs quotes.
    EXPECT_EQ(DataBlock(script, "`v``x`"), Comment("Dumping data for table `v``x`") +
                                               "INSERT INTO `v``x`(`a b`, f, c) VALUES\r\n (7,0.10000000149011612,8);\r\n\r\n");
}

// A name inside the dump's own version-conditional comment could close it; such a statement is
// written bare.
TEST(DumpData, KeysOfATableWhoseNameClosesAComment) {
    Scratch s;
    s.Exec("CREATE TABLE `t*/x` (a INT)");
    s.Exec("INSERT INTO `t*/x` VALUES (1)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    // These settings switch on the DISABLE KEYS and ENABLE KEYS lines, the ones that normally
    // stand in a conditional comment.
    dumptest::UseBackupRunSettings(d);
    EXPECT_EQ(DataBlock(RunDump(d), "`t*/x`"),
              Comment("Dumping data for table `t*/x`") +
                  "LOCK TABLES `t*/x` WRITE;\r\nALTER TABLE `t*/x` DISABLE KEYS;\r\nBEGIN;\r\nINSERT INTO `t*/x` VALUES\r\n"
                  " (1);\r\nCOMMIT;\r\nALTER TABLE `t*/x` ENABLE KEYS;\r\nUNLOCK TABLES;\r\n\r\n");
}

// Time stamps are read in UTC whatever the session's zone, and the script sets that zone.
TEST(DumpData, TimeStampsInUtc) {
    Scratch s;
    // The rows are stored under UTC, so the instant behind the time stamp is known whatever zone
    // the server starts with.
    s.Exec("SET time_zone = '+00:00'");
    s.Exec("CREATE TABLE ts (t TIMESTAMP(6) NULL, dt DATETIME)");
    s.Exec("INSERT INTO ts VALUES ('2038-01-19 03:14:07.999999', '2038-01-19 03:14:07')");
    // Under this zone a plain read would give 2038-01-19 11:14:07.999999 for the TIMESTAMP. The
    // DATETIME carries no zone and reads the same in both.
    s.Exec("SET time_zone = '+08:00'");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    const std::string script = RunDump(d);
    EXPECT_EQ(DataBlock(script, "ts"), Comment("Dumping data for table ts") +
                                           "INSERT INTO ts VALUES\r\n ('2038-01-19 03:14:07.999999','2038-01-19 03:14:07');\r\n\r\n");
    EXPECT_NE(script.find("/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;\r\n"), std::string::npos);
    // The session's own zone is back after the run.
    EXPECT_EQ(dumptest::QueryValue(*s.con, "SELECT @@session.time_zone", 0), "+08:00");
}

// A dump of a query's result must load into the table it came from, so the INSERT names the
// columns that really belong to that table.
TEST(DumpData, QueryBackupHasAColumnListAndOnlyTheTablesColumns) {
    Scratch s;
    s.Exec("CREATE TABLE q (id INT, s VARCHAR(10), other INT)");
    s.Exec("INSERT INTO q VALUES (1,'a',10),(2,'b',20),(3,'c',30)");
    dump::TMySQLDump d;
    d.SetConnection(s.con.get());
    d.SetObjects({dump::doData});
    d.Options().GenerateHeader = false;
    d.Options().AddDrop = false;
    d.MySQLOptions().SetAddLock(false);
    std::vector<int> percents;
    // A query counts as a single object, so the number stays 0 of 1 and only the percentage moves.
    d.OnBackupProgress = [&](dump::TBaseDump&, const std::string& name, int num, int count, int percent) {
        EXPECT_EQ(name, "q");
        EXPECT_EQ(num, 0);
        EXPECT_EQ(count, 1);
        percents.push_back(percent);
    };
    // The alias "label" goes back to its column s, the computed "two" has no column and is
    // dropped, and "other" was not selected. The blanks around the statement are harmless.
    d.BackupQuery("  SELECT id, s AS label, 1+1 AS two FROM q WHERE id > 1 ORDER BY id  ");
    std::string text;
    for (const auto& line : d.SQL()) {
        std::string bytes;
        // The lines are UTF-16, but the text expected here is plain ASCII, so cutting each unit
        // down to one byte loses nothing.
        for (char16_t u : line) bytes += static_cast<char>(u);
        text += bytes + "\n";
    }
    // Each setting is saved in an @OLD_ variable before it is changed and put back from there
    // after the data, the character set and collation last. The lines are compared without CR
    // because SQL() returns them with no line ends.
    EXPECT_EQ(text, dumptest::StartSettings("utf8mb4", false).empty() ? "" :
                        std::string("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
                                    "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;\n"
                                    "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;\n"
                                    "/*!40101 SET NAMES utf8mb4 */;\n"
                                    "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
                                    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
                                    "/*!50002 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES' */;\n"
                                    "/*M!100201 SET @OLD_CHECK_CONSTRAINT_CHECKS=@@CHECK_CONSTRAINT_CHECKS, "
                                    "CHECK_CONSTRAINT_CHECKS=0 */;\n"
                                    "/*!50500 SET @OLD_INNODB_STRICT_MODE=@@INNODB_STRICT_MODE, INNODB_STRICT_MODE=0 */;\n"
                                    "/*M!101100 SET @OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@@EXPLICIT_DEFAULTS_FOR_TIMESTAMP, "
                                    "EXPLICIT_DEFAULTS_FOR_TIMESTAMP=1 */;\n"
                                    "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;\n"
                                    "INSERT INTO q(id, s) VALUES\n"
                                    " (2,'b'),\n"
                                    " (3,'c');\n"
                                    "\n"
                                    "/*M!100201 SET CHECK_CONSTRAINT_CHECKS=@OLD_CHECK_CONSTRAINT_CHECKS */;\n"
                                    "/*!50500 SET INNODB_STRICT_MODE=@OLD_INNODB_STRICT_MODE */;\n"
                                    "/*M!101100 SET EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP */;\n"
                                    "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
                                    "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
                                    "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n"
                                    "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n"
                                    "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\n"
                                    "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\n"));
    // Of two rows the first makes 50 percent. The second would make 100 but is reported as 99, so
    // that 100 comes once, as the last call.
    EXPECT_EQ(percents, (std::vector<int>{0, 50, 99, 100}));
}

}  // namespace
