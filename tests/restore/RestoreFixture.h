// The fixture of the restore tests that run the dump component against the sandbox server: a root
// connection, a scratch database, a connection set up as the restore run sets it up, and the
// component on it, which records its progress and hands each script it creates to `dump.setup`.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dump/MySQLDump.h"
#include "restore/RestoreHelpers.h"
#include "script/BaseScript.h"

namespace restoretest {

// A dump component that hands the script it creates to a setup function (events of the script).
class HookedDump : public dump::TMySQLDump {
public:
    std::function<void(script::TBaseScript&)> setup;
    std::unique_ptr<script::TBaseScript> CreateScript() override {
        auto s = TMySQLDump::CreateScript();
        if (setup) setup(*s);
        return s;
    }
};

class RestoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = testdb::ConnectRoot();
        scratch = std::make_unique<testdb::ScratchDatabase>(*root);
        con = RestoreConnection(scratch->name());
        dump.SetConnection(con.get());
        dump.OnRestoreProgress = [this](dump::TBaseDump&, int p) { progress.push_back(p); };
    }

    std::unique_ptr<db::TMySQLConnection> root;
    std::unique_ptr<testdb::ScratchDatabase> scratch;
    std::unique_ptr<db::TMySQLConnection> con;
    HookedDump dump;
    std::vector<int> progress;
};

}  // namespace restoretest
