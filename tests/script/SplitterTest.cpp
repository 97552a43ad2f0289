// Statement splitter: statements, omit flags, types and positions handed to the owning script, the
// DELIMITER command, routine bodies, the slash rule, stream scripts with byte order marks, stopping,
// the break lock and the pre-split list.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "script/ScriptProcessor.h"

using namespace script;

namespace {

// What the hook of the owner received for one statement. The omit flag marks text that is reported
// but not meant for the server, such as a DELIMITER line.
struct Stmt {
    std::u16string sql;
    bool omit = false;
    int type = stNone;
    bool operator==(const Stmt&) const = default;
};

// Prints a statement when a comparison fails; the text is turned into UTF-8 because a char stream
// cannot print UTF-16 strings.
std::ostream& operator<<(std::ostream& os, const Stmt& s) {
    return os << "{\"" << platform::Utf16ToUtf8(s.sql) << "\", omit=" << s.omit << ", type=" << s.type << "}";
}

struct Positions {
    // Positions are character indexes and endPos is the last character of the statement, not one
    // past it: "SELECT 1" at the start of a text is 0 to 7. Lines count from 0, and the start and
    // end offsets are columns within their lines.
    std::int64_t startPos, endPos, startLine, endLine, startOffset, endOffset, stmtOffset;
    bool operator==(const Positions&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Positions& p) {
    return os << "{" << p.startPos << "," << p.endPos << "," << p.startLine << "," << p.endLine << ","
              << p.startOffset << "," << p.endOffset << "," << p.stmtOffset << "}";
}

// Splits at CR LF, CR or LF. There is always a last line, so "a\r\nb\n" gives a, b and an empty
// line, and an empty text gives one empty line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(cur);
            cur.clear();
            // Steps over the LF of a CR LF pair so that it does not add an empty line. The bounds
            // check comes first because a CR may be the last character.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            cur += c;
        }
    }
    lines.push_back(cur);
    return lines;
}

// A script that records what its processor hands on.
class RecordingOwner : public TScriptProcessorOwner {
public:
    // The parameter hides the member of the same name and is empty after the move, so the lines
    // must be split from this->text.
    explicit RecordingOwner(std::u16string text = {}) : text(std::move(text)) { lines = SplitLines(this->text); }

    std::u16string text;
    std::vector<std::u16string> lines;
    // Null means that the script is the text above; when set, the processor reads from this stream
    // instead. It is not owned and must outlive the run.
    std::istream* stream = nullptr;
    std::u16string delimiter = u";";
    std::vector<Stmt> seen;
    std::vector<Positions> positions;
    // One entry per hook call: whether a parameter object came with the statement, as it does for
    // statements run from the list.
    std::vector<bool> paramsPassed;
    // Counts from 0 over the statements handed on, omitted ones included. The default of -1
    // matches no index, so nothing stops.
    int stopAt = -1;  // index of the statement whose hook asks to stop
    // The processor must call begin and end in pairs, also when a statement fails with an
    // exception; equal counters show it.
    int beginReads = 0;
    int endReads = 0;
    bool checkLockHeld = false;
    // Starts as true and turns false for good once the lock was found free during a hook call.
    bool lockWasHeld = true;
    // While this is null the processor splits the script itself; once filled, it serves statements
    // from the list.
    std::unique_ptr<TScriptStatements> list;
    TBaseScriptProcessor* processor = nullptr;

    const std::vector<std::u16string>& SQLLines() const override { return lines; }
    std::u16string SQLText() const override { return text; }
    std::istream* Stream() const override { return stream; }
    const std::u16string& Delimiter() const override { return delimiter; }
    TScriptStatements* PreSplitStatements() override { return list.get(); }
    TBaseScriptProcessor* Processor() const override { return processor; }
    void BeginStatementRead() override { ++beginReads; }
    void EndStatementRead() noexcept override { ++endReads; }

    // Records the statement before it decides on stopping, so the statement that asks to stop is
    // in the record too.
    void ExecuteStatementHook(TBaseScriptProcessor&, const std::u16string& sql, int type, TScriptParams* params,
                              bool& stop, bool& omit) override {
        // A stop request from an earlier statement must not leak into the next call.
        EXPECT_FALSE(stop);
        seen.push_back({sql, omit, type});
        // The F members belong to the base class and are filled in before this call. They are
        // copied now because they move on to the next statement afterwards.
        positions.push_back({FStartPos, FEndPos, FStartLine, FEndLine, FStartOffset, FEndOffset, FStmtOffset});
        paramsPassed.push_back(params != nullptr);
        if (static_cast<int>(seen.size()) - 1 == stopAt) stop = true;
        if (checkLockHeld) {
            bool locked = false;
            // The try has to come from another thread. The thread that runs the hook already holds
            // the lock, and its own try_lock would prove nothing about other threads.
            std::thread([&] {
                locked = BreakLock().try_lock();
                // The thread that took the lock must give it back itself, or the next statement
                // would wait for it forever.
                if (locked) BreakLock().unlock();
            }).join();
            lockWasHeld = lockWasHeld && !locked;
        }
    }
};

// Runs a text in memory to its end with ";" as the first delimiter and returns what the hook
// recorded. The processor is declared after the owner, so it is destroyed before it.
std::vector<Stmt> Split(const std::u16string& text) {
    RecordingOwner owner(text);
    TMySQLScriptProcessor p(owner);
    int calls = 0;
    while (p.ExecuteNextStatement()) {
        // Ends the loop if the end of the script is never reported, so a mistake shows as a failed
        // comparison instead of a hang.
        if (++calls > 10000) break;
    }
    // Each call that returns true must have handed on exactly one statement; empty ones between
    // two delimiters are passed over within a call.
    EXPECT_EQ(static_cast<std::size_t>(calls), owner.seen.size());
    return owner.seen;
}

