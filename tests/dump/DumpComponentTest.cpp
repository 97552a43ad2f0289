// The dump component without a server: settings, their way into the processor, early errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "dump/MySQLDump.h"
#include "platform/Errors.h"

namespace dump {
namespace {

// Exposes the processor set-up that a run does first.
class ProbeDump : public TMySQLDump {
public:
    using TBaseDump::CheckProcessor;
};

// A component with no settings changed must come up with these values; a script made with default
// settings takes its shape from them, so a changed default shows here first.
TEST(DumpComponent, DefaultsOfObjectsAndOptions) {
    TMySQLDump d;
    // The extra parentheses keep the commas inside the braces from being taken as further macro
    // arguments.
    EXPECT_EQ(d.Objects(), (TMySQLDumpObjects{doTables, doData, doViews}));
    const TMySQLDumpOptions& o = d.MySQLOptions();
    EXPECT_TRUE(o.GenerateHeader);
    EXPECT_TRUE(o.AddDrop);
    EXPECT_FALSE(o.QuoteNames);
    EXPECT_FALSE(o.CompleteInsert);
    EXPECT_TRUE(o.AddLock());
    EXPECT_FALSE(o.DisableKeys());
    EXPECT_FALSE(o.HexBlob());
    EXPECT_TRUE(o.UseExtSyntax());
    EXPECT_FALSE(o.UseDelayedIns());
    EXPECT_EQ(o.CommitBatchSize(), 0);
    EXPECT_EQ(o.InsertType(), itInsert);
    EXPECT_FALSE(o.FieldsAsString());
    // 0x41 is 0x40 + 0x01, so these two members together take bits 6 and 0. Reordering the
    // enumeration would change the number.
    EXPECT_EQ(TMySQLDumpObjects({doDatabase, doTriggers}).Bits(), 0x41u);
}

// Settings made before a processor exists are held by the component and handed over by
// CheckProcessor; once it exists, each setter also writes to it.
TEST(DumpComponent, SettingsReachTheProcessorWhenAttachedAndOnEveryChange) {
    ProbeDump d;
    d.MySQLOptions().SetDisableKeys(true);
    d.MySQLOptions().SetCommitBatchSize(50);
    d.SetObjects({doStoredProcs, doTables});
    // Setting options and objects does not create the processor, so there is nothing to query
    // until CheckProcessor has run.
    EXPECT_EQ(d.Processor(), nullptr);
    d.CheckProcessor();
    TBaseDumpProcessor* p = d.Processor();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetProp(dpDisableKeys), platform::Variant(true));
    EXPECT_EQ(p->GetProp(dpCommitBatchSize), platform::Variant(50));
    EXPECT_EQ(p->GetProp(dpBackupStoredProcs), platform::Variant(true));
    EXPECT_EQ(p->GetProp(dpBackupTables), platform::Variant(true));
    // SetObjects replaces the whole set: doData is on by default but was not named in the call
    // above, so it must arrive as false.
    EXPECT_EQ(p->GetProp(dpBackupData), platform::Variant(false));
    // AddLock was not touched in this test, so its default has to be handed over along with the
    // changed options.
    EXPECT_EQ(p->GetProp(dpAddLock), platform::Variant(true));
    // Later changes go straight in.
    d.MySQLOptions().SetHexBlob(true);
    d.MySQLOptions().SetInsertType(itReplaceInto);
    d.SetObjects({doData, doTriggers});
    EXPECT_EQ(p->GetProp(dpHexBlob), platform::Variant(true));
    // The enumeration travels as a plain int inside the Variant, hence the cast.
    EXPECT_EQ(p->GetProp(dpInsertType), platform::Variant(static_cast<int>(itReplaceInto)));
    EXPECT_EQ(p->GetProp(dpBackupData), platform::Variant(true));
    EXPECT_EQ(p->GetProp(dpBackupTriggers), platform::Variant(true));
    // doTables was on in the earlier set; a change must also write false for the members that
    // dropped out, not just true for the new ones.
    EXPECT_EQ(p->GetProp(dpBackupTables), platform::Variant(false));
    // The same processor is kept for the next run.
    d.CheckProcessor();
    EXPECT_EQ(d.Processor(), p);
}

// Property codes are checked on writing and on reading, and the assertion text is the rejected
// code itself.
TEST(DumpComponent, UnknownPropertyCodeIsAnAssertion) {
    ProbeDump d;
    d.CheckProcessor();
    try {
        d.Processor()->SetProp(999, platform::Variant(true));
        FAIL() << "no assertion";
    } catch (const platform::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "999");
    }
    EXPECT_THROW(d.Processor()->GetProp(0), platform::EAssertionFailed);
}

