// A backup restored is the same database. Each case builds a small database on the sandbox server
// (hostile names of every kind of object, routine bodies, FLOAT bit patterns, time stamps, hidden
// and generated columns, sequences, partitions, system versioning, MERGE tables, events), backs it
// up with `sqldump` (the backup run's settings) and with the real dorsan program, and restores each backup
// with the server's own client, with dorsan and with `sqlrun --jobs 3` (the same restore engine with
// three connections loading table data) into the dropped database. The restored database
// must read as before: rows, CHECKSUM TABLE ... EXTENDED, SHOW CREATE of the database and of every
// table, view, routine, trigger and event (definer, SQL mode and character set included), function
// results, and the grants of the accounts (nothing gained).
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "EndToEnd.h"
#include "archive/ZipFiles.h"

namespace dorsan {
namespace {

using namespace e2e;
using testdb::kNull;
using testdb::QuoteIdentifier;
using testdb::Rows;

// ---- reading the server ---------------------------------------------------------------------------

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

std::string Qualified(const std::string& database, const std::string& name) {
    return QuoteIdentifier(database) + "." + QuoteIdentifier(name);
}

// Everything a restore must bring back, keyed by kind and name.
using Snapshot = std::map<std::string, std::string>;

// The names a listing of information_schema gives for `database` (the listing compares without
// case; the exact name is kept).
std::vector<std::vector<std::string>> Listing(db::TMySQLConnection& con, const std::string& columns,
                                              const std::string& table, const std::string& schemaColumn,
                                              const std::string& database) {
    std::vector<std::vector<std::string>> out;
    for (auto& row : Rows(con, "SELECT " + schemaColumn + ", " + columns + " FROM information_schema." + table +
                                   " WHERE " + schemaColumn + " = " + con.QuoteString(database))) {
        if (row[0] != database) continue;
        row.erase(row.begin());
        out.push_back(std::move(row));
    }
    return out;
}

Snapshot Take(db::TMySQLConnection& con, const std::string& database) {
    // Time stamps are compared as moments, whatever the server's zone.
    con.ExecSQL(std::string_view("SET time_zone = '+00:00'"));
    Snapshot s;
    s["database"] = Rows(con, "SHOW CREATE DATABASE " + QuoteIdentifier(database))[0][1];
    for (const auto& t : Listing(con, "TABLE_NAME, TABLE_TYPE", "TABLES", "TABLE_SCHEMA", database)) {
        const std::string q = Qualified(database, t[0]);
        if (t[1] == "VIEW") {
            s["view " + t[0]] = Join(Rows(con, "SHOW CREATE VIEW " + q)[0], " | ");
            continue;
        }
        s["table " + t[0]] = Rows(con, "SHOW CREATE TABLE " + q)[0][1];
        // Every column a row holds (invisible ones too), except the times a versioned row was
        // written, which a restore sets afresh.
        std::vector<std::string> columns;
        for (const auto& c : Rows(con, "SELECT COLUMN_NAME, TABLE_NAME, GENERATION_EXPRESSION FROM information_schema.COLUMNS"
                                       " WHERE TABLE_SCHEMA = " + con.QuoteString(database) + " AND TABLE_NAME = " +
                                           con.QuoteString(t[0]) + " ORDER BY ORDINAL_POSITION")) {
            if (c[1] != t[0] || c[2] == "ROW START" || c[2] == "ROW END") continue;
            columns.push_back(QuoteIdentifier(c[0]));
        }
        std::string order;
        for (std::size_t i = 1; i <= columns.size(); ++i) order += (i > 1 ? "," : "") + std::to_string(i);
        std::string rows;
        for (const auto& r : Rows(con, "SELECT " + Join(columns, ", ") + " FROM " + q + " ORDER BY " + order))
            rows += Join(r, " | ") + "\n";
        s["rows " + t[0]] = rows;
        // A versioned table also holds its history, which the backup does not keep.
        if (t[1] != "SYSTEM VERSIONED") s["checksum " + t[0]] = Rows(con, "CHECKSUM TABLE " + q + " EXTENDED")[0][1];
    }
    for (const auto& r : Listing(con, "ROUTINE_TYPE, ROUTINE_NAME", "ROUTINES", "ROUTINE_SCHEMA", database)) {
        s["routine " + r[0] + " " + r[1]] = Join(Rows(con, "SHOW CREATE " + r[0] + " " + Qualified(database, r[1]))[0], " | ");
        if (r[0] != "FUNCTION") continue;
        // The function's result (or the server's refusal, for one that takes parameters).
        try {
            s["result " + r[1]] = Rows(con, "SELECT " + Qualified(database, r[1]) + "()")[0][0];
        } catch (const db::EDatabaseError& e) {
            s["result " + r[1]] = std::string("error ") + std::to_string(e.ErrorCode());
        }
    }
    for (const auto& t : Listing(con, "TRIGGER_NAME, ACTION_ORDER", "TRIGGERS", "TRIGGER_SCHEMA", database)) {
        auto row = Rows(con, "SHOW CREATE TRIGGER " + Qualified(database, t[0]))[0];
        row.resize(6);  // without the time it was created
        s["trigger " + t[0]] = Join(row, " | ") + " | order " + t[1];
    }
    for (const auto& e : Listing(con, "EVENT_NAME", "EVENTS", "EVENT_SCHEMA", database))
        s["event " + e[0]] = Join(Rows(con, "SHOW CREATE EVENT " + Qualified(database, e[0]))[0], " | ");
    return s;
}

// The grants of the accounts whose user name is listed, keyed by account.
std::map<std::string, std::string> Grants(db::TMySQLConnection& con, const std::set<std::string>& users) {
    std::map<std::string, std::string> out;
    for (const auto& a : Rows(con, "SELECT User, Host FROM mysql.user")) {
        if (!users.count(a[0])) continue;
        const std::string account = con.QuoteString(a[0]) + "@" + con.QuoteString(a[1]);
        std::string grants;
        for (const auto& g : Rows(con, "SHOW GRANTS FOR " + account)) grants += g[0] + "\n";
        out[account] = grants;
    }
    return out;
}

void ExpectSame(const Snapshot& before, const Snapshot& after, const std::string& what,
                const std::function<bool(const std::string&)>& compared = nullptr) {
    std::set<std::string> keys;
    for (const auto& [k, v] : before) keys.insert(k);
    for (const auto& [k, v] : after) keys.insert(k);
    for (const auto& k : keys) {
        if (compared && !compared(k)) continue;
        const auto b = before.find(k);
        const auto a = after.find(k);
        if (b == before.end()) {
            ADD_FAILURE() << what << ": gained " << k << "\n" << a->second;
        } else if (a == after.end()) {
            ADD_FAILURE() << what << ": lost " << k << "\n" << b->second;
        } else {
            EXPECT_EQ(b->second, a->second) << what << ": " << k;
        }
    }
}

// The create texts of routines, triggers and events with each CR LF made LF.
Snapshot WithLfLineEnds(Snapshot s) {
    for (auto& [key, value] : s) {
        if (key.rfind("routine ", 0) != 0 && key.rfind("trigger ", 0) != 0 && key.rfind("event ", 0) != 0) continue;
        for (std::size_t at = value.find("\r\n"); at != std::string::npos; at = value.find("\r\n", at)) value.erase(at, 1);
    }
    return s;
}

// ---- backups and restores -------------------------------------------------------------------------

int System(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClientCommand(bool keepComments) {
    return "mariadb --protocol=tcp -h" + testdb::Host() + " -P" + std::to_string(testdb::Port()) + " -uroot" +
           (keepComments ? " --comments" : "");
}

// A backup script of `database` made by one of the two programs ("" when it failed).
std::string BackUpWithSqldump(const App& app, const std::string& database) {
    const fs::path file = app.root() / "sqldump.sql";
    const fs::path err = app.root() / "sqldump.err";
    const int rc = System("DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
                          " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= " + Quote(DORSAN_SQLDUMP_PATH) + " --database " +
                          Quote(database) + " --out " + Quote(file.string()) + " 2>" + Quote(err.string()));
    EXPECT_EQ(rc, 0) << ReadFile(err);
    const std::string script = rc == 0 ? ReadFile(file) : std::string();
    fs::remove(file);
    return script;
}

std::string BackUpWithDorsan(const App& app, const std::string& database) {
    const RunResult r = app.Run({"-E", "-B", "-D" + database, "-Lx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto files = app.BackupFiles();
    if (r.exitCode != 0 || files.size() != 1) {
        ADD_FAILURE() << "no single archive: " << files.size();
        return {};
    }
    const fs::path archive = app.backups() / files[0];
    const fs::path folder = app.root() / "unpacked";
    fs::create_directories(folder);
    EXPECT_TRUE(archive::ExtractAll(archive, folder).ok());
    std::string script;
    for (const auto& e : fs::directory_iterator(folder)) script = ReadFile(e.path());
    fs::remove_all(folder);
    fs::remove(archive);
    return script;
}

// Restores a script into the server; false (with a failure) when the restorer reported an error.
bool RestoreWithClient(const App& app, const std::string& script, bool keepComments) {
    const fs::path file = app.root() / "restore.sql";
    const fs::path err = app.root() / "client.err";
    WriteFile(file, script);
    const int rc = System(ClientCommand(keepComments) + " < " + Quote(file.string()) + " 2>" + Quote(err.string()));
    EXPECT_EQ(rc, 0) << ReadFile(err);
    fs::remove(file);
    return rc == 0;
}

bool RestoreWithDorsan(const App& app, const std::string& script) {
    // An archive of the backup run's naming, holding the script under the same base name.
    const std::string base = "fid_01012026_000000_000";
    const fs::path archive = app.backups() / (base + ".zip");
    fs::remove(archive);
    EXPECT_TRUE(archive::AddEntry(archive, base + ".sql", script).ok());
    const RunResult r = app.Run({"-E", "-R", "-T", "-L" + base + ".zip"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    fs::remove(archive);
    return r.exitCode == 0;
}

// The same restore engine through `sqlrun` with three connections loading table data, whatever the
// number of processor cores (dorsan takes one per core).
bool RestoreWithSqlrun(const App& app, const std::string& script) {
    const fs::path file = app.root() / "sqlrun.sql";
    const fs::path err = app.root() / "sqlrun.err";
    WriteFile(file, script);
    const int rc = System("DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
                          " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= " + Quote(DORSAN_SQLRUN_PATH) + " --jobs 3 " +
                          Quote(file.string()) + " 2>" + Quote(err.string()));
    EXPECT_EQ(rc, 0) << ReadFile(err);
    fs::remove(file);
    return rc == 0;
}

// A database name as a GRANT takes it: "\\", "_" and "%" are pattern characters there.
std::string GrantDatabase(const std::string& name) {
    std::string pattern;
    for (char ch : name) {
        if (ch == '\\' || ch == '_' || ch == '%') pattern += '\\';
        pattern += ch;
    }
    return QuoteIdentifier(pattern);
}

// ---- the cases ------------------------------------------------------------------------------------

// Accounts the cases use besides root: the one dorsan logs in with (all privileges), and one
// limited to the case's database that creates objects of its own. Their names are the test's own,
// so tests running side by side keep to their accounts.
std::string TestUser(const std::string& prefix) {
    return prefix + std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000000);
}

struct Context {
    db::TMySQLConnection& root;     // root, the case's database current
    db::TMySQLConnection& limited;  // the limited account at 127.0.0.1, the case's database current
    const std::string& database;
    const std::string& limitedUser;
    void Exec(const std::string& sql) { root.ExecSQL(sql); }
    std::string Lit(const std::string& text) { return root.QuoteString(text); }
};

struct Case {
    std::string label;
    std::string database;
    std::string databaseOptions;  // after CREATE DATABASE name (default: DEFAULT CHARACTER SET utf8mb4)
    std::function<void(Context&)> setup;
    std::string restoreZone;     // the server's zone while restoring ("" keeps it)
    bool plainClientToo = false; // also restore with the client without --comments
};

// Texts that end or open comments, quotes and statements in a script, a few to a name (every DDL
// statement costs the server a file write, and the suite restores each case four times).
const std::vector<std::string> kHostile = {
    "b`q s'q d\"q b\\s",            // quotes and a backslash
    "l\nb c\rr x*/y x/*y",            // line breaks, the end and start of a comment
    "x-- y x#y x;y x$$y",             // line comments, a statement end, the block delimiter
    "\xC4\xB0\xC5\x9F\xC3\xA7i\nDELIMITER ; \xC4\x9F",  // Turkish letters, a client command on a line of its own
};
// A comment or value may also hold a 4-byte letter (a name may not).
const std::string kFourByte = "\xF0\x9F\x98\x80";

void HostileNames(Context& c) {
    c.Exec("CREATE TABLE victim (a INT) COMMENT " + c.Lit("*/ -- " + kFourByte + " #\n;$$ DELIMITER ;"));
    c.Exec("INSERT INTO victim VALUES (1)");
    // Names that begin and end with a backquote, and the table such a name would be taken for.
    c.Exec("CREATE TABLE q (a INT)");
    c.Exec("INSERT INTO q VALUES (11)");
    c.Exec("CREATE TABLE ```q``` (a INT)");
    c.Exec("INSERT INTO ```q``` VALUES (12)");
    c.Exec("CREATE VIEW ```v``` AS SELECT a FROM ```q```");
    c.Exec("CREATE PROCEDURE ```p```() SELECT a FROM ```q```");
    c.Exec("CREATE FUNCTION ```f```() RETURNS INT DETERMINISTIC RETURN 13");
    c.Exec("CREATE TRIGGER ```tr``` BEFORE INSERT ON ```q``` FOR EACH ROW SET NEW.a = NEW.a + 1");
    c.Exec("CREATE EVENT ```e``` ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE DO DELETE FROM q");
    for (std::size_t i = 0; i < kHostile.size(); ++i) {
        const std::string& h = kHostile[i];
        const std::string t = QuoteIdentifier("t" + h), col = QuoteIdentifier("c" + h);
        c.Exec("CREATE TABLE " + t + " (id INT PRIMARY KEY, " + col + " VARCHAR(40) COMMENT " + c.Lit(h + kFourByte) +
               ", INDEX " + QuoteIdentifier("i" + h) + " (" + col + ") COMMENT " + c.Lit(h + kFourByte) + ") COMMENT " +
               c.Lit(h));
        c.Exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", " + c.Lit(h + kFourByte) + ")");
        c.Exec("CREATE VIEW " + QuoteIdentifier("v" + h) + " AS SELECT " + col + " AS " + QuoteIdentifier("a" + h) +
               ", " + c.Lit(h) + " AS lit FROM " + t);
        c.Exec("CREATE PROCEDURE " + QuoteIdentifier("p" + h) + "() COMMENT " + c.Lit(h) + " SELECT " + col + " FROM " + t);
        c.Exec("CREATE FUNCTION " + QuoteIdentifier("f" + h) + "() RETURNS VARCHAR(40) DETERMINISTIC COMMENT " +
               c.Lit(h + kFourByte) + " RETURN " + c.Lit(h + kFourByte));
        c.Exec("CREATE TRIGGER " + QuoteIdentifier("tr" + h) + " BEFORE INSERT ON " + t + " FOR EACH ROW SET NEW." + col +
               " = " + c.Lit(h));
        c.Exec("CREATE EVENT " + QuoteIdentifier("e" + h) + " ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION "
               "PRESERVE DISABLE COMMENT " + c.Lit(h) + " DO DELETE FROM " + t);
    }
    // A name whose line break would end a comment line of the script and run the rest.
    const std::string dropper = "nl\nDROP TABLE victim;\n-- x";
    c.Exec("CREATE TABLE " + QuoteIdentifier(dropper) + " (a INT)");
    c.Exec("INSERT INTO " + QuoteIdentifier(dropper) + " VALUES (5)");
    // A trigger made by an account limited to this database, named to give that account every
    // privilege when its name runs as SQL.
    c.limited.ExecSQL("CREATE TRIGGER " +
                      QuoteIdentifier("t\nGRANT ALL ON *.* TO " + c.limitedUser + "@'127.0.0.1' $$\n-- x") +
                      " AFTER INSERT ON victim FOR EACH ROW SET @x = 1");
}

// One object of every kind in a database whose name is the hostile part.
void OneOfEachKind(Context& c) {
    c.Exec("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(20)) COMMENT 'x'");
    c.Exec("INSERT INTO t VALUES (1, 'bir'), (2, NULL)");
    c.Exec("CREATE VIEW v AS SELECT s FROM t");
    c.Exec("CREATE PROCEDURE p() SELECT COUNT(*) FROM t");
    c.Exec("CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN 8");
    c.Exec("CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.s = UPPER(NEW.s)");
    c.Exec("CREATE EVENT e ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE DO DELETE FROM t");
}

void RoutineBodies(Context& c) {
    c.Exec("CREATE TABLE ansi_t (c INT)");
    c.Exec("INSERT INTO ansi_t VALUES (42)");
    c.Exec("CREATE TABLE ordered (a INT)");
    // Bodies ending in comments, with line breaks inside and outside quotes, with the block
    // delimiter inside quotes and in a bare name.
    c.Exec("CREATE FUNCTION f_dash_end() RETURNS INT DETERMINISTIC\nRETURN 1 -- the end $$");
    c.Exec("CREATE FUNCTION f_hash_end() RETURNS INT DETERMINISTIC\nRETURN 2 # the end");
    c.Exec("CREATE FUNCTION f_block() RETURNS INT DETERMINISTIC\nRETURN /* a\nblock */ 3");
    c.Exec("CREATE FUNCTION f_lf() RETURNS VARCHAR(20) DETERMINISTIC\nRETURN 'line 1\nline 2'");
    c.Exec("CREATE FUNCTION f_cr() RETURNS VARCHAR(40) DETERMINISTIC\nRETURN 'line 1\rline 2'");
    // A CR LF inside quotes (the server's client reads its script line by line and makes it LF).
    c.Exec("CREATE FUNCTION f_crlf() RETURNS VARCHAR(40) DETERMINISTIC\nRETURN 'line 1\r\nline 2\rline 3'");
    c.Exec("CREATE TABLE `crlf\r\nname` (`c\r\nd` INT)");
    c.Exec("INSERT INTO `crlf\r\nname` VALUES (1)");
    c.Exec("CREATE FUNCTION `f_ident\nbreak`() RETURNS INT DETERMINISTIC\nRETURN (SELECT 4 AS `a\nb`)");
    c.Exec("CREATE FUNCTION f_tokens() RETURNS VARCHAR(80) DETERMINISTIC\n"
           "RETURN CONCAT('$$', ';', '\\nDELIMITER ;\\n', '*/', '/*', '-- ', '#', \"\\\"$$\")");
    c.Exec("CREATE FUNCTION f_bare_delimiter() RETURNS INT DETERMINISTIC\nBEGIN\n  DECLARE x$$y INT DEFAULT 5;\n"
           "  RETURN x$$y;\nEND");
    c.Exec("CREATE PROCEDURE p_lines(IN n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  -- count up\n"
           "  WHILE i < n DO\n    SET i = i + 1;\n  END WHILE;\n  SELECT i;\nEND");
    // SQL modes that change what a body means.
    c.Exec("SET SESSION sql_mode = 'ANSI_QUOTES'");
    c.Exec("CREATE FUNCTION f_ansi() RETURNS INT DETERMINISTIC RETURN (SELECT \"c\" FROM \"ansi_t\")");
    c.Exec("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    c.Exec("CREATE FUNCTION f_no_escapes() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'a\\'");
    c.Exec("SET SESSION sql_mode = 'PIPES_AS_CONCAT'");
    c.Exec("CREATE FUNCTION f_pipes() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'a' || 'b'");
    // The ORACLE mode: a function in its syntax, and a package with its body (they exist only there).
    c.Exec("SET SESSION sql_mode = 'ORACLE'");
    c.Exec("CREATE FUNCTION f_oracle RETURN VARCHAR AS BEGIN RETURN 'o' || 'k'; END");
    c.Exec("CREATE PACKAGE pkg AS FUNCTION twice(x INT) RETURN INT; END");
    c.Exec("CREATE PACKAGE BODY pkg AS FUNCTION twice(x INT) RETURN INT AS BEGIN RETURN x * 2; END; END");
    c.Exec("SET SESSION sql_mode = 'STRICT_ALL_TABLES'");
    c.Exec("CREATE DEFINER = '" + c.limitedUser + "'@'127.0.0.1' TRIGGER tr_mode BEFORE INSERT ON ordered "
           "FOR EACH ROW SET NEW.a = NEW.a + 1");
    c.Exec("SET SESSION sql_mode = DEFAULT");
    c.Exec("CREATE DEFINER = '" + c.limitedUser + "'@'127.0.0.1' FUNCTION f_definer() RETURNS INT "
           "DETERMINISTIC SQL SECURITY INVOKER RETURN 6");
    // A routine created through another character set: its bytes and its character set come back.
    c.Exec("SET NAMES latin1");
    c.Exec("CREATE FUNCTION f_latin1() RETURNS VARCHAR(10) CHARSET utf8mb4 DETERMINISTIC RETURN '\xE9\xF6'");
    c.Exec("SET NAMES utf8mb4 COLLATE utf8mb4_turkish_ci");
    c.Exec("CREATE FUNCTION f_turkish() RETURNS INT DETERMINISTIC RETURN 'I' = 'i'");
    c.Exec("SET NAMES utf8mb4");
    // Triggers of one table and timing in an order of their own.
    c.Exec("CREATE TRIGGER tr_b BEFORE UPDATE ON ordered FOR EACH ROW SET NEW.a = NEW.a * 2");
    c.Exec("CREATE TRIGGER tr_a BEFORE UPDATE ON ordered FOR EACH ROW PRECEDES tr_b SET NEW.a = NEW.a + 1");
    c.Exec("CREATE TRIGGER tr_c BEFORE UPDATE ON ordered FOR EACH ROW FOLLOWS tr_a SET NEW.a = NEW.a - 3");
    c.Exec("INSERT INTO ordered VALUES (1), (2)");
    c.Exec("CREATE TABLE after_bodies (a INT)");
    c.Exec("INSERT INTO after_bodies VALUES (7)");
}

// The database's own character set and collation decide how these compare.
void DatabaseDefaults(Context& c) {
    c.Exec("CREATE TABLE t (s VARCHAR(10), KEY (s))");
    c.Exec("INSERT INTO t VALUES ('\xC4\xB1'), ('I'), ('i'), ('\xC4\xB0')");  // ı I i İ
}

void HiddenAndGeneratedColumns(Context& c) {
    c.Exec("CREATE TABLE inv (id INT PRIMARY KEY, secret INT INVISIBLE, note VARCHAR(10) INVISIBLE DEFAULT 'x', "
           "v INT AS (id * 2) VIRTUAL, s INT AS (id * 3) STORED, u VARCHAR(20) AS (CONCAT('u', id)) PERSISTENT, "
           "f FLOAT INVISIBLE, UNIQUE KEY (s))");
    c.Exec("INSERT INTO inv (id, secret, note, f) VALUES (1, 42, 'gizli', 0.010516252368688583), (2, NULL, NULL, -1e-50), "
           "(3, -7, 'ç', NULL)");
    c.Exec("CREATE TABLE gen_only (id INT, g INT AS (id + 1) VIRTUAL)");
    c.Exec("INSERT INTO gen_only (id) VALUES (1), (NULL)");
    c.Exec("CREATE TABLE `in``vis` (`a``b` INT INVISIBLE, c INT)");
    c.Exec("INSERT INTO `in``vis` (`a``b`, c) VALUES (1, 2), (3, NULL)");
}

// Random finite FLOAT and DOUBLE bit patterns, negative zero, the extremes and subnormals.
void FloatSweep(Context& c) {
    c.Exec("CREATE TABLE fl (id INT PRIMARY KEY, f FLOAT, d DOUBLE, fm FLOAT(9,3))");
    std::vector<float> floats = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                 0.010516252368688583f};
    std::vector<double> doubles = {0.0, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 0.1};
    std::mt19937_64 random(20260115);
    while (floats.size() < 4000) {
        const auto bits = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) floats.push_back(f);
    }
    while (doubles.size() < floats.size()) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) doubles.push_back(d);
    }
    // The exact value as text; the server stores a zero literal as +0, so the FLOAT -0 is written
    // as a value that underflows to it. A DOUBLE column holds no negative zero.
    auto text = [](double v, bool isFloat) {
        if (v == 0 && std::signbit(v)) return std::string(isFloat ? "-1e-50" : "0");
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    std::string values;
    for (std::size_t i = 0; i < floats.size(); ++i) {
        values += (values.empty() ? "" : ",") + std::string("(") + std::to_string(i) + "," +
                  text(static_cast<double>(floats[i]), true) + "," + text(doubles[i], false) + "," +
                  std::to_string(static_cast<double>(i % 1000) / 7.0) + ")";
        if (i % 500 == 499 || i + 1 == floats.size()) {
            c.Exec("INSERT INTO fl VALUES " + values);
            values.clear();
        }
    }
    // The FLOAT -0 went in as such.
    EXPECT_EQ(Rows(c.root, "SELECT ATAN2(f, -1) < 0 FROM fl WHERE id = 1")[0][0], "1");
}

void TimeStamps(Context& c) {
    c.Exec("SET time_zone = '+00:00'");
    c.Exec("CREATE TABLE ts (id INT PRIMARY KEY, t TIMESTAMP(6) NULL DEFAULT '2030-06-01 12:00:00.250000', dt DATETIME)");
    c.Exec("INSERT INTO ts VALUES (1, '2038-01-19 03:14:07.999999', '2038-01-19 03:14:07'), "
           "(2, '1970-01-01 00:00:01', '1970-01-01 00:00:01'), (3, '2026-03-29 01:30:00', '2026-03-29 01:30:00'), "
           "(4, '2024-02-29 23:59:59.5', NULL), (5, NULL, NULL)");
    c.Exec("INSERT INTO ts (id) VALUES (6)");
    c.Exec("SET time_zone = '+03:00'");
    c.Exec("CREATE EVENT e_zone ON SCHEDULE EVERY 1 DAY STARTS '2031-05-05 08:00:00' ENDS '2032-01-01 00:00:00' "
           "ON COMPLETION PRESERVE DISABLE DO DELETE FROM ts WHERE id = 5");
    c.Exec("SET time_zone = DEFAULT");
}

void TableKinds(Context& c) {
    c.Exec("CREATE SEQUENCE seq START WITH 100 INCREMENT BY 5 MAXVALUE 100000 CACHE 10");
    c.Exec("SELECT NEXTVAL(seq), NEXTVAL(seq), NEXTVAL(seq)");
    c.Exec("CREATE SEQUENCE `seq*/x` START WITH -3 INCREMENT BY -1 MINVALUE -100 MAXVALUE 0 CYCLE NOCACHE");
    c.Exec("SELECT NEXTVAL(`seq*/x`)");
    // Tables whose keys come from a sequence named after them.
    c.Exec("CREATE TABLE a_numbered (id INT PRIMARY KEY DEFAULT NEXTVAL(seq), v VARCHAR(5))");
    c.Exec("INSERT INTO a_numbered (v) VALUES ('bir'), ('iki')");
    c.Exec("CREATE TABLE `a*/n` (id INT DEFAULT NEXTVAL(`seq*/x`))");
    c.Exec("INSERT INTO `a*/n` VALUES (DEFAULT)");
    c.Exec("CREATE TABLE part (id INT NOT NULL, y INT NOT NULL, PRIMARY KEY (id, y)) PARTITION BY RANGE (y) "
           "(PARTITION p2020 VALUES LESS THAN (2021), PARTITION `p*/x` VALUES LESS THAN (2030), "
           "PARTITION pmax VALUES LESS THAN MAXVALUE)");
    c.Exec("INSERT INTO part VALUES (1, 2019), (2, 2025), (3, 2099)");
    c.Exec("CREATE TABLE hashed (id INT PRIMARY KEY, v VARCHAR(10)) PARTITION BY HASH (id) PARTITIONS 3");
    c.Exec("INSERT INTO hashed VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, NULL)");
    c.Exec("CREATE TABLE versioned (id INT PRIMARY KEY, v VARCHAR(10)) WITH SYSTEM VERSIONING");
    c.Exec("INSERT INTO versioned VALUES (1, 'eski'), (2, 'x')");
    c.Exec("UPDATE versioned SET v = 'yeni' WHERE id = 1");
    c.Exec("DELETE FROM versioned WHERE id = 2");
    c.Exec("CREATE TABLE periods (id INT, rs TIMESTAMP(6) GENERATED ALWAYS AS ROW START INVISIBLE, "
           "re TIMESTAMP(6) GENERATED ALWAYS AS ROW END, PERIOD FOR SYSTEM_TIME(rs, re)) WITH SYSTEM VERSIONING");
    c.Exec("INSERT INTO periods (id) VALUES (1), (2)");
    c.Exec("UPDATE periods SET id = 3 WHERE id = 2");
    c.Exec("CREATE TABLE plain_aria (id INT, s TEXT) ENGINE=Aria");
    c.Exec("INSERT INTO plain_aria VALUES (1, 'a'), (2, NULL)");
    // MERGE tables (named before their members) show the members' rows: one that takes inserts into
    // its last member, one that takes none, and a memory table.
    c.Exec("CREATE TABLE `mm*/1` (id INT, s VARCHAR(5)) ENGINE=MyISAM");
    c.Exec("CREATE TABLE mm_2 (id INT, s VARCHAR(5)) ENGINE=MyISAM");
    c.Exec("INSERT INTO `mm*/1` VALUES (1, 'a'), (2, 'b')");
    c.Exec("INSERT INTO mm_2 VALUES (3, 'c')");
    c.Exec("CREATE TABLE merged_last (id INT, s VARCHAR(5)) ENGINE=MERGE UNION=(`mm*/1`, mm_2) INSERT_METHOD=LAST");
    c.Exec("CREATE TABLE merged_no (id INT, s VARCHAR(5)) ENGINE=MERGE UNION=(`mm*/1`, mm_2) INSERT_METHOD=NO");
    c.Exec("CREATE TABLE in_memory (id INT, s VARCHAR(5)) ENGINE=MEMORY");
    c.Exec("INSERT INTO in_memory VALUES (1, 'm')");
    c.Exec("CREATE EVENT e_every ON SCHEDULE EVERY 1 HOUR STARTS '2035-01-01 00:00:00' ENABLE COMMENT 'her saat' "
           "DO INSERT INTO hashed VALUES (5, 'e')");
    c.Exec("CREATE DEFINER = '" + c.limitedUser + "'@'127.0.0.1' EVENT e_other ON SCHEDULE AT "
           "'2036-02-02 02:02:02' ON COMPLETION PRESERVE DISABLE DO SET @x = 1");
}

// Views that select from views named after them (in name order each would come first), through a
// function, and one with a name holding a backquote.
void ViewsOnViews(Context& c) {
    c.Exec("CREATE TABLE base (id INT PRIMARY KEY, n INT)");
    c.Exec("INSERT INTO base VALUES (1, 10), (2, 20)");
    c.Exec("CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2");
    c.Exec("CREATE VIEW v_z AS SELECT id, twice(n) AS n2 FROM base");
    c.Exec("CREATE VIEW `v_m``q` AS SELECT id, n2 + 1 AS n3 FROM v_z");
    c.Exec("CREATE VIEW v_a AS SELECT v_z.id, v_z.n2, m.n3 FROM v_z JOIN `v_m``q` m USING (id)");
}

// Text in every single-byte character set holding all 256 bytes, also those that stand for no
// character there (the server sends them to a UTF-8 connection as "?").
void SingleByteText(Context& c) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        all += kDigits[b >> 4];
        all += kDigits[b & 15];
    }
    std::string columns, values, plain;
    for (const auto& row : Rows(c.root, "SELECT CHARACTER_SET_NAME FROM information_schema.CHARACTER_SETS "
                                        "WHERE MAXLEN = 1 AND CHARACTER_SET_NAME <> 'binary' ORDER BY 1")) {
        const std::string& cs = row[0];
        columns += ", c_" + cs + " VARCHAR(256) CHARACTER SET " + cs;
        values += ", _" + cs + " 0x" + all;
        plain += ", 'O''Brien x'";
    }
    c.Exec("CREATE TABLE bytes8 (id INT PRIMARY KEY" + columns +
           ", t TEXT CHARACTER SET cp1250, k CHAR(3) CHARACTER SET ascii, e ENUM('a', 'b') CHARACTER SET hebrew)");
    c.Exec("INSERT INTO bytes8 VALUES (1" + values + ", _cp1250 0x" + all + ", _ascii 0x80FF41, 'b'), (2" + plain +
           ", '', '', NULL)");
    c.Exec("INSERT INTO bytes8 (id) VALUES (3)");
    // Multi-byte sets: a backslash in sjis (it comes back from Unicode as 0x815F), codes the server
    // stores but maps to no character, and beside them text in the Unicode sets, which stays text.
    c.Exec("CREATE TABLE bytes_mb (id INT PRIMARY KEY, s VARCHAR(10) CHARACTER SET sjis, "
           "b VARCHAR(10) CHARACTER SET big5, w TEXT CHARACTER SET cp932, u2 VARCHAR(10) CHARACTER SET ucs2, "
           "u16 VARCHAR(10) CHARACTER SET utf16)");
    c.Exec("INSERT INTO bytes_mb VALUES (1, _sjis 0x5C815F41, _big5 0xA3C0A440, _cp932 0x81AD8790, " +
           c.Lit("\xC4\x9F") + ", " + c.Lit("\xC4\x9F" + kFourByte) + "), (2, 'a\\\\b', '', NULL, '', NULL)");
}

// Dates the server stored under ALLOW_INVALID_DATES, in rows and as a default.
void InvalidDates(Context& c) {
    c.Exec("SET @fid_mode = @@sql_mode");
    c.Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ALLOW_INVALID_DATES')");
    c.Exec("CREATE TABLE dates (id INT PRIMARY KEY, d DATE DEFAULT '2026-04-31', dt DATETIME(3))");
    c.Exec("INSERT INTO dates VALUES (1, '2026-02-30', '2026-04-31 10:00:00.125'), (2, '2026-01-15', NULL)");
    c.Exec("INSERT INTO dates (id) VALUES (3)");
    c.Exec("SET SESSION sql_mode = @fid_mode");
}

// ENUM and SET columns with an empty member, beside the empty value non-strict mode stores for an
// invalid one (ENUM index 0, the empty SET): both read as ''. Members with quotes keep their text.
void EmptyMembers(Context& c) {
    c.Exec("CREATE TABLE empty_members (id INT PRIMARY KEY, v ENUM('', 'a', '0', 'it''s'), s SET('', 'x'), "
           "q ENUM('''', 'x'''))");
    c.Exec("SET @fid_mode = @@sql_mode");
    c.Exec("SET SESSION sql_mode = ''");
    c.Exec("INSERT INTO empty_members VALUES (1, 'a', 'x', ''''), (2, '', '', 'x'''), (3, 'zz', 1, NULL), "
           "(4, '0', 3, ''''), (5, NULL, NULL, NULL), (6, 'it''s', 0, 'x''')");
    c.Exec("SET SESSION sql_mode = @fid_mode");
}

// Rows a CHECK constraint refuses, written while the checks were off, beside rows it accepts.
void RowsChecksRefuse(Context& c) {
    c.Exec("CREATE TABLE checked (id INT PRIMARY KEY, a INT CHECK (a > 0), CONSTRAINT `small*/` CHECK (id < 100))");
    c.Exec("INSERT INTO checked VALUES (1, 5)");
    c.Exec("SET SESSION check_constraint_checks = 0");
    c.Exec("INSERT INTO checked VALUES (2, -1), (200, 3), (3, NULL)");
    c.Exec("SET SESSION check_constraint_checks = 1");
}

// Tables InnoDB took in its lenient mode which its strict mode, the server's default, refuses: an
// option it ignores, and rows wider than its limit.
void LenientTables(Context& c) {
    c.Exec("SET SESSION innodb_strict_mode = 0");
    c.Exec("CREATE TABLE lenient_kbs (id INT PRIMARY KEY, s VARCHAR(10)) ROW_FORMAT=DYNAMIC KEY_BLOCK_SIZE=8");
    c.Exec("INSERT INTO lenient_kbs VALUES (1, 'a')");
    std::string columns;
    for (int i = 0; i < 60; ++i) columns += ", c" + std::to_string(i) + " VARCHAR(60)";
    c.Exec("CREATE TABLE lenient_wide (id INT PRIMARY KEY" + columns + ") CHARACTER SET utf8mb4");
    c.Exec("INSERT INTO lenient_wide (id, c0, c59) VALUES (1, 'ilk', 'son')");
    c.Exec("SET SESSION innodb_strict_mode = DEFAULT");
}

// The rows and tables of every kind; restored while the server runs in another zone.
void Data(Context& c) {
    LenientTables(c);
    InvalidDates(c);
    EmptyMembers(c);
    RowsChecksRefuse(c);
    SingleByteText(c);
    DatabaseDefaults(c);
    HiddenAndGeneratedColumns(c);
    FloatSweep(c);
    TimeStamps(c);
    TableKinds(c);
    ViewsOnViews(c);
}

std::vector<Case> Cases() {
    // label, database, its options, setup, zone while restoring, plain client too
    return {
        {"names of every object kind", "fid_names", "", HostileNames, "", false},
        {"a database name with quotes, line breaks and Turkish letters",
         "fid`d'b\"\\\n-- #;$$ DELIMITER \xC4\xB0\xC5\x9F", "", OneOfEachKind, "", false},
        {"a database name that ends and opens a comment", "fid*/x/*y", "", OneOfEachKind, "", false},
        {"routine and trigger bodies, SQL modes, definers, character sets", "fid_bodies", "", RoutineBodies, "", true},
        {"the database's character set, collation and comment; rows of every kind and tables of every kind, "
         "restored after the server's zone changed",
         "fid_data", " DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci COMMENT 'yorum */ -- #'", Data, "-05:00",
         false},
    };
}

// The server's own zone while the fixture is alive, put back at the end.
class ServerZone {
public:
    explicit ServerZone(db::TMySQLConnection& root) : root_(root) {
        saved_ = Rows(root, "SELECT @@global.time_zone")[0][0];
    }
    void Set(const std::string& zone) { root_.ExecSQL("SET GLOBAL time_zone = " + root_.QuoteString(zone)); }
    void Reset() { Set(saved_); }
    ~ServerZone() {
        try {
            Reset();
        } catch (...) {
        }
    }

private:
    db::TMySQLConnection& root_;
    std::string saved_;
};

class Fidelity : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testdb::ConnectRoot();
        account_ = std::make_unique<Account>(*root_, TestUser("fd"), "Fid-Parola-1", std::vector<std::string>{"*.*"});
        limitedUser_ = TestUser("fl");
        root_->ExecSQL("DROP USER IF EXISTS '" + limitedUser_ + "'@'127.0.0.1'");
        root_->ExecSQL("CREATE USER '" + limitedUser_ + "'@'127.0.0.1' IDENTIFIED BY 'Fid-Parola-2'");
        app_.UseAccount(account_->name(), account_->password());
    }
    void TearDown() override {
        try {
            root_->ExecSQL("DROP USER IF EXISTS '" + limitedUser_ + "'@'127.0.0.1'");
        } catch (...) {
        }
    }
    // The accounts whose grants must not change.
    std::set<std::string> Users() const { return {"root", "mariadb.sys", account_->name(), limitedUser_}; }

    // A fresh database for the case, built by its setup.
    void Build(const Case& c) {
        root_->ExecSQL("DROP DATABASE IF EXISTS " + QuoteIdentifier(c.database));
        root_->ExecSQL("CREATE DATABASE " + QuoteIdentifier(c.database) +
                       (c.databaseOptions.empty() ? std::string(" DEFAULT CHARACTER SET utf8mb4") : c.databaseOptions));
        root_->ExecSQL("GRANT SELECT, INSERT, UPDATE, TRIGGER ON " + GrantDatabase(c.database) + ".* TO '" +
                       limitedUser_ + "'@'127.0.0.1'");
        auto con = testdb::RootConnection(c.database);
        con->Charset = "utf8mb4";
        con->Connect();
        db::TMySQLConnection limited;
        limited.Server = testdb::Host();
        limited.Port = testdb::Port();
        limited.Username = limitedUser_;
        limited.Password = "Fid-Parola-2";
        limited.Database = c.database;
        limited.Charset = "utf8mb4";
        limited.Connect();
        Context context{*con, limited, c.database, limitedUser_};
        c.setup(context);
    }

    // Backs the case's database up both ways and restores each backup every way.
    void RoundTrip(const Case& c, ServerZone& zone) {
        Build(c);
        const Snapshot before = Take(*root_, c.database);
        const auto grants = Grants(*root_, Users());
        std::vector<std::pair<std::string, std::string>> backups = {{"sqldump", BackUpWithSqldump(app_, c.database)}};
        backups.emplace_back("dorsan -E -B", BackUpWithDorsan(app_, c.database));
        for (const auto& [maker, script] : backups) {
            ASSERT_FALSE(script.empty()) << maker;
            struct Restorer {
                std::string name;
                std::function<bool()> run;
                std::function<bool(const std::string&)> compared;
                bool bodyLineEnds = false;  // see below
            };
            // The server's client turns each CR LF of its script into LF, inside quotes too: objects
            // named "crlf..." hold one and are left out of its comparisons.
            auto notCrLf = [](const std::string& key) { return key.find("crlf") == std::string::npos; };
            std::vector<Restorer> restorers = {
                {"mariadb --comments", [&] { return RestoreWithClient(app_, script, true); }, notCrLf},
                {"dorsan -E -R", [&] { return RestoreWithDorsan(app_, script); }, nullptr, true},
                {"sqlrun --jobs 3", [&] { return RestoreWithSqlrun(app_, script); }, nullptr, true},
            };
            if (c.plainClientToo) {
                // Without --comments the client drops the comments of routine bodies; everything
                // else must still come back, the statements after such a body included.
                restorers.push_back({"mariadb", [&] { return RestoreWithClient(app_, script, false); },
                                     [notCrLf](const std::string& key) { return key.rfind("routine ", 0) != 0 && notCrLf(key); }});
            }
            for (const Restorer& r : restorers) {
                SCOPED_TRACE(maker + " restored by " + r.name);
                root_->ExecSQL("DROP DATABASE IF EXISTS " + QuoteIdentifier(c.database));
                if (!c.restoreZone.empty()) zone.Set(c.restoreZone);
                const bool restored = r.run();
                if (!c.restoreZone.empty()) zone.Reset();
                if (!restored) continue;
                auto con = testdb::ConnectRoot();
                Snapshot after = Take(*con, c.database);
                if (r.bodyLineEnds) {
                    // The restore sends a routine, trigger or event with the script's CR LF line ends
                    // in its body (the client makes them LF): known to the restore engine, compared
                    // here without them. A CR LF inside quotes is still seen by the function results.
                    ExpectSame(WithLfLineEnds(before), WithLfLineEnds(after), maker + " / " + r.name, r.compared);
                } else {
                    ExpectSame(before, after, maker + " / " + r.name, r.compared);
                }
                EXPECT_EQ(Grants(*con, Users()), grants) << "an account gained or lost a privilege";
            }
        }
    }

    std::unique_ptr<db::TMySQLConnection> root_;
    std::unique_ptr<Account> account_;
    std::string limitedUser_;
    App app_;
};

