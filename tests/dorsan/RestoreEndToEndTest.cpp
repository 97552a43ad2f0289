// The restore's checks before its first statement and its safety copy, with the real dorsan program
// against a sandbox server of these tests' own (they stop it and change its settings). Wherever a
// restore is refused, the live database is compared with its state before (checksums, objects).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd.h"
#include "dorsan/MySQLEngine.h"
#include "dorsan/Texts.h"
#include "script/ScriptProcessor.h"
#include "archive/ArchiveTestUtil.h"
#include "archive/ZipFiles.h"

namespace dorsan {
namespace {

using namespace e2e;

// The sandbox script and the folder of this server (its pid file).
std::string Sandbox() { return std::string(std::getenv("DORSAN_SOURCE_DIR")) + "/scripts/mariadb-sandbox"; }
fs::path SandboxDir() { return std::getenv("DORSAN_TEST_SANDBOX_DIR"); }

// The message line the program writes for a dialog text (line breaks become blanks).
std::string Line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return Dialog(std::regex_replace(text, std::regex(" +"), " "));
}
std::string Squeezed(const std::string& line) { return std::regex_replace(line, std::regex(" +"), " "); }

// The script of a backup archive made by the program.
std::string ScriptOf(const App& app, const std::string& archive) {
    TempFolder out(false);
    EXPECT_TRUE(archive::ExtractAll(app.backups() / archive, out.root()).ok());
    return ReadFile(out.root() / (archive.substr(0, archive.size() - 4) + ".sql"));
}

// A database with sample data, the program's account on it and the program's own backup.
struct Restorable {
    std::unique_ptr<db::TMySQLConnection> root = testdb::ConnectRoot();
    std::string name = LumoraName();
    Account account{*root, UserName(), "Parola-R1", {"*.*"}};
    App app;
    std::string archive;
    std::string before;

    Restorable() {
        CreateSampleDatabase(*root, name);
        before = Fingerprint(*root, name);
        app.UseAccount(account.name(), account.password());
        archive = BackUp(app, name);
    }
    ~Restorable() {
        try {
            root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
        } catch (...) {
        }
    }
    // Changes the live data, so that a restore that ran would show.
    void Damage() {
        root->ExecSQL("DELETE FROM `" + name + "`.fatura WHERE id % 2 = 0");
        root->ExecSQL("UPDATE `" + name + "`.musteri SET sehir = 'Bozuk'");
    }
    std::vector<std::string> SafetyCopies() const {
        std::vector<std::string> copies;
        for (const auto& f : app.BackupFiles())
            if (f.find(texts::kSafetyCopyTag) != std::string::npos) copies.push_back(f);
        return copies;
    }
};

// ---- scripts that are refused before the first statement ------------------------------------------

// The program's database engine (as root), connected while the server gives every new session
// `setting` = `value`: the global setting is changed for the moment of the connect only.
std::unique_ptr<DatabaseEngine> EngineConnectedUnder(db::TMySQLConnection& root, const std::string& setting,
                                                     const std::string& value) {
    root.ExecSQL("SET @saved_global = @@global." + setting);
    root.ExecSQL("SET GLOBAL " + setting + " = " + value);
    std::unique_ptr<DatabaseEngine> engine = MakeMySQLEngine();
    ConnectionSettings settings;
    settings.host = testdb::Host();
    settings.port = testdb::Port();
    settings.user = "root";
    try {
        engine->Connect(settings);
    } catch (...) {
    }
    root.ExecSQL("SET GLOBAL " + setting + " = @saved_global");
    return engine;
}

// A job's session waits while the job works on files: the archive of one database read back before
// the next database's backup, the safety copy before a restore. On a server that ends sessions idle
// for a second, the program's session is still there after two.
TEST(RestoreChecks, TheProgramsSessionOutlastsAShortIdleLimit) {
    auto root = testdb::ConnectRoot();
    std::unique_ptr<DatabaseEngine> engine = EngineConnectedUnder(*root, "wait_timeout", "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_NO_THROW(engine->ExistingDatabase("mysql"));
}

// A server whose sessions start in ANSI_QUOTES mode (ANSI, ORACLE): the listing of the databases an
// all-databases backup takes still finds them.
TEST(RestoreChecks, TheBackupListingWorksInTheServersAnsiMode) {
    auto root = testdb::ConnectRoot();
    const std::string database = LumoraName();
    root->ExecSQL("CREATE DATABASE `" + database + "`");
    std::unique_ptr<DatabaseEngine> engine = EngineConnectedUnder(*root, "sql_mode", "'ANSI_QUOTES'");
    std::vector<std::string> names;
    EXPECT_NO_THROW(names = engine->ListBackupDatabases());
    EXPECT_NE(std::find(names.begin(), names.end(), database), names.end());
    root->ExecSQL("DROP DATABASE `" + database + "`");
}

TEST(RestoreChecks, IncompleteBackupIsRefusedAndNothingIsTouched) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    const std::string script = ScriptOf(r.app, r.archive);
    const std::size_t rows = script.find("INSERT INTO fatura");
    ASSERT_NE(rows, std::string::npos);
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"cut in the middle of a row", script.substr(0, rows + 200)},
        {"cut at the end of a line inside the rows", script.substr(0, script.find("\r\n", rows) + 2)},
        {"the closing lines missing", script.substr(0, script.rfind("/*!40101 SET CHARACTER_SET_CLIENT"))},
        {"half the script", script.substr(0, script.size() / 2)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = r.name + "_15012026_0930" + std::to_string(10 + n++) + "_042";
        const std::string cut = ArchiveOf(r.app, base, c.script);
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + cut});
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(run.lines, std::vector<std::string>{Line(texts::kIncompleteBackup)}) << run.err;
        EXPECT_EQ(Fingerprint(*r.root, r.name), damaged);
        EXPECT_TRUE(r.SafetyCopies().empty());
        for (const auto& f : r.app.BackupFiles()) EXPECT_EQ(f.find(".sql"), std::string::npos) << f;
    }
    // The whole script, zipped again under another name, restores.
    const std::string whole = ArchiveOf(r.app, r.name + "_15012026_093099_042", script);
    const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + whole});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Fingerprint(*r.root, r.name), r.before);
}

