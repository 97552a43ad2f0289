// The backup and restore runs with a recording view and a fake database side: what the run
// writes, shows and ends with, without a window or a server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "Fakes.h"
#include "TempFolder.h"
#include "archive/ArchiveWriter.h"
#include "archive/EntryReader.h"
#include "archive/ZipFiles.h"
#include "common/SmallFileSystem.h"
#include "codec/CredentialCodec.h"
#include "dorsan/DbErrors.h"
#include "dorsan/Naming.h"
#include "dorsan/Runs.h"
#include "dorsan/Texts.h"

namespace dorsan {
namespace {

using testing::FakeEngine;
using testing::ReadFile;
using testing::RecordingView;
using testing::TempFolder;
using testing::WriteFile;

// Builds a clock time on 15 January 2026 at 09:30 local time; only the second and the millisecond
// vary. tm_mon counts from 0 and tm_year from 1900, so 0 and 126 give January 2026. Fixed(5, 42)
// is the moment that appears in file names as 15012026_093005_042.
Clock::time_point Fixed(int second, int ms) {
    std::tm tm{};
    tm.tm_mday = 15;
    tm.tm_mon = 0;
    tm.tm_year = 126;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_sec = second;
    // A negative value lets mktime work out for itself whether daylight saving time applies, so
    // the local hour stays 9 in whichever zone the tests run.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// One run's set-up: an application folder, a job record, a view, a fake engine and a clock that
// advances one millisecond per reading.
struct Job {
    // Declared first and so destroyed last: the folder on disk outlives the runner and the other
    // members that work with it.
    TempFolder folder;
    // Handed to the fake engine when it is built; the tests read from it afterwards what the run
    // asked of the database side.
    FakeEngine::Log log;
    // Not owned. The runner takes over the engine in the constructor, so this pointer is good only
    // while the runner lives. Tests use it to prepare answers and failures before they start a
    // run.
    FakeEngine* engine = nullptr;
    RecordingView view;
    // The runner works on this object itself: a run can change it, and a test may still set a
    // field after construction and have the run see it.
    TParam param;
    // Declared after the log, the view and the parameters it works with, so that it is destroyed
    // before them.
    std::unique_ptr<TJobRunner> runner;
    // The millisecond of the next clock reading. The first reading gives 042, the second 043, so
    // the number in a file name tells which reading it came from.
    int tick = 42;

    // Takes the program's command line switches. In these tests -E stands for an automatic job, -H
    // for an interactive one, -B for backup, -R for restore, and -D carries the database name
    // directly behind it.
    explicit Job(std::vector<std::string> args) {
        param = MakeParam(args, folder.root());
        auto e = std::make_unique<FakeEngine>(log);
        engine = e.get();
        ConnectionSettings s;
        s.host = "127.0.0.1";
        s.port = 3314;
        s.user = "tervana_net";
        // The settings hold the password in its encoded form; the backup test checks that the
        // connection receives the plain word again.
        s.password = codec::Encode("gizli");
        // The clock captures this, so a Job must stay at the address where it was built. Moving
        // the engine pointer ends the local ownership; the raw pointer was therefore taken
        // beforehand.
        runner = std::make_unique<TJobRunner>(param, view, std::move(e), s, folder.root(), [this] { return Fixed(5, tick++); });
        // What the start-up puts into the boxes.
        view.backupFolder = param.ydkYol;
        // Uses the time of the first tick without spending it. The name in the box and the first
        // reading of the run therefore both carry 042.
        view.backupFile = ScriptName(param.DbAd, Fixed(5, 42));
    }
    // Lists every entry of the backup folder, not just archives, so a comparison with the full
    // expected list also shows that no temporary or loose file stayed behind. It throws when the
    // folder does not exist.
    std::vector<std::string> BackupFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.backups())) names.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order; sorting by bytes makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- backup -------------------------------------------------------------------------------------

TEST(BackupRun, SingleDatabaseMakesOneArchiveAndNoLooseScript) {
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    job.runner->RunBackup();
    EXPECT_EQ(job.runner->Outcome(), RunOutcome::Completed);
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // The full list has one name, so the script must have gone into the archive without a .sql
    // file remaining next to it.
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
    const auto archivePath = job.folder.backups() / "lumora_db_15012026_093005_042.zip";
    const auto entries = archive::Entries(archivePath);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "lumora_db_15012026_093005_042.sql");
    // Method 8 is deflate in the zip format; a stored entry would have 0.
    EXPECT_EQ(entries[0].method, 8);
    // Readable by its owner only, as archive and as unpacked script.
    EXPECT_EQ(entries[0].unixMode, 0100600u);
    struct stat st {};
    ASSERT_EQ(::stat(archivePath.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions and the set-id and sticky bits,
    // so any extra right would show.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    archive::EntryReader script(archivePath);
    // The buffer is sized from the length the archive declares, and the comparison below then
    // checks both that length and the unpacked bytes.
    std::string text(script.DeclaredSize(), '\0');
    script.Stream().read(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(text, "-- backup of lumora_db\r\nCREATE TABLE t (a INT);\r\n");
    // The connection: decoded password, the database as default, no Unicode for a backup.
    ASSERT_EQ(job.log.connects.size(), 1u);
    EXPECT_EQ(job.log.connects[0].password, "gizli");
    EXPECT_EQ(job.log.connects[0].database, "lumora_db");
    EXPECT_EQ(job.log.connects[0].charset, "utf8mb4");
    EXPECT_FALSE(job.log.connects[0].unicode);
    // An automatic job shows nothing and closes the window.
    EXPECT_TRUE(job.view.errors.empty());
    EXPECT_TRUE(job.view.infos.empty());
    // Closing is how a successful run ends; endCodes stays empty because that list is filled when
    // a run that stopped ends the program with a code.
    EXPECT_EQ(job.view.closed, 1);
    EXPECT_TRUE(job.view.endCodes.empty());
    EXPECT_FALSE(job.view.startEnabled);
    EXPECT_FALSE(job.view.closeEnabled);
    EXPECT_FALSE(job.view.busy);
    // Progress: the table name in upper case, then the archive.
    EXPECT_NE(std::find(job.view.statusHistory.begin(), job.view.statusHistory.end(), "Tablo Adı: `T`"),
              job.view.statusHistory.end());
    // Only the first and the last status are pinned to a position; the table line above may appear
    // anywhere between them.
    EXPECT_EQ(job.view.statusHistory.front(), texts::kStatusReading);
    EXPECT_EQ(job.view.status, (job.folder.backups() / "lumora_db_15012026_093005_042.zip").string());
    EXPECT_EQ(job.view.parts, 1);
}

TEST(BackupRun, InteractiveJobShowsTheOutcome) {
    // The same job as the one before but with -H: the outcome is shown as a message, and the
    // window still closes afterwards.
    Job job({"-H", "-B", "-Dlumora_db", "-Lx"});
    job.runner->RunBackup();
    EXPECT_EQ(job.view.infos, std::vector<std::string>{"lumora_db veri tabanı yedekleme işlemi tamamlanmıştır."});
    EXPECT_EQ(job.view.closed, 1);
}

TEST(BackupRun, SystemDatabaseIsNeverTheDefault) {
    // The name is given in mixed case on purpose: the system database has to be recognised
    // whatever its spelling.
    Job job({"-E", "-B", "-DMySQL", "-Lx"});
    job.runner->RunBackup();
    ASSERT_EQ(job.log.connects.size(), 1u);
    EXPECT_EQ(job.log.connects[0].database, "");
    // The run empties the name in the shared parameters, which is why a file name derived from it
    // during the run would lose its first part.
    EXPECT_EQ(job.param.DbAd, "");
    // The script keeps the name made at start-up.
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"MySQL_15012026_093005_042.zip"});
}

TEST(BackupRun, AllDatabasesOneArchiveEach) {
    Job job({"-E", "-B", "-T", "-Lx"});
    // The names the fake server returns for the list. The second one does not begin with lumora,
    // yet it is backed up as well.
    job.engine->schemaNames = {"lumora_a", "xlumora_b"};
    job.runner->RunBackup();
    // The list is fetched once, and the run then moves from one database to the next on its own.
    EXPECT_EQ(job.log.databaseLists, 1);
    EXPECT_EQ(job.log.currentDatabases, (std::vector<std::string>{"lumora_a", "xlumora_b"}));
    // Each database gets its own clock reading for its name, hence 042 for the first and 043 for
    // the second.
    EXPECT_EQ(job.BackupFiles(),
              (std::vector<std::string>{"lumora_a_15012026_093005_042.zip", "xlumora_b_15012026_093005_043.zip"}));
    // The file box follows the run, so at the end it holds the script name of the last database.
    EXPECT_EQ(job.view.backupFile, "xlumora_b_15012026_093005_043.sql");
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
}

TEST(BackupRun, AllDatabasesWithNoMatchWritesNothingAndSucceeds) {
    Job job({"-H", "-B", "-T", "-Lx"});
    // No schema names are set up here, so the loop over the databases has nothing to do, and that
    // counts as success.
    job.runner->RunBackup();
    EXPECT_TRUE(job.BackupFiles().empty());
    // The text begins with a blank because an all-databases job has no database name to put in
    // front of it.
    EXPECT_EQ(job.view.infos, std::vector<std::string>{" veri tabanı yedekleme işlemi tamamlanmıştır."});
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
}

// Puts a file under the name of the archive of `database` made at `tick`; done while its dump
// runs, the archive cannot be given its name.
void TakeTheName(Job& job, const std::string& database, int tick) {
    // The tick must equal the clock reading the run used for that database: lumora_b with 43 gives
    // lumora_b_15012026_093005_043.zip. Called before the run, it would merely make the run pick a
    // later name; called during the dump, it comes after the choice.
    WriteFile(job.folder.backups() / ChangeExtension(ScriptName(database, Fixed(5, tick)), ".zip"), "not ours");
}

TEST(BackupRun, EveryFailedArchiveIsReportedNotOnlyTheLast) {
    Job job({"-E", "-B", "-T", "-Lx"});
    job.engine->schemaNames = {"lumora_a", "lumora_b", "lumora_c"};
    // The hook runs in the middle of each dump. The first two databases lose their names, with
    // ticks 42 and 43 in the order of the list; the third is left alone and gets 44.
    job.engine->duringBackup = [&job](const std::string& db) {
        if (db == "lumora_a") TakeTheName(job, "lumora_a", 42);
        if (db == "lumora_b") TakeTheName(job, "lumora_b", 43);
    };
    job.runner->RunBackup();
    // One message for the whole run, put together at the end, rather than one per failed archive.
    ASSERT_EQ(job.view.errors.size(), 1u);
    const std::string& m = job.view.errors[0];
    // rfind with position 0 can match at the start only, so this is a test for a prefix.
    EXPECT_EQ(m.rfind(texts::kBackupFailed, 0), 0u) << m;
    EXPECT_NE(m.find("[lumora_a]"), std::string::npos) << m;
    EXPECT_NE(m.find("[lumora_b]"), std::string::npos) << m;
    EXPECT_EQ(m.find("[lumora_c]"), std::string::npos) << m;
    // One success among the failures does not improve the result; the outcome stays ArchiveFailed
    // and the exit code is not zero.
    EXPECT_EQ(job.runner->Outcome(), RunOutcome::ArchiveFailed);
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
    // The run still went through: the last archive exists; the files that took the names are
    // untouched; nothing temporary is left.
    EXPECT_EQ(job.BackupFiles(), (std::vector<std::string>{"lumora_a_15012026_093005_042.zip", "lumora_b_15012026_093005_043.zip",
                                                           "lumora_c_15012026_093005_044.zip"}));
    // The step that gives the finished archive its name must not replace a file that is already
    // there.
    EXPECT_EQ(ReadFile(job.folder.backups() / "lumora_a_15012026_093005_042.zip"), "not ours");
    EXPECT_EQ(archive::Entries(job.folder.backups() / "lumora_c_15012026_093005_044.zip").size(), 1u);
    EXPECT_EQ(job.view.closed, 1);
}

TEST(BackupRun, ArchiveFailureOfASingleDatabaseKeepsTheMessageForm) {
    Job job({"-H", "-B", "-Dlumora_db", "-Lx"});
    // The hook ignores the database name, since this job has just one; 42 is the tick of the name
    // already in the box.
    job.engine->duringBackup = [&job](const std::string&) { TakeTheName(job, "lumora_db", 42); };
    job.runner->RunBackup();
    ASSERT_EQ(job.view.errors.size(), 1u);
    const std::string& m = job.view.errors[0];
    // "Malesef ... \r\n" code ":" text
    const std::string rest = m.substr(std::string(texts::kBackupFailed).size());
    const auto colon = rest.find(':');
    ASSERT_NE(colon, std::string::npos) << m;
    // stoi throws when there is no number in front, so this line checks the form as well as the
    // sign.
    EXPECT_GT(std::stoi(rest.substr(0, colon)), 0);
    // The square brackets with a database name belong to the all-databases message and must not
    // appear for a single one.
    EXPECT_EQ(rest.find('['), std::string::npos);
    EXPECT_TRUE(job.view.infos.empty());
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
    // The one file left is the one that took the name; the run's own archive and its temporary
    // file are gone.
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
}

TEST(BackupRun, ATakenNameGivesWayToTheNextMillisecond) {
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    // An archive of that name exists, and another run is writing the next one.
    WriteFile(job.folder.backups() / "lumora_db_15012026_093005_042.zip", "older");
    // Being open is enough for this writer to hold its name, although no finished 043 archive
    // exists yet. It stays uncommitted during the run, as it would be in a second program.
    archive::ArchiveWriter other(job.folder.backups() / "lumora_db_15012026_093005_043.zip", "lumora_db_15012026_093005_043.sql");
    job.runner->RunBackup();
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // 042 is taken by a finished file and 043 by the open writer, so the run settles on 044 and
    // puts that name in the box.
    EXPECT_EQ(job.view.backupFile, "lumora_db_15012026_093005_044.sql");
    const auto ours = job.folder.backups() / "lumora_db_15012026_093005_044.zip";
    ASSERT_EQ(archive::Entries(ours).size(), 1u);
    // The entry must take the new name too: a restore looks for the script that has the archive's
    // base name.
    EXPECT_EQ(archive::Entries(ours)[0].name, "lumora_db_15012026_093005_044.sql");
    EXPECT_EQ(ReadFile(job.folder.backups() / "lumora_db_15012026_093005_042.zip"), "older");
    other.Stream() << "SELECT 1;";
    // Commit succeeds only if the run left the other writer's temporary file alone, although each
    // backup clears abandoned ones at its start.
    other.Commit();
    EXPECT_EQ(job.BackupFiles(), (std::vector<std::string>{"lumora_db_15012026_093005_042.zip", "lumora_db_15012026_093005_043.zip",
                                                           "lumora_db_15012026_093005_044.zip"}));
}

TEST(BackupRun, AllDatabasesGoOnAfterAFailedOneAndNameEveryFailure) {
    // Both modes have to behave alike here: a failure in the middle must not stop an interactive
    // job either.
    for (const char* mode : {"-E", "-H"}) {
        SCOPED_TRACE(mode);
        Job job({mode, "-B", "-T", "-Lx"});
        job.engine->schemaNames = {"lumora_a", "lumora_b", "lumora_c", "lumora_d"};
        // This error comes when the run turns to lumora_b, before a dump begins, so that name is
        // absent from the log of backups.
        job.engine->databaseErrors.emplace("lumora_b", db::EDatabaseError(1049, "Unknown database 'lumora_b'"));
        // This failure comes from inside the dump, so lumora_d is in the log of backups although
        // no archive of it remains.
        job.engine->duringBackup = [](const std::string& db) {
            if (db == "lumora_d") throw std::runtime_error("Lost the rows of lumora_d");
        };
        job.runner->RunBackup();
        // Each failure's own message, as for a single database...
        EXPECT_EQ(job.view.errors.front(), *KnownDbErrorMessage(1049, ""));
        EXPECT_EQ(job.view.exceptions, std::vector<std::string>{"Lost the rows of lumora_d"});
        // ... the others backed up ...
        EXPECT_EQ(job.log.backups, (std::vector<std::string>{"lumora_a", "lumora_c", "lumora_d"}));
        const auto files = job.BackupFiles();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].rfind("lumora_a_", 0), 0u);
        EXPECT_EQ(files[1].rfind("lumora_c_", 0), 0u);
        // ... and at the end every failed database named; the program ends with the run's code.
        ASSERT_EQ(job.view.errors.size(), 2u);
        const std::string& m = job.view.errors[1];
        EXPECT_EQ(m.rfind(texts::kBackupFailed, 0), 0u) << m;
        EXPECT_NE(m.find("[lumora_b]"), std::string::npos) << m;
        EXPECT_NE(m.find("[lumora_d]"), std::string::npos) << m;
        EXPECT_EQ(m.find("[lumora_a]"), std::string::npos) << m;
        EXPECT_EQ(m.find("[lumora_c]"), std::string::npos) << m;
        EXPECT_EQ(job.runner->Outcome(), RunOutcome::ArchiveFailed);
        EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
        // With a single database, error 1049 would end the program at once with the database code.
        // In an all-databases job it must not, or the remaining databases would go without a
        // backup.
        EXPECT_TRUE(job.view.endCodes.empty());
        EXPECT_TRUE(job.view.infos.empty());
        EXPECT_EQ(job.view.closed, 1);
    }
}

