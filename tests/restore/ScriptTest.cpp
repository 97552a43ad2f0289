// The script component against the sandbox server: Execute, ExecuteNext, streams and files,
// macros, parameters, batching, BreakExec from a second thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/Errors.h"
#include "restore/RestoreHelpers.h"
#include "script/MySQLScript.h"

using namespace restoretest;

namespace {

// Runs the script component itself, without the dump component around it, and checks through a
// second connection what the server holds afterwards. A test gives s its SQL as text, stream or
// file, sets callbacks or options and then calls Execute or steps with ExecuteNext. The script
// works on con, while root creates the scratch database and does most of the checking, so the
// checks still work once con has been released or destroyed. Later tests cover batching, a stop
// from another thread and a connection that disappears during the run.
class ScriptTest : public ::testing::Test {
protected:
    // con is configured but not connected, so that Execute has to open it; tests that need a
    // session beforehand connect it themselves.
    void SetUp() override {
        root = testdb::ConnectRoot();
        scratch = std::make_unique<testdb::ScratchDatabase>(*root);
        con = testdb::RootConnection(scratch->name());
        con->Charset = "utf8mb4";
        s.SetConnection(con.get());
    }
    // Reads through root, because con is normally closed again after Execute and some tests
    // destroy it.
    std::vector<std::string> Ids() {
        return Column(*root, "SELECT id FROM `" + scratch->name() + "`.t ORDER BY id");
    }

    // The order of these members matters, since they are destroyed from last to first: the script
    // goes before its connection, and the scratch database before the root connection it was
    // created with.
    std::unique_ptr<db::TMySQLConnection> root;
    std::unique_ptr<testdb::ScratchDatabase> scratch;
    std::unique_ptr<db::TMySQLConnection> con;
    script::TMySQLScript s;
};

}  // namespace

TEST_F(ScriptTest, ExecuteConnectsRunsEverythingAndReleases) {
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY);\r\nINSERT INTO t VALUES (1), (2), (3);\r\n"
                 u"UPDATE t SET id = id + 10 WHERE id > 1;\r\n");
    ASSERT_FALSE(con->Connected());
    s.Execute();
    EXPECT_FALSE(con->Connected());  // the run's own connection is released again
    // The counts of all statements are added up: 3 rows inserted and 2 updated, as ids 2 and 3
    // become 12 and 13.
    EXPECT_EQ(s.RowsAffected(), 5u);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "12", "13"}));
}

TEST_F(ScriptTest, ExecuteWithNoPreconnectLeavesTheConnectionAlone) {
    con->Connect();
    // With this set, Execute does not release the connection at its end, so the session opened by
    // the test stays open.
    s.SetNoPreconnect(true);
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY);");
    s.Execute();
    EXPECT_TRUE(con->Connected());
}

TEST_F(ScriptTest, ExecuteWithoutConnectionIsRefused) {
    script::TMySQLScript bare;
    bare.SetSQLText(u"SELECT 1;");
    try {
        bare.Execute();
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
}

TEST_F(ScriptTest, ExecuteKeepsTheDelimiterProperty) {
    // The script ends with $$ still in force and never switches back, so the semicolon checked
    // below must come from the component and not from the script.
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY);\r\nDELIMITER $$\r\n"
                 u"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.id = NEW.id * 2; END $$\r\n"
                 u"INSERT INTO t VALUES (4) $$\r\n");
    s.Execute();
    EXPECT_EQ(s.Delimiter(), u";");
    EXPECT_EQ(s.Processor().CurrDelimiter(), u";");
    // The trigger doubles the 4, which shows that its body was sent as one statement despite the
    // semicolons in it.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"8"}));
}

