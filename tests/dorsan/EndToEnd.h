// The real dorsan program against a sandbox server, for the end-to-end tests: an application
// folder (the program with Yedekler/ and Logs/ beside it), an account for it made by root, and a
// run without a display, so its messages come as lines on standard error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "codec/CredentialCodec.h"
#include "common/TestDb.h"
#include "archive/ZipFiles.h"

namespace dorsan::e2e {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RunResult {
    int exitCode = -1;
    int signal = 0;  // the signal that ended the program, 0 when it ended by itself
    std::string err;
    // The dialog lines the program wrote (Qt's own notes left out).
    std::vector<std::string> lines;
};

// A database account for the program, made by root and dropped at the end.
class Account {
public:
    Account(db::TMySQLConnection& root, std::string name, std::string password, const std::vector<std::string>& grants)
        : root_(root), name_(std::move(name)), password_(std::move(password)) {
        for (const char* host : {"%", "127.0.0.1", "localhost"}) {
            const std::string who = "'" + name_ + "'@'" + host + "'";
            root_.ExecSQL("DROP USER IF EXISTS " + who);
            root_.ExecSQL("CREATE USER " + who + " IDENTIFIED BY '" + password_ + "'");
            for (const auto& on : grants) root_.ExecSQL("GRANT ALL PRIVILEGES ON " + on + " TO " + who);
        }
    }
    ~Account() {
        try {
            for (const char* host : {"%", "127.0.0.1", "localhost"}) root_.ExecSQL("DROP USER IF EXISTS '" + name_ + "'@'" + host + "'");
        } catch (...) {
        }
    }
    const std::string& name() const { return name_; }
    const std::string& password() const { return password_; }

private:
    db::TMySQLConnection& root_;
    std::string name_, password_;
};

// An application folder with a copy of the program.
class App {
public:
    App() {
        fs::copy_file(DORSAN_EXE, folder_.root() / "dorsan");
        fs::permissions(folder_.root() / "dorsan", fs::perms::owner_all, fs::perm_options::add);
    }
    fs::path root() const { return folder_.root(); }
    fs::path backups() const { return folder_.backups(); }
    fs::path logs() const { return folder_.logs(); }

    void UseAccount(const std::string& user, const std::string& password) {
        user_ = user;
        storedPassword_ = codec::Encode(password);
    }
    void UsePort(int port) { port_ = port; }

    // Another environment setting for the program (NAME=value).
    void SetEnv(const std::string& assignment) { env_ += " " + Quote(assignment); }

    RunResult Run(const std::vector<std::string>& args) const {
        const int status = std::system(Command(args, false).c_str());
        return Result(status);
    }

    // Runs the program `count` times at the same moment with the same parameters.
    std::vector<RunResult> RunTogether(const std::vector<std::string>& args, int count) const {
        std::vector<pid_t> pids;
        for (int i = 0; i < count; ++i) pids.push_back(Start(args, "stderr" + std::to_string(i) + ".txt"));
        std::vector<RunResult> results;
        for (int i = 0; i < count; ++i) results.push_back(Wait(pids[static_cast<std::size_t>(i)], "stderr" + std::to_string(i) + ".txt"));
        return results;
    }