TEST(BackupRun, DatabaseNamesNeverLeadOutOfTheBackupFolder) {
    Job job({"-E", "-B", "-T", "-Lx"});
    // Each name would do harm if used as it stands in a path: steps upwards, both kinds of slash,
    // line breaks, a bare parent folder and a colon.
    job.engine->schemaNames = {"../../lumora_x", "lumora_a/b\\c", "lumora_\r\nsatir", "..", "lumora_d:e"};
    job.runner->RunBackup();
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // The databases themselves were backed up under their names...
    EXPECT_EQ(job.log.currentDatabases, job.engine->schemaNames);
    // ... into files inside the folder, one entry each, named after its archive.
    const auto files = job.BackupFiles();
    // Each unwanted character becomes one underscore: the six characters of ../../ turn into six
    // underscores before lumora_x. The list is sorted by bytes, so the milliseconds, not the
    // positions, show the order of the databases: 042 is the first and 046 the last.
    EXPECT_EQ(files, (std::vector<std::string>{"___15012026_093005_045.zip", "______lumora_x_15012026_093005_042.zip",
                                               "lumora___satir_15012026_093005_044.zip", "lumora_a_b_c_15012026_093005_043.zip",
                                               "lumora_d_e_15012026_093005_046.zip"}));
    for (const auto& f : files) {
        const auto entries = archive::Entries(job.folder.backups() / f);
        ASSERT_EQ(entries.size(), 1u) << f;
        EXPECT_EQ(entries[0].name, ChangeExtension(f, ".sql"));
    }
    // A name that climbed one level up would have left its file here, as a third entry beside the
    // two folders.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(job.folder.root()), {}), 2);  // Yedekler, Logs
}