// An ordinary statement in the MySQL processor has no type of its own: stNone, sent to the server.
Stmt S(std::u16string sql) { return {std::move(sql), false, stNone}; }
Stmt Omitted(std::u16string sql) { return {std::move(sql), true, stDelimiter}; }
Stmt Routine(std::u16string sql) { return {std::move(sql), false, stRoutine}; }
// A DELIMITER line without a usable value is omitted as well; just the type tells it from a valid
// one.
Stmt DelimiterError(std::u16string sql) { return {std::move(sql), true, stDelimiterError}; }

struct SplitCase {
    const char* name;
    std::u16string script;
    std::vector<Stmt> statements;
};

}  // namespace

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, Statements) {
    const auto& c = GetParam();
    // Text, omit flag and type are compared together, and the lists must have the same length, so
    // an extra empty statement fails too.
    EXPECT_EQ(Split(c.script), c.statements);
}

// The delimiter is cut off, but blanks before it stay. With ";" as delimiter a routine runs to the
// END that closes its BEGIN, so "BEGIN SELECT 1; END; SELECT 2;" is cut after END. "END$$" without
// a blank is one identifier and ends nothing; the statement runs on to the next separate "$$". A
// "/" ends a statement when it stands alone on its line in the first column: "  /" and "/ z" do
// not count, and after a DELIMITER command the rule is off.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SplitCases,
    ::testing::Values(
        SplitCase{"twoStatements", u"SELECT 1;\r\nSELECT 2;", {S(u"SELECT 1"), S(u"SELECT 2")}},
        SplitCase{"commentLineGoesWithTheNextStatement",
                  u"SELECT 1;\r\n-- c\r\nSELECT 2;\r\n-- tail",
                  {S(u"SELECT 1"), S(u"-- c\r\nSELECT 2"), S(u"-- tail")}},
        SplitCase{"noEmptyStatements", u";;SELECT 1;;\r\n;SELECT 2", {S(u"SELECT 1"), S(u"SELECT 2")}},
        SplitCase{"delimiterInsideStringNameComment",
                  u"SELECT ';', \";\", `a;b`, 'x\\';' /* ; */ # ;\r\n-- ;\r\nFROM t;",
                  {S(u"SELECT ';', \";\", `a;b`, 'x\\';' /* ; */ # ;\r\n-- ;\r\nFROM t")}},
        SplitCase{"lastStatementWithoutDelimiter", u"SELECT 1;\nSELECT 2", {S(u"SELECT 1"), S(u"SELECT 2")}},
        SplitCase{"blanksBeforeTheDelimiterStay", u"SELECT 1 \r\n ;", {S(u"SELECT 1 \r\n ")}},
        SplitCase{"onlyBlanks", u" \r\n\t\r\n", {}},
        SplitCase{"empty", u"", {}},
        SplitCase{"delimiterDollarBlock",
                  u"DELIMITER $$\r\nCREATE PROCEDURE p()\r\nBEGIN\r\n  SELECT 1;\r\n  SELECT 2;\r\nEND $$\r\n"
                  u"DELIMITER ;\r\nSELECT 3;",
                  {Omitted(u"DELIMITER $$"), Routine(u"CREATE PROCEDURE p()\r\nBEGIN\r\n  SELECT 1;\r\n  SELECT 2;\r\nEND "),
                   Omitted(u"DELIMITER ;"), S(u"SELECT 3")}},
        SplitCase{"delimiterLowerCase", u"delimiter //\nselect 1//\nDelimiter ;\nselect 2;",
                  {Omitted(u"delimiter //"), S(u"select 1"), Omitted(u"Delimiter ;"), S(u"select 2")}},
        SplitCase{"routineWithSemicolonDelimiter",
                  u"CREATE PROCEDURE p() BEGIN SELECT 1; END; SELECT 2;",
                  {Routine(u"CREATE PROCEDURE p() BEGIN SELECT 1; END"), S(u"SELECT 2")}},
        SplitCase{"nestedBlocksWithSemicolonDelimiter",
                  u"CREATE FUNCTION f() RETURNS INT BEGIN BEGIN SELECT 1; END; IF 1 THEN SET @a=1; END IF; "
                  u"WHILE 0 DO SET @b=1; END WHILE; RETURN 1; END;\nSELECT 3;",
                  {Routine(u"CREATE FUNCTION f() RETURNS INT BEGIN BEGIN SELECT 1; END; IF 1 THEN SET @a=1; END IF; "
                           u"WHILE 0 DO SET @b=1; END WHILE; RETURN 1; END"),
                   S(u"SELECT 3")}},
        SplitCase{"definerTrigger",
                  u"CREATE DEFINER=`root`@`localhost` TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a=1; "
                  u"SET NEW.b=2; END;\nSELECT 1;",
                  {Routine(u"CREATE DEFINER=`root`@`localhost` TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN "
                           u"SET NEW.a=1; SET NEW.b=2; END"),
                   S(u"SELECT 1")}},
        SplitCase{"alterFunction", u"ALTER FUNCTION f COMMENT 'x'; SELECT 1;",
                  {Routine(u"ALTER FUNCTION f COMMENT 'x'"), S(u"SELECT 1")}},
        SplitCase{"createOrReplaceIsNotARoutine",
                  u"CREATE OR REPLACE PROCEDURE p() BEGIN SELECT 1; END;",
                  {S(u"CREATE OR REPLACE PROCEDURE p() BEGIN SELECT 1"), S(u"END")}},
        SplitCase{"createTableIsNotARoutine", u"CREATE TABLE t (a INT); SELECT 1;",
                  {S(u"CREATE TABLE t (a INT)"), S(u"SELECT 1")}},
        SplitCase{"endDollarWithoutBlankIsAnIdentifier",
                  u"DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nSELECT 2 $$\nDELIMITER ;",
                  {Omitted(u"DELIMITER $$"), Routine(u"CREATE PROCEDURE p() BEGIN SELECT 1; END$$\nSELECT 2 "),
                   Omitted(u"DELIMITER ;")}},
        SplitCase{"doubleSlashDelimiter",
                  u"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END //\nSELECT 2//\nDELIMITER ;\nSELECT 3;",
                  {Omitted(u"DELIMITER //"), Routine(u"CREATE PROCEDURE p() BEGIN SELECT 1; END "), S(u"SELECT 2"),
                   Omitted(u"DELIMITER ;"), S(u"SELECT 3")}},
        SplitCase{"doubleSemicolonDelimiter",
                  u"DELIMITER ;;\r\nCREATE PROCEDURE p() lbl: BEGIN SELECT 1; END lbl ;;\r\nSELECT 2;;\r\n"
                  u"DELIMITER ;\r\nSELECT 3;",
                  {Omitted(u"DELIMITER ;;"), Routine(u"CREATE PROCEDURE p() lbl: BEGIN SELECT 1; END lbl "),
                   S(u"SELECT 2"), Omitted(u"DELIMITER ;"), S(u"SELECT 3")}},
        SplitCase{"caseExpressionEndInsideDollarBlock",
                  u"DELIMITER $$\nCREATE FUNCTION f(x INT) RETURNS INT BEGIN SET x = CASE WHEN x THEN 1 ELSE 2 END; "
                  u"RETURN x; END $$\nDELIMITER ;\n",
                  {Omitted(u"DELIMITER $$"),
                   Routine(u"CREATE FUNCTION f(x INT) RETURNS INT BEGIN SET x = CASE WHEN x THEN 1 ELSE 2 END; "
                           u"RETURN x; END "),
                   Omitted(u"DELIMITER ;")}},
        SplitCase{"delimiterAsLastLineWithoutLineEnd", u"DELIMITER $$\nSELECT 1 $$\nDELIMITER ;",
                  {Omitted(u"DELIMITER $$"), S(u"SELECT 1 "), Omitted(u"DELIMITER ;")}},
        // A DELIMITER command is its line: a missing value is an error and the delimiter stays; a
        // quoted value loses its quotes; the rest of the line is no statement.
        SplitCase{"delimiterWithoutValueAtTheEnd", u"SELECT 1;\nDELIMITER", {S(u"SELECT 1"), DelimiterError(u"DELIMITER")}},
        SplitCase{"delimiterWithoutValueKeepsTheDelimiter",
                  u"DELIMITER \t \r\nSELECT 2;\r\nSELECT 3;",
                  {DelimiterError(u"DELIMITER"), S(u"SELECT 2"), S(u"SELECT 3")}},
        SplitCase{"delimiterWithAnEmptyQuotedValue", u"DELIMITER ''\nSELECT 2;",
                  {DelimiterError(u"DELIMITER ''"), S(u"SELECT 2")}},
        SplitCase{"delimiterWithAnUnclosedQuote", u"DELIMITER 'ab\nSELECT 2;",
                  {DelimiterError(u"DELIMITER 'ab"), S(u"SELECT 2")}},
        SplitCase{"quotedDelimiter", u"DELIMITER ':'\nSELECT 2:\nDELIMITER ;\nSELECT 3;",
                  {Omitted(u"DELIMITER ':'"), S(u"SELECT 2"), Omitted(u"DELIMITER ;"), S(u"SELECT 3")}},
        SplitCase{"doubleQuotedAndBackquotedDelimiters",
                  u"DELIMITER \"$$\"\nSELECT 1 $$\nDELIMITER `//`\nSELECT 2 //\nDELIMITER ';'\nSELECT 3;",
                  {Omitted(u"DELIMITER \"$$\""), S(u"SELECT 1 "), Omitted(u"DELIMITER `//`"), S(u"SELECT 2 "),
                   Omitted(u"DELIMITER ';'"), S(u"SELECT 3")}},
        SplitCase{"restOfTheDelimiterLineIsIgnored",
                  u"DELIMITER $$ it's -- x\r\nSELECT 1 $$\r\nDELIMITER ; /* y\r\nSELECT 2;",
                  {Omitted(u"DELIMITER $$ it's -- x"), S(u"SELECT 1 "), Omitted(u"DELIMITER ; /* y"), S(u"SELECT 2")}},
        SplitCase{"delimiterAsAColumnName", u"SELECT delimiter FROM t; SELECT 2;",
                  {S(u"SELECT delimiter FROM t"), S(u"SELECT 2")}},
        SplitCase{"delimiterAfterComment", u"/* c */ DELIMITER $$\nSELECT 1$$",
                  {Omitted(u"/* c */ DELIMITER $$"), S(u"SELECT 1")}},
        SplitCase{"dashLineBeforeDelimiter", u"--\r\n-- Routines\r\n--\r\nDELIMITER $$\r\nSELECT 1; $$\r\nDELIMITER ;",
                  {Omitted(u"--\r\n-- Routines\r\n--\r\nDELIMITER $$"), S(u"SELECT 1; "), Omitted(u"DELIMITER ;")}},
        SplitCase{"dashLineBeforeRoutine", u"--\nCREATE PROCEDURE p() BEGIN SELECT 1; END;\nSELECT 2;",
                  {Routine(u"--\nCREATE PROCEDURE p() BEGIN SELECT 1; END"), S(u"SELECT 2")}},
        SplitCase{"minusSignsAreTokens", u"--1; DELIMITER $$;",
                  {S(u"--1"), Omitted(u"DELIMITER $$;")}},
        SplitCase{"minusSignsBeforeDelimiterWord", u"- - delimiter x;", {S(u"- - delimiter x")}},
        SplitCase{"slashLine",
                  u"SELECT 1\n/\nSELECT 2\n  /\nx / y\n/ z\n/",
                  {S(u"SELECT 1\n"), S(u"SELECT 2\n  /\nx / y\n/ z\n")}},
        SplitCase{"slashWithCrLf", u"SELECT 1\r\n/\r\nSELECT 2", {S(u"SELECT 1\r\n"), S(u"SELECT 2")}},
        SplitCase{"noSlashRuleAfterDelimiterCommand", u"DELIMITER $$\nSELECT 1\n/\nSELECT 2$$",
                  {Omitted(u"DELIMITER $$"), S(u"SELECT 1\n/\nSELECT 2")}},
        SplitCase{"mysqlDumpTrigger",
                  u"DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr "
                  u"BEFORE INSERT ON t FOR EACH ROW BEGIN\n  SET NEW.a = 1;\nEND */;;\nDELIMITER ;\n",
                  {Omitted(u"DELIMITER ;;"),
                   S(u"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON "
                     u"t FOR EACH ROW BEGIN\n  SET NEW.a = 1;\nEND */"),
                   Omitted(u"DELIMITER ;")}},
        // Inside an executable comment quoted text and line comments are read as the server reads
        // them: a "*/" there does not end the comment; an ordinary comment ends at its first "*/".
        SplitCase{"executableCommentWithNamesHoldingCommentEnds",
                  u"/*!50001 CREATE VIEW `v*/x` AS SELECT 1 AS `k*/` */;\nSELECT 2;",
                  {S(u"/*!50001 CREATE VIEW `v*/x` AS SELECT 1 AS `k*/` */"), S(u"SELECT 2")}},
        SplitCase{"executableCommentWithStringsHoldingCommentEnds",
                  u"/*M!100100 SELECT 'a*/b', \"c\\\"*/;\" */;/*!SELECT '*/;' */;",
                  {S(u"/*M!100100 SELECT 'a*/b', \"c\\\"*/;\" */"), S(u"/*!SELECT '*/;' */")}},
        SplitCase{"executableCommentWithLineComments",
                  u"/*!50001 SELECT 1 -- it's\n # a ' b\n */;\nSELECT 2;",
                  {S(u"/*!50001 SELECT 1 -- it's\n # a ' b\n */"), S(u"SELECT 2")}},
        SplitCase{"ordinaryCommentEndsAtItsFirstEnd",
                  u"/* it's */ SELECT 1; /*+ '*/ SELECT 2; /*m! '*/ SELECT 3;",
                  {S(u"/* it's */ SELECT 1"), S(u"/*+ '*/ SELECT 2"), S(u"/*m! '*/ SELECT 3")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The value a DELIMITER line sets, read as the server's client reads it (an empty expected value:
// the command is in error, handed on with stDelimiterError, and ";" stays).
namespace {
// One DELIMITER line, without its line end, and the delimiter that must be in force after it.
struct DelimiterLineCase {
    const char* name;
    std::u16string line;
    std::u16string value;
};
}  // namespace

class DelimiterLines : public ::testing::TestWithParam<DelimiterLineCase> {};

TEST_P(DelimiterLines, SetTheDelimiter) {
    const auto& c = GetParam();
    // Adds a line end and a further statement, so a value read beyond its own line would show in
    // the result.
    RecordingOwner owner(c.line + u"\r\nSELECT 1");
    TMySQLScriptProcessor p(owner);
    ASSERT_TRUE(p.ExecuteNextStatement());
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_TRUE(owner.seen[0].omit);
    // A usable value and an empty one must differ in three places at once: the statement type, the
    // state of the processor and the delimiter in force.
    EXPECT_EQ(owner.seen[0].type, c.value.empty() ? stDelimiterError : stDelimiter);
    EXPECT_EQ(p.DelimiterState(), c.value.empty() ? dsMissing : dsSet);
    EXPECT_EQ(p.CurrDelimiter(), c.value.empty() ? u";" : c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Splitter, DelimiterLines,
    ::testing::Values(DelimiterLineCase{"bare", u"DELIMITER $$", u"$$"},
                      DelimiterLineCase{"afterATab", u"delimiter\t;;", u";;"},
                      DelimiterLineCase{"bareUpToABlank", u"DELIMITER $$ x 'y", u"$$"},
                      DelimiterLineCase{"bareKeepsQuotesInside", u"DELIMITER ab'cd'", u"ab'cd'"},
                      DelimiterLineCase{"bareCommentStart", u"DELIMITER /* c */ $$", u"/*"},
                      DelimiterLineCase{"singleQuoted", u"DELIMITER ':'", u":"},
                      DelimiterLineCase{"quotedWithABlank", u"DELIMITER 'a b'", u"a b"},
                      DelimiterLineCase{"doubledQuote", u"DELIMITER 'a''b'", u"a'b"},
                      DelimiterLineCase{"escapedQuote", u"DELIMITER 'x\\'y'", u"x'y"},
                      DelimiterLineCase{"otherQuoteInside", u"DELIMITER \"a'b\"", u"a'b"},
                      DelimiterLineCase{"doubledBackquote", u"DELIMITER `a``b`", u"a`b"},
                      DelimiterLineCase{"textAfterTheClosingQuote", u"DELIMITER 'ab'cd", u"ab"},
                      DelimiterLineCase{"nothing", u"DELIMITER", u""},
                      DelimiterLineCase{"onlyBlanks", u"DELIMITER \t  ", u""},
                      DelimiterLineCase{"emptyQuotes", u"DELIMITER ''", u""},
                      DelimiterLineCase{"unclosedQuote", u"DELIMITER 'ab", u""},
                      DelimiterLineCase{"backslashAtTheLineEnd", u"DELIMITER 'ab\\", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Splitter, DelimiterCommandEndsAtItsLastNonBlank) {
    RecordingOwner owner(u"SELECT 0;\nDELIMITER $$ \t\nSELECT 1$$");
    TMySQLScriptProcessor p(owner);
    while (p.ExecuteNextStatement()) {
    }
    ASSERT_EQ(owner.seen.size(), 3u);
    EXPECT_EQ(owner.seen[1], Omitted(u"DELIMITER $$"));
    // The line starts at character 10, after "SELECT 0;" and its line end. The command ends with
    // the second "$" at 21, column 11; the space and the tab behind it belong to no statement.
    EXPECT_EQ(owner.positions[1], (Positions{10, 21, 1, 1, 0, 11, 10}));
    EXPECT_EQ(owner.seen[2], S(u"SELECT 1"));
    // The next statement begins after the line end at 24, so the rest of the DELIMITER line is
    // consumed and not handed on.
    EXPECT_EQ(owner.positions[2].startPos, 25);
    EXPECT_EQ(owner.positions[2].startLine, 2);
}

TEST(Splitter, PositionsOfStatements) {
    RecordingOwner owner(u"SELECT 1;\r\n  -- c\r\nSELECT\r\n 2 ;\r\n");
    TMySQLScriptProcessor p(owner);
    ASSERT_TRUE(p.ExecuteNextStatement());
    // The end position is the last character, so the ";" at 8 is not included and the length is 7
    // less 0 plus 1.
    EXPECT_EQ(owner.positions[0], (Positions{0, 7, 0, 0, 0, 7, 0}));
    EXPECT_EQ(owner.FStartPos, 9);  // just past the delimiter
    ASSERT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen[1].sql, u"-- c\r\nSELECT\r\n 2 ");
    // Starts at the comment (index 13, line 1, column 2); ends with the blank before ";".
    EXPECT_EQ(owner.positions[1], (Positions{13, 29, 1, 3, 2, 2, 13}));
    // The ";" is at 30, and the next read begins behind it.
    EXPECT_EQ(owner.FStartPos, 31);
    EXPECT_FALSE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.FStartPos, 31);  // the end of the text (trailing line end removed)
    EXPECT_EQ(owner.seen.size(), 2u);
}

TEST(Splitter, TwoCharacterDelimiterIsCutFromTheEndPosition) {
    RecordingOwner owner(u"DELIMITER //\nSELECT 1//");
    TMySQLScriptProcessor p(owner);
    ASSERT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(p.CurrDelimiter(), u"//");
    ASSERT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen[1].sql, u"SELECT 1");
    EXPECT_EQ(owner.positions[1].startPos, 13);
    // The "//" takes characters 21 and 22. Both must be taken off the end position, so the
    // statement ends with the "1" at 20, column 7 of its line.
    EXPECT_EQ(owner.positions[1].endPos, 20);
    EXPECT_EQ(owner.positions[1].endOffset, 7);
}

TEST(Splitter, DelimiterStaysForLaterCallsAndCanBeAssigned) {
    RecordingOwner owner(u"DELIMITER $$\nSELECT 1; SELECT 2 $$\nSELECT 3 $$");
    TMySQLScriptProcessor p(owner);
    ASSERT_TRUE(p.ExecuteNextStatement());
    ASSERT_TRUE(p.ExecuteNextStatement());
    // The ";" is plain text while "$$" is in force, so both selects stay one statement.
    EXPECT_EQ(owner.seen[1].sql, u"SELECT 1; SELECT 2 ");
    EXPECT_EQ(p.CurrDelimiter(), u"$$");
    // Assigning a delimiter also clears the state left by the DELIMITER command. From here "$$" is
    // ordinary text, and the last statement runs to the end of the script with it.
    p.SetCurrDelimiter(u";");
    EXPECT_EQ(p.DelimiterState(), dsNone);
    ASSERT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen[2].sql, u"SELECT 3 $$");
}

TEST(Splitter, StopFreesTheLexerAndTheNextCallStartsAgain) {
    RecordingOwner owner(u"SELECT 1; SELECT 2; SELECT 3;");
    // The second statement asks to stop. It is still handed on, but the call that ran it returns
    // false.
    owner.stopAt = 1;
    TMySQLScriptProcessor p(owner);
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_FALSE(p.ExecuteNextStatement());
    // A stop drops the reading position together with the lexer, so the next call begins at the
    // first statement and does not go on with the third.
    EXPECT_EQ(p.Parser(), nullptr);
    owner.stopAt = -1;
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen.back().sql, u"SELECT 1");
    // After a statement this offset has moved past its delimiter: "SELECT 1;" has 9 characters.
    // During the hook it was still the start of the statement.
    EXPECT_EQ(owner.FStmtOffset, 9);
}

TEST(Splitter, OmittedStatementDoesNotStop) {
    RecordingOwner owner(u"DELIMITER $$\nSELECT 1$$");
    // The stop is asked for during the DELIMITER line, which is omitted. The request has no effect
    // there, and the script runs on to its end.
    owner.stopAt = 0;
    TMySQLScriptProcessor p(owner);
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_FALSE(p.ExecuteNextStatement());
}

TEST(Splitter, LexerFreedByTheStatementsHandler) {
    // An owner whose hook frees the lexer in the middle of a call. The processor must not go on
    // using the lexer after the hook returns without looking whether it still exists.
    struct BreakingOwner : RecordingOwner {
        using RecordingOwner::RecordingOwner;
        void ExecuteStatementHook(TBaseScriptProcessor& p, const std::u16string& sql, int type, TScriptParams* params,
                                  bool& stop, bool& omit) override {
            // Records first, since the statement has to be counted although the lexer goes away
            // right after.
            RecordingOwner::ExecuteStatementHook(p, sql, type, params, stop, omit);
            p.ResetProcessor();  // as BreakExec from a handler on the same thread does
        }
    };
    BreakingOwner owner(u"SELECT 1; SELECT 2;");
    TMySQLScriptProcessor p(owner);
    // Losing the lexer is not a stop: the statement was handed on, and the call returns true.
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(p.Parser(), nullptr);
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[1].sql, u"SELECT 1");  // started again at the beginning
}

