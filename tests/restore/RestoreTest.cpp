// Dump restore against the sandbox server: RestoreFromFile / RestoreFromStream / Restore with byte
// order marks, progress, error actions, events and failures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dump/MySQLDump.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "restore/RestoreFixture.h"
#include "restore/RestoreHelpers.h"
#include "script/BaseScript.h"
#include "script/Parser.h"

using namespace restoretest;

namespace {

// Runs dump scripts through the dump component against a real server and checks what reached the
// database. A test usually writes its script to a temporary file, hooks the callbacks it wants to
// watch, calls RestoreFromFile and then compares the rows in the scratch database, the recorded
// progress and the state of the connection. The connection con serves both the restore and the
// checks, so flags or session settings left behind by a run show up afterwards. Where con is
// destroyed or killed on purpose, the checks go through root instead.
class RestoreTest : public RestoreFixture {
protected:
    // Naming the scratch database makes the query independent of the default database, and the
    // ordering lets tests compare the whole list exactly. It runs on con, so that connection must
    // still be alive and usable.
    std::vector<std::string> Ids(const std::string& table = "t") {
        return Column(*con, "SELECT id FROM `" + scratch->name() + "`." + table + " ORDER BY id");
    }
};

// The statement is 73 characters long with its delimiter and 75 with the line end; the offsets and
// percentages below build on that. The column is utf8mb4 so that it can hold the four-byte
// character of kText.
const std::string kCreate = "CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(60) CHARACTER SET utf8mb4);\r\n";

// The UTF-8 bytes of a text with Turkish letters, a euro sign and a four-byte character.
const std::u16string kText = u"çğıİşöü ÇĞŞÖÜ €\U0001F600";

}  // namespace

TEST_F(RestoreTest, ScriptWithoutByteOrderMarkSendsItsBytesUnchanged) {
    const std::string utf8 = platform::Utf16ToUtf8(kText);
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, '" + utf8 + "');\r\n");
    dump.RestoreFromFile(file.path());
    // HEX returns plain ASCII digits, so the comparison shows the stored bytes and cannot be
    // blurred by a character set conversion of the result.
    EXPECT_EQ(Scalar(*con, "SELECT HEX(s) FROM t"), Hex(utf8));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // A script that ends in a line end gets a closing report of 100 after the last statement's
    // own; this makes sure that 100 is not reported twice.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    // The connection's text flags are back as they were.
    EXPECT_TRUE(con->UseUnicode);
    EXPECT_TRUE(con->IsUtf8);
}

TEST_F(RestoreTest, ProgressIsTheShareReadAfterEachStatement) {
    // 22 bytes: statements end at 9 and 20; the trailing line end brings the position to 22.
    ScriptFile file("SELECT 1;\r\nSELECT 2;\r\n");
    dump.RestoreFromFile(file.path());
    // The shares are cut, not rounded: 9 of 22 is 40.9 and gives 40, 20 of 22 is 90.9 and gives
    // 90. The 100 is a third report, although there are two statements.
    EXPECT_EQ(progress, (std::vector<int>{40, 90, 100}));
}

TEST_F(RestoreTest, Utf16ScriptCountsCharactersAndEndsWith100) {
    const std::u16string text = u"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(60) CHARACTER SET utf8mb4);\r\n"
                                u"INSERT INTO t VALUES (1, '" + kText + u"');\r\n";
    // The two mark bytes announce little-endian UTF-16. They are not part of text, so the
    // percentage expected below is worked out without them.
    ScriptFile file(std::string("\xFF\xFE") + Utf16LeBytes(text));
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Scalar(*con, "SELECT HEX(s) FROM t"), Hex(platform::Utf16ToUtf8(kText)));
    // Two statements: the first ends at its delimiter (character 73 of the text).
    const auto firstEnd = static_cast<double>(text.find(u';') + 1);
    // Two statements and the closing 100. The check has to stop the test on failure because the
    // entries are indexed next.
    ASSERT_EQ(progress.size(), 3u);
    // The text has 123 UTF-16 units, 75 for the first line and 48 for the second, in which the
    // four-byte character counts as two. The first report is therefore 73 / 123, which is 59.3 and
    // is cut to 59.
    EXPECT_EQ(progress[0], static_cast<int>(firstEnd / static_cast<double>(text.size()) * 100));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(con->UseUnicode);
}

