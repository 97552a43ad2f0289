// Observers of a connection's destruction, without a server: who is told, how often, in which
// order, and what an observer may do while it is told.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/MySQL.h"

namespace {

// Writes its name into a shared log when told; may also run an action then.
class Recorder : public db::TConnectionObserver {
public:
    // The log is kept by reference, so it has to outlive the recorder; each test declares it
    // first.
    Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void ConnectionDestroyed(db::TMySQLConnection& connection) noexcept override {
        log_.push_back(name_);
        // Kept only to compare addresses: the connection is being destroyed at this moment, so the
        // pointer from told() must not be dereferenced afterwards.
        told_ = &connection;
        // An empty action is skipped. The name is in the log before the action runs, and because
        // this method is noexcept, an action that throws ends the program.
        if (action) action(connection);
    }
    const db::TMySQLConnection* told() const { return told_; }

    std::function<void(db::TMySQLConnection&)> action;

private:
    std::vector<std::string>& log_;
    std::string name_;
    const db::TMySQLConnection* told_ = nullptr;
};

TEST(ConnectionNotify, EveryObserverIsToldOnceInTheOrderItRegistered) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    auto con = std::make_unique<db::TMySQLConnection>();
    const db::TMySQLConnection* address = con.get();
    con->FreeNotification(&b);
    con->FreeNotification(&a);
    con->FreeNotification(&c);
    con->FreeNotification(&b);  // already on the list
    con->FreeNotification(nullptr);
    EXPECT_TRUE(log.empty());
    con.reset();
    // The second registration of b adds no entry and leaves its first place alone, so b leads and
    // appears once.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(a.told(), address);
    EXPECT_EQ(b.told(), address);
    EXPECT_EQ(c.told(), address);
}

// Which observers are told after some were taken off again.
struct RemoveCase {
    const char* name;
    std::vector<int> removed;  // indexes into a, b, c
    std::vector<std::string> told;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class ConnectionNotifyRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(ConnectionNotifyRemove, OnlyObserversStillOnTheListAreTold) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    Recorder* all[] = {&a, &b, &c};
    {
        db::TMySQLConnection con;
        for (Recorder* r : all) con.FreeNotification(r);
        // The case {1, 1} removes b twice; the second removal finds nothing, and a and c remain.
        for (int i : GetParam().removed) con.RemoveFreeNotification(all[i]);
    }
    // The log is filled by the destructor at the end of the block, so it can only be compared
    // after it.
    EXPECT_EQ(log, GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionNotifyRemove,
    ::testing::Values(RemoveCase{"None", {}, {"a", "b", "c"}}, RemoveCase{"First", {0}, {"b", "c"}},
                      RemoveCase{"Middle", {1}, {"a", "c"}}, RemoveCase{"Last", {2}, {"a", "b"}},
                      RemoveCase{"TwiceTheSame", {1, 1}, {"a", "c"}}, RemoveCase{"All", {2, 0, 1}, {}}),
    [](const ::testing::TestParamInfo<RemoveCase>& i) { return std::string(i.param.name); });

TEST(ConnectionNotify, RemovingAnObserverThatIsNotListedChangesNothing) {
    std::vector<std::string> log;
    Recorder a(log, "a"), stranger(log, "stranger");
    {
        db::TMySQLConnection con;
        con.FreeNotification(&a);
        con.RemoveFreeNotification(&stranger);
        con.RemoveFreeNotification(nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST(ConnectionNotify, AnObserverThatGoesFirstAndTakesItselfOffIsNotCalled) {
    std::vector<std::string> log;
    Recorder stays(log, "stays");
    auto con = std::make_unique<db::TMySQLConnection>();
    {
        auto gone = std::make_unique<Recorder>(log, "gone");
        con->FreeNotification(gone.get());
        con->FreeNotification(&stays);
        // Has to come before the block ends: the recorder is freed there, and the connection would
        // keep a pointer to a dead object for con.reset() to call.
        con->RemoveFreeNotification(gone.get());
    }
    con.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"stays"}));
}

TEST(ConnectionNotify, AnObserverBeingToldMayTakeOthersOffOrItselfAgain) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    {
        db::TMySQLConnection con;
        con.FreeNotification(&a);
        con.FreeNotification(&b);
        con.FreeNotification(&c);
        // Runs while the connection is being destroyed. The recorder a is told first and strikes b
        // before its turn, while c is still listed and is reached, which gives a, c.
        a.action = [&](db::TMySQLConnection& sender) {
            sender.RemoveFreeNotification(&a);  // already off the list
            sender.RemoveFreeNotification(&b);
        };
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST(ConnectionNotify, AnObserverAddedWhileOthersAreToldIsToldToo) {
    std::vector<std::string> log;
    Recorder a(log, "a"), late(log, "late");
    {
        db::TMySQLConnection con;
        con.FreeNotification(&a);
        // The list grows during the notification, so the destructor has to go on until no observer
        // is left, not over a count taken at the start.
        a.action = [&](db::TMySQLConnection& sender) { sender.FreeNotification(&late); };
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "late"}));
}

TEST(ConnectionNotify, ObserversOfOneConnectionAreNotToldWhenAnotherGoes) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    db::TMySQLConnection keep;
    keep.FreeNotification(&a);
    {
        db::TMySQLConnection other;
        other.FreeNotification(&b);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    // Takes a off before keep is destroyed at the end of the test; keep is declared last, so it
    // goes before the recorders and the log.
    keep.RemoveFreeNotification(&a);
}

}  // namespace
