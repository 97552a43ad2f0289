// Helpers of the dump writer's integration tests: connections to the sandbox server, runs into a
// string, and pieces of the expected script.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/TestDb.h"
#include "dump/MySQLDump.h"

namespace dumptest {

// A connection to `database` (not yet connected) with the given character-set option.
inline std::unique_ptr<db::TMySQLConnection> Connection(const std::string& database, const std::string& charset = "utf8mb4",
                                                        bool unicode = false) {
    auto con = testdb::RootConnection(database);
    con->Charset = charset;
    con->UseUnicode = unicode;
    return con;
}

// A scratch database and a connection to it; the database is dropped at the end.
struct Scratch {
    explicit Scratch(const std::string& suffix = "", const std::string& charset = "utf8mb4", bool unicode = false)
        : admin(testdb::ConnectRoot()), db(*admin, testdb::UniqueName(suffix)),
          con(Connection(db.name(), charset, unicode)) {
        con->Connect();
    }
    void Exec(const std::string& sql) { con->ExecSQL(sql); }
    const std::string& name() const { return db.name(); }

    std::unique_ptr<db::TMySQLConnection> admin;
    testdb::ScratchDatabase db;
    std::unique_ptr<db::TMySQLConnection> con;
};

// The settings of the backup run (Dorsan's and sqldump's): objects, DisableKeys, CommitBatchSize 50.
inline void UseBackupRunSettings(dump::TMySQLDump& d) {
    d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews, dump::doTriggers,
                  dump::doEvents});
    d.MySQLOptions().SetDisableKeys(true);
    d.MySQLOptions().SetCommitBatchSize(50);
}

// One run into a string.
inline std::string RunDump(dump::TMySQLDump& d, const std::string& query = "") {
    std::ostringstream out;
    d.BackupToStream(out, query);
    return out.str();
}

// The script's lines; every line must end with CR LF and no lone CR or LF may occur.
inline std::vector<std::string> CrLfLines(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < script.size()) {
        const std::size_t end = script.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "script does not end with CR LF";
            break;
        }
        const std::string line = script.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone line break in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The setting lines at the top and bottom of a script (character set named, tables dumped).
inline std::string StartSettings(const std::string& charset, bool tables) {
    std::string s;
    if (!charset.empty()) {
        s += "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n"
             "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;\r\n"
             "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;\r\n"
             "/*!40101 SET NAMES " + charset + " */;\r\n";
    }
    if (tables) {
        s += "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\r\n"
             "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n"
             "/*!50002 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES' */;\r\n"
             "/*M!100201 SET @OLD_CHECK_CONSTRAINT_CHECKS=@@CHECK_CONSTRAINT_CHECKS, CHECK_CONSTRAINT_CHECKS=0 */;\r\n"
             "/*!50500 SET @OLD_INNODB_STRICT_MODE=@@INNODB_STRICT_MODE, INNODB_STRICT_MODE=0 */;\r\n"
             "/*M!101100 SET @OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@@EXPLICIT_DEFAULTS_FOR_TIMESTAMP, "
             "EXPLICIT_DEFAULTS_FOR_TIMESTAMP=1 */;\r\n"
             "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;\r\n";
    }
    return s;
}

inline std::string EndSettings(const std::string& charset, bool tables) {
    std::string s;
    if (tables) {
        s += "/*M!100201 SET CHECK_CONSTRAINT_CHECKS=@OLD_CHECK_CONSTRAINT_CHECKS */;\r\n"
             "/*!50500 SET INNODB_STRICT_MODE=@OLD_INNODB_STRICT_MODE */;\r\n"
             "/*M!101100 SET EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP */;\r\n"
             "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\r\n"
             "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n"
             "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\r\n";
    }
    if (!charset.empty()) {
        s += "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\r\n"
             "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\r\n"
             "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\r\n";
    }
    return s;
}

// The text between the start settings and the end settings of a script without header
// (character set utf8mb4, tables dumped). Fails the test when the frame is not there.
inline std::string Body(const std::string& script, const std::string& charset = "utf8mb4", bool tables = true) {
    const std::string start = StartSettings(charset, tables);
    const std::string end = EndSettings(charset, tables);
    if (script.compare(0, start.size(), start) != 0 || script.size() < start.size() + end.size() ||
        script.compare(script.size() - end.size(), end.size(), end) != 0) {
        ADD_FAILURE() << "script without the expected setting lines:\n" << script;
        return {};
    }
    return script.substr(start.size(), script.size() - start.size() - end.size());
}

// A server text with its line breaks turned into CR LF (as the script writes texts).
inline std::string CrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Column `column` of the first row of a query.
inline std::string QueryValue(db::TMySQLConnection& con, const std::string& sql, std::size_t column) {
    db::TMySQLQuery q(con);
    q.SetSQL(sql);
    q.Open(true);
    EXPECT_FALSE(q.Eof()) << sql;
    return q.Eof() ? std::string() : q.AsString(column);
}

// The statements around an object's create statement that switch to its own settings and back,
// from the columns of its SHOW CREATE row (sql_mode, character_set_client, collation_connection,
// time_zone for events; -1 for none).
inline std::pair<std::string, std::string> ObjectSettings(db::TMySQLConnection& con, const std::string& showCreate,
                                                          int mode, int charset, int collation, int zone = -1) {
    db::TMySQLQuery q(con);
    q.SetSQL(showCreate);
    q.Open(true);
    EXPECT_FALSE(q.Eof()) << showCreate;
    if (q.Eof()) return {};
    std::string set = "/*!50003 SET @OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE='" + q.AsString(static_cast<std::size_t>(mode)) +
                      "', @OLD_OBJECT_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, CHARACTER_SET_CLIENT='" +
                      q.AsString(static_cast<std::size_t>(charset)) +
                      "', @OLD_OBJECT_COLLATION_CONNECTION=@@COLLATION_CONNECTION, COLLATION_CONNECTION='" +
                      q.AsString(static_cast<std::size_t>(collation)) + "'";
    std::string back = "/*!50003 SET SQL_MODE=@OLD_OBJECT_SQL_MODE, CHARACTER_SET_CLIENT=@OLD_OBJECT_CHARACTER_SET_CLIENT, "
                       "COLLATION_CONNECTION=@OLD_OBJECT_COLLATION_CONNECTION";
    if (zone >= 0) {
        set += ", @OLD_OBJECT_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='" + q.AsString(static_cast<std::size_t>(zone)) + "'";
        back += ", TIME_ZONE=@OLD_OBJECT_TIME_ZONE";
    }
    return {set + " */", back + " */"};
}

// The comment block of a section.
inline std::string Comment(const std::string& title) { return "-- \r\n-- " + title + "\r\n-- \r\n\r\n"; }

// The data block of a table: from its comment block up to the next comment block or the end
// settings.
inline std::string DataBlock(const std::string& script, const std::string& table) {
    const std::string head = Comment("Dumping data for table " + table);
    const std::size_t at = script.find(head);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no data block for " << table;
        return {};
    }
    std::size_t end = script.find("-- \r\n-- ", at + head.size());
    const std::size_t settings = script.find(EndSettings("", true).substr(0, 20), at);
    if (end == std::string::npos || (settings != std::string::npos && settings < end)) end = settings;
    return script.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace dumptest