// SetByName turns text into a typed option and returns false with a message when the name or the
// value does not fit.
TEST(DumpComponent, OptionsByName) {
    TMySQLDump d;
    TMySQLDumpOptions& o = d.MySQLOptions();
    std::string error;
    EXPECT_TRUE(o.SetByName("AddLock", "False", error));
    EXPECT_FALSE(o.AddLock());
    EXPECT_TRUE(o.SetByName("QuoteNames", "1", error));
    EXPECT_TRUE(o.QuoteNames);
    // Negative numbers are accepted as they are; there is no range check beyond what fits the
    // type.
    EXPECT_TRUE(o.SetByName("CommitBatchSize", "-3", error));
    EXPECT_EQ(o.CommitBatchSize(), -3);
    EXPECT_TRUE(o.SetByName("InsertType", "itInsertIgnore", error));
    EXPECT_EQ(o.InsertType(), itInsertIgnore);
    // Each pair fails for its own reason: an unknown name, a word that is no boolean, a number
    // with trailing text, a number above the int maximum of 2147483647, and an unknown enumerator.
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"AddLocks", "True"}, {"AddLock", "maybe"}, {"CommitBatchSize", "5x"},
             {"CommitBatchSize", "99999999999"}, {"InsertType", "itUpsert"}}) {
        // Emptied each time, so that a message left from the previous pair cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(o.SetByName(name, value, error)) << name << "=" << value;
        EXPECT_FALSE(error.empty());
    }
}

TEST(DumpComponent, ObjectListsByName) {
    TMySQLDumpObjects s;
    std::string unknown;
    // The blank after the first comma must be skipped, or " doStoredProcs" would count as unknown.
    ASSERT_TRUE(ParseDumpObjects("doDatabase, doStoredProcs,doTables,doData,doTriggers", s, unknown));
    EXPECT_EQ(s, (TMySQLDumpObjects{doDatabase, doStoredProcs, doTables, doData, doTriggers}));
    // An empty text is valid and means no objects. The set still holds five members from the call
    // above, so this also shows that parsing replaces the old content.
    ASSERT_TRUE(ParseDumpObjects("", s, unknown));
    EXPECT_EQ(s.Bits(), 0u);
    EXPECT_FALSE(ParseDumpObjects("doTables,doEverything", s, unknown));
    EXPECT_EQ(unknown, "doEverything");
}

TEST(DumpComponent, NameListProperties) {
    TMySQLDump d;
    // Both ";" and "," separate names and the blanks around them are dropped, but a blank inside
    // backquotes belongs to the name. Reading the list back joins it with bare commas.
    d.SetTableNames(" t1 ; `other db`.t2 , t3 ");
    EXPECT_EQ(d.TableNameList().size(), 3u);
    EXPECT_EQ(d.TableNames(), "t1,`other db`.t2,t3");
    d.SetStoredProcNames("p1;`p 2`");
    EXPECT_EQ(d.StoredProcNames(), "p1,`p 2`");
    d.SetTriggerNames("tr");
    EXPECT_EQ(d.TriggerNames(), "tr");
    d.SetTableNames("");
    EXPECT_TRUE(d.TableNameList().empty());
}

TEST(DumpComponent, AssignCopiesSettings) {
    TMySQLDump a, b;
    // Declared after both components, so it is destroyed before them and they have to cope with
    // losing it.
    db::TMySQLConnection con;
    a.SetConnection(&con);
    a.SetTableNames("x,y");
    a.SetTriggerNames("tr");
    a.SetStoredProcNames("p");
    a.SetObjects({doDatabase});
    a.Debug = true;
    a.MySQLOptions().SetCommitBatchSize(7);
    a.MySQLOptions().QuoteNames = true;
    a.SetSQL({u"SELECT 1;"});
    b.Assign(a);
    EXPECT_EQ(b.Connection(), &con);
    EXPECT_EQ(b.TableNames(), "x,y");
    EXPECT_EQ(b.TriggerNames(), "tr");
    EXPECT_EQ(b.StoredProcNames(), "p");
    EXPECT_EQ(b.Objects(), TMySQLDumpObjects{doDatabase});
    EXPECT_TRUE(b.Debug);
    EXPECT_EQ(b.MySQLOptions().CommitBatchSize(), 7);
    EXPECT_TRUE(b.MySQLOptions().QuoteNames);
    EXPECT_EQ(b.SQL(), std::vector<std::u16string>{u"SELECT 1;"});
}

TEST(DumpComponent, NoConnectionWritesNothing) {
    TMySQLDump d;
    std::ostringstream out;
    try {
        // The missing connection must be noticed before the first byte goes out, and the failed
        // run must not leave TargetStream pointing at this local stream.
        d.BackupToStream(out, "");
        FAIL() << "no error";
    } catch (const EDumpError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(d.TargetStream(), nullptr);
    EXPECT_THROW(d.Backup(), EDumpError);
}

TEST(DumpComponent, BlankQueryIsRefused) {
    TMySQLDump d;
    d.SetTableNames("a");
    try {
        // There is no connection here either, yet the complaint is about the statement, so the
        // text is checked first. The table names set by the caller must survive the failed call.
        d.BackupQuery(" \r\n ");
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "No SQL statement provided");
    }
    EXPECT_EQ(d.TableNames(), "a");
}