// Scripts the restore could not run as they stand: refused before anything is touched, with the
// reason on the next line. A DELIMITER command without a value splits, but the restore would
// report it as a failing statement after the database had been dropped.
TEST(RestoreChecks, ScriptThatDoesNotSplitIsRefused) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    const std::string script = ScriptOf(r.app, r.archive);
    const std::size_t rows = script.find("INSERT INTO fatura");
    ASSERT_NE(rows, std::string::npos);
    ASSERT_EQ(script[rows - 1], '\n');
    // The 1-based line of the rows, where each case puts its lines.
    const std::string at = std::to_string(std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(rows), '\n') + 1);
    const std::string late = std::to_string(std::count(script.begin(), script.end(), '\n') + 1);
    struct Case {
        const char* name;
        std::string inserted;  // before the rows
        std::string appended;  // at the end
        std::string reason;    // the message's second line (and the start of what follows, if `whole` is false)
        bool whole;
    };
    const std::string delimiter = std::string(script::kDelimiterWithoutValue);
    const Case cases[] = {
        {"a form feed outside any string: the lexer stops there", "SELECT \x0C 1;\r\n", "",
         "Parser: The unknown symbol $000C", false},
        {"a DELIMITER command without a value", "DELIMITER\r\n", "", texts::kScriptLine + at + ": " + delimiter, true},
        {"a quoted DELIMITER value not closed, and a DELIMITER of blanks at the end", "DELIMITER ';\r\n", "DELIMITER  \t",
         texts::kScriptLine + at + ": " + delimiter + "\r\n" + texts::kCommandErrors + "2", true},
        {"a DELIMITER command without a value after the closing lines", "", "DELIMITER\r\n",
         texts::kScriptLine + late + ": " + delimiter, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = script;
        bad.insert(rows, c.inserted);
        bad += c.appended;
        const std::string archive = ArchiveOf(r.app, r.name + "_15012026_0930" + std::to_string(20 + n++) + "_042", bad);
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(run.exitCode, 3) << run.err;
        ASSERT_EQ(run.lines.size(), 1u) << run.err;
        const std::string expected = Line(std::string(texts::kScriptUnreadable) + "\r\n" + c.reason);
        if (c.whole) {
            EXPECT_EQ(Squeezed(run.lines[0]), expected);
        } else {
            EXPECT_EQ(Squeezed(run.lines[0]).rfind(expected, 0), 0u) << run.lines[0];
        }
        EXPECT_EQ(Fingerprint(*r.root, r.name), damaged);
        EXPECT_TRUE(r.SafetyCopies().empty());
        for (const auto& f : r.app.BackupFiles()) EXPECT_EQ(f.find(".sql"), std::string::npos) << f;
    }
}