TEST(BackupRun, AbandonedTemporaryFilesAreRemovedAtTheStart) {
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    // A temporary file whose writer no longer exists, as an interrupted run would leave it. Its
    // date is older than the run's, so it cannot be mistaken for the run's own.
    WriteFile(archive::ArchiveWriter::TemporaryPathFor(job.folder.backups() / "lumora_db_01012026_000000_000.zip"), "partial");
    job.runner->RunBackup();
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
}

TEST(BackupRun, AFullDiskSaysWhy) {
    // 128 KiB of space against 4 MiB of rows: the disk fills up while the dump is still being
    // written.
    testfs::SmallFileSystem small(128 * 1024);
    // The small file system has to be mounted, which not every machine permits; the test is then
    // skipped with the reason rather than failed.
    if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    // The run takes the target folder from the box on the view, so changing it here is enough to
    // redirect the backup.
    job.view.backupFolder = small.Path().string();
    // Rows that do not compress.
    std::string fill(4 * 1024 * 1024, '\0');
    // A xorshift generator with a fixed start, so that each run of the test gets the same bytes.
    // The start must not be zero, because zero would stay zero for ever and the rows would
    // compress to almost nothing.
    std::uint64_t x = 88172645463325252ull;
    for (char& c : fill) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    job.engine->scriptFill = fill;
    job.runner->RunBackup();
    // Both kinds of box are searched, because it does not matter here which one shows the text,
    // only that the system's reason is in it.
    std::string shown;
    for (const auto& t : job.view.exceptions) shown += t + "|";
    for (const auto& t : job.view.errors) shown += t + "|";
    EXPECT_NE(shown.find("\r\nNo space left on device"), std::string::npos) << shown;
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
    // Neither the half-written archive nor its temporary file may go on using up the full disk.
    EXPECT_TRUE(std::filesystem::is_empty(small.Path()));
}