TEST_F(ScriptTest, ExecuteNextStartsAgainAfterTheEnd) {
    con->Connect();
    // The text has to survive two passes: IF NOT EXISTS lets CREATE TABLE run again, and
    // AUTO_INCREMENT gives the second INSERT a new id.
    s.SetSQLText(u"CREATE TABLE IF NOT EXISTS t (id INT PRIMARY KEY AUTO_INCREMENT);\r\nINSERT INTO t VALUES ();");
    int handled = 0;
    while (s.ExecuteNext()) ++handled;
    // ExecuteNext returned false at the end of the script, and that call also set it back to the
    // start. The next loop therefore handles both statements again and brings the count to 4.
    EXPECT_EQ(handled, 2);
    while (s.ExecuteNext()) ++handled;
    EXPECT_EQ(handled, 4);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ScriptTest, ExecuteStreamAndFile) {
    std::istringstream stream("CREATE TABLE t (id INT PRIMARY KEY);\r\nINSERT INTO t VALUES (1);");
    s.ExecuteStream(stream);
    ScriptFile file("INSERT INTO t VALUES (2);\r\n");
    s.ExecuteFile(file.path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    // The path is only a name and no such file exists. The failed open must not leave the script
    // tied to a file, which the run after it checks.
    EXPECT_THROW(s.ExecuteFile(TempFile("_none.sql").string()), platform::EFileError);
    // The stream was taken back each time: the SQL lines are used again.
    s.SetSQLText(u"INSERT INTO t VALUES (3);");
    s.Execute();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ScriptTest, ErrorOffsetPointsAtTheFailingStatement) {
    const std::u16string text = u"CREATE TABLE t (id INT PRIMARY KEY);\r\n\r\n  INSERT INTO nope VALUES (1);\r\n"
                                u"INSERT INTO t VALUES (5);";
    s.SetSQLText(text);
    std::u16string failed;
    std::int64_t offset = -1;
    s.OnError = [&](script::TBaseScript& sender, const std::exception&, const std::u16string& sql,
                    script::TErrorAction& a) {
        failed = sql;
        // The offset has to be read inside the handler, because it is 0 again once the following
        // statement has started.
        offset = sender.ErrorOffset();
        a = script::eaContinue;
    };
    s.Execute();
    // The text comes without the blanks in front and without the delimiter.
    EXPECT_EQ(failed, u"INSERT INTO nope VALUES (1)");
    // That is 42: 36 characters for CREATE TABLE, 4 for the two line ends and 2 for the indent.
    // The offset points at the statement's first word, not at the blank line before it.
    EXPECT_EQ(offset, static_cast<std::int64_t>(text.find(u"INSERT INTO nope")));
    EXPECT_EQ(s.ErrorOffset(), 0);  // the next statement started afresh
    EXPECT_EQ(Ids(), (std::vector<std::string>{"5"}));
}

TEST_F(ScriptTest, AbortEndsExecuteQuietly) {
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY);\r\nINSERT INTO nope VALUES (1);\r\nINSERT INTO t VALUES (5);");
    s.OnError = [](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction& a) {
        a = script::eaAbort;
    };
    // With eaAbort, Execute returns normally, so a caller cannot tell from an exception that the
    // script stopped early. The table exists, but row 5 was not sent.
    EXPECT_NO_THROW(s.Execute());
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ScriptTest, MacrosAreExpandedOnlyWithValues) {
    s.SetSQLText(u"CREATE TABLE &tbl (id INT PRIMARY KEY, s VARCHAR(20));\r\n"
                 u"INSERT INTO &tbl VALUES (6 &@mask, '&tbl');");
    // The macro is used twice outside quotes and listed once. The & before @mask is not taken as a
    // macro.
    ASSERT_EQ(s.Macros().Count(), 1u);
    EXPECT_EQ(s.Macros()[0].Name(), u"tbl");
    // The name is found regardless of case: it is written tbl in the script.
    s.MacroByName(u"TBL").SetValue(u"t");
    con->Connect();
    // The variable lives in this session, so the script must use the same one; that is why the
    // test connects first and sets NoPreconnect.
    con->ExecSQL(std::string_view("SET @mask = 3"));
    s.SetNoPreconnect(true);
    s.Execute();
    // 6 & 3 is 2, so the operator reached the server unchanged.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"2"}));
    // Inside the quoted string the macro name is left alone, although it has a value.
    EXPECT_EQ(Scalar(*root, "SELECT s FROM `" + scratch->name() + "`.t"), "&tbl");
}

TEST_F(ScriptTest, PreSplitStatementsRunWithParameterValues) {
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(40), d DATETIME);\r\n"
                 u"INSERT INTO t VALUES (:id, :s, :d);\r\n");
    // Asking for the statements splits the text before the run. The values set on this list are
    // the ones Execute uses.
    script::TScriptStatements& list = s.Statements();
    ASSERT_EQ(list.Count(), 2u);
    script::TScriptParams& ps = list[1].Params();
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].Name, u"id");
    ps[0].Value = platform::Variant(9);
    // The quote and the backslash would break or change the literal if they were sent without
    // escaping, and the Turkish letters test the encoding as well.
    ps[1].Value = platform::Variant(u"O'Brien \\ çğ");
    // The fraction .5 is half a day, hence 12:00.
    ps[2].Value = platform::Variant(platform::DateTime{45000.5});  // 2023-03-15 12:00
    con->UseUnicode = true;
    s.Execute();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"9"}));
    EXPECT_EQ(Scalar(*root, "SELECT HEX(s) FROM `" + scratch->name() + "`.t"), Hex("O'Brien \\ çğ"));
    EXPECT_EQ(Scalar(*root, "SELECT d FROM `" + scratch->name() + "`.t"), "2023-03-15 12:00:00");
}