TEST(Splitter, EndOfScriptFreesTheLexerAndRestarts) {
    RecordingOwner owner(u"SELECT 1;");
    TMySQLScriptProcessor p(owner);
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_FALSE(p.ExecuteNextStatement());
    EXPECT_EQ(p.Parser(), nullptr);
    // A false result at the end rewinds the script, so a loop has to end at the first false. One
    // more call would run the first statement again.
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_EQ(owner.seen.size(), 2u);
    p.ResetProcessor();
    EXPECT_EQ(p.Parser(), nullptr);
}

TEST(Splitter, BreakLockHeldDuringTheStatementAndReleasedAfterAnError) {
    // The form feed at character 17 is refused by the lexer, so the second call fails while it
    // reads, before the hook is reached.
    RecordingOwner owner(u"SELECT 1; SELECT \f;");
    owner.checkLockHeld = true;
    TMySQLScriptProcessor p(owner);
    EXPECT_TRUE(p.ExecuteNextStatement());
    EXPECT_TRUE(owner.lockWasHeld);
    try {
        p.ExecuteNextStatement();
        // Reached only when no exception came; without it the test would pass silently.
        ADD_FAILURE() << "no lexer error";
    } catch (const EParserError& e) {
        EXPECT_EQ(std::string(e.what()), "Parser: The unknown symbol $000C  '\f'");
    }
    EXPECT_EQ(owner.beginReads, 2);
    // The end call must follow the begin call for the failed statement too, which gives two of
    // each.
    EXPECT_EQ(owner.endReads, 2);
    bool locked = false;
    // Tried from another thread, as in the hook. The lock must be free although the exception left
    // the call early, or a later break request would hang.
    std::thread([&] {
        locked = owner.BreakLock().try_lock();
        if (locked) owner.BreakLock().unlock();
    }).join();
    EXPECT_TRUE(locked);
    EXPECT_NE(p.Parser(), nullptr);  // kept at the failing character
    // "SELECT 1;" and the space take 10 characters, SELECT and its blank 7 more, so the position
    // is the index of the form feed, ready for an error message.
    EXPECT_EQ(p.Parser()->CurrPos(), 17);
}