TEST(DumpComponent, FileThatCannotBeCreated) {
    TMySQLDump d;
    db::TMySQLConnection con;
    // The connection is never opened, so the error about the file has to come before anything
    // needs the server.
    d.SetConnection(&con);
    EXPECT_THROW(d.BackupToFile("no-such-folder/x/y.sql", ""), platform::EFileError);
}

// Every run of the component, each of which must refuse to start without a connection.
struct RunCase {
    const char* name;
    std::function<void(TMySQLDump&)> run;
};

const std::vector<RunCase>& Runs() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<RunCase> runs = {
        {"Backup", [](TMySQLDump& d) { d.Backup(); }},
        {"BackupToStream",
         [](TMySQLDump& d) {
             std::ostringstream out;
             d.BackupToStream(out, "");
         }},
        {"BackupQuery", [](TMySQLDump& d) { d.BackupQuery("SELECT 1"); }},
        {"Restore", [](TMySQLDump& d) { d.Restore(); }},
        {"RestoreFromStream",
         [](TMySQLDump& d) {
             std::istringstream in("SELECT 1;");
             d.RestoreFromStream(in);
         }},
    };
    return runs;
}

// Runs each operation and checks that it fails with the component's own error.
void ExpectEveryRunNeedsAConnection(TMySQLDump& d) {
    for (const RunCase& c : Runs()) {
        // Adds the name of the run to each failure reported inside the loop body.
        SCOPED_TRACE(c.name);
        try {
            c.run(d);
            // Does not return, unlike FAIL, so the remaining runs are still tried.
            ADD_FAILURE() << "no error";
        } catch (const EDumpError& e) {
            EXPECT_STREQ(e.what(), "Connection is not defined");
        }
    }
}

TEST(DumpComponent, ConnectionDestroyedFirstIsCleared) {
    ProbeDump d;
    d.CheckProcessor();  // the processor lets go of the connection too
    // Gives Restore a script, so that it has something to run and only the connection is lacking.
    d.SetSQL({u"SELECT 1;"});
    auto con = std::make_unique<db::TMySQLConnection>();
    d.SetConnection(con.get());
    ASSERT_EQ(d.Connection(), con.get());
    // The component holds a plain pointer and does not own the connection; the destructor of the
    // connection has to reset that pointer, or the runs below would use freed memory.
    con.reset();
    EXPECT_EQ(d.Connection(), nullptr);
    EXPECT_EQ(d.TargetStream(), nullptr);
    ExpectEveryRunNeedsAConnection(d);
    // A new connection can be set afterwards and is watched in the same way.
    con = std::make_unique<db::TMySQLConnection>();
    d.SetConnection(con.get());
    EXPECT_EQ(d.Connection(), con.get());
    con.reset();
    EXPECT_EQ(d.Connection(), nullptr);
}

TEST(DumpComponent, ReplacedConnectionNoLongerClearsTheComponent) {
    TMySQLDump d;
    auto old = std::make_unique<db::TMySQLConnection>();
    db::TMySQLConnection current;
    d.SetConnection(old.get());
    d.SetConnection(&current);
    // Setting the second connection took the component off the first one's list, so this
    // destruction must leave the pointer to the second alone.
    old.reset();
    EXPECT_EQ(d.Connection(), &current);
    // Setting the same connection again, or none, keeps the watch right as well.
    d.SetConnection(&current);
    auto other = std::make_unique<db::TMySQLConnection>();
    d.SetConnection(other.get());
    // Setting none must also end the watch on the connection held until now.
    d.SetConnection(nullptr);
    other.reset();
    EXPECT_EQ(d.Connection(), nullptr);
    d.SetConnection(&current);
    EXPECT_EQ(d.Connection(), &current);
}

TEST(DumpComponent, ComponentDestroyedFirstIsNotCalledByItsConnection) {
    auto con = std::make_unique<db::TMySQLConnection>();
    TMySQLDump stays;
    stays.SetConnection(con.get());
    // Given a processor before the connection, so that both have to let go when the component is
    // destroyed.
    auto gone = std::make_unique<ProbeDump>();
    gone->CheckProcessor();
    gone->SetConnection(con.get());
    gone.reset();
    con.reset();  // the destroyed component is no longer on the connection's list
    EXPECT_EQ(stays.Connection(), nullptr);
}

TEST(DumpComponent, AssignedConnectionIsWatchedByTheCopy) {
    TMySQLDump a, b;
    auto first = std::make_unique<db::TMySQLConnection>();
    db::TMySQLConnection second;
    b.SetConnection(&second);
    a.SetConnection(first.get());
    // Assign has to end the watch on the second connection and start one on the first, just as
    // SetConnection does.
    b.Assign(a);
    ASSERT_EQ(b.Connection(), first.get());
    // One destruction has to reach both components, so a connection keeps a list of watchers
    // rather than a single one.
    first.reset();
    EXPECT_EQ(a.Connection(), nullptr);
    EXPECT_EQ(b.Connection(), nullptr);
    ExpectEveryRunNeedsAConnection(b);
}

}  // namespace
}  // namespace dump