TEST_F(RestoreTest, Utf8ScriptWithByteOrderMarkStaysBelow100) {
    const std::string body = kCreate + "INSERT INTO t VALUES (1, '" + platform::Utf16ToUtf8(kText) + "');\r\n";
    ScriptFile file("\xEF\xBB\xBF" + body);
    // Without Unicode mode on the connection the script's UTF-8 still goes out as UTF-8.
    con->UseUnicode = false;
    // Both flags start as false here, while the other tests start with true. Together they show
    // that a run puts back the values it found and not a fixed setting.
    con->IsUtf8 = false;
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Scalar(*con, "SELECT HEX(s) FROM t"), Hex(platform::Utf16ToUtf8(kText)));
    // One report per statement and no closing one: unlike a script without a mark, the trailing
    // line end adds nothing here.
    ASSERT_EQ(progress.size(), 2u);
    for (int p : progress) EXPECT_LT(p, 100);
    EXPECT_FALSE(con->UseUnicode);
    EXPECT_FALSE(con->IsUtf8);
}

TEST_F(RestoreTest, LastStatementWithoutDelimiterReaches100Once) {
    // The script stops right after the closing bracket, with neither delimiter nor line end, so
    // the end of the input has to complete the third statement.
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO t VALUES (2, 'b')");
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    // Three statements give three reports. The last statement already reaches the end of the file,
    // so its own report is the 100 and no extra one follows.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_LT(progress[1], 100);
}

TEST_F(RestoreTest, EmptyFileSendsNothingAndReportsNothing) {
    ScriptFile file("");
    // A call to Questions counts itself, so two calls with nothing sent between them differ by
    // exactly 1.
    const auto before = Questions(*con);
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Questions(*con) - before, 1);  // only the second status query
    EXPECT_TRUE(progress.empty());
}

TEST_F(RestoreTest, MissingFileRaisesFileErrorBeforeSending) {
    const auto before = Questions(*con);
    // TempFile creates the folder and builds a name but no file, so this path does not exist.
    EXPECT_THROW(dump.RestoreFromFile(TempFile("_missing.sql").string()), platform::EFileError);
    EXPECT_EQ(Questions(*con) - before, 1);
    EXPECT_TRUE(progress.empty());
}

TEST_F(RestoreTest, WithoutConnectionNothingIsRead) {
    dump::TMySQLDump bare;
    // The file does exist, so the error expected next can come from the absent connection and not
    // from a failed open.
    ScriptFile file("SELECT 1;");
    EXPECT_THROW(bare.RestoreFromFile(file.path()), dump::EDumpError);
}