TEST(Splitter, ErrorOffsetResetAtEachStatement) {
    RecordingOwner owner(u"SELECT 1;");
    // Stands for an offset left over from an earlier error; reading a statement has to clear it
    // even when that statement succeeds.
    owner.FErrorOffset = 99;
    TMySQLScriptProcessor p(owner);
    p.ExecuteNextStatement();
    EXPECT_EQ(owner.FErrorOffset, 0);
}

// ---- Stream scripts ----------------------------------------------------------------------------

namespace {

// Splits a script given as bytes and returns its statements. Both pointers are optional and filled
// after the run. The owner has no text here, so whatever arrives came from the stream.
std::vector<Stmt> SplitStream(const std::string& bytes, std::optional<TEncoding>* encoding = nullptr,
                              std::vector<Positions>* positions = nullptr) {
    std::istringstream in(bytes);
    in.seekg(5 < bytes.size() ? 5 : 0);  // the script is read from its first byte whatever the position
    RecordingOwner owner;
    owner.stream = &in;
    TMySQLScriptProcessor p(owner);
    while (p.ExecuteNextStatement()) {
    }
    if (encoding) {
        // The end of the script has freed the lexer, so the stream is opened once more before its
        // encoding is asked for.
        p.Init(in);
        *encoding = p.GetEncoding();
    }
    if (positions) *positions = owner.positions;
    return owner.seen;
}

}  // namespace

