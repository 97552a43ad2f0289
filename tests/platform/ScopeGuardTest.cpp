#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/ScopeGuard.h"

namespace {

using platform::ScopeExit;

TEST(ScopeExit, RunsOnceWhicheverWayTheScopeIsLeft) {
    int runs = 0;
    { ScopeExit count([&] { ++runs; }); }
    EXPECT_EQ(runs, 1);

    auto early = [&](bool leave) {
        ScopeExit count([&] { ++runs; });
        if (leave) return 1;
        return 2;
    };
    EXPECT_EQ(early(true), 1);
    EXPECT_EQ(early(false), 2);
    EXPECT_EQ(runs, 3);

    EXPECT_THROW(
        {
            ScopeExit count([&] { ++runs; });
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    EXPECT_EQ(runs, 4);
}

TEST(ScopeExit, DismissKeepsTheWork) {
    int runs = 0;
    {
        ScopeExit undo([&] { ++runs; });
        undo.Dismiss();
    }
    EXPECT_EQ(runs, 0);
}

TEST(ScopeExit, ACleanUpErrorReachesTheCallerOnlyWhenNoOtherErrorIsInFlight) {
    auto failingCleanUp = [] { throw std::logic_error("clean-up failed"); };
    std::string caught;
    try {
        ScopeExit guard(failingCleanUp);
    } catch (const std::logic_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "clean-up failed");
    // While the work's error leaves the scope, that error goes on and the clean-up's is dropped.
    try {
        ScopeExit guard(failingCleanUp);
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "work failed");
}

TEST(ScopeExit, ACleanUpInsideAnotherCleanUpDuringUnwindingStillRuns) {
    // A guard made while an exception is already in flight (inside a destructor that runs during
    // unwinding) still raises its own clean-up error to that destructor's code.
    struct Inner {
        bool& caught;
        ~Inner() {
            try {
                ScopeExit guard([] { throw std::logic_error("inner"); });
            } catch (const std::logic_error&) {
                caught = true;
            }
        }
    };
    bool caught = false;
    try {
        Inner inner{caught};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(caught);
}

}  // namespace