TEST(BackupRun, AReadOnlyBackupFolderSaysWhy) {
    testfs::SmallFileSystem small(64 * 1024);
    if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
    // Done before the run, so that creating the file fails at once, unlike the full disk, which
    // fails during writing.
    ASSERT_TRUE(small.MakeReadOnly());
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    job.view.backupFolder = small.Path().string();
    job.runner->RunBackup();
    // The message has two parts: the name the archive would have had, and on the next line the
    // system's reason.
    EXPECT_EQ(job.view.exceptions,
              std::vector<std::string>{"Cannot create file \"" + (small.Path() / "lumora_db_15012026_093005_042.zip").string() +
                                       "\"\r\nRead-only file system"});
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
}

// One connection failure: the mode switch, the server's error code, and whether the program has
// its own text for that code.
struct ConnectErrorCase {
    const char* job;
    int code;
    bool known;
};

TEST(BackupRun, ConnectionErrors) {
    const ConnectErrorCase cases[] = {
        {"-E", 2003, true}, {"-H", 1045, true}, {"-E", 1049, true}, {"-E", 1040, false}, {"-H", 1040, false},
    };
    for (const auto& c : cases) {
        Job job({c.job, "-B", "-Dlumora_db", "-Lx"});
        job.engine->connectError = db::EDatabaseError(c.code, "server says no");
        job.runner->RunBackup();
        SCOPED_TRACE(std::string(c.job) + " " + std::to_string(c.code));
        ASSERT_EQ(job.view.errors.size(), 1u);
        if (c.known) {
            // Compared with the message for an empty detail, so the server's own words must not
            // appear in the text for these codes.
            EXPECT_EQ(job.view.errors[0], *KnownDbErrorMessage(c.code, ""));
            EXPECT_EQ(job.runner->Outcome(), RunOutcome::Terminated);
            EXPECT_EQ(job.runner->ExitCode(), kExitDatabase);
            // A known connection error ends the program with the database code in both modes.
            EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitDatabase});
        } else {
            // Its own text; the window stays open with its buttons disabled.
            EXPECT_EQ(job.view.errors[0], "server says no");
            EXPECT_EQ(job.runner->Outcome(), RunOutcome::Stopped);
            EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
            // With an unknown code the mode decides: an automatic job has nobody to close the
            // window and ends with a code, an interactive one leaves the message on the screen.
            if (std::string(c.job) == "-E") {
                EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitRunFailed});
            } else {
                EXPECT_TRUE(job.view.endCodes.empty());
            }
        }
        // Ending with a code and closing the window are recorded separately; after a failed
        // connection the normal close must not happen.
        EXPECT_EQ(job.view.closed, 0);
        EXPECT_FALSE(job.view.startEnabled);
        EXPECT_FALSE(job.view.closeEnabled);
        EXPECT_TRUE(job.BackupFiles().empty());
    }
}

TEST(BackupRun, DumpFailureGoesToTheErrorBoxAndLeavesNoArchive) {
    Job job({"-E", "-B", "-Dlumora_db", "-Lx"});
    // A failure with plain text and no error code, raised while the script is being written.
    job.engine->backupFailure = "Lost connection during the dump";
    job.runner->RunBackup();
    EXPECT_EQ(job.view.exceptions, std::vector<std::string>{"Lost connection during the dump"});
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
    EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitRunFailed});
    for (const auto& name : job.BackupFiles()) EXPECT_EQ(name.find(".zip"), std::string::npos) << name;
}

TEST(BackupRun, MissingBackupFolderFails) {
    Job job({"-H", "-B", "-Dlumora_db", "-Lx"});
    // Removed after the Job is built, since its constructor creates the surroundings a run
    // expects.
    std::filesystem::remove_all(job.folder.backups());
    job.runner->RunBackup();
    ASSERT_EQ(job.view.exceptions.size(), 1u);
    EXPECT_EQ(job.runner->Outcome(), RunOutcome::Failed);
    EXPECT_TRUE(job.view.endCodes.empty());  // interactive: the window stays open
    // With this switch an interactive job ends like an automatic one. The first run added no end
    // code, so the single code found below comes from the second.
    job.runner->SetEndOnStop(true);
    job.runner->RunBackup();
    EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitRunFailed});
}

// ---- restore ------------------------------------------------------------------------------------

// An archive made like a backup's: one entry, the script of the same base name.
std::filesystem::path MakeArchive(const std::filesystem::path& folder, const std::string& base, const std::string& script) {
    const auto sql = folder / (base + ".sql");
    WriteFile(sql, script);
    const auto zipPath = folder / (base + ".zip");
    // EXPECT and not ASSERT: the latter returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(archive::AddFile(zipPath, sql).ok());
    std::filesystem::remove(sql);
    return zipPath;
}

TEST(RestoreRun, RestoresLogsAndCleansUp) {
    Job job({"-H", "-R", "-T", "-Llumora_db_15012026_093005_042.zip"});
    const auto archive = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", "USE lumora_db;\r\nCREATE TABLE t (a INT);\r\n");
    // A script left behind under this fixed name has to be gone after the restore, although the
    // restore itself does not use it.
    WriteFile(job.folder.backups() / "DB.sql", "leftover");
    job.view.restoreFile = archive.string();
    // Set after construction; the completion message picks the name up from here.
    job.param.DbAd = "lumora_db";
    job.runner->RunRestore();

    EXPECT_EQ(job.runner->Outcome(), RunOutcome::Completed);
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // No current database (a script that names none must not land in the system database), Unicode
    // on, and the restore session prepared.
    ASSERT_EQ(job.log.connects.size(), 1u);
    EXPECT_EQ(job.log.connects[0].database, "");
    EXPECT_TRUE(job.log.connects[0].unicode);
    EXPECT_EQ(job.log.connects[0].charset, "utf8mb4");
    EXPECT_EQ(job.log.executed, std::vector<std::string>{"PrepareRestoreSession"});
    // The script read straight from the archive: nothing extracted, the leftover gone, the
    // archive kept.
    EXPECT_EQ(job.log.restores, std::vector<std::string>{"USE lumora_db;\r\nCREATE TABLE t (a INT);\r\n"});
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
    EXPECT_EQ(job.view.infos, std::vector<std::string>{"lumora_db veri tabanı geri yükleme işlemi tamamlanmıştır."});
    EXPECT_EQ(job.view.closed, 1);
    // The progress has to finish at 100, whatever steps it reported on the way.
    EXPECT_EQ(job.view.progressHistory.back(), 100);
    // One log line ending in "|" and the archive's full path.
    const std::string log = ReadFile(job.folder.logs() / "Restore.Log");
    EXPECT_NE(log.find("|" + archive.string() + "\r\n"), std::string::npos) << log;
}