TEST(SplitterStream, ByteOrderMarks) {
    const std::u16string script = u"SELECT 'ç€';\r\nSELECT 2;";
    const std::vector<Stmt> expected = {S(u"SELECT 'ç€'"), S(u"SELECT 2")};
    std::optional<TEncoding> enc;
    std::vector<Positions> pos;

    EXPECT_EQ(SplitStream("\xEF\xBB\xBF" + platform::Utf16ToUtf8(script), &enc, &pos), expected);
    EXPECT_EQ(enc, TEncoding::UTF8);
    // The first statement has 11 characters, then come ";" and CR LF, so the second starts at 14.
    // The three bytes of the mark are not counted.
    EXPECT_EQ(pos[1].startPos, 14);  // characters after the mark

    // The UTF-16 mark, low byte first. The text that follows is written in the same order, and the
    // positions must come out as for UTF-8.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : script) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(SplitStream(utf16, &enc, &pos), expected);
    EXPECT_EQ(enc, TEncoding::UTF16LE);
    EXPECT_EQ(pos[1].startPos, 14);

    // No mark: each byte is one character, so the UTF-8 bytes come through unchanged.
    const std::string raw = platform::Utf16ToUtf8(script);
    const auto stmts = SplitStream(raw, &enc, &pos);
    ASSERT_EQ(stmts.size(), 2u);
    std::string back;
    // Turns each character back into its byte. This works because without a mark no character is
    // above 0xFF.
    ASSERT_TRUE(platform::Utf16ToLatin1(stmts[0].sql, back));
    EXPECT_EQ(back, "SELECT '\xC3\xA7\xE2\x82\xAC'");
    EXPECT_EQ(enc, TEncoding::Default);
    // The two special characters take 2 and 3 bytes here and count as 5 characters instead of 2,
    // which moves the second statement from 14 to 17.
    EXPECT_EQ(pos[1].startPos, 17);

    // EF BB and any third byte; streams shorter than a mark.
    EXPECT_EQ(SplitStream("\xEF\xBBXSELECT 1"), (std::vector<Stmt>{S(u"SELECT 1")}));
    // A mark with nothing behind it is an empty script and must not produce a statement.
    EXPECT_EQ(SplitStream("\xFF\xFE"), std::vector<Stmt>{});
    EXPECT_EQ(SplitStream("\xEF\xBB"), std::vector<Stmt>{});
    EXPECT_EQ(SplitStream("x"), (std::vector<Stmt>{S(u"x")}));
    EXPECT_EQ(SplitStream(""), std::vector<Stmt>{});
}