TEST_F(RestoreTest, ConnectionDestroyedDuringARestoreEndsItWithoutTheConnection) {
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO t VALUES (2, 'b');\r\n");
    // This assignment replaces the handler that was set, so it has to record the progress itself.
    // The report comes after the statement has run, which means CREATE TABLE is on the server when
    // the connection goes away.
    dump.OnRestoreProgress = [this](dump::TBaseDump&, int p) {
        progress.push_back(p);
        con.reset();  // after the first statement; the component and its script are both told
    };
    try {
        dump.RestoreFromFile(file.path());
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        // The second statement finds no connection and fails with a database error instead of
        // using the destroyed object.
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    EXPECT_EQ(dump.Connection(), nullptr);
    // The report for CREATE TABLE stays the only one, since the failing INSERT leaves the restore
    // before it could be reported.
    EXPECT_EQ(progress.size(), 1u);
    // The table exists and is empty: the first statement ran and neither INSERT was sent. con is
    // gone, so root has to ask.
    EXPECT_EQ(Column(*root, "SHOW TABLES FROM `" + scratch->name() + "`"), std::vector<std::string>{"t"});
    EXPECT_TRUE(Column(*root, "SELECT id FROM `" + scratch->name() + "`.t").empty());
    try {
        // A new restore is refused by the dump component itself. The text is the same as before,
        // but the type is EDumpError, because this time the connection was already missing at the
        // start.
        dump.RestoreFromFile(file.path());
        FAIL() << "no error";
    } catch (const dump::EDumpError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
}

TEST_F(RestoreTest, OneRequestPerStatementAndDelimiterCommandsNeverSent) {
    const std::string script = kCreate +
                               "BEGIN;\r\nINSERT INTO t VALUES (1, 'a'),\r\n (2, 'b');\r\nCOMMIT;\r\n"
                               "DELIMITER $$\r\n"
                               "CREATE PROCEDURE p(OUT n INT)\r\nBEGIN\r\n  SELECT COUNT(*) INTO n FROM t;\r\n"
                               "  SET n = n + 1;\r\nEND $$\r\n"
                               "DELIMITER ;\r\n"
                               "-- a comment line\r\n"
                               "INSERT INTO t VALUES (3, 'c');\r\n";
    ScriptFile file(script);
    // Holds the statement text together with the value omit had when the handler was called, which
    // shows what the script decided before the handler could change it.
    std::vector<std::pair<std::u16string, bool>> before;
    std::vector<std::u16string> after;
    int errors = 0;
    dump.setup = [&](script::TBaseScript& s) {
        s.BeforeExecute = [&](script::TBaseScript&, std::u16string& sql, bool& omit) { before.emplace_back(sql, omit); };
        s.AfterExecute = [&](script::TBaseScript&, const std::u16string& sql) { after.push_back(sql); };
    };
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++errors;
    };
    const auto q0 = Questions(*con);
    dump.RestoreFromFile(file.path());
    // The subtracted 1 is the second status query, which counts itself.
    const auto sent = Questions(*con) - q0 - 1;
    EXPECT_EQ(errors, 0);
    // CREATE TABLE, BEGIN, INSERT, COMMIT, CREATE PROCEDURE, INSERT: six requests.
    EXPECT_EQ(sent, 6);
    // The eight are the six requests and the two DELIMITER commands, at positions 4 and 6. The
    // comment line does not count as a statement of its own.
    ASSERT_EQ(before.size(), 8u);
    // The command reaches BeforeExecute with omit already true, so it is shown to the handler but
    // not sent.
    EXPECT_EQ(before[4], std::make_pair(std::u16string(u"DELIMITER $$"), true));
    EXPECT_EQ(before[6], std::make_pair(std::u16string(u"DELIMITER ;"), true));
    // AfterExecute is not called for omitted statements. The lists therefore shift against each
    // other: CREATE PROCEDURE is at 5 in before and at 4 in after.
    EXPECT_EQ(after.size(), 6u);
    EXPECT_EQ(after[4].rfind(u"CREATE PROCEDURE p(OUT n INT)", 0), 0u);
    // One per handled statement, the omitted ones included, then the final 100 (the trailing line
    // end is read after the last statement).
    ASSERT_EQ(progress.size(), 9u);
    EXPECT_LT(progress[7], 100);
    EXPECT_EQ(progress.back(), 100);
    con->ExecSQL(std::string_view("CALL p(@n)"));
    // Three rows are in the table, and the procedure adds 1. Getting 4 shows that its body arrived
    // whole, including the semicolons inside it.
    EXPECT_EQ(Scalar(*con, "SELECT @n"), "4");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(RestoreTest, BeforeExecuteOmitSkipsSendingButNotProgress) {
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO t VALUES (2, 'b');\r\n"
                              "INSERT INTO t VALUES (3, 'c');\r\n");
    std::vector<std::u16string> after;
    dump.setup = [&](script::TBaseScript& s) {
        s.BeforeExecute = [](script::TBaseScript&, std::u16string& sql, bool& omit) {
            // The handler raises omit for the one matching statement and otherwise leaves the
            // value it was given.
            if (sql.find(u"(2,") != std::u16string::npos) omit = true;
        };
        s.AfterExecute = [&](script::TBaseScript&, const std::u16string& sql) { after.push_back(sql); };
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3"}));
    // CREATE TABLE and the rows 1 and 3; the omitted INSERT gets no AfterExecute call.
    EXPECT_EQ(after.size(), 3u);
    for (const auto& s : after) EXPECT_EQ(s.find(u"(2,"), std::u16string::npos);
    ASSERT_EQ(progress.size(), 5u);  // four statements (the omitted one included) and the final 100
    EXPECT_LT(progress[3], 100);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(RestoreTest, BeforeExecuteMayChangeTheStatement) {
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\n");
    dump.setup = [](script::TBaseScript& s) {
        // The statement is passed by reference, and the text left in it is what gets sent. The
        // prefix test keeps CREATE TABLE unchanged, so row 7 appears in place of row 1.
        s.BeforeExecute = [](script::TBaseScript&, std::u16string& sql, bool&) {
            if (sql.rfind(u"INSERT", 0) == 0) sql = u"INSERT INTO t VALUES (7, 'x')";
        };
    };
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"7"}));
}

