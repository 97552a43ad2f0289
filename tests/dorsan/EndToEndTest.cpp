// The real dorsan program against the sandbox server: each test lays out an application folder
// (the program with Yedekler/ and Logs/ beside it), gives it a tervana_net-like account through
// the environment and runs it without a display, so its messages come as lines on standard error.
#include <gtest/gtest.h>

#include <unistd.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "archive/EntryReader.h"
#include "archive/ZipFiles.h"
#include "common/SmallFileSystem.h"
#include "dorsan/Texts.h"

namespace dorsan {
namespace {

using namespace e2e;

// The tail an archive name has after the database name: eight digits, six digits, three digits and
// ".zip", as in "_15012026_093005_042.zip". It is used with regex_match on the name with its
// prefix cut off, so the whole tail must fit; anything between the database name and the stamp
// fails the match.
const std::regex kStamped(R"(_\d{8}_\d{6}_\d{3}\.zip)");

// ---- backup -------------------------------------------------------------------------------------

TEST(DorsanProgram, BackupOfOneDatabase) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    CreateSampleDatabase(*root, name);
    Account account(*root, UserName(), "Parola-1", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());

    // "-D" carries the database name in the same argument. "-Lx" has to be there even for a
    // backup: the "location" case further down passes a bare "x" instead and is turned away with
    // exit code 1.
    const RunResult r = app.Run({"-E", "-B", "-D" + name, "-Lx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With "-E" a successful run prints nothing, so any line on standard error counts as a
    // failure. The "-H" restore further down does report its success.
    EXPECT_TRUE(r.lines.empty()) << r.err;
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 1u) << r.err;
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test. The same idiom is used throughout for messages and file names.
    EXPECT_EQ(files[0].rfind(name, 0), 0u) << files[0];
    EXPECT_TRUE(std::regex_match(files[0].substr(name.size()), kStamped)) << files[0];
    const auto entries = archive::Entries(app.backups() / files[0]);
    ASSERT_EQ(entries.size(), 1u);
    // Dropping the four characters of ".zip" and adding ".sql" gives the entry's name. The restore
    // depends on this pairing: an archive whose entry has another name is refused, as
    // RestoreStatementFailures shows.
    EXPECT_EQ(entries[0].name, files[0].substr(0, files[0].size() - 4) + ".sql");
    // Method 8 is deflate in the ZIP format; a merely stored entry would have method 0.
    EXPECT_EQ(entries[0].method, 8);
    // The script holds the tables, the rows, the routines, the trigger and the view.
    ASSERT_TRUE(archive::ExtractAll(app.backups() / files[0], app.root()).ok());
    const std::string script = ReadFile(app.root() / entries[0].name);
    // Besides the object names, the list has a customer name with Turkish letters. It is found
    // only if the text came through the connection and the dump as the same UTF-8 bytes that this
    // source file holds.
    for (const char* needle : {"CREATE TABLE", "musteri", "fatura", "Şükrü Öztürk", "fatura_say", "kdv", "fatura_bakiye",
                               "musteri_ozet"}) {
        EXPECT_NE(script.find(needle), std::string::npos) << needle;
    }
    // The backup's dump settings: keys disabled around each table's rows, rows in BEGIN/COMMIT
    // groups.
    for (const char* needle : {"/*!40000 ALTER TABLE fatura DISABLE KEYS */;\r\nBEGIN;\r\nINSERT INTO fatura",
                               ");\r\nCOMMIT;\r\n/*!40000 ALTER TABLE fatura ENABLE KEYS */;\r\n"}) {
        // These needles run across line ends, so they fix the order of the statements and the CR
        // LF endings as well as the presence of the text.
        EXPECT_NE(script.find(needle), std::string::npos) << needle;
    }
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, BackupOfAllLumoraDatabases) {
    auto root = testdb::ConnectRoot();
    // The three names try out the filter behind "-T": "lumora_a" begins with the word, "xlumora_b"
    // only contains it and "other" lacks it. Two archives are expected, so the word may stand
    // anywhere in the name. The names are fixed, hence the DROP IF EXISTS for whatever an earlier
    // run left.
    for (const char* db : {"lumora_a", "xlumora_b", "other"}) {
        root->ExecSQL(std::string("DROP DATABASE IF EXISTS ") + db);
        root->ExecSQL(std::string("CREATE DATABASE ") + db);
        root->ExecSQL(std::string("CREATE TABLE ") + db + ".t (id INT PRIMARY KEY, v VARCHAR(20))");
        // Each database stores its own name as a row value, so the script can be checked later for
        // data from the right database and not just for the right file name.
        root->ExecSQL(std::string("INSERT INTO ") + db + ".t VALUES (1, '" + db + "')");
    }
    // The account sees only these three databases, so databases of tests running beside this
    // one stay out of the list.
    Account account(*root, UserName(), "Parola-2", {"lumora_a.*", "xlumora_b.*", "other.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const RunResult r = app.Run({"-E", "-B", "-T", "-Lx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 2u) << r.err;
    // The indexed checks need BackupFiles to list the names in sorted order, "lumora_a_" ahead of
    // "xlumora_b_".
    EXPECT_EQ(files[0].rfind("lumora_a_", 0), 0u);
    EXPECT_EQ(files[1].rfind("xlumora_b_", 0), 0u);
    for (const auto& f : files) {
        const auto entries = archive::Entries(app.backups() / f);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, f.substr(0, f.size() - 4) + ".sql");
        ASSERT_TRUE(archive::ExtractAll(app.backups() / f, app.root()).ok());
        // Cuts the archive name at its second underscore to get the database name back. In
        // "lumora_a_15012026..." the underscores are at 6 and 8, so substr(0, 8) gives "lumora_a".
        // This works only for database names with exactly one underscore.
        const std::string db = f.substr(0, f.find('_', f.find('_') + 1));
        EXPECT_NE(ReadFile(app.root() / entries[0].name).find("'" + db + "'"), std::string::npos) << f;
    }
    for (const char* db : {"lumora_a", "xlumora_b", "other"}) root->ExecSQL(std::string("DROP DATABASE ") + db);
}

TEST(DorsanProgram, BackupOfTheSystemDatabaseName) {
    // The name is emptied before connecting, so the dump runs without a current database; the
    // dump writer's trigger listing works on the current database and the server refuses it
    // (1046, not one of the known codes). The run stops with the server's text in the error box,
    // the automatic job ends with the run's code, and nothing is left in the backup folder: the
    // loose script ("mysql_" + time stamp) is deleted when the window goes.
    auto root = testdb::ConnectRoot();
    Account account(*root, UserName(), "Parola-3", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const RunResult r = app.Run({"-E", "-B", "-Dmysql", "-Lx"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.err;
    EXPECT_EQ(r.lines[0], "Dorsan | No database selected");
    EXPECT_TRUE(app.BackupFiles().empty());
}

// ---- parameters and connection failures ---------------------------------------------------------

struct FailureCase {
    // Not just a label: the loop compares it with "wrong password" and "server not running" to
    // decide on the password and the port. Renaming one of those two cases changes what it tests.
    std::string name;
    std::vector<std::string> args;
    // The text as the program defines it, line breaks included; the loop folds it into the
    // one-line form before comparing.
    std::string message;
    // In this table 1 stands for arguments refused up front, and 2 for a run that got as far as
    // the server and could not connect or find the database.
    int exitCode;
};

TEST(DorsanProgram, RejectedParametersAndConnectionFailures) {
    auto root = testdb::ConnectRoot();
    Account account(*root, UserName(), "Parola-4", {"*.*"});
    const std::string wrongPassword = "__wrong__";
    // The first four cases fail on the arguments alone: none at all, a lower-case switch, "-T"
    // with something attached, and a last argument without "-L". The other three have valid
    // arguments and fail at the server, so the account must really exist for "unknown database" to
    // get past the login.
    const FailureCase cases[] = {
        {"no parameters", {}, texts::kParam1, 1},
        {"lower case", {"-e", "-B", "-Dx", "-Lx"}, texts::kParam1, 1},
        {"-Tx", {"-E", "-B", "-Tx", "-Lx"}, texts::kParam3, 1},
        {"location", {"-E", "-B", "-T", "x"}, texts::kParam4, 1},
        {"unknown database", {"-E", "-B", "-Dmissing_db_dorsan", "-Lx"}, "'MySQL' sunucusu üzerinde veri tabanı bulunamadı.", 2},
        {"wrong password", {"-E", "-B", "-Dmysql", "-Lx"}, "'Kullanıcı Adı' ya da 'Parola' hatalı veya  kullanıcının erişim hakkı yok.", 2},
        {"server not running",
         {"-E", "-B", "-Dmysql", "-Lx"},
         "'MySQL' sunucusu ile bağlantı kurulamıyor, Sunucu ayarlarını kontrol edip tekrar deneyiniz.",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application folder for each case, so the check for an empty backup folder at the
        // end speaks for this run alone.
        App app;
        app.UseAccount(account.name(), c.name == "wrong password" ? wrongPassword : account.password());
        // Set after UseAccount, so the account stays valid and only the port is wrong. Nothing is
        // expected to listen on port 1, so the connection itself fails.
        if (c.name == "server not running") app.UsePort(1);
        const RunResult r = app.Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        std::string expected = c.message;
        // Folds the message the way the program prints it. CR LF first turns into two blanks, then
        // each run of blanks shrinks to one: "a\r\nb" becomes "a  b" and then "a b". The printed
        // line is squeezed too, because some messages contain a double blank of their own.
        for (auto& ch : expected)
            if (ch == '\r' || ch == '\n') ch = ' ';
        expected = std::regex_replace(expected, std::regex(" +"), " ");
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        // Line breaks of a message become single blanks on the line.
        EXPECT_EQ(std::regex_replace(r.lines[0], std::regex(" +"), " "), std::regex_replace(Dialog(expected), std::regex(" +"), " "));
        EXPECT_TRUE(app.BackupFiles().empty());
    }
}

// ---- restore failures that stop before the database -----------------------------------------------

TEST(DorsanProgram, RestoreOfBadSelections) {
    auto root = testdb::ConnectRoot();
    Account account(*root, UserName(), "Parola-5", {"*.*"});
    struct Case {
        std::string name;
        std::function<std::string(App&)> prepare;  // returns the -L name
        std::string message;  // the whole message, or its first line when a reason follows
        std::string reason;   // the start of the reason's line (none when empty)
    };
    // Each prepare function runs in the loop against that case's own App, puts its file in place
    // and returns the name to attach to "-L". An empty return leaves a bare "-L", which is the
    // empty selection.
    const Case cases[] = {
        {"empty selection", [](App&) { return std::string(); }, texts::kNoSelection, ""},
        {"text file named .zip",
         [](App& a) {
             // The name follows the pattern of a real backup, so only the content can be the
             // reason for the refusal.
             WriteFile(a.backups() / "lumora_db_15012026_093005_042.zip", "not a zip\n");
             return std::string("lumora_db_15012026_093005_042.zip");
         },
         texts::kNotZip, ""},
        {"truncated zip",
         [](App& a) {
             std::string s;
             for (int i = 0; i < 4000; ++i) s += "INSERT INTO t VALUES (" + std::to_string(i) + ");\r\n";
             WriteFile(a.root() / "lumora_db_1.sql", s);
             EXPECT_TRUE(archive::AddFile(a.root() / "lumora_db_1.zip", a.root() / "lumora_db_1.sql").ok());
             const std::string bytes = ReadFile(a.root() / "lumora_db_1.zip");
             // The first half still begins like a ZIP file, but the central directory, which the
             // format keeps at the end, is cut off. That is why the expected message is the failed
             // extraction and not kNotZip.
             WriteFile(a.backups() / "lumora_db_1.zip", bytes.substr(0, bytes.size() / 2));
             return std::string("lumora_db_1.zip");
         },
         texts::kExtractFailed, texts::kArchiveDamaged},
        {"corrupted zip",
         [](App& a) {
             std::string s;
             for (int i = 0; i < 4000; ++i) s += "INSERT INTO t VALUES (" + std::to_string(i * 7 % 1000) + ");\r\n";
             WriteFile(a.root() / "lumora_db_2.sql", s);
             EXPECT_TRUE(archive::AddFile(a.root() / "lumora_db_2.zip", a.root() / "lumora_db_2.sql").ok());
             std::string bytes = ReadFile(a.root() / "lumora_db_2.zip");
             // Flips bits in bytes 80 to 239. The fixed 30-byte local header and the 15 characters
             // of "lumora_db_2.sql" end at byte 45, and the directory at the end of the file is
             // not touched, so the archive still looks like a ZIP and the damage lies further in.
             // XOR with a nonzero value changes every byte it is applied to.
             for (std::size_t i = 80; i < 240; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x42);
             WriteFile(a.backups() / "lumora_db_2.zip", bytes);
             return std::string("lumora_db_2.zip");
         },
         texts::kExtractFailed, texts::kArchiveDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.UseAccount(account.name(), account.password());
        const std::string archive = c.prepare(app);
        const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        // Message and reason are joined by CR LF, which the next two lines turn into blanks. With
        // a reason, only the start of the printed line is compared, since the reader's own detail
        // may follow it.
        std::string expected = c.reason.empty() ? c.message : c.message + "\r\n" + c.reason;
        std::replace(expected.begin(), expected.end(), '\r', ' ');
        std::replace(expected.begin(), expected.end(), '\n', ' ');
        const std::string squeezed = std::regex_replace(r.lines[0], std::regex(" +"), " ");
        if (c.reason.empty()) {
            EXPECT_EQ(squeezed, std::regex_replace(Dialog(expected), std::regex(" +"), " "));
        } else {
            // A damaged archive is reported as damaged (a cut-short one too), with the reader's reason.
            EXPECT_EQ(squeezed.rfind(std::regex_replace(Dialog(expected), std::regex(" +"), " "), 0), 0u) << r.lines[0];
        }
        // The attempt is in the log, with the box's text after "|".
        const std::string log = ReadFile(app.logs() / "Restore.Log");
        // The log holds the full path, made from the backup folder and the given name. An empty
        // selection is logged as an empty text, so the line then ends in "|" and CR LF.
        const std::string box = archive.empty() ? std::string() : (app.backups() / archive).string();
        EXPECT_NE(log.find("|" + box + "\r\n"), std::string::npos) << log;
        // Extraction was tried in some of these cases; no partly written script may stay behind in
        // the backup folder.
        for (const auto& f : app.BackupFiles()) EXPECT_EQ(f.find(".sql"), std::string::npos) << f;
    }
}

TEST(DorsanProgram, RestoreWithoutLogsFolder) {
    App app;
    // The folder is removed before the run and no account is set. The log's error is the only line
    // expected, so the run has to stop there, ahead of both the missing archive and the
    // connection.
    fs::remove_all(app.logs());
    const RunResult r = app.Run({"-E", "-R", "-T", "-Lanything.zip"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.err;
    EXPECT_EQ(r.lines[0], "Dorsan | IOError: 3");
}

TEST(DorsanProgram, RestoreLogIsTrimmed) {
    struct Case {
        int before, after;
    };
    // Each run adds one line and drops the oldest, so the count stays as it was: 499 lines remain
    // 499 and 700 remain 700. A log that is already long is not cut down to a fixed length.
    for (const Case c : {Case{499, 499}, Case{700, 700}}) {
        App app;
        std::string log;
        for (int i = 1; i <= c.before; ++i) log += "01.01.2026 10:00:00|old " + std::to_string(i) + "\r\n";
        WriteFile(app.logs() / "Restore.Log", log);
        // A bare "-L" is the quickest way to a log entry: the run logs the empty selection and
        // stops with code 3, with no account or server needed.
        const RunResult r = app.Run({"-E", "-R", "-T", "-L"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        const std::string after = ReadFile(app.logs() / "Restore.Log");
        EXPECT_EQ(static_cast<int>(std::count(after.begin(), after.end(), '\n')), c.after);
        // "old 1" is gone and "old 2" leads, so the line dropped was the first one and the rest
        // kept their order.
        EXPECT_EQ(after.rfind("01.01.2026 10:00:00|old 2\r\n", 0), 0u);
        // The new line must be the last one: a date, an optional time, then "|" with nothing after
        // it, because the selection was empty.
        EXPECT_TRUE(std::regex_search(after, std::regex(R"(\n\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?\|\r\n$)")));
    }
}

// ---- restore ------------------------------------------------------------------------------------

TEST(DorsanProgram, RestoreReproducesTheData) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    CreateSampleDatabase(*root, name);
    // Taken before the backup and compared twice: it must differ after the damage and be equal
    // again after the restore.
    const std::string before = Fingerprint(*root, name);
    Account account(*root, UserName(), "Parola-6", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const std::string archive = BackUp(app, name);
    ASSERT_FALSE(archive.empty());

    // Damage: rows gone, a table emptied, the view and a routine dropped.
    root->ExecSQL("SET FOREIGN_KEY_CHECKS=0");
    root->ExecSQL("DELETE FROM `" + name + "`.fatura WHERE id % 3 = 0");
    // Overwrites one column and keeps the rows, so the restore has to bring back values as well as
    // missing rows and objects.
    root->ExecSQL("UPDATE `" + name + "`.musteri SET ad = 'x'");
    root->ExecSQL("DROP VIEW `" + name + "`.musteri_ozet");
    root->ExecSQL("DROP FUNCTION `" + name + "`.kdv");
    root->ExecSQL("SET FOREIGN_KEY_CHECKS=1");
    // Guards the final comparison. If the fingerprint did not notice the damage, it would also
    // match after a restore that did nothing.
    ASSERT_NE(Fingerprint(*root, name), before);

    const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.lines.empty()) << r.err;
    EXPECT_EQ(Fingerprint(*root, name), before);
    // The log line, the archive kept beside the safety copy of the database it replaced, the
    // script gone.
    const std::string log = ReadFile(app.logs() / "Restore.Log");
    // regex_match covers the whole log, so exactly one line may be there. The archive path is
    // escaped before it goes into the pattern: the inner replace puts a backslash before each
    // special character, turning "a.zip" into "a\.zip"; unescaped, a dot would match any
    // character.
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?\|)" +
                                                 std::regex_replace((app.backups() / archive).string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                 "\r\n")))
        << log;
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 2u);
    // In sorted order the original comes first: after the shared "name_" it goes on with a digit,
    // while the safety copy goes on with "g", and digits sort before letters.
    EXPECT_EQ(files[0], archive);
    EXPECT_TRUE(std::regex_match(files[1], std::regex(name + R"(_geri_yukleme_oncesi_\d{8}_\d{6}_\d{3}\.zip)"))) << files[1];
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, InteractiveRestoreWithoutADisplayRunsAtOnceAndReports) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    CreateSampleDatabase(*root, name);
    const std::string before = Fingerprint(*root, name);
    Account account(*root, UserName(), "Parola-7", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const std::string archive = BackUp(app, name);
    // The whole database is gone here, so the restore has to create it again and not merely refill
    // its tables.
    root->ExecSQL("DROP DATABASE `" + name + "`");
    const RunResult r = app.Run({"-H", "-R", "-T", "-L" + archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The database name comes from the archive's name: its first two "_" parts.
    const std::string dbAd = name.substr(0, name.find('_', name.find('_') + 1));
    EXPECT_EQ(r.lines, std::vector<std::string>{Dialog(dbAd + " veri tabanı geri yükleme işlemi tamamlanmıştır.")});
    EXPECT_EQ(Fingerprint(*root, name), before);
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, RestoreOfAnArchiveWhoseNameDiffersInCase) {
    auto root = testdb::ConnectRoot();
    // The capitals are the point of this test. The hash reduced modulo 100000 adds at most five
    // digits, which keeps the name short and makes a clash with another run unlikely.
    const std::string name = "Lumora_Mixed" + std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000);
    root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
    root->ExecSQL("CREATE DATABASE `" + name + "`");
    root->ExecSQL("CREATE TABLE `" + name + "`.t (id INT PRIMARY KEY)");
    root->ExecSQL("INSERT INTO `" + name + "`.t VALUES (1), (2), (3)");
    Account account(*root, UserName(), "Parola-8", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const std::string archive = BackUp(app, name);
    root->ExecSQL("DELETE FROM `" + name + "`.t");
    // "-L" names are lower-cased; the one archive matching ignoring case is taken.
    const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The count is read under the original mixed-case name. On a server with case-sensitive names,
    // data restored into a lower-cased database would not show up here.
    EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM `" + name + "`.t"), "3");
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, RestoreOfAnArchiveOutsideTheBackupFolder) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
    root->ExecSQL("CREATE DATABASE `" + name + "`");
    root->ExecSQL("CREATE TABLE `" + name + "`.t (id INT PRIMARY KEY)");
    root->ExecSQL("INSERT INTO `" + name + "`.t VALUES (7)");
    Account account(*root, UserName(), "Parola-9", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    const std::string archive = BackUp(app, name);
    fs::create_directories(app.root() / "elsewhere");
    // Moves the archive instead of copying it, so the backup folder is empty before the restore
    // and the later count of one file can only be the safety copy.
    fs::rename(app.backups() / archive, app.root() / "elsewhere" / archive);
    // The name the archive's own script has. The decoy written under it drops the database, so if
    // the program ran it in place of the archived script, the count after the restore would fail.
    const std::string script = archive.substr(0, archive.size() - 4) + ".sql";
    // A file of the script's name beside the archive is neither run nor deleted.
    WriteFile(app.root() / "elsewhere" / script, "DROP DATABASE `" + name + "`;\r\n");
    root->ExecSQL("DELETE FROM `" + name + "`.t");
    // The path is relative to the backup folder: one level up from there and then into
    // "elsewhere".
    const RunResult r = app.Run({"-E", "-R", "-T", "-L../elsewhere/" + archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM `" + name + "`.t"), "1");
    EXPECT_TRUE(fs::exists(app.root() / "elsewhere" / script));
    // Only the safety copy of the replaced database lands in the backup folder.
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind(name + "_geri_yukleme_oncesi_", 0), 0u) << files[0];
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, RestoreStatementFailures) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    Account account(*root, UserName(), "Parola-10", {"*.*"});
    // Every block starts with this text, so each one rebuilds the database from nothing with a
    // single row, id 1. The USE matters: the statements appended later name their tables without a
    // database.
    const std::string head = "DROP DATABASE IF EXISTS `" + name + "`;\r\nCREATE DATABASE `" + name + "`;\r\nUSE `" + name +
                             "`;\r\nCREATE TABLE t (id INT PRIMARY KEY);\r\nINSERT INTO t VALUES (1);\r\n";
    {
        SCOPED_TRACE("a code not in the table: shown, the restore goes on");
        App app;
        app.UseAccount(account.name(), account.password());
        const std::string archive =
            ArchiveOf(app, "lumora_db_15012026_093005_042", head + "INSERT INTO t VALUES (1);\r\nINSERT INTO t VALUES (2);\r\n");
        const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
        // Code 4 marks a restore that ran to its end with an error on the way, unlike 2 in the
        // next block, where it broke off.
        EXPECT_EQ(r.exitCode, 4) << r.err;
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        EXPECT_NE(r.lines[0].find("Duplicate entry"), std::string::npos) << r.lines[0];
        EXPECT_EQ(r.lines[0].rfind("Dorsan | ", 0), 0u);
        // The second insert of id 1 is refused, and id 2, which comes after it, is there: the
        // restore went on past the error.
        EXPECT_EQ(Scalar(*root, "SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + name + "`.t"), "1,2");
        // No safety copy this time: the database had not been created before this restore, so
        // there was nothing to replace.
        EXPECT_EQ(app.BackupFiles(), std::vector<std::string>{archive});
    }
    {
        SCOPED_TRACE("a known code: its message, the program ends");
        App app;
        app.UseAccount(account.name(), account.password());
        const std::string archive = ArchiveOf(
            app, "lumora_db_15012026_093005_043", head + "INSERT INTO missing_table VALUES (1);\r\nINSERT INTO t VALUES (3);\r\n");
        const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        EXPECT_EQ(r.lines[0].rfind(Dialog("Gerçekleştirilmek istenen işlem için tablo bulunamadı. "), 0), 0u) << r.lines[0];
        EXPECT_NE(r.lines[0].find("missing_table"), std::string::npos);
        // Id 3 comes after the failing statement and is absent, so nothing ran past the error. Id
        // 1 is present: what the script did before the error stays in place.
        EXPECT_EQ(Scalar(*root, "SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + name + "`.t"), "1");
    }
    {
        SCOPED_TRACE("an entry that is not the expected script");
        App app;
        app.UseAccount(account.name(), account.password());
        // The archive is intact and its content is a valid script; only the entry's name is wrong.
        // The message must name the script that was looked for.
        ASSERT_TRUE(archive::AddEntry(app.backups() / "lumora_db_15012026_093005_044.zip", "other.sql", head).ok());
        const RunResult r = app.Run({"-E", "-R", "-T", "-Llumora_db_15012026_093005_044.zip"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        EXPECT_NE(r.lines[0].find("lumora_db_15012026_093005_044.sql"), std::string::npos) << r.lines[0];
    }
    root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
}

// Another program's dump of one database names no database (mariadb-dump without --databases):
// the restore refuses it before the server is touched. Run as it stands, its DROP TABLE and CREATE
// TABLE would have replaced tables of the system database (an application table named `event` or
// `servers`).
TEST(DorsanProgram, RestoreOfAScriptThatNamesNoDatabaseLeavesTheSystemDatabaseAlone) {
    auto root = testdb::ConnectRoot();
    Account account(*root, UserName(), "Parola-10", {"*.*"});
    // The process id keeps test programs running at the same time from using the same table name
    // in the shared system database.
    const std::string table = "dorsan_probe_" + std::to_string(::getpid());
    App app;
    app.UseAccount(account.name(), account.password());
    const std::string archive =
        ArchiveOf(app, "lumora_db_15012026_093005_045",
                  "/*!40101 SET NAMES utf8mb4 */;\r\n\r\nDROP TABLE IF EXISTS `" + table + "`;\r\nCREATE TABLE `" + table +
                      "` (id INT);\r\nINSERT INTO `" + table + "` VALUES (1);\r\n");
    const RunResult r = app.Run({"-E", "-R", "-T", "-L" + archive});
    // The order matters: first see whether the table landed, then drop it, and only then check. A
    // failing check therefore cannot leave the probe table in the system database.
    const std::string landed = Scalar(*root, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'mysql' "
                                             "AND TABLE_NAME = '" + table + "'");
    root->ExecSQL("DROP TABLE IF EXISTS mysql.`" + table + "`");
    EXPECT_EQ(landed, "0");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.err;
    EXPECT_NE(r.lines[0].find("hiçbir veri tabanı seçmiyor"), std::string::npos) << r.lines[0];
    EXPECT_NE(r.lines[0].find("Satır 3"), std::string::npos) << r.lines[0];
}

// ---- backup runs: names, runs side by side, failures, signals, full and read-only disks ---------

// The script of an archive the program made, read in full (its size and CRC-32 checked).
std::string ScriptOf(const fs::path& archive) {
    archive::EntryReader r(archive);
    // The buffer takes its length from the size the archive declares. The check comes after the
    // read because a CRC-32 can be compared only once all the data has gone through.
    std::string s(r.DeclaredSize(), '\0');
    r.Stream().read(s.data(), static_cast<std::streamsize>(s.size()));
    r.ReadToEndAndCheck();
    return s;
}

// Quotes a name for use in SQL by doubling each backquote inside it, so a`b becomes `a``b`. Dots,
// slashes and line breaks need no change between backquotes, which the path-like names below rely
// on.
std::string Backquoted(const std::string& name) {
    std::string out = "`";
    for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// A database of one table with `rows` rows.
void CreateTableDatabase(db::TMySQLConnection& root, const std::string& name, int rows = 3) {
    root.ExecSQL("DROP DATABASE IF EXISTS " + Backquoted(name));
    root.ExecSQL("CREATE DATABASE " + Backquoted(name) + " DEFAULT CHARACTER SET utf8mb4");
    root.ExecSQL("CREATE TABLE " + Backquoted(name) + ".t (id INT PRIMARY KEY, v VARCHAR(40))");
    // seq_1_to_N is a virtual table of MariaDB's sequence engine holding the numbers 1 to N, so
    // `rows` = 3 gives ids 1, 2 and 3. It is qualified with the database because no USE was issued
    // here.
    root.ExecSQL("INSERT INTO " + Backquoted(name) + ".t SELECT seq, CONCAT('satır ', seq) FROM " + Backquoted(name) + ".seq_1_to_" + std::to_string(rows));
}

TEST(DorsanProgram, BackupsStartedTogetherEachGetTheirOwnValidArchive) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    CreateSampleDatabase(*root, name);
    Account account(*root, UserName(), "Parola-11", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    // Whether two runs pick the same name depends on timing, so the pair is started five times to
    // give a clash more chances.
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const RunResult& r : app.RunTogether({"-E", "-B", "-D" + name, "-Lx"}, 2)) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(r.lines.empty()) << r.err;
        }
        // Every exit 0 stands for an archive of its own, complete and readable; nothing else is there.
        const auto files = app.BackupFiles();
        // The folder is not emptied between rounds, so after round 3 there must be six files. Two
        // runs writing to one name would leave fewer, even though both ended with 0.
        ASSERT_EQ(files.size(), static_cast<std::size_t>(2 * round));
        for (const auto& f : files) {
            ASSERT_TRUE(std::regex_match(f.substr(name.size()), kStamped)) << f;
            const auto entries = archive::Entries(app.backups() / f);
            ASSERT_EQ(entries.size(), 1u) << f;
            EXPECT_EQ(entries[0].name, f.substr(0, f.size() - 4) + ".sql");
            EXPECT_NE(ScriptOf(app.backups() / f).find("Şükrü Öztürk"), std::string::npos) << f;
            struct stat st {};
            ASSERT_EQ(::stat((app.backups() / f).c_str(), &st), 0);
            // The mask keeps the permission bits plus setuid, setgid and sticky, so the mode must
            // be exactly 0600. A backup holds the full table data, and no other user of the
            // machine may read it.
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        }
    }
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, DatabaseNamesWithPathsAndLineBreaksStayInsideTheBackupFolder) {
    auto root = testdb::ConnectRoot();
    const std::string tag = std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000000);
    // Used as a file name unchanged, the first would climb two levels out of the backup folder,
    // and the second would put a line break into the name.
    const std::string dotted = "../../lumora_e" + tag, broken = "lumora_e" + tag + "\nsatir";
    CreateTableDatabase(*root, dotted, 5);
    CreateTableDatabase(*root, broken, 7);
    // The rights cover just these two databases, so the "-T" run lists no others and the number of
    // archives is predictable.
    Account account(*root, UserName(), "Parola-12", {Backquoted(dotted) + ".*", Backquoted(broken) + ".*"});
    App app;
    app.UseAccount(account.name(), account.password());
    // Two levels up from the backup folder, which is where "../../" would put a file.
    const fs::path above = app.root().parent_path();
    // Collects files with the test's tag outside the backup folder: directly in the folder above,
    // and at any depth under the application folder except straight in the backup folder. It is a
    // lambda because it is needed after the backups and again after the restores.
    const auto strays = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(above))
            if (e.path().filename().string().find("lumora_e" + tag) != std::string::npos) found.push_back(e.path().string());
        for (const auto& e : fs::recursive_directory_iterator(app.root()))
            if (e.path().parent_path() != app.backups() && e.path().filename().string().find("lumora_e" + tag) != std::string::npos)
                found.push_back(e.path().string());
        return found;
    };

    const RunResult one = app.Run({"-E", "-B", "-D" + dotted, "-Lx"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    const RunResult all = app.Run({"-E", "-B", "-T", "-Lx"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_TRUE(strays().empty());
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 3u) << one.err << all.err;
    // Each of the six characters of "../../" becomes an underscore. Two archives are expected for
    // this database, one from the "-D" run and one from the "-T" run.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const std::string& f) { return f.rfind("______lumora_e" + tag + "_", 0) == 0; }), 2);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const std::string& f) { return f.rfind("lumora_e" + tag + "_satir_", 0) == 0; }), 1);

    // Each restores its own database under its own name (a restore connects to the system
    // database, so it runs with an account that may).
    Account restorer(*root, UserName() + "r", "Parola-12r", {"*.*"});
    app.UseAccount(restorer.name(), restorer.password());
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        // Only the dotted name produces an archive beginning with an underscore, so the first
        // character tells the two databases apart.
        const std::string db = f[0] == '_' ? dotted : broken;
        EXPECT_NE(ScriptOf(app.backups() / f).find(Backquoted(db)), std::string::npos);
        root->ExecSQL("DROP DATABASE " + Backquoted(db));
        const RunResult r = app.Run({"-E", "-R", "-T", "-L" + f});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The different row counts, 5 and 7, show that each archive brought back its own database.
        // The archive's name no longer spells the real one, so the restore cannot have gone by the
        // file name.
        EXPECT_EQ(Scalar(*root, "SELECT COUNT(*) FROM " + Backquoted(db) + ".t"), db == dotted ? "5" : "7");
    }
    EXPECT_TRUE(strays().empty());
    root->ExecSQL("DROP DATABASE " + Backquoted(dotted));
    root->ExecSQL("DROP DATABASE " + Backquoted(broken));
}

TEST(DorsanProgram, AllDatabasesGoOnAfterAFailingOne) {
    auto root = testdb::ConnectRoot();
    const std::string tag = std::to_string(std::hash<std::string>{}(testdb::UniqueName()) % 100000000);
    // The endings a, b and c put the failing database between the other two, so an archive for the
    // last one shows that the run went on.
    const std::string first = "lumora_f" + tag + "a", middle = "lumora_f" + tag + "b", last = "lumora_f" + tag + "c";
    for (const auto& db : {first, middle, last}) CreateTableDatabase(*root, db);
    // The middle one cannot be dumped: the account may add rows to its table but not read them.
    Account account(*root, UserName(), "Parola-13", {Backquoted(first) + ".*", Backquoted(last) + ".*"});
    // MySQL and MariaDB tie rights to a pair of user and host, so the grant is given for each host
    // entry the connection may be matched to. INSERT alone is enough for the database to be
    // listed, while reading its rows is denied.
    for (const char* host : {"%", "127.0.0.1", "localhost"})
        root->ExecSQL("GRANT INSERT ON " + Backquoted(middle) + ".t TO '" + account.name() + "'@'" + host + "'");
    App app;
    app.UseAccount(account.name(), account.password());
    const RunResult r = app.Run({"-E", "-B", "-T", "-Lx"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const auto files = app.BackupFiles();
    ASSERT_EQ(files.size(), 2u) << r.err;
    EXPECT_EQ(files[0].rfind(first + "_", 0), 0u);
    EXPECT_EQ(files[1].rfind(last + "_", 0), 0u);
    // The middle database's own message, then the end naming it (and only it).
    ASSERT_EQ(r.lines.size(), 2u) << r.err;
    EXPECT_EQ(r.lines[0].rfind("Dorsan | SELECT command denied", 0), 0u) << r.lines[0];
    EXPECT_NE(r.lines[0].find(middle), std::string::npos) << r.lines[0];
    EXPECT_EQ(r.lines[1].rfind(Dialog("Malesef yedekleme işlemi gerçekleştirilemedi."), 0), 0u) << r.lines[1];
    // The closing message lists failed databases in brackets; the brackets tell such an entry from
    // a plain mention of the name.
    EXPECT_NE(r.lines[1].find("[" + middle + "]"), std::string::npos) << r.lines[1];
    EXPECT_EQ(r.lines[1].find("[" + first + "]"), std::string::npos) << r.lines[1];
    for (const auto& db : {first, middle, last}) root->ExecSQL("DROP DATABASE " + Backquoted(db));
}

// Waits (up to a minute) until a backup is writing its temporary file in `folder`.
bool WaitForTemporaryFile(const fs::path& folder) {
    // 3000 rounds of 20 ms make up the minute.
    for (int i = 0; i < 3000; ++i) {
        std::error_code ec;
        // The error-code forms are used because the program creates, renames and deletes files
        // here during the scan; a file that vanishes then ends this pass instead of throwing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // A file counts once it ends in ".ziptmp", which is seven characters, with something
            // before that, and already has content. Waiting for a size above zero makes sure the
            // signal arrives in the middle of writing and not before it.
            const std::string n = it->path().filename().string();
            std::error_code sizeError;
            if (n.size() > 7 && n.compare(n.size() - 7, 7, ".ziptmp") == 0 && fs::file_size(it->path(), sizeError) > 0 && !sizeError)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(DorsanProgram, AStoppedBackupLeavesNothingBehind) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
    root->ExecSQL("CREATE DATABASE `" + name + "`");
    // Large enough to take seconds.
    root->ExecSQL("CREATE TABLE `" + name + "`.hareket (id INT PRIMARY KEY, ozet CHAR(32), tutar DECIMAL(12,2), notlar VARCHAR(200))");
    // 100000 rows, each with a hash and 120 more hex digits (three times the 40 of SHA1), keep the
    // backup busy long enough for a signal to reach it.
    root->ExecSQL("INSERT INTO `" + name + "`.hareket SELECT seq, MD5(seq), seq / 7, REPEAT(SHA1(seq), 3) FROM `" + name + "`.seq_1_to_100000");
    Account account(*root, UserName(), "Parola-14", {"*.*"});
    App app;
    app.UseAccount(account.name(), account.password());
    struct Case {
        const char* name;
        int signal;
    };
    for (const Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = app.Start({"-E", "-B", "-D" + name, "-Lx"});
        // Must hold before the kill below: kill with 0 signals the test's own process group, and
        // with -1 every process it is allowed to reach.
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForTemporaryFile(app.backups()));
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const RunResult r = app.Wait(pid);
        // The run must end by the signal itself and not with an ordinary exit code, so whoever
        // started it can tell that it was interrupted. The folder must be empty all the same, so
        // the clean-up comes before the end.
        EXPECT_EQ(r.signal, c.signal) << r.err;
        EXPECT_TRUE(app.BackupFiles().empty());
    }
    // Killed outright, a run cannot clean up: the next run removes what it left.
    const pid_t pid = app.Start({"-E", "-B", "-D" + name, "-Lx"});
    ASSERT_TRUE(WaitForTemporaryFile(app.backups()));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(app.Wait(pid).signal, SIGKILL);
    // Exactly one leftover, with a name that starts with a dot. Without this check the later one,
    // that the next run removes it, could pass with nothing to remove.
    ASSERT_EQ(app.BackupFiles().size(), 1u);
    EXPECT_EQ(app.BackupFiles()[0].rfind(".", 0), 0u);
    // Swaps the large table for an empty one, so the last backup is quick.
    root->ExecSQL("DROP TABLE `" + name + "`.hareket");
    root->ExecSQL("CREATE TABLE `" + name + "`.t (id INT)");
    const RunResult r = app.Run({"-E", "-B", "-D" + name, "-Lx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto files = app.BackupFiles();
    // One file with a regular stamped name: the new archive is there and the leftover is gone.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].substr(name.size()), kStamped)) << files[0];
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

TEST(DorsanProgram, AFullOrReadOnlyBackupFolderSaysWhy) {
    auto root = testdb::ConnectRoot();
    const std::string name = LumoraName();
    root->ExecSQL("DROP DATABASE IF EXISTS `" + name + "`");
    root->ExecSQL("CREATE DATABASE `" + name + "`");
    // Rows that compress poorly: far more than the small disk holds.
    root->ExecSQL("CREATE TABLE `" + name + "`.t (id INT PRIMARY KEY, h CHAR(40))");
    // 20000 hashes of 40 hex digits are 800000 bytes. A hex digit carries four bits, so even ideal
    // compression leaves about 400000 bytes, far above the 65536 of the small disk.
    root->ExecSQL("INSERT INTO `" + name + "`.t SELECT seq, SHA1(RAND()) FROM `" + name + "`.seq_1_to_20000");
    Account account(*root, UserName(), "Parola-15", {"*.*"});
    struct Case {
        const char* name;
        bool readOnly;
        // The system's own error text, which must appear in the message so that the user learns
        // the cause.
        const char* reason;
    };
    for (const Case c : {Case{"full", false, "No space left on device"}, Case{"read-only", true, "Read-only file system"}}) {
        SCOPED_TRACE(c.name);
        App app;
        app.UseAccount(account.name(), account.password());
        // Placed over the backup folder of this App. It is declared after `app` and so destroyed
        // before it, while the folder it covers still exists.
        testfs::SmallFileSystem small(64 * 1024, app.backups());
        if (!small.Mounted()) {
            // Mounting needs rights the test account may not have; the test then counts as skipped
            // and not as failed.
            GTEST_SKIP() << small.WhyNot();
        }
        if (c.readOnly) {
            ASSERT_TRUE(small.MakeReadOnly());
        }
        const RunResult r = app.Run({"-E", "-B", "-D" + name, "-Lx"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        ASSERT_EQ(r.lines.size(), 1u) << r.err;
        EXPECT_NE(r.lines[0].find(c.reason), std::string::npos) << r.lines[0];
        // On the full disk, writing had begun before the error, so this also shows that the
        // partial file was removed.
        EXPECT_TRUE(app.BackupFiles().empty());
    }
    root->ExecSQL("DROP DATABASE `" + name + "`");
}

}  // namespace
}  // namespace dorsan
