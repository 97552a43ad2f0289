// How the restore joins the BEGIN / INSERT / COMMIT frames of a data block into fewer transactions
// (dump/RestoreRouter.h), against a connection double that records what it is sent and keeps the
// transaction state the way the server does. One line of the table per case.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/MySQL.h"
#include "dump/RestoreRouter.h"

using namespace dump;

namespace {

// Checks which statements a TFrameGrouper sends, in what order, and which failures it reports.
// Each case feeds its script, turned into items by Item, through Run and then finishes with Flush
// or Settle. The grouper talks to a Link, which logs the calls and throws the failures planned for
// exact statement texts. The Link's transaction flag ties the two sides together: statements and
// failures change it, and InTransaction hands it back when the grouper asks. The log and the
// reports are then compared with the case's lists.
struct Failure {
    // MySQL's duplicate key error. It leaves the transaction open, so a plain {} in a case means
    // one such failure.
    int code = 1062;
    bool rollsBack = false;  // the server rolls the whole transaction back (a deadlock)
    // Attempts that still fail. Each throw takes one off, so with 1 the same text succeeds when it
    // is sent again.
    int times = 1;
};

// The connection: "BEGIN" opens a transaction, "COMMIT" and "ROLLBACK" end it; "?" in the record
// marks a question about the transaction, "quiet " a statement of a clean-up.
class Link : public TRestoreLink {
public:
    // Keyed by the whole statement text: a failure for "COMMIT" hits the first COMMIT sent,
    // whichever frame it closes.
    std::map<std::string, Failure> failures;
    std::vector<std::string> stopAfter;  // reports of these statements answer "stop"
    std::vector<std::string> sent;
    std::vector<std::string> reported;

    void Exec(std::string_view bytes) override {
        const std::string s(bytes);
        // Recorded before the failure check, so a statement that fails still appears in the
        // expected list.
        sent.push_back(s);
        auto it = failures.find(s);
        if (it != failures.end() && it->second.times > 0) {
            --it->second.times;
            // The throw below skips Apply, so the flag has to be cleared here; otherwise
            // InTransaction would go on reporting an open transaction after a deadlock.
            if (it->second.rollsBack) inTx_ = false;
            throw db::EDatabaseError(it->second.code, "failed: " + s);
        }
        Apply(s);
    }
    std::optional<bool> InTransaction() noexcept override {
        sent.push_back("?");
        return inTx_;
    }
    // Does not look at failures: a clean-up statement succeeds here even if the same text is set
    // to fail in Exec.
    bool TryExec(std::string_view bytes) noexcept override {
        sent.push_back("quiet " + std::string(bytes));
        Apply(std::string(bytes));
        return true;
    }
    bool Report(const std::exception&, std::exception_ptr, const TRestoreItem& item) override {
        reported.push_back(item.Bytes);
        // True means go on; a statement listed in stopAfter gives false.
        return std::find(stopAfter.begin(), stopAfter.end(), item.Bytes) == stopAfter.end();
    }

private:
    void Apply(const std::string& s) {
        if (s == "BEGIN") inTx_ = true;
        else if (s == "COMMIT" || s == "ROLLBACK") inTx_ = false;
    }
    bool inTx_ = false;
};

TRestoreItem Item(const std::string& text) {
    TRestoreItem item;
    item.Bytes = text;
    // The kind follows from the text alone. Inserts are matched by prefix, so kBig counts as one,
    // and an unknown word such as "OTHER" becomes dskOther, which breaks the frame shape.
    if (text == "BEGIN") item.Kind = dskBegin;
    else if (text == "COMMIT") item.Kind = dskCommit;
    else if (text.rfind("INS", 0) == 0) item.Kind = dskInsert;
    else if (text == "ENABLE") item.Kind = dskEnableKeys;
    else item.Kind = dskOther;
    return item;
}

enum class End { Flush, Settle };

struct GroupCase {
    // Also becomes the test's name through the lambda at the end of the table, so it must be
    // unique and made of letters and digits.
    const char* name;
    std::vector<std::string> script;
    // In bytes of the inserts; BEGIN and COMMIT do not count. With 12, "INS 1" and "INS 2" make 10
    // and a third insert would make 15, so the group is committed before it.
    std::size_t limit;
    std::map<std::string, Failure> failures;
    std::vector<std::string> stopAfter;
    End end;
    std::vector<std::string> sent;
    std::vector<std::string> reported;
};

const std::string kBig = "INS 12345678901234567890";  // more than the limit of 12 alone

class FrameGrouperTest : public ::testing::TestWithParam<GroupCase> {};

}  // namespace