    // Starts the program in the background; its process id (the program itself, not a shell).
    pid_t Start(const std::vector<std::string>& args, const std::string& errFile = "stderr.txt") const {
        const std::string cmd = Command(args, true, errFile);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // Waits for a program started with Start.
    RunResult Wait(pid_t pid, const std::string& errFile = "stderr.txt") const {
        int status = 0;
        waitpid(pid, &status, 0);
        return Result(status, errFile);
    }

    // The shell command that runs the program: under a time limit, or as the shell's own process
    // (`background`, so that its process id is the program's).
    std::string Command(const std::vector<std::string>& args, bool background, const std::string& errFile = "stderr.txt") const {
        std::string cmd = "cd " + Quote(root().string()) + " && " + (background ? "exec " : "") +
                          "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" + " DORSAN_DB_HOST=" + testdb::Host() +
                          " DORSAN_DB_PORT=" + std::to_string(port_ ? port_ : testdb::Port()) + " DORSAN_DB_USER=" + Quote(user_) +
                          " DORSAN_DB_PASSWORD=" + Quote(storedPassword_) + env_ + (background ? " ./dorsan" : " timeout 300 ./dorsan");
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " 2> " + Quote((root() / errFile).string());
        return cmd;
    }

    RunResult Result(int status, const std::string& errFile = "stderr.txt") const {
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.err = ReadFile(root() / errFile);
        std::size_t start = 0;
        while (start < r.err.size()) {
            auto end = r.err.find('\n', start);
            if (end == std::string::npos) end = r.err.size();
            const std::string line = r.err.substr(start, end - start);
            if (line.rfind("Dorsan | ", 0) == 0) r.lines.push_back(line);
            start = end + 1;
        }
        return r;
    }

    std::vector<std::string> BackupFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(backups())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempFolder folder_;
    std::string user_ = "nobody";
    std::string storedPassword_ = codec::Encode("x");
    int port_ = 0;
    std::string env_;
};

inline std::string Dialog(const std::string& text) { return "Dorsan | Dikkat! | " + text; }

// Sample business data: customers with Turkish names, invoices referring to them, a view, a
// procedure, a function and a trigger that keeps a balance.
inline void CreateSampleDatabase(db::TMySQLConnection& root, const std::string& name) {
    root.ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
    root.ExecSQL("CREATE DATABASE `" + name + "` DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci");
    root.SetCurrentDatabase(name);
    root.ExecSQL(
        "CREATE TABLE musteri (id INT PRIMARY KEY AUTO_INCREMENT, ad VARCHAR(80) NOT NULL, sehir VARCHAR(40), "
        "bakiye DECIMAL(12,2) NOT NULL DEFAULT 0, notlar TEXT, kayit DATETIME) ENGINE=InnoDB");
    root.ExecSQL(
        "CREATE TABLE fatura (id INT PRIMARY KEY AUTO_INCREMENT, musteri_id INT NOT NULL, tutar DECIMAL(12,2) NOT NULL, "
        "tarih DATE, FOREIGN KEY (musteri_id) REFERENCES musteri(id)) ENGINE=InnoDB");
    root.ExecSQL(std::string("INSERT INTO musteri (ad, sehir, notlar, kayit) VALUES ") +
                 "('Şükrü Öztürk', 'İstanbul', 'ilk müşteri; \\'tırnak\\' ve \\\\ ters bölü', '2026-01-15 09:30:05'), "
                 "('Ayşe Çelik', 'İzmir', NULL, '2026-01-16 10:00:00'), "
                 "('Gökhan Ünal', 'Ankara', 'satır1\\nsatır2', NULL)");
    for (int i = 0; i < 120; ++i) {
        root.ExecSQL("INSERT INTO fatura (musteri_id, tutar, tarih) VALUES (" + std::to_string(1 + i % 3) + ", " +
                     std::to_string(10 + i) + ".25, '2026-02-" + std::to_string(1 + i % 28) + "')");
    }
    root.ExecSQL("CREATE VIEW musteri_ozet AS SELECT m.ad, COUNT(f.id) AS adet FROM musteri m LEFT JOIN fatura f ON f.musteri_id = m.id GROUP BY m.ad");
    root.ExecSQL("CREATE PROCEDURE fatura_say(OUT n INT) BEGIN SELECT COUNT(*) INTO n FROM fatura; END");
    root.ExecSQL("CREATE FUNCTION kdv(t DECIMAL(12,2)) RETURNS DECIMAL(12,2) DETERMINISTIC RETURN t * 0.20");
    root.ExecSQL(
        "CREATE TRIGGER fatura_bakiye AFTER INSERT ON fatura FOR EACH ROW "
        "UPDATE musteri SET bakiye = bakiye + NEW.tutar WHERE id = NEW.musteri_id");
    root.ExecSQL("INSERT INTO fatura (musteri_id, tutar, tarih) VALUES (2, 99.50, '2026-03-01')");
    root.SetCurrentDatabase("mysql");
}

inline std::string Scalar(db::TMySQLConnection& con, const std::string& sql, std::size_t column = 0) {
    db::TMySQLQuery q(con);
    q.SetSQL(std::string(sql));
    q.Open(true);
    return q.Eof() ? std::string("<none>") : q.AsString(column);
}

// Everything that a restore must bring back, as one text.
inline std::string Fingerprint(db::TMySQLConnection& con, const std::string& database) {
    std::string out;
    for (const char* table : {"musteri", "fatura"}) {
        out += std::string(table) + "=" + Scalar(con, "CHECKSUM TABLE `" + database + "`.`" + table + "`", 1) + ";";
    }
    out += "rows=" + Scalar(con, "SELECT COUNT(*) FROM `" + database + "`.fatura") + ";";
    out += "names=" + Scalar(con, "SELECT GROUP_CONCAT(ad ORDER BY id SEPARATOR '|') FROM `" + database + "`.musteri") + ";";
    out += "view=" + Scalar(con, "SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA='" + database + "'") + ";";
    out += "routines=" +
           Scalar(con, "SELECT GROUP_CONCAT(ROUTINE_NAME ORDER BY ROUTINE_NAME) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA='" +
                           database + "'") +
           ";";
    out += "triggers=" +
           Scalar(con, "SELECT GROUP_CONCAT(TRIGGER_NAME) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA='" + database + "'") +
           ";";
    return out;
}

// A database name of the form lumora_<tag>, unique per test.
inline std::string LumoraName() { return "lumora_e" + std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000000); }

inline std::string UserName() { return "u" + std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000000); }

// Backs `database` up with the program and returns the archive's file name.
inline std::string BackUp(const App& app, const std::string& database) {
    const std::vector<std::string> before = app.BackupFiles();
    const RunResult r = app.Run({"-E", "-B", "-D" + database, "-Lx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::regex stamped(R"(_\d{8}_\d{6}_\d{3}\.zip)");
    for (const auto& f : app.BackupFiles())
        if (f.rfind(database + "_", 0) == 0 && std::regex_match(f.substr(database.size()), stamped) &&
            std::find(before.begin(), before.end(), f) == before.end())
            return f;
    ADD_FAILURE() << "no archive for " << database << ": " << r.err;
    return {};
}

// Writes an archive of one entry (the script named after the archive) into the backup folder.
inline std::string ArchiveOf(const App& app, const std::string& base, const std::string& script) {
    WriteFile(app.root() / (base + ".sql"), script);
    EXPECT_TRUE(archive::AddFile(app.backups() / (base + ".zip"), app.root() / (base + ".sql")).ok());
    fs::remove(app.root() / (base + ".sql"));
    return base + ".zip";
}

}  // namespace dorsan::e2e
