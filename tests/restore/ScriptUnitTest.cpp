// The script component without a server: text, delimiter, pre-split list, stream loans, events of
// statements that are omitted.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "platform/Errors.h"
#include "script/MySQLScript.h"

using namespace script;

TEST(ScriptUnitTest, SetSQLTextSplitsLinesAndScansMacros) {
    TMySQLScript s;
    s.SetSQLText(u"SELECT &a;\r\nSELECT 2;\rSELECT 3;\nSELECT '&b'");
    EXPECT_EQ(s.SQL(), (std::vector<std::u16string>{u"SELECT &a;", u"SELECT 2;", u"SELECT 3;", u"SELECT '&b'"}));
    EXPECT_TRUE(s.SQLActual());
    ASSERT_EQ(s.Macros().Count(), 1u);
    EXPECT_NE(s.FindMacro(u"A"), nullptr);
    EXPECT_EQ(s.SQLText(), u"SELECT &a;\r\nSELECT 2;\r\nSELECT 3;\r\nSELECT '&b'\r\n");
}

TEST(ScriptUnitTest, DelimiterPropertySetsTheProcessorsDelimiter) {
    TMySQLScript s;
    EXPECT_EQ(s.Delimiter(), u";");
    s.SetDelimiter(u"$$");
    EXPECT_EQ(s.Processor().CurrDelimiter(), u"$$");
    EXPECT_EQ(s.Processor().DelimiterState(), dsNone);
}

TEST(ScriptUnitTest, StatementsAreRecordedWithoutAConnection) {
    TMySQLScript s;
    s.SetSQLText(u"CREATE TABLE t (a INT);\r\n\r\nDELIMITER $$\r\nCREATE PROCEDURE p() BEGIN SELECT 1; END $$\r\n"
                 u"DELIMITER ;\r\n  INSERT INTO t\r\n VALUES (:v);");
    int before = 0;
    s.BeforeExecute = [&](TBaseScript&, std::u16string&, bool&) { ++before; };
    TScriptStatements& list = s.Statements();
    EXPECT_EQ(before, 0);  // recording sends nothing and raises no events
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list[0].SQL(), u"CREATE TABLE t (a INT)");
    EXPECT_TRUE(list[1].Omit);
    EXPECT_EQ(list[3].SQL(), u"DELIMITER ;");
    EXPECT_EQ(list[4].SQL(), u"INSERT INTO t\r\n VALUES (:v)");
    EXPECT_EQ(list[4].StartLine, 5);
    EXPECT_EQ(list[4].StartOffset, 2);
    ASSERT_EQ(list[4].Params().size(), 1u);
    EXPECT_EQ(list[4].Params()[0].Name, u"v");
    // A change of the text frees the list.
    s.SetSQLText(u"SELECT 1;");
    EXPECT_EQ(s.Statements().Count(), 1u);
}

TEST(ScriptUnitTest, AStreamCanBeLentOnlyOnce) {
    TMySQLScript s;
    std::istringstream a("SELECT 1;"), b("SELECT 2;");
    TScriptUtils::Open(s, a);
    EXPECT_EQ(s.Stream(), &a);
    EXPECT_THROW(TScriptUtils::Open(s, b), platform::EAssertionFailed);
    TScriptUtils::Close(s);
    EXPECT_EQ(s.Stream(), nullptr);
    TScriptUtils::Open(s, b);
    TScriptUtils::Close(s);
}

TEST(ScriptUnitTest, OmittedStatementsNeedNoConnection) {
    // Every statement omitted by BeforeExecute: nothing is sent, AfterExecute never runs, and the
    // script still walks through all statements.
    TMySQLScript s;
    s.SetSQLText(u"SELECT 1;\r\nDELIMITER //\r\nSELECT 2 //\r\nDELIMITER ;\r\nSELECT 3");
    std::vector<std::pair<std::u16string, bool>> seen;
    int after = 0;
    s.BeforeExecute = [&](TBaseScript&, std::u16string& sql, bool& omit) {
        seen.emplace_back(sql, omit);
        omit = true;
    };
    s.AfterExecute = [&](TBaseScript&, const std::u16string&) { ++after; };
    int handled = 0;
    while (s.ExecuteNext()) ++handled;
    EXPECT_EQ(handled, 5);
    EXPECT_EQ(after, 0);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1], std::make_pair(std::u16string(u"DELIMITER //"), true));
    EXPECT_EQ(seen[2], std::make_pair(std::u16string(u"SELECT 2 "), false));  // blanks before the delimiter stay
    EXPECT_EQ(seen[4], std::make_pair(std::u16string(u"SELECT 3"), false));
}