TEST(SplitterStream, StatementsAcrossManyBlocksMatchMemory) {
    std::u16string script = u"/*!40101 SET NAMES utf8mb4 */;\r\n";
    for (int i = 0; i < 3000; ++i) {
        script += u"INSERT INTO `t` VALUES\r\n (1,'çok \\'uzun\\' metin;',NULL),\r\n (2,'x',3.5);\r\n";
        // True for i = 0, 500, 1000, 1500, 2000 and 2500, so six routine blocks are added. Each
        // gives three statements: the DELIMITER line, the procedure and the DELIMITER line that
        // sets ";" again.
        if (i % 500 == 0)
            script += u"DELIMITER $$\r\nCREATE PROCEDURE p() BEGIN SELECT ';'; END $$\r\nDELIMITER ;\r\n";
    }
    // The same script split from memory is the reference for the stream run, which reads it in
    // blocks.
    const auto memory = Split(script);
    std::vector<Positions> pos;
    const auto stream = SplitStream("\xEF\xBB\xBF" + platform::Utf16ToUtf8(script), nullptr, &pos);
    EXPECT_EQ(stream, memory);
    // One comment statement, 3,000 inserts and 6 times 3 statements from the routine blocks make
    // 3,019. The count is asserted before the loop below uses the positions.
    ASSERT_EQ(stream.size(), 1u + 3000u + 6u * 3u);
    // Each statement's text is the script between its start and end positions.
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // The positions count from behind the byte order mark, so they can be used directly as
        // indexes into the script. The end is the last character, hence the 1 added for the
        // length.
        const auto& p = pos[i];
        ASSERT_EQ(script.substr(static_cast<std::size_t>(p.startPos), static_cast<std::size_t>(p.endPos - p.startPos + 1)),
                  stream[i].sql)
            << i;
    }
}

