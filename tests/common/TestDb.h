// Shared helpers for tests that talk to the sandbox MariaDB server started by the ctest fixture.
//
//   auto con = testdb::ConnectRoot();                 // root over TCP, no password, connected
//   testdb::ScratchDatabase scratch(*con, testdb::UniqueName());  // CREATE DATABASE, dropped at the end
//   con->SetCurrentDatabase(scratch.name());
//   auto rows = testdb::Rows(*con, "SELECT a, b FROM t ORDER BY a");  // rows[0][1]: b of the first row
//
// The server address comes from DORSAN_TEST_DB_HOST / DORSAN_TEST_DB_PORT (127.0.0.1:3314 when unset).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/MySQL.h"

namespace testdb {

inline std::string Host() {
    const char* v = std::getenv("DORSAN_TEST_DB_HOST");
    return v && *v ? v : "127.0.0.1";
}

inline int Port() {
    const char* v = std::getenv("DORSAN_TEST_DB_PORT");
    return v && *v ? std::atoi(v) : 3314;
}

// A connection object set up for root on the test server, not yet connected.
inline std::unique_ptr<db::TMySQLConnection> RootConnection(const std::string& database = "") {
    auto con = std::make_unique<db::TMySQLConnection>();
    con->Server = Host();
    con->Port = Port();
    con->Username = "root";
    con->Password = "";
    con->Database = database;
    con->ConnectTimeoutSeconds = 10;
    return con;
}

// A connected root connection (optionally with a default database).
inline std::unique_ptr<db::TMySQLConnection> ConnectRoot(const std::string& database = "") {
    auto con = RootConnection(database);
    con->Connect();
    return con;
}

// A database name derived from the running test's suite and name (plus `suffix`), made of
// lower-case letters, digits and '_' only, at most 64 characters. Unique per test, so tests that
// run in parallel never share a database.
inline std::string UniqueName(const std::string& suffix = "") {
    std::string raw = "t_";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        raw += info->test_suite_name();
        raw += "_";
        raw += info->name();
    }
    if (!suffix.empty()) raw += "_" + suffix;
    std::string name;
    for (unsigned char c : raw) name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
    if (name.size() > 64) {
        // Keep the end (parameterised tests differ there) and a hash of the whole text.
        std::size_t h = std::hash<std::string>{}(raw);
        std::string tag = std::to_string(h % 100000000);
        name = "t_" + tag + "_" + name.substr(name.size() - (64 - 3 - tag.size()));
    }
    return name;
}

// What Rows gives for a NULL field.
inline constexpr const char* kNull = "<NULL>";

// The rows of a query's result, each field as its text (kNull for NULL).
inline std::vector<std::vector<std::string>> Rows(db::TMySQLConnection& con, const std::string& sql) {
    db::TMySQLQuery q(con);
    q.SetSQL(sql);
    q.Open(true);
    std::vector<std::vector<std::string>> rows;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < q.FieldCount(); ++i) row.push_back(q.IsNull(i) ? kNull : q.AsString(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// `name` in backquotes, inner backquotes doubled.
inline std::string QuoteIdentifier(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        out += c;
        if (c == '`') out += '`';
    }
    return out + "`";
}

// Creates a database (dropping a left-over one of the same name first) and drops it again when the
// object goes out of scope. The connection must outlive the object.
class ScratchDatabase {
public:
    ScratchDatabase(db::TMySQLConnection& connection, std::string name)
        : connection_(connection), name_(std::move(name)) {
        connection_.ExecSQL("DROP DATABASE IF EXISTS " + QuoteIdentifier(name_));
        connection_.ExecSQL("CREATE DATABASE " + QuoteIdentifier(name_) + " DEFAULT CHARACTER SET utf8mb4");
    }
    // Uses a name derived from the running test.
    explicit ScratchDatabase(db::TMySQLConnection& connection) : ScratchDatabase(connection, UniqueName()) {}
    ~ScratchDatabase() {
        const std::string drop = "DROP DATABASE IF EXISTS " + QuoteIdentifier(name_);
        try {
            connection_.ExecSQL(drop);
            return;
        } catch (...) {
        }
        // The connection may be busy (a streamed query still open) or broken: use a fresh one.
        try {
            db::TMySQLConnection other;
            other.Server = connection_.Server;
            other.Port = connection_.Port;
            other.Username = connection_.Username;
            other.Password = connection_.Password;
            other.ExecSQL(drop);
        } catch (...) {
        }
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }

private:
    db::TMySQLConnection& connection_;
    std::string name_;
};

}  // namespace testdb