TEST(ScriptUnitTest, StatementWithoutConnectionFailsThroughOnError) {
    TMySQLScript s;
    s.SetSQLText(u"SELECT 1;");
    std::string message;
    s.OnError = [&](TBaseScript&, const std::exception& e, const std::u16string&, TErrorAction& a) {
        message = e.what();
        a = eaContinue;
    };
    EXPECT_TRUE(s.ExecuteNext());
    EXPECT_EQ(message, "Connection is not defined");
}

// A DELIMITER command without a value fails through OnError (it never needs a connection) and
// leaves the delimiter as it was; an abort stops the script there.
TEST(ScriptUnitTest, DelimiterWithoutValueFailsThroughOnError) {
    for (const TErrorAction action : {eaContinue, eaAbort}) {
        TMySQLScript s;
        s.SetSQLText(u"DELIMITER \r\nDELIMITER $$\r\nSELECT 1 $$");
        std::vector<std::pair<std::string, std::u16string>> failed;
        s.OnError = [&](TBaseScript&, const std::exception& e, const std::u16string& sql, TErrorAction& a) {
            EXPECT_NE(dynamic_cast<const EClientCommandError*>(&e) != nullptr, sql == u"SELECT 1");
            failed.emplace_back(e.what(), sql);
            a = action;
        };
        int handled = 0;
        while (s.ExecuteNext() && handled < 10) ++handled;
        ASSERT_FALSE(failed.empty());
        EXPECT_EQ(failed[0], std::make_pair(std::string(kDelimiterWithoutValue), std::u16string(u"DELIMITER")));
        if (action == eaAbort) {
            EXPECT_EQ(handled, 0);
            EXPECT_EQ(failed.size(), 1u);
        } else {
            EXPECT_EQ(handled, 3);
            ASSERT_EQ(failed.size(), 2u);
            EXPECT_EQ(failed[1].second, u"SELECT 1");  // ended by "$$": the second command set it
        }
    }
}

// What each error action does to the events and to the run, for a statement that fails (here: no
// connection). The statements before and after it show whether the script goes on; AfterExecute
// follows every statement whose error did not leave the script.
namespace {
struct ActionCase {
    const char* name;
    TErrorAction action;
    bool appHandler;
    bool raises;                        // the second ExecuteNext raises the error
    bool secondResult;                  // otherwise: what the second ExecuteNext returns
    std::vector<std::u16string> after;  // AfterExecute calls over three ExecuteNext calls
    int shown;                          // errors handed to the script's exception handler
};
}  // namespace

class ScriptErrorActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ScriptErrorActionTest, EventsAndRun) {
    const ActionCase& c = GetParam();
    TMySQLScript s;
    s.SetSQLText(u"  SELECT 1 ;\r\n\r\n  SELECT 2 \r\n;\r\nSELECT 3;");
    std::vector<std::u16string> failed;
    std::vector<std::int64_t> offsets;
    std::vector<std::u16string> after;
    int shown = 0;
    int calls = 0;
    // Only the second statement fails the way the case says; the others go on.
    s.OnError = [&](TBaseScript& sender, const std::exception&, const std::u16string& sql, TErrorAction& a) {
        EXPECT_EQ(a, eaException);
        failed.push_back(sql);
        offsets.push_back(sender.ErrorOffset());
        a = ++calls == 2 ? c.action : eaContinue;
    };
    s.AfterExecute = [&](TBaseScript&, const std::u16string& sql) { after.push_back(sql); };
    if (c.appHandler) s.ExceptionHandler = [&](const std::exception&) { ++shown; };