TEST_F(ScriptTest, StatementWithoutValuesGoesOutAsItStands) {
    // A marker without a value is not touched, so a label and a user variable survive.
    s.SetSQLText(u"CREATE TABLE t (id INT PRIMARY KEY);\r\nDELIMITER $$\r\n"
                 u"CREATE PROCEDURE p() BEGIN lbl:LOOP LEAVE lbl; END LOOP; INSERT INTO t VALUES (1); END $$\r\n"
                 u"DELIMITER ;\r\nCALL p();\r\n");
    s.Execute();
    // The row is there only if the procedure was created with its label intact and then called.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    ASSERT_EQ(s.Params().size(), 0u);  // "CALL p()" has no markers
}

TEST_F(ScriptTest, BatchingJoinsStatementsOnlyInsideExecute) {
    root->ExecSQL("CREATE TABLE `" + scratch->name() + "`.t (id INT PRIMARY KEY)");
    const std::string count = "SELECT COUNT(*) FROM `" + scratch->name() + "`.t";
    std::u16string text;
    for (int i = 1; i <= 200; ++i) {
        const std::string n = std::to_string(i);
        // Copying the digits one by one into UTF-16 works because they are ASCII.
        text += u"INSERT INTO t VALUES (" + std::u16string(n.begin(), n.end()) + u");\r\n";
    }
    s.SetSQLText(text);
    s.SetUseOptimization(true);
    std::vector<std::string> seen;  // rows the server holds when AfterExecute sees the first INSERT
    s.AfterExecute = [&](script::TBaseScript&, const std::u16string& sql) {
        // Asked through root, so the count shows what has reached the server and not what the
        // script has queued.
        if (sql == u"INSERT INTO t VALUES (1)" || sql == u"INSERT INTO t VALUES (1000)") seen.push_back(Scalar(*root, count));
    };
    s.Execute();
    EXPECT_EQ(Scalar(*root, count), "200");
    // Batching needs several statements per request; the setting must be off again after the run.
    EXPECT_FALSE(con->MultiStatements);
    // ExecuteNext never batches: the statement is on the server when AfterExecute runs.
    s.SetSQLText(u"INSERT INTO t VALUES (1000);");
    // Optimization is still switched on here, so it is ExecuteNext itself that sends the statement
    // alone.
    while (s.ExecuteNext()) {
    }
    // During Execute the first INSERT was merely queued when AfterExecute saw it, hence 0. With
    // ExecuteNext the 200 earlier rows and the new one are there, hence 201.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "201"}));
}

TEST_F(ScriptTest, BreakExecFromAnotherThreadWaitsForTheStatementInProgress) {
    std::u16string text = u"CREATE TABLE t (id INT PRIMARY KEY);\r\n";
    // SLEEP returns 0 when it runs its full time, so this statement stores id 1 and keeps the
    // server busy meanwhile.
    text += u"INSERT INTO t SELECT SLEEP(0.2) + 1;\r\n";
    for (int i = 2; i <= 6; ++i) text += u"INSERT INTO t VALUES (" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u");\r\n";
    s.SetSQLText(text);

    std::mutex m;
    std::vector<std::string> order;
    // Both threads write to order, so each entry is added under the lock.
    auto note = [&](std::string what) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(std::move(what));
    };
    std::promise<void> sleeping;
    s.BeforeExecute = [&](script::TBaseScript& sender, std::u16string& sql, bool&) {
        // The early return also keeps set_value to a single call; a second one on the same promise
        // would throw.
        if (sql.find(u"SLEEP") == std::u16string::npos) return;
        sleeping.set_value();
        // Go on only once the other thread has asked to stop (it then waits for the break lock).
        for (int i = 0; i < 1000 && !sender.BreakRequested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    s.AfterExecute = [&](script::TBaseScript&, const std::u16string& sql) {
        if (sql.find(u"SLEEP") != std::u16string::npos) note("statement done");
    };
    std::thread breaker([&] {
        sleeping.get_future().wait();
        s.BreakExec();
        note("break returned");
    });
    s.Execute();
    // Joined before order is read, and before the locals that the thread refers to go out of
    // scope.
    breaker.join();
    // BreakExec may return only after the running statement and its AfterExecute call are
    // finished. The other order would mean that the caller was told too early.
    ASSERT_EQ(order, (std::vector<std::string>{"statement done", "break returned"}));
    // Rows 2 to 6 are missing, as the stop takes effect before the next statement.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    // After the stop the script stands at its beginning again.
    EXPECT_EQ(s.StartPos(), 0);
}

TEST_F(ScriptTest, BatchedStatementsOfAStreamKeepTheScriptsEncoding) {
    // A script without byte order mark holds the file's bytes; the batch must go out as those bytes
    // even though the connection is in Unicode mode.
    const std::string utf8 = "çğıİ €😀";
    std::istringstream stream("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(20) CHARACTER SET utf8mb4);\r\n"
                              "INSERT INTO t VALUES (1, '" + utf8 + "');\r\nINSERT INTO t VALUES (2, 'x');\r\n");
    // Unicode mode is the setting that could lead to a second conversion of the bytes; the stored
    // value would then differ in the HEX check.
    con->UseUnicode = true;
    con->IsUtf8 = true;
    s.SetUseOptimization(true);
    s.ExecuteStream(stream);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Scalar(*root, "SELECT HEX(s) FROM `" + scratch->name() + "`.t WHERE id = 1"), Hex(utf8));
    // The flags have to be true again and the multi-statement setting off, although the batch
    // needed other values while it ran.
    EXPECT_TRUE(con->UseUnicode);
    EXPECT_TRUE(con->IsUtf8);
    EXPECT_FALSE(con->MultiStatements);
}