// ---- Failing statements ----------------------------------------------------------------------------

namespace {

// One line of the table further down. The first fields say how errors are handled; raises, rows
// and final100 say what must follow. A run that goes on after the failure leaves rows 1 and 3 and
// ends with 100, a run that stops leaves row 1 and does not.
struct ActionCase {
    const char* name;
    bool setOnError;                 // an OnError handler is set (it answers `action`)
    // Without an OnError handler nobody gives this answer; those cases carry eaException, which is
    // also the value a handler finds on entry.
    script::TErrorAction action;
    bool appHandler;                 // the dump component has an exception handler
    bool raises;                     // RestoreFromFile raises the server's error
    std::vector<std::string> rows;   // ids in t afterwards
    bool final100;                   // the progress ends with 100
};

class RestoreErrorTest : public RestoreTest, public ::testing::WithParamInterface<ActionCase> {};

// The failing INSERT stands between two good ones, so row 1 proves that the script got that far
// and row 3 tells whether it went on.
const std::string kFailing = "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO missing_table VALUES (2);\r\n"
                             "INSERT INTO t VALUES (3, 'c');\r\n";

}  // namespace

TEST_P(RestoreErrorTest, ActionDecidesWhatHappens) {
    const ActionCase& c = GetParam();
    ScriptFile file(kCreate + kFailing);
    std::vector<std::u16string> failed;
    std::vector<std::int64_t> offsets;
    std::vector<int> codes;
    if (c.setOnError) {
        dump.OnError = [&](script::TBaseScript& sender, const std::exception& e, const std::u16string& sql,
                           script::TErrorAction& action) {
            EXPECT_EQ(action, script::eaException);  // the default
            failed.push_back(sql);
            offsets.push_back(sender.ErrorOffset());
            // The handler receives a plain std::exception. An error that is not a database error
            // is noted as -1, which then fails the comparison with 1146.
            auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
            codes.push_back(dbe ? dbe->ErrorCode() : -1);
            action = c.action;
        };
    }
    std::vector<std::string> shown;
    if (c.appHandler) dump.ExceptionHandler = [&](const std::exception& e) { shown.push_back(e.what()); };
    // Counted after the script file has been written and closed. Listing the folder opens a
    // descriptor too, but it does so in both counts and cancels out.
    const auto files = OpenFiles();

    // An error of another type is not caught here and fails the test, so raised stands for the
    // server's error alone.
    bool raised = false;
    try {
        dump.RestoreFromFile(file.path());
    } catch (const db::EDatabaseError& e) {
        raised = true;
        EXPECT_EQ(e.ErrorCode(), 1146);
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(Ids(), c.rows);
    EXPECT_EQ(OpenFiles(), files);  // the file is closed on every way out
    EXPECT_TRUE(con->UseUnicode);
    EXPECT_TRUE(con->IsUtf8);
    if (c.setOnError) {
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0], u"INSERT INTO missing_table VALUES (2)");
        // The expected offset is 107: 75 characters for the CREATE line and 32 for the first
        // INSERT with its line end. The script is pure ASCII, so bytes and characters give the
        // same number.
        EXPECT_EQ(offsets[0], static_cast<std::int64_t>((kCreate + kFailing).find("INSERT INTO missing_table")));
        EXPECT_EQ(codes[0], 1146);
    }
    // The dump's exception handler sees the error when no OnError handler exists or when that
    // handler leaves eaException standing. Any other answer settles the matter before it.
    const bool handedToApp = c.appHandler && (!c.setOnError || c.action == script::eaException);
    EXPECT_EQ(shown.size(), handedToApp ? 1u : 0u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back() == 100, c.final100);
}