// ---- the server's packet limit --------------------------------------------------------------------

// Sets one of the server's global variables for the test (`value` as SQL) and puts its value back.
class GlobalSetting {
public:
    GlobalSetting(db::TMySQLConnection& root, const std::string& name, const std::string& value) : root_(root), name_(name) {
        old_ = Scalar(root_, "SELECT @@global." + name_);
        // A number goes back as a number, any other value as a string.
        if (old_.empty() || old_.find_first_not_of("0123456789") != std::string::npos) old_ = root_.QuoteString(old_);
        root_.ExecSQL("SET GLOBAL " + name_ + " = " + value);
    }
    ~GlobalSetting() {
        try {
            root_.ExecSQL("SET GLOBAL " + name_ + " = " + old_);
        } catch (...) {
        }
    }

private:
    db::TMySQLConnection& root_;
    std::string name_;
    std::string old_;
};

TEST(RestoreChecks, StatementLargerThanTheServersLimit) {
    Restorable r;
    // A row of 3 MB (a document scan, say), made while the limit is still the sandbox's.
    r.root->ExecSQL("CREATE TABLE `" + r.name + "`.belge (id INT PRIMARY KEY, icerik LONGBLOB)");
    r.root->ExecSQL("INSERT INTO `" + r.name + "`.belge VALUES (1, REPEAT('belge', 600000))");
    const std::string withDocument = Fingerprint(*r.root, r.name) +
                                     Scalar(*r.root, "CHECKSUM TABLE `" + r.name + "`.belge", 1);
    const std::string archive = BackUp(r.app, r.name);
    const std::string script = ScriptOf(r.app, archive);
    const std::size_t insert = script.find("INSERT INTO belge");
    ASSERT_NE(insert, std::string::npos);
    const std::size_t largest = script.find(";\r\n", insert) - insert;
    ASSERT_GT(largest, 3000000u);

    GlobalSetting limit(*r.root, "max_allowed_packet", std::to_string(1024 * 1024));
    r.root->ExecSQL("UPDATE `" + r.name + "`.belge SET icerik = 'eski'");
    const std::string changed = Fingerprint(*r.root, r.name) + Scalar(*r.root, "CHECKSUM TABLE `" + r.name + "`.belge", 1);
    {
        SCOPED_TRACE("an account that may not change the server's settings: refused, nothing touched");
        Account limited(*r.root, UserName() + "k", "Parola-R2", {"`" + r.name + "`.*", "mysql.*"});
        App app;
        app.UseAccount(limited.name(), limited.password());
        fs::copy_file(r.app.backups() / archive, app.backups() / archive);
        const RunResult run = app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(run.exitCode, 3) << run.err;
        const std::string needed = std::to_string((largest + 1 + 1023) / 1024 * 1024);
        EXPECT_EQ(run.lines, std::vector<std::string>{Line(texts::kPacketTooSmall + std::to_string(largest) +
                                                           texts::kPacketNeeded + needed + texts::kPacketEnd)})
            << run.err;
        EXPECT_NE(run.lines.at(0).find("max_allowed_packet"), std::string::npos);
        EXPECT_EQ(Fingerprint(*r.root, r.name) + Scalar(*r.root, "CHECKSUM TABLE `" + r.name + "`.belge", 1), changed);
        EXPECT_EQ(app.BackupFiles(), std::vector<std::string>{archive});
        EXPECT_EQ(Scalar(*r.root, "SELECT @@global.max_allowed_packet"), "1048576");
    }
    {
        SCOPED_TRACE("an account that may: the limit is raised for the run and put back");
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.lines.empty()) << run.err;
        EXPECT_EQ(Fingerprint(*r.root, r.name) + Scalar(*r.root, "CHECKSUM TABLE `" + r.name + "`.belge", 1), withDocument);
        EXPECT_EQ(Scalar(*r.root, "SELECT @@global.max_allowed_packet"), "1048576");
    }
}

// ---- the server's SQL mode ------------------------------------------------------------------------