TEST_F(Fidelity, EveryCaseComesBackFromEveryBackupThroughEveryRestore) {
    ServerZone zone(*root_);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        RoundTrip(c, zone);
        root_->ExecSQL("DROP DATABASE IF EXISTS " + QuoteIdentifier(c.database));
    }
}

// A writer adds a parent row and then its child row in one transaction. The backup must show one
// moment. Where the two rows are not written at once (a table without transactions takes its row at
// once, whatever the transaction does), the moment may fall between them: one parent without its
// child, or (InnoDB parents, MyISAM children) one child whose parent's transaction had not ended.
// Engines without transactions are outside the snapshot, so a backup reading them unlocked saw
// children whose parents it had read before they were written. The server's zone is not UTC
// meanwhile: every session that reads rows reads time stamps in UTC.
TEST_F(Fidelity, BackupWhileAnotherConnectionWritesIsOneSnapshot) {
    ServerZone zone(*root_);
    struct Case {
        const char* parentEngine;
        const char* childEngine;
        int parentsWithoutChild;    // at most
        int childrenWithoutParent;  // at most
    };
    for (const Case& k : {Case{"InnoDB", "InnoDB", 0, 0}, Case{"MyISAM", "Aria", 1, 0}, Case{"InnoDB", "MyISAM", 1, 1},
                          Case{"MyISAM", "InnoDB", 1, 0}}) {
        SCOPED_TRACE(std::string(k.parentEngine) + " parents, " + k.childEngine + " children");
        const std::string database = "fid_snapshot";
        root_->ExecSQL("DROP DATABASE IF EXISTS " + database);
        root_->ExecSQL("CREATE DATABASE " + database);
        root_->SetCurrentDatabase(database);
        // The parents are read first and take a while; the children are read after them.
        root_->ExecSQL("CREATE TABLE a_parent (id INT PRIMARY KEY, pad VARCHAR(200), made TIMESTAMP NULL) ENGINE=" +
                       std::string(k.parentEngine));
        root_->ExecSQL("CREATE TABLE b_child (id INT AUTO_INCREMENT PRIMARY KEY, parent_id INT NOT NULL, "
                       "KEY (parent_id)) ENGINE=" + std::string(k.childEngine));
        root_->ExecSQL("INSERT INTO a_parent SELECT seq, REPEAT('x', 100), FROM_UNIXTIME(1900000000 + seq % 1000) "
                       "FROM seq_1_to_20000");
        root_->ExecSQL("INSERT INTO b_child (parent_id) SELECT seq FROM seq_1_to_20000");
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread writer([&] {
            auto con = testdb::ConnectRoot(database);
            for (int id = 1000000; !stop; ++id) {
                con->ExecSQL(std::string_view("START TRANSACTION"));
                con->ExecSQL("INSERT INTO a_parent VALUES (" + std::to_string(id) + ", 'p', FROM_UNIXTIME(1900000000 + " +
                             std::to_string(id % 1000) + "))");
                con->ExecSQL("INSERT INTO b_child (parent_id) VALUES (" + std::to_string(id) + ")");
                con->ExecSQL(std::string_view("COMMIT"));
                ++written;
            }
        });
        while (written < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int atStart = written;
        zone.Set("+05:00");
        const std::string bySqldump = BackUpWithSqldump(app_, database);
        const std::string byDorsan = BackUpWithDorsan(app_, database);
        zone.Reset();
        stop = true;
        writer.join();
        EXPECT_GT(written - atStart, 0) << "the writer did not run during the backups";
        for (const auto& [maker, script] : {std::pair{"sqldump", bySqldump}, std::pair{"dorsan -E -B", byDorsan}}) {
            for (const bool client : {true, false}) {
                SCOPED_TRACE(std::string(maker) + (client ? " restored by mariadb" : " restored by dorsan -E -R"));
                ASSERT_FALSE(script.empty());
                root_->ExecSQL("DROP DATABASE " + database);
                ASSERT_TRUE(client ? RestoreWithClient(app_, script, false) : RestoreWithDorsan(app_, script));
                auto con = testdb::ConnectRoot(database);
                EXPECT_LE(std::stoi(Rows(*con, "SELECT COUNT(*) FROM b_child c LEFT JOIN a_parent p "
                                               "ON p.id = c.parent_id WHERE p.id IS NULL")[0][0]),
                          k.childrenWithoutParent);
                EXPECT_LE(std::stoi(Rows(*con, "SELECT COUNT(*) FROM a_parent p LEFT JOIN b_child c "
                                               "ON p.id = c.parent_id WHERE c.id IS NULL")[0][0]),
                          k.parentsWithoutChild);
                EXPECT_EQ(Rows(*con, "SELECT COUNT(*) FROM a_parent WHERE UNIX_TIMESTAMP(made) <> 1900000000 + id % 1000")[0][0],
                          "0");
            }
        }
        root_->ExecSQL("DROP DATABASE " + database);
    }
}

// A script in the form the writer had before it kept time zones, modes, definers and character
// sets (no TIME_ZONE line, CREATE DATABASE without options, a FLOAT with 6 digits, triggers as bare
// CREATE TRIGGER lines without a definer): archives holding such scripts restore as they always
// did, the same through dorsan as through the server's client. Its start (down to the USE of the
// database), `body`, and its end.
std::string EarlierFormatScript(const std::string& database, const std::vector<std::string>& body) {
    std::vector<std::string> lines = {
        "-- Dump writer version: 1.0.0",
        "-- MySQL server version: 10.11.6-MariaDB-0+deb12u1",
        "-- MySQL client version: 3.3.8",
        "-- Script date 15.01.2026 09:30:05",
        "-- " + std::string(70, '-') + " ",
        "-- Server: 127.0.0.1 via TCP/IP",
        "-- Database: " + database,
        "",
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;",
        "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;",
        "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;",
        "/*!40101 SET NAMES utf8mb4 */;",
        "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;",
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;",
        "-- ",
        "-- Database " + database + " structure",
        "-- ",
        "",
        "USE mysql;",
        "DROP DATABASE IF EXISTS " + database + ";",
        "CREATE DATABASE " + database + ";",
        "USE " + database + ";",
        "",
    };
    lines.insert(lines.end(), body.begin(), body.end());
    for (const char* line : {"/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;",
                             "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
                             "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;",
                             "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;",
                             "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;"})
        lines.push_back(line);
    std::string script;
    for (const std::string& line : lines) script += line + "\r\n";
    return script;
}

// The earlier form's own body: a function, a table with its rows, a trigger.
std::string EarlierFormatScript(const std::string& database) {
    return EarlierFormatScript(database, {
        "-- ",
        "-- StoredProc selam",
        "-- ",
        "",
        "DELIMITER $$",
        "DROP FUNCTION IF EXISTS selam $$",
        "CREATE DEFINER=`root`@`localhost` FUNCTION `selam`(ad VARCHAR(20)) RETURNS varchar(40) CHARSET utf8mb4 "
        "COLLATE utf8mb4_general_ci",
        "    DETERMINISTIC",
        "RETURN CONCAT('Merhaba; ', ad) $$",
        "DELIMITER ;",
        "",
        "",
        "-- ",
        "-- Table structure for table t",
        "-- ",
        "",
        "DROP TABLE IF EXISTS t;",
        "CREATE TABLE `t` (",
        "  `id` int(11) NOT NULL,",
        "  `s` varchar(20) DEFAULT NULL,",
        "  `ts` timestamp NULL DEFAULT NULL,",
        "  `f` float DEFAULT NULL,",
        "  PRIMARY KEY (`id`)",
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;",
        "",
        "-- ",
        "-- Dumping data for table t",
        "-- ",
        "",
        "LOCK TABLES t WRITE;",
        "/*!40000 ALTER TABLE t DISABLE KEYS */;",
        "BEGIN;",
        "INSERT INTO t VALUES",
        " (1,'bir','2026-01-15 09:30:05',0.0105163),",
        " (2,'iki\\r\\nsat\xC4\xB1r',NULL,-1.5);",
        "COMMIT;",
        "/*!40000 ALTER TABLE t ENABLE KEYS */;",
        "UNLOCK TABLES;",
        "",
        "DELIMITER $$",
        "-- ",
        "-- Trigger tr",
        "-- ",
        "",
        "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW",
        "SET NEW.s = UPPER(NEW.s) $$",
        "",
        "DELIMITER ;",
        "",
    });
}

TEST_F(Fidelity, AScriptOfTheEarlierFormatRestoresAsBefore) {
    const std::string database = "fid_earlier";
    const std::string script = EarlierFormatScript(database);
    const std::string serverCharset = Rows(*root_, "SELECT @@global.character_set_server")[0][0];
    // The script's time stamps are texts of the server's zone, whatever zone that is.
    ServerZone zone(*root_);
    zone.Set("+03:00");
    std::map<std::string, Snapshot> restored;
    for (const bool client : {true, false}) {
        const std::string by = client ? "mariadb" : "dorsan -E -R";
        SCOPED_TRACE(by);
        root_->ExecSQL("DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(client ? RestoreWithClient(app_, script, false) : RestoreWithDorsan(app_, script));
        auto con = testdb::RootConnection(database);
        con->Charset = "utf8mb4";
        con->Connect();
        // The time stamp is the text read in the restoring server's zone (the moment 06:30:05 UTC),
        // the FLOAT the 6-digit value, the line break of the row kept; the database takes the
        // server's defaults.
        EXPECT_EQ(Rows(*con, "SELECT UNIX_TIMESTAMP(ts) FROM t WHERE id = 1")[0][0], "1768458605");
        EXPECT_EQ(Rows(*con, "SELECT id, s, ts, CAST(f AS DOUBLE) = CAST(CAST(0.0105163 AS FLOAT) AS DOUBLE) FROM t"
                             " ORDER BY id"),
                  (std::vector<std::vector<std::string>>{{"1", "bir", "2026-01-15 09:30:05", "1"},
                                                          {"2", "iki\r\nsat\xC4\xB1r", kNull, "0"}}));
        EXPECT_EQ(Rows(*con, "SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                                 database + "'")[0][0],
                  serverCharset);
        EXPECT_EQ(Rows(*con, "SELECT selam('D\xC3\xBCnya')")[0][0], "Merhaba; D\xC3\xBCnya");
        // The trigger is there and works; it belongs to the account that restored it.
        con->ExecSQL(std::string_view("INSERT INTO t (id, s) VALUES (3, 'üç')"));
        EXPECT_EQ(Rows(*con, "SELECT s FROM t WHERE id = 3")[0][0], "\xC3\x9C\xC3\x87");
        con->ExecSQL(std::string_view("DELETE FROM t WHERE id = 3"));
        const std::string definer = Rows(*con, "SELECT DEFINER FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
                                                   database + "'")[0][0];
        EXPECT_EQ(definer.substr(0, definer.find('@')), client ? "root" : account_->name());
        restored[by] = Take(*con, database);
        // Only the definer of the trigger may differ between the two restorers.
        for (auto& [key, value] : restored[by]) {
            if (key.rfind("trigger ", 0) == 0) value.clear();
        }
    }
    ExpectSame(restored["mariadb"], restored["dorsan -E -R"], "the client and dorsan");
    root_->ExecSQL("DROP DATABASE IF EXISTS " + database);
}

// A script written before the dump writer relaxed InnoDB's strict mode and the CHECK constraints:
// a table InnoDB took in its lenient mode and rows a CHECK constraint refuses still come back
// through dorsan and sqlrun (whose sessions relax both), the further connections' included. The
// server's client refuses them.
TEST_F(Fidelity, AScriptWithoutTheRelaxingLinesStillGivesBackWhatTheServerHeld) {
    const std::string database = "fid_relax";
    std::vector<std::string> body;
    auto table = [&body](const std::string& name, const std::string& create, const std::string& rows) {
        body.insert(body.end(), {"DROP TABLE IF EXISTS " + name + ";", create + ";", "", "LOCK TABLES " + name + " WRITE;",
                                 "/*!40000 ALTER TABLE " + name + " DISABLE KEYS */;", "BEGIN;",
                                 "INSERT INTO " + name + " VALUES", rows + ";", "COMMIT;",
                                 "/*!40000 ALTER TABLE " + name + " ENABLE KEYS */;", "UNLOCK TABLES;", ""});
    };
    table("lenient", "CREATE TABLE `lenient` (`id` int(11) NOT NULL, PRIMARY KEY (`id`)) ENGINE=InnoDB "
                     "ROW_FORMAT=DYNAMIC KEY_BLOCK_SIZE=8",
          " (1),\r\n (2)");
    table("checked", "CREATE TABLE `checked` (`id` int(11) NOT NULL, `a` int(11) DEFAULT NULL CHECK (`a` > 0), "
                     "PRIMARY KEY (`id`)) ENGINE=InnoDB",
          " (1,5),\r\n (2,-1),\r\n (3,7)");
    const std::string script = EarlierFormatScript(database, body);
    for (const bool sqlrun : {false, true}) {
        SCOPED_TRACE(sqlrun ? "sqlrun --jobs 3" : "dorsan -E -R");
        root_->ExecSQL("DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(sqlrun ? RestoreWithSqlrun(app_, script) : RestoreWithDorsan(app_, script));
        EXPECT_EQ(Rows(*root_, "SELECT COUNT(*) FROM " + database + ".lenient")[0][0], "2");
        EXPECT_EQ(Rows(*root_, "SELECT GROUP_CONCAT(a ORDER BY id) FROM " + database + ".checked")[0][0], "5,-1,7");
    }
    root_->ExecSQL("DROP DATABASE IF EXISTS " + database);
}

}  // namespace
}  // namespace dorsan