TEST_F(ScriptTest, AbortInABatchStopsBeforeTheNextStatementIsQueued) {
    // The third statement does not fit into the batch, so the batch of the first two is sent before
    // it; its failure answered with eaAbort ends the script, and nothing after it is sent.
    root->ExecSQL("CREATE TABLE `" + scratch->name() + "`.t (id INT PRIMARY KEY, s LONGTEXT)");
    s.SetSQLText(u"INSERT INTO t VALUES (1, 'a');\r\nINSERT INTO missing VALUES (2);\r\nINSERT INTO t VALUES (3, '" +
                 std::u16string(70000, u'x') + u"');\r\nINSERT INTO t VALUES (4, 'd');\r\n");
    s.SetUseOptimization(true);
    std::vector<std::u16string> after;
    // The cut at 24 characters keeps the lists readable, as the third statement holds 70000
    // characters of data.
    s.AfterExecute = [&](script::TBaseScript&, const std::u16string& sql) { after.push_back(sql.substr(0, 24)); };
    s.OnError = [](script::TBaseScript&, const std::exception&, const std::u16string&, script::TErrorAction& a) {
        a = script::eaAbort;
    };
    s.Execute();
    // The server ran the batch in order, so the row before the failing statement stays.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    // The failing INSERT is listed too, because in a batch AfterExecute is called on queueing,
    // before the server has answered. The third statement is absent, so it was not even queued.
    EXPECT_EQ(after, (std::vector<std::u16string>{u"INSERT INTO t VALUES (1,", u"INSERT INTO missing VALU"}));
}

TEST_F(ScriptTest, ConnectionDestroyedDuringExecuteIsNeitherUsedNorReleasedAfterwards) {
    root->ExecSQL("CREATE TABLE `" + scratch->name() + "`.t (id INT PRIMARY KEY)");
    s.SetSQLText(u"INSERT INTO t VALUES (1);\r\nINSERT INTO t VALUES (2);\r\nINSERT INTO t VALUES (3);\r\n");
    std::vector<std::string> errors;
    // The connection goes away right after the first INSERT has run, while the script is still in
    // its loop.
    s.AfterExecute = [&](script::TBaseScript&, const std::u16string&) { con.reset(); };
    s.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string&, script::TErrorAction& a) {
        errors.push_back(e.what());
        a = script::eaContinue;
    };
    s.Execute();  // the run's hold was on the destroyed connection: nothing is released
    EXPECT_EQ(s.Connection(), nullptr);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
    // Statements 2 and 3 each fail for lack of a connection, and eaContinue moves on from one to
    // the next.
    EXPECT_EQ(errors, (std::vector<std::string>{"Connection is not defined", "Connection is not defined"}));
}

TEST_F(ScriptTest, ConnectionDestroyedWhileABatchFailsKeepsNoSettingsToPutBack) {
    // The batch's failure goes to OnError while the connection runs with several statements per
    // request; the handler destroys the connection, and the batch does not touch it afterwards.
    root->ExecSQL("CREATE TABLE `" + scratch->name() + "`.t (id INT PRIMARY KEY)");
    s.SetSQLText(u"INSERT INTO t VALUES (1);\r\nINSERT INTO missing VALUES (2);\r\nINSERT INTO t VALUES (3);\r\n");
    s.SetUseOptimization(true);
    std::vector<std::string> errors;
    s.OnError = [&](script::TBaseScript&, const std::exception& e, const std::u16string&, script::TErrorAction& a) {
        // The message is copied before the connection is destroyed, so the test does not depend on
        // the error object after that.
        errors.push_back(e.what());
        con.reset();
        a = script::eaContinue;
    };
    s.Execute();
    EXPECT_EQ(s.Connection(), nullptr);
    // One error for the whole batch: the third statement was queued with the others and causes no
    // report of its own.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing"), std::string::npos) << errors[0];
    // The server had already run the first INSERT of the batch when the second failed; the third
    // was not run, as no connection was left to send it.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
}