// A server whose connections start in a SQL mode that changes how create texts are written and
// how literals are read: a backup made there restores, there and elsewhere, and a backup made
// elsewhere restores there.
TEST(RestoreSettings, TheServersSqlModeChangesNeitherBackupNorRestore) {
    Restorable r;
    r.root->ExecSQL("CREATE TABLE `" + r.name + "`.arsiv (id INT PRIMARY KEY, k CHAR(5), v VARCHAR(20)) ENGINE=MyISAM "
                    "COMMENT 'eski \\'kay\xC4\xB1t\\''");
    r.root->ExecSQL("INSERT INTO `" + r.name + "`.arsiv VALUES (1, 'a', 'x\\\\y\\'z\\\"w'), (2, NULL, '')");
    auto state = [&r] {
        std::string s = Fingerprint(*r.root, r.name);
        for (const char* table : {"musteri", "fatura", "arsiv"})
            s += Scalar(*r.root, std::string("SHOW CREATE TABLE `") + r.name + "`.`" + table + "`", 1) + "\n";
        s += Scalar(*r.root, "SELECT GROUP_CONCAT(HEX(k), ':', HEX(v) ORDER BY id) FROM `" + r.name + "`.arsiv");
        return s;
    };
    const std::string before = state();
    const std::string normal = BackUp(r.app, r.name);
    // What new connections start with.
    GlobalSetting mode(*r.root, "sql_mode", "'ANSI,NO_BACKSLASH_ESCAPES,NO_TABLE_OPTIONS,NO_KEY_OPTIONS,NO_FIELD_OPTIONS,"
                                            "PAD_CHAR_TO_FULL_LENGTH,EMPTY_STRING_IS_NULL'");
    const std::string there = BackUp(r.app, r.name);
    ASSERT_FALSE(there.empty());
    for (const std::string& archive : {there, normal}) {
        SCOPED_TRACE(archive);
        r.Damage();
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.lines.empty()) << run.err;
        EXPECT_EQ(state(), before);
    }
}

// ---- the safety copy ------------------------------------------------------------------------------

TEST(RestoreSafetyCopy, TheReplacedDatabaseIsBackedUpFirstAndRestoresItsState) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + r.archive});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.lines.empty()) << run.err;
    EXPECT_EQ(Fingerprint(*r.root, r.name), r.before);
    const auto copies = r.SafetyCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(std::regex_match(copies[0], std::regex(r.name + R"(_geri_yukleme_oncesi_\d{8}_\d{6}_\d{3}\.zip)"))) << copies[0];
    const auto entries = archive::Entries(r.app.backups() / copies[0]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, copies[0].substr(0, copies[0].size() - 4) + ".sql");
    // The copy is an archive like any backup: restoring it brings back the state it was taken in.
    const RunResult back = r.app.Run({"-E", "-R", "-T", "-L" + copies[0]});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(Fingerprint(*r.root, r.name), damaged);
}

TEST(RestoreSafetyCopy, TurnedOffByTheEnvironment) {
    Restorable r;
    r.Damage();
    r.app.SetEnv("DORSAN_RESTORE_SAFETY_COPY=0");
    const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + r.archive});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Fingerprint(*r.root, r.name), r.before);
    EXPECT_EQ(r.app.BackupFiles(), std::vector<std::string>{r.archive});
}

TEST(RestoreSafetyCopy, ACopyThatCannotBeMadeIsReportedAndTheRestoreGoesOn) {
    Restorable r;
    // A damaged table: its index file overwritten while the server had it closed.
    r.root->ExecSQL("CREATE TABLE `" + r.name + "`.arsiv (id INT PRIMARY KEY, v VARCHAR(20)) ENGINE=MyISAM");
    r.root->ExecSQL("INSERT INTO `" + r.name + "`.arsiv VALUES (1, 'a'), (2, 'b')");
    r.root->ExecSQL("FLUSH TABLES");
    const std::string datadir = Scalar(*r.root, "SELECT @@datadir");
    {
        std::ofstream index(fs::path(datadir) / r.name / "arsiv.MYI", std::ios::binary | std::ios::trunc);
        index << std::string(1024, '\x5A');
    }
    const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + r.archive});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.err;
    EXPECT_EQ(Squeezed(run.lines[0]).rfind(Line(texts::kSafetyCopyFailed + r.name) + " ", 0), 0u) << run.lines[0];
    EXPECT_NE(run.lines[0].find("arsiv"), std::string::npos) << run.lines[0];
    // The restore repaired the database; the failed copy left nothing behind.
    EXPECT_EQ(Fingerprint(*r.root, r.name), r.before);
    EXPECT_EQ(r.app.BackupFiles(), std::vector<std::string>{r.archive});
}