TEST(RestoreRun, ArchiveOutsideTheBackupFolderIsReadWhereItIs) {
    Job job({"-E", "-R", "-T", "-Lx"});
    TempFolder elsewhere(false);
    const auto archive = MakeArchive(elsewhere.root(), "lumora_db_15012026_093005_042", "USE lumora_db;\r\n");
    // A file of the script's name beside the archive is neither read nor deleted.
    WriteFile(elsewhere.root() / "lumora_db_15012026_093005_042.sql", "not this one");
    job.view.restoreFile = archive.string();
    job.runner->RunRestore();
    EXPECT_EQ(job.log.restores, std::vector<std::string>{"USE lumora_db;\r\n"});
    EXPECT_EQ(ReadFile(elsewhere.root() / "lumora_db_15012026_093005_042.sql"), "not this one");
    // Nothing is copied or unpacked into the backup folder on the way either.
    EXPECT_TRUE(job.BackupFiles().empty());
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
}

// One unusable selection. The preparation gets the Job of the current round, because the files
// must lie in that Job's folders, which are new each time.
struct BadSelectionCase {
    std::string name;
    std::function<std::string(Job&)> prepare;  // returns the box text
    std::string message;                       // the message's first line
    std::string reason;                        // the start of its second line (none when empty)
};

TEST(RestoreRun, BadSelectionsStopWithTheirMessage) {
    const BadSelectionCase cases[] = {
        {"empty", [](Job&) { return std::string("   "); }, texts::kNoSelection, ""},
        {"text file named .zip",
         [](Job& j) {
             // The ending .zip does not make an archive; the content is looked at, and plain text
             // is refused.
             WriteFile(j.folder.backups() / "notes.zip", "hello");
             return (j.folder.backups() / "notes.zip").string();
         },
         texts::kNotZip, ""},
        {"missing file", [](Job& j) { return (j.folder.backups() / "nothing.zip").string(); }, texts::kNotZip,
         "Cannot open file"},
        {"truncated",
         [](Job& j) {
             const auto a = MakeArchive(j.folder.root(), "lumora_db_1", std::string(20000, 'x'));
             const std::string bytes = ReadFile(a);
             // Cutting 30 bytes removes the end record, which takes 22 bytes in a zip without a
             // comment, and a piece of the directory before it. The start still looks like an
             // archive, so the answer is a damaged archive rather than a file that is no zip.
             WriteFile(j.folder.backups() / "cut.zip", bytes.substr(0, bytes.size() - 30));
             return (j.folder.backups() / "cut.zip").string();
         },
         texts::kExtractFailed, texts::kArchiveDamaged},
        {"corrupted",
         [](Job& j) {
             std::string script;
             // Changing numbers keep the compressed data from shrinking too far, so that the bytes
             // altered below lie within it.
             for (int i = 0; i < 3000; ++i) script += "INSERT INTO t VALUES (" + std::to_string(i * 31 % 977) + ");\r\n";
             const auto a = MakeArchive(j.folder.root(), "lumora_db_2", script);
             std::string bytes = ReadFile(a);
             // The local header takes 30 bytes and the entry name 15, so the data starts at 45 if
             // there is no extra field, well before 70. XOR with a value other than zero changes
             // each of the 130 bytes.
             for (std::size_t i = 70; i < 200; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x33);
             // Keeps the base name lumora_db_2, so the script entry is found and the damage is the
             // one thing wrong with the archive.
             WriteFile(j.folder.backups() / "lumora_db_2.zip", bytes);
             return (j.folder.backups() / "lumora_db_2.zip").string();
         },
         texts::kExtractFailed, texts::kArchiveDamaged},
    };
    for (const char* mode : {"-E", "-H"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.name);
            Job job({mode, "-R", "-T", "-Lx"});
            WriteFile(job.folder.backups() / "DB.sql", "leftover");
            // The files are made first and the returned text goes into the box, as if a user had
            // chosen it.
            job.view.restoreFile = c.prepare(job);
            job.runner->RunRestore();
            ASSERT_EQ(job.view.errors.size(), 1u);
            if (c.reason.empty()) {
                EXPECT_EQ(job.view.errors[0], c.message);
            } else {
                // The second line is compared by its beginning only, because a system or library
                // text may follow the reason.
                EXPECT_EQ(job.view.errors[0].rfind(c.message + "\r\n" + c.reason, 0), 0u) << job.view.errors[0];
            }
            // The selection is checked before the server is contacted, so a bad file costs no
            // connection.
            EXPECT_TRUE(job.log.connects.empty());
            EXPECT_TRUE(job.log.restores.empty());
            // The leftover script goes even when the restore is refused.
            EXPECT_FALSE(std::filesystem::exists(job.folder.backups() / "DB.sql"));
            EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
            EXPECT_EQ(job.view.closed, 0);
            EXPECT_FALSE(job.view.startEnabled);
            EXPECT_FALSE(job.view.closeEnabled);
            EXPECT_TRUE(job.view.restoreFileReadOnly);
            // As with connection errors, an automatic job ends with a code and an interactive one
            // stays open showing the message.
            if (std::string(mode) == "-E") {
                EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitRunFailed});
            } else {
                EXPECT_TRUE(job.view.endCodes.empty());
            }
            // The attempt is logged, the empty selection too.
            const std::string log = ReadFile(job.folder.logs() / "Restore.Log");
            EXPECT_NE(log.find("|" + job.view.restoreFile + "\r\n"), std::string::npos);
        }
    }
}

TEST(RestoreRun, ArchivesWithoutTheirOneScriptAreRefusedAndNothingIsWritten) {
    // One archive that opens properly but does not hold exactly one usable script. The options
    // apply to each of its entries.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;  // name, data
        archive::EntryOptions options;
        const char* reason;
    };
    // The entry a restore expects: the archive's base name with .sql. A copy inside a folder of
    // the archive counts as the same script, so the second case is ambiguous and gets refused.
    const std::string expected = "lumora_db_15012026_093005_042.sql";
    const Case cases[] = {
        {"another entry only", {{"other.sql", "SELECT 1;"}}, {}, texts::kEntryMissing},
        {"the script twice, by folder", {{expected, "SELECT 1;"}, {"x/" + expected, "SELECT 2;"}}, {}, texts::kEntryDuplicated},
        {"the script encrypted", {{expected, "SELECT 1;"}}, {false, "parola"}, texts::kEntryEncrypted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job({"-E", "-R", "-T", "-Lx"});
        const auto zip = job.folder.backups() / "lumora_db_15012026_093005_042.zip";
        // Each call adds to the same archive; the first one creates it.
        for (const auto& [name, data] : c.entries) ASSERT_TRUE(archive::AddEntry(zip, name, data, c.options).ok());
        job.view.restoreFile = zip.string();
        job.runner->RunRestore();
        ASSERT_EQ(job.view.errors.size(), 1u);
        EXPECT_EQ(job.view.errors[0].rfind(std::string(texts::kExtractFailed) + "\r\n" + c.reason, 0), 0u) << job.view.errors[0];
        EXPECT_TRUE(job.log.connects.empty());
        EXPECT_TRUE(job.log.restores.empty());
        EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
        // Just the archive remains, so no part of a script was unpacked before the refusal.
        EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
    }
}

