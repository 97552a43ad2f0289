// Helpers of the restore tests: script files, a connection set up as the restore run sets it up,
// and small queries.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/MySQL.h"

namespace restoretest {

namespace fs = std::filesystem;

// A file path in the build's temporary folder, unique to the running test.
inline fs::path TempFile(const std::string& suffix) {
    const char* bin = std::getenv("DORSAN_BINARY_DIR");
    fs::path dir = fs::path(bin && *bin ? bin : fs::temp_directory_path().string()) / "restore-tests";
    fs::create_directories(dir);
    return dir / (testdb::UniqueName() + "_" + std::to_string(::getpid()) + suffix);
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

// A file removed when the object goes out of scope.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& bytes, const std::string& suffix = ".sql") : path_(TempFile(suffix)) {
        WriteBytes(path_, bytes);
    }
    ~ScriptFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// UTF-16LE bytes of a UTF-16 text.
inline std::string Utf16LeBytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Connects as the restore run does: character set utf8mb4, Unicode mode, the five SET statements;
// default database `database`.
inline std::unique_ptr<db::TMySQLConnection> RestoreConnection(const std::string& database) {
    auto con = testdb::RootConnection(database);
    con->Charset = "utf8mb4";
    con->UseUnicode = true;
    con->IsUtf8 = true;
    con->Connect();
    for (const char* sql : {"SET NAMES utf8mb4", "SET character_set_client = utf8mb4",
                            "SET character_set_results = utf8mb4", "SET character_set_connection = utf8mb4",
                            "SET collation_connection = utf8mb4_turkish_ci"})
        con->ExecSQL(std::string_view(sql));
    return con;
}

// First column of every row, as bytes ("NULL" for NULL).
inline std::vector<std::string> Column(db::TMySQLConnection& con, const std::string& sql) {
    db::TMySQLQuery q(con);
    q.SetSQL(sql);
    q.Open(true);
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.IsNull(0) ? "NULL" : q.AsString(0));
    q.Close();
    return out;
}

inline std::string Scalar(db::TMySQLConnection& con, const std::string& sql) {
    auto c = Column(con, sql);
    return c.empty() ? std::string() : c.front();
}

// Requests the session has sent so far (the status variable Questions counts every statement the
// client sent, the query asking for it included).
inline std::int64_t Questions(db::TMySQLConnection& con) {
    db::TMySQLQuery q(con);
    q.SetSQL(std::string("SHOW SESSION STATUS LIKE 'Questions'"));
    q.Open(true);
    std::int64_t n = q.Eof() ? -1 : std::stoll(q.AsString(1));
    q.Close();
    return n;
}

// Upper-case hexadecimal of bytes.
inline std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Number of open file descriptors of this process.
inline std::size_t OpenFiles() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace restoretest