// ---- a server lost in the middle of a restore ----------------------------------------------------

// The first column of every row of a query.
std::vector<std::string> Column(db::TMySQLConnection& con, const std::string& sql) {
    db::TMySQLQuery q(con);
    q.SetSQL(std::string(sql));
    q.Open(true);
    std::vector<std::string> values;
    for (; !q.Eof(); q.Next()) values.push_back(q.AsString(0));
    return values;
}

// Waits until the server runs a statement that begins with `sql`.
bool WaitForStatement(db::TMySQLConnection& root, const std::string& sql) {
    for (int i = 0; i < 600; ++i) {
        if (Scalar(root, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '" + sql + "%'") != "0") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(RestoreSafetyCopy, ServerKilledMidRestore) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    // The program's own backup, with a long statement just after the database was recreated.
    std::string script = ScriptOf(r.app, r.archive);
    const std::string use = "USE " + r.name + ";\r\n";
    ASSERT_NE(script.find(use), std::string::npos);
    script.insert(script.find(use) + use.size(), "SELECT SLEEP(60);\r\n");
    const std::string slow = ArchiveOf(r.app, r.name + "_15012026_093012_042", script);

    const pid_t dorsan = r.app.Start({"-E", "-R", "-T", "-L" + slow});
    ASSERT_TRUE(WaitForStatement(*r.root, "SELECT SLEEP(60)"));
    const pid_t server = std::stoi(ReadFile(SandboxDir() / "mysqld.pid"));
    ASSERT_EQ(kill(server, SIGKILL), 0);
    const RunResult run = r.app.Wait(dorsan);
    for (int i = 0; i < 600 && kill(server, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(std::system((Quote(Sandbox()) + " start --port " + std::to_string(testdb::Port()) + " --dir " +
                           Quote(SandboxDir().string()) + " > /dev/null")
                              .c_str()),
              0);

    const auto copies = r.SafetyCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.err;
    // "Connection lost during the restore", the client library's reason, and where the previous
    // state is.
    EXPECT_EQ(Squeezed(run.lines[0]).rfind(Line(texts::kConnectionLost) + " ", 0), 0u) << run.lines[0];
    EXPECT_NE(run.lines[0].find(std::string(texts::kSafetyCopyNamed) + (r.app.backups() / copies[0]).string()), std::string::npos)
        << run.lines[0];

    // The database was dropped and recreated empty; the safety copy brings back what it held.
    r.root->Disconnect();
    r.root->Connect();
    EXPECT_EQ(Scalar(*r.root, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + r.name + "'"), "0");
    const RunResult back = r.app.Run({"-E", "-R", "-T", "-L" + copies[0]});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(Fingerprint(*r.root, r.name), damaged);
}


// ---- archives: only the script entry is read, nothing is written -------------------------------

// Little-endian fields of a zip file.
std::uint32_t Read32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
void Write32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Offsets of the first local header's and the first central directory entry's fields.
constexpr std::size_t kLocalCrc = 14, kLocalSize = 22, kCentralCrc = 16, kCentralSize = 24;
std::size_t CentralEntry(const std::string& b) { return b.rfind(std::string("PK\x01\x02", 4)); }

TEST(RestoreArchives, DamagedArchivesAreRefusedAndNothingIsTouched) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    const std::string bytes = ReadFile(r.app.backups() / r.archive);
    ASSERT_EQ(bytes.compare(0, 4, std::string("PK\x03\x04", 4)), 0);
    const std::string script = ScriptOf(r.app, r.archive);
    struct Case {
        const char* name;
        std::function<void(const fs::path& zip)> make;
        std::string reason;  // the start of the message's second line
    };
    const Case cases[] = {
        {"truncated", [&](const fs::path& zip) { WriteFile(zip, bytes.substr(0, bytes.size() / 2)); }, texts::kArchiveDamaged},
        {"corrupted data",
         [&](const fs::path& zip) {
             std::string b = bytes;
             for (std::size_t i = 200; i < 1200; ++i) b[i] = static_cast<char>(b[i] ^ 0x5A);
             WriteFile(zip, b);
         },
         texts::kArchiveDamaged},
        {"checksum that does not match",
         [&](const fs::path& zip) {
             std::string b = bytes;
             const std::size_t central = CentralEntry(b);
             Write32(b, kLocalCrc, Read32(b, kLocalCrc) ^ 0x01010101u);
             Write32(b, central + kCentralCrc, Read32(b, central + kCentralCrc) ^ 0x01010101u);
             WriteFile(zip, b);
         },
         texts::kArchiveDamaged},
        {"encrypted",
         [&](const fs::path& zip) {
             ASSERT_TRUE(archive::AddEntry(zip, zip.stem().string() + ".sql", script, {false, "gizli"}).ok());
         },
         texts::kEntryEncrypted},
        {"inflates far past its declared size",
         [&](const fs::path& zip) {
             // 64 MiB of a comment line that compresses to almost nothing, recorded as 1000 bytes.
             const std::string big = "-- " + std::string(64 << 20, 'x') + "\r\n" + script;
             const fs::path tmp = zip.parent_path().parent_path() / "big.zip";
             ASSERT_TRUE(archive::AddEntry(tmp, zip.stem().string() + ".sql", big).ok());
             std::string b = ReadFile(tmp);
             fs::remove(tmp);
             const std::size_t central = CentralEntry(b);
             Write32(b, kLocalSize, 1000);
             Write32(b, central + kCentralSize, 1000);
             WriteFile(zip, b);
         },
         texts::kEntryTooLarge},
        {"the script twice under one name",
         [&](const fs::path& zip) {
             const std::string entry = zip.stem().string() + ".sql";
             ASSERT_TRUE(archive::AddEntry(zip, entry, script).ok());
             ASSERT_TRUE(archive::AddEntry(zip, "eski/" + entry, "DROP DATABASE `" + r.name + "`;\r\n").ok());
         },
         texts::kEntryDuplicated},
        {"the script twice under exactly its name",
         [&](const fs::path& zip) {
             const std::string entry = zip.stem().string() + ".sql", other = zip.stem().string() + ".sqx";
             ASSERT_TRUE(archive::AddEntry(zip, entry, script).ok());
             ASSERT_TRUE(archive::AddEntry(zip, other, "DROP DATABASE `" + r.name + "`;\r\n").ok());
             std::string b = ReadFile(zip);
             ASSERT_EQ(archive::testing::RenameEntry(b, other, entry), 2);
             WriteFile(zip, b);
         },
         texts::kEntryDuplicated},
        {"no script", [&](const fs::path& zip) { ASSERT_TRUE(archive::AddEntry(zip, "baska.sql", script).ok()); },
         texts::kEntryMissing},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each beside the backup folder under the backup's own name (its entry's name).
        const std::string folder = "bozuk" + std::to_string(n++);
        fs::create_directories(r.app.root() / folder);
        c.make(r.app.root() / folder / r.archive);
        const auto filesBefore = r.app.BackupFiles();
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L../" + folder + "/" + r.archive});
        EXPECT_EQ(run.exitCode, 3) << run.err;
        ASSERT_EQ(run.lines.size(), 1u) << run.err;
        EXPECT_EQ(Squeezed(run.lines[0]).rfind(Line(std::string(texts::kExtractFailed) + "\r\n" + c.reason), 0), 0u)
            << run.lines[0];
        EXPECT_EQ(Fingerprint(*r.root, r.name), damaged);
        EXPECT_EQ(r.app.BackupFiles(), filesBefore);
    }
}

TEST(RestoreArchives, OnlyTheScriptEntryIsReadAndNoOtherFileIsWritten) {
    Restorable r;
    const std::string script = ScriptOf(r.app, r.archive);
    // Another backup in the folder, which an entry of the same name must not replace.
    const std::string other = r.name + "_01012026_080000_000.zip";
    fs::copy_file(r.app.backups() / r.archive, r.app.backups() / other);
    const std::string otherBytes = ReadFile(r.app.backups() / other);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;  // "" stands for the script's name
    };
    const Case cases[] = {
        {"an entry named like an existing archive", {{other, "21 bytes of nothing.."}, {"", script}}},
        {"two entries", {{"", script}, {"notlar.txt", "not a script"}}},
        {"a path entry", {{"../../disarida/", ""}, {"../../disarida/SCRIPT", script}}},
    };
    int n = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.Damage();
        const std::string base = r.name + "_15012026_0930" + std::to_string(n++) + "_042";
        for (auto [entry, data] : c.entries) {
            if (entry.empty()) entry = base + ".sql";
            if (const auto at = entry.find("SCRIPT"); at != std::string::npos) entry.replace(at, 6, base + ".sql");
            ASSERT_TRUE(archive::AddEntry(r.app.backups() / (base + ".zip"), entry, data).ok());
        }
        const RunResult run = r.app.Run({"-E", "-R", "-T", "-L" + base + ".zip"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Fingerprint(*r.root, r.name), r.before);
        EXPECT_EQ(ReadFile(r.app.backups() / other), otherBytes);
        for (const auto& f : r.app.BackupFiles())
            EXPECT_TRUE(f.size() > 4 && f.substr(f.size() - 4) == ".zip") << f;
        EXPECT_FALSE(fs::exists(r.app.root().parent_path() / "disarida"));
        EXPECT_FALSE(fs::exists(r.app.root() / "disarida"));
    }
}

// Ended by SIGTERM while the safety copy is being written (its table held by a lock) and while the
// statements run: nothing but archives is left, a safety copy only once it was whole.
TEST(RestoreArchives, TerminatedMidRestoreLeavesNoFileBehind) {
    Restorable r;
    r.Damage();
    const std::string damaged = Fingerprint(*r.root, r.name);
    std::string script = ScriptOf(r.app, r.archive);
    const std::string use = "USE " + r.name + ";\r\n";
    ASSERT_NE(script.find(use), std::string::npos);
    script.insert(script.find(use) + use.size(), "SELECT SLEEP(60);\r\n");
    const std::string slow = ArchiveOf(r.app, r.name + "_15012026_093013_042", script);
    auto locker = testdb::ConnectRoot();
    struct Case {
        const char* name;
        std::function<void()> hold;     // before the run
        std::string waitFor;            // the processlist shows it when the run is where it is to end
        std::function<void()> release;  // after the run
        std::size_t safetyCopies;
        std::string state;              // the database's fingerprint afterwards
    };
    const Case cases[] = {
        {"while the safety copy is written",
         [&] { locker->ExecSQL("LOCK TABLES `" + r.name + "`.fatura WRITE"); },
         "DB = '" + r.name + "' AND STATE = 'Waiting for table metadata lock'", [&] { locker->ExecSQL("UNLOCK TABLES"); }, 0, damaged},
        {"while the statements run", [] {}, "INFO LIKE 'SELECT SLEEP(60)%'",
         [&] {
             // The server goes on sleeping for the connection that went away: end that statement.
             for (const std::string& id :
                  Column(*r.root, "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(60)%'"))
                 r.root->ExecSQL("KILL QUERY " + id);
         },
         1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold();
        const pid_t dorsan = r.app.Start({"-E", "-R", "-T", "-L" + slow});
        bool reached = false;
        for (int i = 0; i < 600 && !reached; ++i) {
            reached = Scalar(*r.root, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE " + c.waitFor) != "0";
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(reached);
        ASSERT_EQ(kill(dorsan, SIGTERM), 0);
        const RunResult run = r.app.Wait(dorsan);
        c.release();
        EXPECT_EQ(run.signal, SIGTERM) << run.err;
        // The archives and a whole safety copy, nothing else: no script, no temporary file.
        const auto files = r.app.BackupFiles();
        EXPECT_EQ(files.size(), 2 + c.safetyCopies) << ::testing::PrintToString(files);
        EXPECT_EQ(r.SafetyCopies().size(), c.safetyCopies);
        for (const auto& f : files) EXPECT_TRUE(f[0] != '.' && f.substr(f.size() - 4) == ".zip") << f;
        for (const auto& e : fs::directory_iterator(r.app.root()))
            EXPECT_TRUE(e.path().filename() == "dorsan" || e.path().filename() == "Yedekler" || e.path().filename() == "Logs" ||
                        e.path().filename() == "stderr.txt")
                << e.path();
        if (!c.state.empty()) {
            EXPECT_EQ(Fingerprint(*r.root, r.name), c.state);
        }
    }
}

}  // namespace
}  // namespace dorsan