TEST(RestoreRun, MissingLogsFolderRestoresNothing) {
    Job job({"-E", "-R", "-T", "-Lx"});
    const auto archive = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", "SELECT 1;");
    // The attempt is logged before the database is touched. If the line cannot be written, the
    // restore must not begin, so there is no connection below.
    std::filesystem::remove_all(job.folder.logs());
    job.view.restoreFile = archive.string();
    job.runner->RunRestore();
    EXPECT_EQ(job.view.exceptions, std::vector<std::string>{"IOError: 3"});
    EXPECT_TRUE(job.log.connects.empty());
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
}

TEST(RestoreRun, FailingStatementsAreShownTheRestoreGoesOnAndTheCodeIsNonZero) {
    Job job({"-E", "-R", "-T", "-Lx"});
    const auto archive = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", "USE lumora_db;");
    job.view.restoreFile = archive.string();
    // Four statements, of which number 1 and number 2 fail, so the run has to carry on past two
    // errors in a row.
    job.engine->restoreStatements = 4;
    // Codes 1064 and 1062 concern a single statement, so the run shows them and goes on. Compare
    // 1146 in the next test, which ends the program.
    job.engine->statementErrors.emplace(1, db::EDatabaseError(1064, "syntax"));
    job.engine->statementErrors.emplace(2, db::EDatabaseError(1062, "duplicate"));
    job.runner->RunRestore();
    EXPECT_EQ(job.runner->StatementErrors(), 2);
    // Each failing statement is shown in the standard error box, in order.
    EXPECT_EQ(job.view.exceptions, (std::vector<std::string>{"syntax", "duplicate"}));
    EXPECT_EQ(job.runner->Outcome(), RunOutcome::CompletedWithErrors);
    // A separate code from kExitRunFailed: the restore ran through, but not each statement took
    // effect.
    EXPECT_EQ(job.runner->ExitCode(), kExitStatementErrors);
    // "KAPAT" and the file boxes are usable again; the run went to its end.
    EXPECT_TRUE(job.view.closeEnabled);
    EXPECT_FALSE(job.view.startEnabled);
    EXPECT_FALSE(job.view.restoreFileReadOnly);
    EXPECT_FALSE(job.view.backupFolderReadOnly);
    EXPECT_EQ(job.view.progressHistory.back(), 100);
    // Reaching the end closes the window even with failed statements.
    EXPECT_EQ(job.view.closed, 1);
    EXPECT_FALSE(std::filesystem::exists(job.folder.backups() / "lumora_db_15012026_093005_042.sql"));
}

TEST(RestoreRun, KnownErrorOfAStatementEndsTheProgram) {
    Job job({"-H", "-R", "-T", "-Lx"});
    const auto archive = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", "USE lumora_db;");
    job.view.restoreFile = archive.string();
    // For this code the program's text is followed by the server's own, because the server names
    // the missing table.
    job.engine->statementErrors.emplace(1, db::EDatabaseError(1146, "Table 'a.b' doesn't exist"));
    job.runner->RunRestore();
    EXPECT_EQ(job.view.errors,
              std::vector<std::string>{"Gerçekleştirilmek istenen işlem için tablo bulunamadı. Table 'a.b' doesn't exist"});
    EXPECT_EQ(job.runner->Outcome(), RunOutcome::Terminated);
    EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitDatabase});
    EXPECT_TRUE(job.view.exceptions.empty());
    // No completion message may follow once the program has been ended by an error.
    EXPECT_TRUE(job.view.infos.empty());
    EXPECT_EQ(job.view.closed, 0);
}

TEST(RestoreRun, ConnectionErrorWithAnotherCodeShowsItsText) {
    Job job({"-E", "-R", "-T", "-Lx"});
    const auto archive = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", "USE lumora_db;");
    job.view.restoreFile = archive.string();
    // The same rule as in a backup: a code without a text of its own shows the server's words and
    // stops the run with the general code.
    job.engine->connectError = db::EDatabaseError(1040, "Too many connections");
    job.runner->RunRestore();
    EXPECT_EQ(job.view.errors, std::vector<std::string>{"Too many connections"});
    EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
    EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitRunFailed});
}


// ---- checks before the first statement, and the safety copy ------------------------------------

// A script in our dump format that drops and recreates `database`, whole or without its closing
// lines.
std::string DumpScript(const std::string& database, bool whole = true, const std::string& rows = "(1),(2)") {
    std::string s = "-- Dump writer version: 1.0.0\r\n-- Database: " + database + "\r\n\r\n" +
                    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n" +
                    "USE mysql;\r\nDROP DATABASE IF EXISTS " + database + ";\r\nCREATE DATABASE " + database + ";\r\nUSE " +
                    database + ";\r\nCREATE TABLE t (a LONGBLOB);\r\nINSERT INTO t VALUES " + rows + ";\r\n";
    // The last line puts the saved SQL mode back. Leaving it out imitates a dump that broke off,
    // which the restore must refuse.
    if (whole) s += "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";
    return s;
}