TEST_P(FrameGrouperTest, SendsWhatTheCaseSays) {
    const GroupCase& c = GetParam();
    Link link;
    link.failures = c.failures;
    link.stopAfter = c.stopAfter;
    TFrameGrouper grouper(link, c.limit);
    bool goOn = true;
    for (const std::string& s : c.script) {
        goOn = grouper.Run(Item(s));
        if (!goOn) break;
    }
    // A run that was stopped is settled whatever the case says; Flush is for a script that ran to
    // its end.
    if (c.end == End::Flush && goOn) grouper.Flush();
    else grouper.Settle();
    EXPECT_EQ(link.sent, c.sent);
    EXPECT_EQ(link.reported, c.reported);
    // Ties the two together: a case that lists a stop fails if Run never returned false, and one
    // without a stop fails if it did.
    EXPECT_EQ(goOn, c.stopAfter.empty());
}

// In WholeRollbackRunsTheCompletedFramesAgainFirst, INS 3 fails and the flag drops, so the "?" is
// answered with false. Frames 1 and 2 were complete and are sent again, each in its own
// transaction. The next COMMIT is the third frame's own, with nothing left to commit, and ENABLE
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameGrouperTest,
    ::testing::Values(
        GroupCase{"FramesShareOneTransaction",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT", "ENABLE"},
                  1000, {}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "INS 3", "COMMIT", "ENABLE"}, {}},
        GroupCase{"GroupEndsAtItsLimit",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT", "ENABLE"},
                  12, {}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT", "ENABLE"}, {}},
        GroupCase{"StatementLargerThanTheLimitIsAlone",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", kBig, "COMMIT", "BEGIN", "INS 3", "COMMIT"},
                  12, {}, {}, End::Flush,
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", kBig, "COMMIT", "BEGIN", "INS 3", "COMMIT"}, {}},
        GroupCase{"EmptyFramesCostNothing",
                  {"BEGIN", "COMMIT", "BEGIN", "COMMIT", "BEGIN", "INS 1", "COMMIT"},
                  1000, {}, {}, End::Flush,
                  {"BEGIN", "INS 1", "COMMIT"}, {}},
        GroupCase{"InsertsWithoutFramesRunAlone",
                  {"INS 1", "INS 2"}, 1000, {}, {}, End::Flush, {"INS 1", "INS 2"}, {}},
        GroupCase{"FailingStatementIsReportedAndTheGroupGoesOn",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT"},
                  1000, {{"INS 2", {}}}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "?", "INS 3", "COMMIT"}, {"INS 2"}},
        GroupCase{"WholeRollbackRunsTheCompletedFramesAgainFirst",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT", "ENABLE"},
                  1000, {{"INS 3", {1213, true, 1}}}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "INS 3", "?", "BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT",
                   "COMMIT", "ENABLE"},
                  {"INS 3"}},
        GroupCase{"WholeRollbackInTheFirstFrameLosesNothingElse",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT"},
                  1000, {{"INS 1", {1213, true, 1}}}, {}, End::Flush,
                  {"BEGIN", "INS 1", "?", "COMMIT", "BEGIN", "INS 2", "COMMIT"}, {"INS 1"}},
        GroupCase{"FailedCommitRunsTheGroupAgainFrameByFrame",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "ENABLE"},
                  1000, {{"COMMIT", {1180, true, 1}}}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "COMMIT", "?", "BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT",
                   "ENABLE"},
                  {"COMMIT"}},
        GroupCase{"StopCommitsTheCompletedFrames",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT", "BEGIN", "INS 3", "COMMIT"},
                  1000, {{"INS 2", {}}}, {"INS 2"}, End::Settle,
                  {"BEGIN", "INS 1", "INS 2", "?", "quiet COMMIT"}, {"INS 2"}},
        GroupCase{"StopInsideAFrameTakesThatFrameBack",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2"},
                  1000, {}, {}, End::Settle,
                  {"BEGIN", "INS 1", "INS 2", "quiet ROLLBACK", "quiet BEGIN", "quiet INS 1", "quiet COMMIT"}, {}},
        GroupCase{"StopAfterACompleteFrameCommitsIt",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "COMMIT"},
                  1000, {}, {}, End::Settle,
                  {"BEGIN", "INS 1", "INS 2", "quiet COMMIT"}, {}},
        GroupCase{"StatementOutsideTheFrameShapeEndsTheGroup",
                  {"BEGIN", "INS 1", "COMMIT", "BEGIN", "INS 2", "OTHER", "COMMIT", "BEGIN", "INS 3", "COMMIT"},
                  1000, {}, {}, End::Flush,
                  {"BEGIN", "INS 1", "INS 2", "OTHER", "?", "COMMIT", "BEGIN", "INS 3", "COMMIT"}, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& i) { return std::string(i.param.name); });