TEST(SplitterStream, DumpFragmentsWithByteOrderMarkAndNoFinalLineEnd) {
    // Shapes written by the server's dump tool, CR LF line ends, a UTF-8 byte order mark.
    const std::string script =
        "\xEF\xBB\xBF/*M!999999\\- enable the sandbox mode */ \r\n"
        "-- MariaDB dump 10.19\r\n--\r\n-- Host: 127.0.0.1    Database: d\r\n"
        "/*!40101 SET NAMES utf8mb4 */;\r\n/*M!100100 SET @OLD_NOTE_VERBOSITY=@@NOTE_VERBOSITY, NOTE_VERBOSITY=0 */;\r\n"
        "INSERT INTO `t` VALUES (1,_binary 'a\\0\\'b;',0x00FF,'\xC3\xA7;'),(2,NULL,'',\"\\\";\");\r\n"
        "DELIMITER ;;\r\n"
        "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW "
        "BEGIN SET NEW.a = ';'; END */;;\r\n"
        "DELIMITER ;\r\n"
        "DELIMITER ;;\r\nCREATE DEFINER=`root`@`localhost` FUNCTION `f`(x INT) RETURNS int(11)\r\n    DETERMINISTIC\r\n"
        "RETURN x+1 ;;\r\nDELIMITER ;\r\n"
        "-- Dump completed";
    std::vector<Positions> pos;
    const auto got = SplitStream(script, nullptr, &pos);
    // Leading comments belong to the first statement that follows them, up to its delimiter. The
    // routine has no BEGIN and ends at ";;" alone. The last comment has neither delimiter nor line
    // end and still becomes a statement.
    const std::vector<Stmt> expected = {
        S(u"/*M!999999\\- enable the sandbox mode */ \r\n-- MariaDB dump 10.19\r\n--\r\n-- Host: 127.0.0.1    "
          u"Database: d\r\n/*!40101 SET NAMES utf8mb4 */"),
        S(u"/*M!100100 SET @OLD_NOTE_VERBOSITY=@@NOTE_VERBOSITY, NOTE_VERBOSITY=0 */"),
        S(u"INSERT INTO `t` VALUES (1,_binary 'a\\0\\'b;',0x00FF,'ç;'),(2,NULL,'',\"\\\";\")"),
        Omitted(u"DELIMITER ;;"),
        S(u"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW "
          u"BEGIN SET NEW.a = ';'; END */"),
        Omitted(u"DELIMITER ;"),
        Omitted(u"DELIMITER ;;"),
        Routine(u"CREATE DEFINER=`root`@`localhost` FUNCTION `f`(x INT) RETURNS int(11)\r\n    DETERMINISTIC\r\nRETURN x+1 "),
        Omitted(u"DELIMITER ;"),
        S(u"-- Dump completed"),
    };
    EXPECT_EQ(got, expected);
    ASSERT_EQ(pos.size(), expected.size());
    EXPECT_EQ(pos[1].startLine, 5);
    EXPECT_EQ(pos[9].startLine, 15);
}

// ---- Pre-split list ----------------------------------------------------------------------------