// Values follow the field order of ActionCase. Abort and Fail both stop at the failing statement,
// but Abort returns normally while Fail raises. An error passed to the application handler lets
// the script go on, just as Continue does. The names become part of the test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Actions, RestoreErrorTest,
    ::testing::Values(
        ActionCase{"Abort", true, script::eaAbort, false, false, {"1"}, false},
        ActionCase{"Fail", true, script::eaFail, false, true, {"1"}, false},
        ActionCase{"ExceptionWithAppHandler", true, script::eaException, true, false, {"1", "3"}, true},
        ActionCase{"ExceptionWithoutAppHandler", true, script::eaException, false, true, {"1"}, false},
        ActionCase{"Continue", true, script::eaContinue, false, false, {"1", "3"}, true},
        ActionCase{"NoOnErrorWithAppHandler", false, script::eaException, true, false, {"1", "3"}, true},
        ActionCase{"NoOnErrorWithoutAppHandler", false, script::eaException, false, true, {"1"}, false}),
    [](const ::testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

TEST_F(RestoreTest, LexerErrorLeavesAfterEarlierStatementsWereApplied) {
    // The form feed at the start of the third line is a character the lexer rejects.
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\n\x0C INSERT INTO t VALUES (2, 'b');\r\n");
    const auto files = OpenFiles();
    EXPECT_THROW(dump.RestoreFromFile(file.path()), script::EParserError);
    // The script is split while it runs, so the first two statements were sent before the bad
    // character was reached, and they stay applied.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_TRUE(con->UseUnicode);
    EXPECT_TRUE(con->IsUtf8);
}

TEST_F(RestoreTest, SilentAbortOfTheConnectionPassesThroughWithoutOnError) {
    ScriptFile file(kCreate + kFailing);
    int onError = 0;
    dump.OnError = [&](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction&) {
        ++onError;
    };
    // This is the connection's own hook, not the script's. Setting raise to false turns the
    // failure into an EAbort, which passes through the script without asking its OnError.
    con->OnError = [](db::TMySQLConnection&, const db::EDatabaseError& e, bool& raise) {
        if (e.ErrorCode() == 1146) raise = false;
    };
    EXPECT_THROW(dump.RestoreFromFile(file.path()), platform::EAbort);
    // Removed before the checks below, so that they run on con without the hook.
    con->OnError = nullptr;
    EXPECT_EQ(onError, 0);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(con->UseUnicode);
}

TEST_F(RestoreTest, ErrorInProgressHandlerLeavesTheRestore) {
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO t VALUES (2, 'b');\r\n");
    dump.OnRestoreProgress = [&](dump::TBaseDump&, int p) {
        progress.push_back(p);
        // The second report belongs to the first INSERT. Row 1 is therefore stored when the
        // exception leaves the handler, and the second INSERT is not sent.
        if (progress.size() == 2) throw std::runtime_error("stop here");
    };
    EXPECT_THROW(dump.RestoreFromFile(file.path()), std::runtime_error);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
}

TEST_F(RestoreTest, ServerGoingAwayIsAnErrorNotSuccess) {
    ScriptFile file(kCreate + "INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO t VALUES (2, 'b');\r\n"
                              "INSERT INTO t VALUES (3, 'c');\r\n");
    // Read before the restore, because the id is needed later by root, which ends this session
    // from outside.
    const std::string id = Scalar(*con, "SELECT CONNECTION_ID()");
    std::vector<int> codes;
    dump.setup = [&](script::TBaseScript& s) {
        s.BeforeExecute = [&](script::TBaseScript&, std::u16string& sql, bool&) {
            // omit stays untouched, so the second INSERT is still attempted on the session that
            // was just killed.
            if (sql.find(u"(2,") != std::u16string::npos) root->ExecSQL("KILL CONNECTION " + id);
        };
    };
    dump.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string&, script::TErrorAction&) {
        auto* dbe = dynamic_cast<const db::EDatabaseError*>(&e);
        // The action keeps its default, so the error is also raised to the caller.
        codes.push_back(dbe ? dbe->ErrorCode() : -1);
    };
    EXPECT_THROW(dump.RestoreFromFile(file.path()), db::EDatabaseError);
    ASSERT_EQ(codes.size(), 1u);
    // The client can notice the loss at different moments, so more than one code is accepted.
    EXPECT_TRUE(codes[0] == 2006 || codes[0] == 2013 || codes[0] == 1927) << codes[0];
    EXPECT_EQ(Column(*root, "SELECT id FROM `" + scratch->name() + "`.t ORDER BY id"), (std::vector<std::string>{"1"}));
}