TEST(RestoreRun, ScriptsThatFailTheChecksTouchNothing) {
    struct Case {
        const char* name;
        std::string script;
        std::string message;  // the start of the one message
    };
    // The first script is a dump without its last line. The second is no dump of ours at all and
    // fails because of the form feed character in its second statement.
    const Case cases[] = {
        {"incomplete backup", DumpScript("lumora_db", false), texts::kIncompleteBackup},
        {"does not split", "SELECT 1;\r\nSELECT \x0C;\r\n", std::string(texts::kScriptUnreadable) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job({"-E", "-R", "-T", "-Lx"});
        // The database exists, so a safety copy would be possible; the file list below shows that
        // none was made before the checks had passed.
        job.engine->databases = {"lumora_db"};
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", c.script).string();
        job.runner->RunRestore();
        ASSERT_EQ(job.view.errors.size(), 1u);
        EXPECT_EQ(job.view.errors[0].rfind(c.message, 0), 0u) << job.view.errors[0];
        EXPECT_TRUE(job.log.connects.empty());
        EXPECT_TRUE(job.log.restores.empty());
        EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
        EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
    }
}

TEST(RestoreRun, LargestStatementAgainstTheServersPacketLimit) {
    // 5000 letters plus quotes and brackets make 5004 characters.
    const std::string big = "('" + std::string(5000, 'x') + "')";
    const std::string script = DumpScript("lumora_db", true, big);
    // The INSERT without its semicolon: 21 characters in front and 5004 of row data give 5025
    // bytes.
    const std::uint64_t largest = std::string("INSERT INTO t VALUES " + big).size();
    // One byte more than the statement, rounded up to a multiple of 1024, as the server keeps this
    // limit in such steps: (5025 + 1 + 1023) / 1024 is 5, times 1024 gives 5120.
    const std::uint64_t needed = (largest + 1 + 1023) / 1024 * 1024;
    {
        SCOPED_TRACE("fits: nothing changes");
        Job job({"-E", "-R", "-T", "-Lx"});
        // 8192 is above the 5120 needed, so the limit is not touched.
        job.engine->globalLimit = 8192;
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", script).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.runner->ExitCode(), kExitOk);
        EXPECT_EQ(job.log.executed, std::vector<std::string>{"PrepareRestoreSession"});
    }
    {
        SCOPED_TRACE("too small, may be raised: raised for the run, the session starts again, put back after");
        Job job({"-E", "-R", "-T", "-Lx"});
        // 4096 is below 5120. A session takes its limit from the global value when it connects, so
        // after raising it the run has to disconnect, connect again and prepare the new session
        // before the first statement.
        job.engine->globalLimit = 4096;
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", script).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.runner->ExitCode(), kExitOk);
        EXPECT_EQ(job.log.executed,
                  (std::vector<std::string>{"PrepareRestoreSession", "SetGlobalPacketLimit " + std::to_string(needed), "Disconnect",
                                            "PrepareRestoreSession", "SetGlobalPacketLimit 4096", "Disconnect"}));
        // The script runs once, on the second session, and not partly on the first.
        ASSERT_EQ(job.log.restores.size(), 1u);
        // The server's setting is shared with other programs, so the old value must be back when
        // the run is over.
        EXPECT_EQ(job.engine->globalLimit, 4096u);
        EXPECT_EQ(job.log.connects.size(), 3u);  // the restore, again after raising, the session that puts it back
    }
    {
        SCOPED_TRACE("this session fits, the global value that further sessions get does not: raised, no new session");
        Job job({"-E", "-R", "-T", "-Lx"});
        job.engine->globalLimit = 4096;
        // The restore's own session could take the statement already, but later sessions would
        // start with 4096. The global value is raised, and as the current session is large enough
        // there is no Disconnect before the restore.
        job.engine->sessionLimitAtConnect = 65536;
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", script).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.runner->ExitCode(), kExitOk);
        EXPECT_EQ(job.log.executed, (std::vector<std::string>{"PrepareRestoreSession", "SetGlobalPacketLimit " + std::to_string(needed),
                                                              "SetGlobalPacketLimit 4096", "Disconnect"}));
    }
    {
        SCOPED_TRACE("too small, the account may not raise it: stops with the setting and the size");
        Job job({"-H", "-R", "-T", "-Lx"});
        job.engine->globalLimit = 4096;
        // Makes a safety copy possible, so that the empty list further down proves the size check
        // comes before the copies.
        job.engine->databases = {"lumora_db"};
        job.engine->globalLimitRefusal = db::EDatabaseError(1227, "Access denied; you need (at least one of) the SUPER privilege(s)");
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", script).string();
        job.runner->RunRestore();
        // The message names both numbers: 5025 bytes for the statement and 5120 for the setting.
        EXPECT_EQ(job.view.errors, std::vector<std::string>{texts::kPacketTooSmall + std::to_string(largest) + texts::kPacketNeeded +
                                                            std::to_string(needed) + texts::kPacketEnd});
        EXPECT_TRUE(job.log.restores.empty());
        EXPECT_TRUE(job.log.sessionBackups.empty());
        EXPECT_EQ(job.runner->ExitCode(), kExitRunFailed);
        EXPECT_EQ(job.engine->globalLimit, 4096u);
    }
}

TEST(RestoreRun, SafetyCopyOfEachExistingDatabaseTheScriptReplaces) {
    // The databases present on the server, whether copying is switched on, and the copies
    // expected, in the order in which they are made.
    struct Case {
        const char* name;
        std::vector<std::string> onServer;
        bool on;
        std::vector<std::string> copied;
    };
    // Adds a second database that is created without being dropped first, and a DROP of the system
    // database. The closing line is repeated because the script must end with it to count as
    // whole.
    const std::string script = DumpScript("lumora_db") + "CREATE DATABASE lumora_yeni;\r\nDROP DATABASE IF EXISTS mysql;\r\n" +
                                "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";
    // In the first case mysql exists and the script drops it, yet it is not among the copies:
    // system databases are left out. Databases missing from the server have nothing to copy.
    const Case cases[] = {
        {"existing database", {"lumora_db", "lumora_yeni", "mysql"}, true, {"lumora_db", "lumora_yeni"}},
        {"only one exists", {"lumora_db"}, true, {"lumora_db"}},
        {"none exists", {}, true, {}},
        {"turned off", {"lumora_db"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job({"-E", "-R", "-T", "-Lx"});
        job.engine->databases = c.onServer;
        job.runner->SetSafetyCopy(c.on);
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", script).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.runner->ExitCode(), kExitOk);
        EXPECT_EQ(job.log.sessionBackups, c.copied);
        ASSERT_EQ(job.runner->SafetyCopies().size(), c.copied.size());
        std::vector<std::string> expected = {"lumora_db_15012026_093005_042.zip"};
        for (std::size_t i = 0; i < c.copied.size(); ++i) {
            // The first clock reading, 042, is spent before the copies begin, so they are numbered
            // from 043: lumora_db gets 043 and lumora_yeni 044.
            const std::string name = c.copied[i] + "_geri_yukleme_oncesi_15012026_093005_0" + std::to_string(43 + i) + ".zip";
            EXPECT_EQ(job.runner->SafetyCopies()[i], (job.folder.backups() / name).string());
            expected.push_back(name);
            // An archive like any backup's: one entry, the script of the same base name.
            const auto entries = archive::Entries(job.folder.backups() / name);
            ASSERT_EQ(entries.size(), 1u);
            // Cuts the four characters of .zip off and puts .sql in their place.
            EXPECT_EQ(entries[0].name, name.substr(0, name.size() - 4) + ".sql");
        }
        // BackupFiles returns a sorted list, and the copies sort among the archive by name, so the
        // expected list needs the same order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(job.BackupFiles(), expected);
        // Copies are made before the first statement, on their own sessions without Unicode.
        if (!c.copied.empty()) {
            // The last connection belongs to the last copy, so the restore's own session was
            // opened before it and is used again afterwards.
            EXPECT_FALSE(job.log.connects.back().unicode);
            EXPECT_EQ(job.log.connects.back().database, c.copied.back());
        }
        EXPECT_EQ(job.log.restores.size(), 1u);
    }
}

// A script that names a database only by USE may still drop and replace its tables one by one
// (a hand-written script, another program's): that database is copied too.
TEST(RestoreRun, SafetyCopyOfADatabaseTheScriptOnlyUses) {
    Job job({"-E", "-R", "-T", "-Lx"});
    job.engine->databases = {"uygulama"};
    // Switched on explicitly; the next test relies on it being on without this call.
    job.runner->SetSafetyCopy(true);
    job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042",
                                       "USE uygulama;\r\nDROP TABLE IF EXISTS t;\r\nCREATE TABLE t (a INT);\r\n")
                               .string();
    job.runner->RunRestore();
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // The script has no CREATE DATABASE or DROP DATABASE, so USE alone must be enough to bring
    // about the copy.
    EXPECT_EQ(job.log.sessionBackups, std::vector<std::string>{"uygulama"});
    EXPECT_EQ(job.log.restores.size(), 1u);
}

TEST(RestoreRun, ACopyThatFailsIsReportedAndTheRestoreGoesOn) {
    Job job({"-E", "-R", "-T", "-Lx"});
    job.engine->databases = {"lumora_db"};
    // The copy fails with the text a damaged table would give. A restore is often the remedy for
    // just that, so it must not be held up by the copy.
    job.engine->sessionBackupFailures["lumora_db"] = "Index for table 'arsiv' is corrupt; try to repair it";
    job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", DumpScript("lumora_db")).string();
    job.runner->RunRestore();
    EXPECT_EQ(job.view.errors, std::vector<std::string>{std::string(texts::kSafetyCopyFailed) +
                                                        "lumora_db\r\nIndex for table 'arsiv' is corrupt; try to repair it"});
    EXPECT_EQ(job.log.restores.size(), 1u);
    // The failed copy is shown but does not count against the restore, which ends with the normal
    // code.
    EXPECT_EQ(job.runner->ExitCode(), kExitOk);
    // The list names finished copies only, so that a later message cannot point to a file that
    // does not exist.
    EXPECT_TRUE(job.runner->SafetyCopies().empty());
    EXPECT_EQ(job.BackupFiles(), std::vector<std::string>{"lumora_db_15012026_093005_042.zip"});
}

TEST(RestoreRun, FailuresAfterTheCopyNameIt) {
    // One failure after a safety copy was made, the text it must produce in front of the copy's
    // path, and the exit code that goes with it.
    struct Case {
        const char* name;
        db::EDatabaseError error;
        std::string message;  // the message before the copy's line
        int exitCode;
    };
    const Case cases[] = {
        {"connection lost", db::EDatabaseError(2013, "Lost connection to server during query"),
         std::string(texts::kConnectionLost) + "\r\nLost connection to server during query", kExitDatabase},
        {"server gone", db::EDatabaseError(2006, "Server has gone away"),
         std::string(texts::kConnectionLost) + "\r\nServer has gone away", kExitDatabase},
        {"a known error", db::EDatabaseError(1146, "Table 'a.b' doesn't exist"),
         *KnownDbErrorMessage(1146, "Table 'a.b' doesn't exist"), kExitDatabase},
        {"statements failed", db::EDatabaseError(1064, "syntax"), std::string(texts::kStatementsFailed) + "1",
         kExitStatementErrors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job({"-E", "-R", "-T", "-Lx"});
        job.engine->databases = {"lumora_db"};
        // Number 1 fails, so the error comes during the restore, after the copy has been
        // completed.
        job.engine->statementErrors.emplace(1, c.error);
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", DumpScript("lumora_db")).string();
        job.runner->RunRestore();
        ASSERT_EQ(job.runner->SafetyCopies().size(), 1u);
        // One message carries both parts. Even for a mere failed statement, where the run goes on,
        // a closing message with the number of failures, here 1, tells where the copy is.
        EXPECT_EQ(job.view.errors,
                  std::vector<std::string>{c.message + "\r\n" + texts::kSafetyCopyNamed + job.runner->SafetyCopies()[0]});
        EXPECT_EQ(job.runner->ExitCode(), c.exitCode);
    }
    {
        SCOPED_TRACE("connection lost without a copy: the message without the copy's line");
        Job job({"-E", "-R", "-T", "-Lx"});
        // No databases are set up, so there is nothing to copy, and the message must end without a
        // path.
        job.engine->statementErrors.emplace(0, db::EDatabaseError(2013, "Lost connection to server during query"));
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", DumpScript("lumora_db")).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.view.errors, std::vector<std::string>{std::string(texts::kConnectionLost) +
                                                            "\r\nLost connection to server during query"});
        EXPECT_EQ(job.view.endCodes, std::vector<int>{kExitDatabase});
    }
    {
        SCOPED_TRACE("2013 while connecting is still a connection that could not be made");
        Job job({"-E", "-R", "-T", "-Lx"});
        // The same code 2013 as above, but raised before a session exists. It takes the text for a
        // failed connection instead of the one for a connection lost during a restore.
        job.engine->connectError = db::EDatabaseError(2013, "Lost connection to server at 'handshake'");
        job.view.restoreFile = MakeArchive(job.folder.backups(), "lumora_db_15012026_093005_042", DumpScript("lumora_db")).string();
        job.runner->RunRestore();
        EXPECT_EQ(job.view.errors, std::vector<std::string>{*KnownDbErrorMessage(2013, "")});
    }
}

TEST(JobRunner, LeftoverScriptOfAnInterruptedBackup) {
    // One state of the two boxes and of the file they point to, and whether the leftover script
    // may be deleted.
    struct Case {
        const char* name;
        std::string file;      // the file box
        bool otherFolder;      // the folder box points elsewhere
        bool link;             // the file is a symbolic link
        bool removed;
    };
    const Case cases[] = {
        {"a loose script in the backup folder", "lumora_db_15012026_093005_042.sql", false, false, true},
        {"a name that leads outside", "../keep.sql", false, false, false},
        {"the folder box elsewhere", "lumora_db_15012026_093005_042.sql", true, false, false},
        {"a link", "lumora_db_15012026_093005_042.sql", false, true, false},
        {"an empty file box", "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job({"-H", "-B", "-Dlumora_db", "-Lx"});
        // With the folder box elsewhere the file lies in the application folder itself, outside
        // the backup folder, and must be kept even though its name looks right.
        const auto folder = c.otherFolder ? job.folder.root() : job.folder.backups();
        job.view.backupFolder = folder.string();
        job.view.backupFile = c.file;
        // Stands outside the backup folder and serves as the link's destination; it has to survive
        // each case.
        const auto target = job.folder.root() / "target.sql";
        WriteFile(target, "keep");
        // An empty box names no file, so x.sql is placed in the folder as something a careless
        // deletion might hit.
        const auto file = c.file.empty() ? folder / "x.sql" : folder / c.file;
        if (c.link) {
            std::filesystem::create_symlink(target, file);
        } else if (c.file != "../keep.sql") {
            WriteFile(file, "partial");
        } else {
            WriteFile(job.folder.root() / "keep.sql", "keep");
        }
        // Called without a run before it: the method judges by the boxes and the file alone.
        EXPECT_EQ(job.runner->RemoveLeftoverScript(), c.removed);
        // symlink_status looks at the link itself. A plain exists would follow it to the target
        // and would not show whether the link had been deleted.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file)), !c.removed);
        EXPECT_TRUE(std::filesystem::exists(target));
    }
}

}  // namespace
}  // namespace dorsan