TEST(PreSplitList, RecordsStatementsThenRunsThemFromTheList) {
    RecordingOwner owner(u"SELECT 1;\r\n  SELECT\r\n 2;\r\nDELIMITER $$\r\nCREATE PROCEDURE p() BEGIN SELECT 3; END $$");
    TMySQLScriptProcessor p(owner);
    owner.processor = &p;
    // The list is empty at first. The owner hands it out through PreSplitStatements, which is how
    // the processor finds it.
    owner.list = std::make_unique<TScriptStatements>(owner);
    // While this is on, the processor adds the statements to the list and does not call the hook.
    // It must be off again before the run below, or that run would record and not execute.
    p.SetStatementsPopulating(true);
    while (p.ExecuteNextStatement()) {
    }
    p.SetStatementsPopulating(false);
    EXPECT_TRUE(owner.seen.empty());  // recorded, not run
    TScriptStatements& list = *owner.list;
    // Asserted before the entries are used: two selects, the DELIMITER line, and the routine,
    // whose "$$" is the end of the text.
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[0].SQL(), u"SELECT 1");
    EXPECT_EQ(list[1].SQL(), u"SELECT\r\n 2");
    // The statement starts at its first non-blank character, on the second line and behind two
    // spaces, and not right after the delimiter of the one before.
    EXPECT_EQ(list[1].StartLine, 1);
    EXPECT_EQ(list[1].StartOffset, 2);
    // The DELIMITER line is kept with its flag, so a run from the list reports it just as a direct
    // run does.
    EXPECT_TRUE(list[2].Omit);
    EXPECT_EQ(list[2].FStatementType, stDelimiter);
    EXPECT_EQ(list[3].SQL(), u"CREATE PROCEDURE p() BEGIN SELECT 3; END ");
    EXPECT_EQ(list[3].FStatementType, stRoutine);

    // With a list and no stream, statements come from the list, with parameters.
    EXPECT_TRUE(p.ExecuteNextStatement());
    // Names the statement that comes next, so it is 1 after the first one has run.
    EXPECT_EQ(p.CurrentStatementIdx(), 1);
    while (p.ExecuteNextStatement()) {
    }
    // The end of the list resets the index to -1.
    EXPECT_EQ(p.CurrentStatementIdx(), -1);
    ASSERT_EQ(owner.seen.size(), 4u);
    EXPECT_EQ(owner.seen[1], S(u"SELECT\r\n 2"));
    EXPECT_EQ(owner.seen[2], Omitted(u"DELIMITER $$"));
    EXPECT_TRUE(owner.paramsPassed[0]);

    // Runs one entry by itself, outside the sequence; it reaches the same hook as the others.
    list[0].Execute();
    EXPECT_EQ(owner.seen.back(), S(u"SELECT 1"));
}

// ---- Generic processor -------------------------------------------------------------------------

namespace {
// Adds nothing but a lexer class to the base processor, so the tests see the behaviour of the base
// without the MySQL client commands.
class GenericProcessor : public TBaseScriptProcessor {
public:
    using TBaseScriptProcessor::TBaseScriptProcessor;
    const TParserClass& GetParserClass() const override { return MySQLParserClass(); }
};
}  // namespace

TEST(GenericProcessor, ClassifiesCommentsAndCodeAndNeedsAParserClass) {
    // Three statements: a comment alone, code, and a DELIMITER line at the end.
    RecordingOwner owner(u"-- only a comment\n;SELECT 1;DELIMITER $$");
    GenericProcessor p(owner);
    while (p.ExecuteNextStatement()) {
    }
    ASSERT_EQ(owner.seen.size(), 3u);
    // A statement made of nothing but comments has its own type, so it can be left out before it
    // is sent; one token of code makes it stCode.
    EXPECT_EQ(owner.seen[0].type, stComment);
    EXPECT_EQ(owner.seen[1].type, stCode);
    EXPECT_EQ(owner.seen[2], (Stmt{u"DELIMITER $$", false, stCode}));  // no client commands here
    bool omit = false;
    // The flag goes in as false and comes back true: the processor itself decides that a comment
    // is not executed.
    p.PrepareStatementExecute(stComment, omit);
    EXPECT_TRUE(omit);

    TBaseScriptProcessor base(owner);
    // The base alone names no lexer class, so the first read fails with an assertion. A derived
    // processor has to supply one.
    EXPECT_THROW(base.ExecuteNextStatement(), platform::EAssertionFailed);
}

TEST(MySQLProcessor, ConnectionTextFlagsAroundStreamStatements) {
    // An owner that plays the connection: it stores the two text flags, so the test can see what
    // the processor sets and what it puts back.
    struct FlagOwner : RecordingOwner {
        bool useUnicode = false, isUtf8 = false;
        // Returns the current flags through the references; the result true says that there are
        // flags to read.
        bool GetConnectionTextFlags(bool& u, bool& i) const override {
            u = useUnicode;
            i = isUtf8;
            return true;
        }
        void SetConnectionTextFlags(bool u, bool i) override {
            useUnicode = u;
            isUtf8 = i;
        }
        bool Protocol41() const override { return true; }
    };
    FlagOwner owner;
    // The UTF-8 mark decides the outcome, since it tells the processor which encoding the
    // statements are in.
    std::istringstream in("\xEF\xBB\xBFSELECT 1;");
    owner.stream = &in;
    TMySQLScriptProcessor p(owner);
    // Opens the stream and reads the mark. It has to come before the prepare call, which needs the
    // encoding.
    p.Init(in);
    bool omit = false;
    p.PrepareStatementExecute(stNone, omit);
    // For a UTF-8 stream both flags are raised for the time of one statement.
    EXPECT_TRUE(owner.useUnicode && owner.isUtf8);
    // Must follow each prepare call: it puts back the values found before, here false and false,
    // so other users of the connection keep their settings.
    p.FinishStatementExecute();
    EXPECT_FALSE(owner.useUnicode || owner.isUtf8);
    EXPECT_TRUE(p.CanBatch(u"SELECT 1", stNone));
    // A text of 70,000 characters is over the size a batch accepts, while the short statement of
    // the same type passes.
    EXPECT_FALSE(p.CanBatch(std::u16string(70000, u'x'), stNone));
}