    EXPECT_TRUE(s.ExecuteNext());
    if (c.raises) {
        EXPECT_THROW(s.ExecuteNext(), std::exception);
    } else {
        EXPECT_EQ(s.ExecuteNext(), c.secondResult);
    }
    // After an abort the script starts again at its first statement.
    EXPECT_TRUE(s.ExecuteNext());
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(shown, c.shown);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[1], u"SELECT 2");  // blanks trimmed at both ends
    EXPECT_EQ(offsets[0], 2);
    EXPECT_EQ(offsets[1], 18);  // the first character of the failing statement
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ScriptErrorActionTest,
    ::testing::Values(
        ActionCase{"Abort", eaAbort, false, false, false, {u"SELECT 1 ", u"SELECT 2 \r\n", u"SELECT 1 "}, 0},
        ActionCase{"Fail", eaFail, false, true, false, {u"SELECT 1 ", u"SELECT 3"}, 0},
        ActionCase{"ExceptionWithAppHandler", eaException, true, false, true,
                   {u"SELECT 1 ", u"SELECT 2 \r\n", u"SELECT 3"}, 1},
        ActionCase{"ExceptionWithoutAppHandler", eaException, false, true, false, {u"SELECT 1 ", u"SELECT 3"}, 0},
        ActionCase{"Continue", eaContinue, false, false, true, {u"SELECT 1 ", u"SELECT 2 \r\n", u"SELECT 3"}, 0}),
    [](const ::testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

// The script's connection is not owned: when it is destroyed first, the script forgets it and its
// command, and the next run fails the way a script without a connection does.
TEST(ScriptUnitTest, ConnectionDestroyedFirstIsCleared) {
    TMySQLScript s;
    s.SetSQLText(u"SELECT 1;");
    auto con = std::make_unique<db::TMySQLConnection>();
    s.SetConnection(con.get());
    ASSERT_NE(TScriptUtils::GetCommand(s), nullptr);
    con.reset();
    EXPECT_EQ(s.Connection(), nullptr);
    EXPECT_EQ(TScriptUtils::UsedConnection(s), nullptr);
    EXPECT_EQ(TScriptUtils::GetCommand(s), nullptr);
    try {
        s.Execute();
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    std::string message;
    s.OnError = [&](TBaseScript&, const std::exception& e, const std::u16string&, TErrorAction& a) {
        message = e.what();
        a = eaContinue;
    };
    EXPECT_TRUE(s.ExecuteNext());
    EXPECT_EQ(message, "Connection is not defined");
    // A new connection is watched in the same way.
    con = std::make_unique<db::TMySQLConnection>();
    s.SetConnection(con.get());
    EXPECT_NE(TScriptUtils::GetCommand(s), nullptr);
    con.reset();
    EXPECT_EQ(s.Connection(), nullptr);
    EXPECT_EQ(TScriptUtils::GetCommand(s), nullptr);
}

TEST(ScriptUnitTest, ReplacedConnectionNoLongerClearsTheScript) {
    TMySQLScript s;
    auto old = std::make_unique<db::TMySQLConnection>();
    db::TMySQLConnection current;
    s.SetConnection(old.get());
    s.SetConnection(&current);
    db::TMySQLCommand* command = TScriptUtils::GetCommand(s);
    ASSERT_NE(command, nullptr);
    old.reset();
    EXPECT_EQ(s.Connection(), &current);
    EXPECT_EQ(TScriptUtils::GetCommand(s), command);
    EXPECT_EQ(&command->Connection(), &current);
    // None, then the same one again.
    auto other = std::make_unique<db::TMySQLConnection>();
    s.SetConnection(other.get());
    s.SetConnection(nullptr);
    other.reset();
    EXPECT_EQ(s.Connection(), nullptr);
    s.SetConnection(&current);
    s.SetConnection(&current);
    EXPECT_EQ(s.Connection(), &current);
}

TEST(ScriptUnitTest, ScriptDestroyedFirstIsNotCalledByItsConnection) {
    auto con = std::make_unique<db::TMySQLConnection>();
    TMySQLScript stays;
    stays.SetConnection(con.get());
    auto gone = std::make_unique<TMySQLScript>();
    gone->SetConnection(con.get());
    gone.reset();
    con.reset();  // the destroyed script is no longer on the connection's list
    EXPECT_EQ(stays.Connection(), nullptr);
}