// ---- Script held in memory and streams ---------------------------------------------------------------

TEST_F(RestoreTest, RestoreRunsTheSqlLinesWithoutFinal100) {
    // The last line has no line end behind it, so the three statements give three reports and
    // nothing is left to read afterwards.
    dump.SetSQL({u"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(60) CHARACTER SET utf8mb4);",
                 u"INSERT INTO t VALUES (1, '" + kText + u"');", u"INSERT INTO t VALUES (2, 'b');"});
    dump.Restore();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Scalar(*con, "SELECT HEX(s) FROM t WHERE id = 1"), Hex(platform::Utf16ToUtf8(kText)));
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_LE(progress.back(), 100);
    EXPECT_LE(progress[0], progress[1]);
}

TEST_F(RestoreTest, StreamIsReadFromItsFirstByteWhateverItsPosition) {
    std::istringstream stream(kCreate + "INSERT INTO t VALUES (1, 'a');\r\n");
    // Position 20 lies inside the first statement, at "NT PRIMARY KEY". Reading on from there
    // would send broken SQL, so the stored row proves that the stream was rewound.
    stream.seekg(20);
    dump.RestoreFromStream(stream);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(RestoreTest, StatementsRunOnTheCallersConnectionWithItsSettings) {
    // The session variable set before the restore is seen by the script's statements.
    con->ExecSQL(std::string_view("SET @before = 41"));
    ScriptFile file("CREATE TABLE t (id INT PRIMARY KEY);\r\nINSERT INTO t VALUES (@before + 1);\r\n");
    dump.RestoreFromFile(file.path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"42"}));
    // And the collation of the connection is the one the restore run set.
    EXPECT_EQ(Scalar(*con, "SELECT @@collation_connection"), "utf8mb4_turkish_ci");
}
