// Parameter checks, the job record, names, the restore log, database error messages and zip
// archives: Dorsan's logic without a window or a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "TempFolder.h"
#include "dorsan/DbErrors.h"
#include "dorsan/Naming.h"
#include "dorsan/Param.h"
#include "dorsan/RestoreLog.h"
#include "dorsan/Texts.h"

namespace dorsan {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Builds a point in time from calendar fields in the machine's own time zone, with the month
// counted from 1. The expected texts in these tests are local times too, so they hold in whatever
// zone the tests run.
Clock::time_point LocalTime(int day, int month, int year, int h, int m, int s, int ms) {
    std::tm tm{};
    tm.tm_mday = day;
    // std::tm counts months from 0 and years from 1900, so January 2026 is stored as 0 and 126.
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 would move summer times by an hour in zones that have it.
    tm.tm_isdst = -1;
    // std::tm has no field below a second, so the milliseconds are added after the conversion.
    return Clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// ---- parameters ---------------------------------------------------------------------------------

struct ParamCase {
    std::vector<std::string> args;
    // Otherwise the 1-based position of the first argument that fails, even when later ones are
    // wrong or absent as well.
    int rejected;  // 0: accepted
};

TEST(Parameters, CheckedInOrderCaseSensitiveAndExact) {
    // A missing argument fails at its own position: {"-E"} is rejected at 2, and {"-H", "-R"} at
    // 3. The comparison is exact, so "-Ex", "-Backup" and "-Tx" fail, while "-D" and "-L" accept
    // more text after them, or none.
    const ParamCase cases[] = {
        {{}, 1},
        {{"-e", "-B", "-Dx", "-Lx"}, 1},
        {{"-Ex", "-B", "-Dx", "-Lx"}, 1},
        {{"-E"}, 2},
        {{"-E", "-b", "-Dx", "-Lx"}, 2},
        {{"-E", "-Backup", "-Dx", "-Lx"}, 2},
        {{"-H", "-R"}, 3},
        {{"-H", "-R", "-d", "-Lx"}, 3},
        {{"-H", "-R", "-Tx", "-Lx"}, 3},  // "-T" with more text would back up nothing
        {{"-H", "-R", "-T"}, 4},
        {{"-H", "-R", "-T", "-l"}, 4},
        {{"-H", "-R", "-T", "x"}, 4},
        {{"-E", "-B", "-Dlumora_db", "-Lx"}, 0},
        {{"-E", "-B", "-D", "-L"}, 0},
        {{"-H", "-R", "-T", "-LLumora_DB_15012026_093005_042.zip"}, 0},
        {{"-H", "-R", "-T", "-CDropBox"}, 0},
        {{"-E", "-B", "-T", "-Lx", "extra", "more"}, 0},  // only four are read
    };
    for (const auto& c : cases) {
        const auto problem = CheckParameters(c.args);
        // The quoted argument list identifies the failing row in the test output; the quotes keep
        // an empty argument visible.
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        if (c.rejected == 0) {
            EXPECT_FALSE(problem.has_value()) << shown;
        } else {
            // This has to stop the test, because the next line reads through the optional.
            ASSERT_TRUE(problem.has_value()) << shown;
            EXPECT_EQ(problem->position, c.rejected) << shown;
        }
    }
}

TEST(Parameters, MessagesArePerPosition) {
    // The result is dereferenced without a check here and below, so each of these inputs must be
    // one that is rejected.
    EXPECT_EQ(CheckParameters({})->message, "1. parametere Otomatik İşlem: -E[vet]/-H[ayır] olabilir.");
    EXPECT_EQ(CheckParameters({"-E", ""})->message, "2. parametere Görev: -B[ackup]/-R[estore] olabilir.");
    EXPECT_EQ(CheckParameters({"-E", "-B", "-Tx"})->message, "3. parametere Vt: -T veya -D[atabase]DbName olabilir.");
    EXPECT_EQ(CheckParameters({"-E", "-B", "-T", "-X"})->message,
              "4. parametere Lokasyon: -L[okal]DosyaAdı/-C[loud]HizmetAdı olabilir.\r\r\nHizmet Adı: DropBox/GoogleDrive");
}

struct MakeParamCase {
    std::vector<std::string> args;
    // Expected values after the split. A database name keeps its case (MixedCase), whereas a
    // location name comes out in lower case (DropBox gives dropbox). Where lokasyonAd is empty,
    // lokasyonParam holds the whole argument, as with "-Lx".
    std::string dbParam, dbAd, lokasyonParam, lokasyonAd;
};

TEST(Parameters, JobRecord) {
    const MakeParamCase cases[] = {
        {{"-E", "-B", "-Dlumora_db", "-Lx"}, "-D", "lumora_db", "-Lx", ""},
        {{"-E", "-B", "-T", "-Lx"}, "-T", "", "-Lx", ""},
        {{"-H", "-R", "-T", "-LLumora_DB_15012026_093005_042.zip"}, "-T", "", "-L", "lumora_db_15012026_093005_042.zip"},
        {{"-H", "-R", "-T", "-CDropBox"}, "-T", "", "-CDropBox", "dropbox"},
        {{"-E", "-B", "-Dx", "-CGoogleDrive"}, "-D", "x", "-CGoogleDrive", "googledrive"},
        {{"-E", "-B", "-DMixedCase", "-LArchive.ZIP"}, "-D", "MixedCase", "-LArchive.ZIP", ""},
    };
    for (const auto& c : cases) {
        const TParam p = MakeParam(c.args, "/opt/tervana");
        EXPECT_EQ(p.OtomatikYedekParam, c.args[0]);
        EXPECT_EQ(p.GorevParam, c.args[1]);
        EXPECT_EQ(p.DbParam, c.dbParam) << c.args[2];
        EXPECT_EQ(p.DbAd, c.dbAd) << c.args[2];
        EXPECT_EQ(p.LokasyonParam, c.lokasyonParam) << c.args[3];
        EXPECT_EQ(p.LokasyonAd, c.lokasyonAd) << c.args[3];
        EXPECT_EQ(p.ydkYol, "/opt/tervana/Yedekler");
        // These four stay empty for every row, the cloud locations included: the arguments alone
        // do not fill them.
        EXPECT_TRUE(p.LokasyonApiKey.empty() && p.LokasyonApiSecret.empty() && p.backupApi.empty() && p.restoreApi.empty());
    }
}

// ---- names --------------------------------------------------------------------------------------

TEST(Names, TimeStampAndScriptName) {
    // The stamp is day, month, year, then time, then milliseconds, each padded with zeros: 42 ms
    // becomes 042.
    const auto t = LocalTime(15, 1, 2026, 9, 30, 5, 42);
    EXPECT_EQ(TimeStamp(t), "15012026_093005_042");
    EXPECT_EQ(ScriptName("lumora_db", t), "lumora_db_15012026_093005_042.sql");
    // An empty database name still leaves the separating underscore at the front.
    EXPECT_EQ(ScriptName("", LocalTime(1, 12, 2025, 23, 59, 59, 999)), "_01122025_235959_999.sql");
}

// Two adjacent dots are replaced as a pair from the left, so "..." gives "__." and a single dot
// stays. Slashes, backslashes, colons and control characters become one underscore each, and UTF-8
// letters pass unchanged. For "../../x" that makes 2 + 1 + 2 + 1 = 6 underscores before the x.
TEST(Names, DatabaseNamesAsFileNamesStayInTheirFolder) {
    const struct {
        const char* database;
        const char* file;
    } cases[] = {
        {"lumora_db", "lumora_db"},
        {"../../x", "______x"},
        {"..", "__"},
        {"a..b.c", "a__b.c"},
        {"...", "__."},
        {"a/b\\c", "a_b_c"},
        {"C:evil", "C_evil"},
        {"line\nbreak\r\t\x7F", "line_break___"},
        {"şirket_ç", "şirket_ç"},
    };
    for (const auto& c : cases) EXPECT_EQ(DatabaseFileName(c.database), c.file) << c.database;
    // The script name is built from the replaced form, so a database name cannot lead the script
    // out of its folder.
    EXPECT_EQ(ScriptName("../x", LocalTime(15, 1, 2026, 9, 30, 5, 42)), "___x_15012026_093005_042.sql");
}

// The stamp is advanced as a real date and time: 999 ms carries into the seconds, and 28022026 at
// the last millisecond moves on to 01032026, as 2026 is no leap year. A name without a readable
// stamp, such as one with "0930x5", gets "_1" before its extension instead.
TEST(Names, NextScriptNameIsOneMillisecondLater) {
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"lumora_db_15012026_093005_042.sql", "lumora_db_15012026_093005_043.sql"},
        {"lumora_db_15012026_093005_999.sql", "lumora_db_15012026_093006_000.sql"},
        {"a_31122025_235959_999.sql", "a_01012026_000000_000.sql"},
        {"_28022026_235959_999.sql", "_01032026_000000_000.sql"},
        {"plain.sql", "plain_1.sql"},
        {"a_15012026_0930x5_042.sql", "a_15012026_0930x5_042_1.sql"},
    };
    for (const auto& c : cases) EXPECT_EQ(NextScriptName(c.name), c.next) << c.name;
}

TEST(Names, ExtensionsAndFileNameParts) {
    EXPECT_EQ(ChangeExtension("lumora_db_15012026_093005_042.sql", ".zip"), "lumora_db_15012026_093005_042.zip");
    // Only a dot after the last slash starts an extension; the one in the folder name "a.b" must
    // survive.
    EXPECT_EQ(ChangeExtension("/a.b/c", ".zip"), "/a.b/c.zip");
    EXPECT_EQ(ChangeExtension("noext", ".sql"), "noext.sql");
    EXPECT_EQ(FileNamePart("/opt/tervana/Yedekler/x_y.zip"), "x_y.zip");
    EXPECT_EQ(FileNamePart("x_y.zip"), "x_y.zip");
    EXPECT_EQ(JoinPath("/opt/tervana/Yedekler", "a.sql"), "/opt/tervana/Yedekler/a.sql");
}

TEST(Names, Captions) {
    EXPECT_EQ(BackupCaption("lumora_db"), " [LUMORA_DB] veri tabanından bilgileri yedekle ");
    EXPECT_EQ(BackupCaption(""), " [] veri tabanından bilgileri yedekle ");
    // Only ASCII letters change case.
    EXPECT_EQ(RestoreCaption("şirket_i"), " [şIRKET_I] veri tabanına bilgileri geri yükle ");
}

struct ArchiveCase {
    std::string box;
    bool named;
    std::string caption, dbAd;
};

// The file name is split at underscores with its extension still on. The caption shows the second
// part in upper case and dbAd joins the first two, so "lumora_.zip" yields ".ZIP" and
// "lumora_.zip". The name db.zip, in either case, is a special one with a fixed caption and
// database.
TEST(Names, DatabaseFromArchiveName) {
    const ArchiveCase cases[] = {
        {"/x/Yedekler/lumora_db_15012026_093005_042.zip", true, " [DB] veri tabanına bilgileri geri yükle ", "lumora_db"},
        {"DB.ZIP", true, " [Lumora] veri tabanına bilgileri geri yükle ", "lumora_db"},
        {"/x/db.zip", true, " [Lumora] veri tabanına bilgileri geri yükle ", "lumora_db"},
        {"archive.zip", false, "", ""},
        {"lumora__x.zip", false, "", ""},  // empty second part
        {"lumora_.zip", true, " [.ZIP] veri tabanına bilgileri geri yükle ", "lumora_.zip"},
        {"/x_y/plain.zip", false, "", ""},  // only the file-name part counts
        {"xlumora_b_01012026_000000_000.zip", true, " [B] veri tabanına bilgileri geri yükle ", "xlumora_b"},
    };
    for (const auto& c : cases) {
        const auto r = NameFromArchive(c.box);
        // Stops at a mismatch, since the checks below dereference the result.
        ASSERT_EQ(r.has_value(), c.named) << c.box;
        if (c.named) {
            EXPECT_EQ(r->caption, c.caption) << c.box;
            EXPECT_EQ(r->dbAd, c.dbAd) << c.box;
        }
    }
}

// The steps build on one folder, each adding files to those before it. Names that differ only in
// case must be able to exist side by side, so the test needs a case-sensitive file system.
TEST(Names, ArchiveNameIsMatchedIgnoringCaseWhenTheLowerCasedOneIsMissing) {
    TempFolder tmp;
    WriteFile(tmp.backups() / "Lumora_DB_15012026_093005_042.zip", "x");
    EXPECT_EQ(ResolveInFolder(tmp.backups(), "lumora_db_15012026_093005_042.zip"),
              tmp.backups() / "Lumora_DB_15012026_093005_042.zip");
    // The exact name wins when it is there.
    WriteFile(tmp.backups() / "lumora_db_15012026_093005_042.zip", "y");
    EXPECT_EQ(ResolveInFolder(tmp.backups(), "lumora_db_15012026_093005_042.zip"),
              tmp.backups() / "lumora_db_15012026_093005_042.zip");
    // Two candidates that differ only in case: none is chosen.
    WriteFile(tmp.backups() / "A.zip", "1");
    WriteFile(tmp.backups() / "a.ZIP", "2");
    EXPECT_EQ(ResolveInFolder(tmp.backups(), "a.zip"), tmp.backups() / "a.zip");
    // With no match the requested path comes back as it was asked for, without an error.
    EXPECT_EQ(ResolveInFolder(tmp.backups(), "missing.zip"), tmp.backups() / "missing.zip");
}

// ---- restore log --------------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    // Splits a log into lines without their endings. Text after the last CR LF fails the calling
    // test and is left out of the result.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        // The check above records a failure but does not return. Going on would wrap npos + 2
        // round to 1 and search the same text again without end.
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST(RestoreLog, DateFormat) {
    EXPECT_EQ(LogDateTime(LocalTime(15, 1, 2026, 9, 30, 5, 42)), "15.01.2026 09:30:05");
    // At exactly midnight the time is left out; one millisecond later it is written, although it
    // still reads 00:00:00.
    EXPECT_EQ(LogDateTime(LocalTime(3, 2, 2026, 0, 0, 0, 0)), "03.02.2026");
    EXPECT_EQ(LogDateTime(LocalTime(3, 2, 2026, 0, 0, 0, 1)), "03.02.2026 00:00:00");
}

TEST(RestoreLog, CreatesTheFileAndAppendsOneLinePerRun) {
    TempFolder tmp;
    const auto t = LocalTime(15, 1, 2026, 9, 30, 5, 42);
    WriteRestoreLog(tmp.root(), "/opt/tervana/Yedekler/lumora_db_15012026_093005_042.zip", t);
    // A run without an archive name is logged too, with nothing after the bar.
    WriteRestoreLog(tmp.root(), "", t);
    const auto lines = Lines(ReadFile(tmp.logs() / "Restore.Log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "15.01.2026 09:30:05|/opt/tervana/Yedekler/lumora_db_15012026_093005_042.zip");
    EXPECT_EQ(lines[1], "15.01.2026 09:30:05|");
}

struct TrimCase {
    int before;
    int after;
};

// The oldest line goes when the new one brings the count to 500 or more: 499 + 1 - 1 = 499. Just
// one is removed per run, so a log of 700 lines stays at 700 and is not cut down to the limit.
TEST(RestoreLog, TrimsOneLinePerRunAtFiveHundred) {
    const TrimCase cases[] = {{0, 1}, {498, 499}, {499, 499}, {700, 700}, {1, 2}};
    for (const auto& c : cases) {
        // A fresh folder for each case keeps one case's log out of the next count.
        TempFolder tmp;
        std::string content;
        for (int i = 1; i <= c.before; ++i) content += "old " + std::to_string(i) + "\r\n";
        WriteFile(tmp.logs() / "Restore.Log", content);
        WriteRestoreLog(tmp.root(), "new", LocalTime(15, 1, 2026, 9, 30, 5, 0));
        const auto lines = Lines(ReadFile(tmp.logs() / "Restore.Log"));
        ASSERT_EQ(static_cast<int>(lines.size()), c.after) << c.before;
        EXPECT_EQ(lines.back(), "15.01.2026 09:30:05|new");
        // The same condition as the trim: with 499 lines before, 499 + 1 reaches 500 and "old 1"
        // is gone. An empty log has no old line to check.
        if (c.before + 1 >= 500) {
            EXPECT_EQ(lines.front(), "old 2") << c.before;
        } else if (c.before > 0) {
            EXPECT_EQ(lines.front(), "old 1") << c.before;
        }
    }
}

// A lone line feed and a lone carriage return both end a line when the log is read. The whole file
// is then written back with CR LF, old lines included.
TEST(RestoreLog, LinesEndingInLineFeedOnlyAreReadAsLines) {
    TempFolder tmp;
    WriteFile(tmp.logs() / "Restore.Log", "a\nb\rc\r\n");
    WriteRestoreLog(tmp.root(), "d", LocalTime(15, 1, 2026, 9, 30, 5, 0));
    EXPECT_EQ(ReadFile(tmp.logs() / "Restore.Log"), "a\r\nb\r\nc\r\n15.01.2026 09:30:05|d\r\n");
}

TEST(RestoreLog, MissingLogsFolderIsIOError3) {
    // Passing false leaves out the Logs folder that the other log tests write into.
    TempFolder tmp(false);
    try {
        WriteRestoreLog(tmp.root(), "x", Clock::now());
        // Reached only if nothing was thrown; without it a silent return would pass.
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_STREQ(e.what(), "IOError: 3");
    }
    // The failed write must not have created the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(tmp.logs()));
}

TEST(RestoreLog, IoCodesKeepTheWindowsNumbering) {
    // A missing file and a path through something that is no folder both map to 3, the Windows
    // code for a path not found.
    EXPECT_EQ(WindowsIoCode(ENOENT), 3);
    EXPECT_EQ(WindowsIoCode(ENOTDIR), 3);
    EXPECT_EQ(WindowsIoCode(EACCES), 5);
    EXPECT_EQ(WindowsIoCode(EROFS), 19);
}

// ---- database errors ----------------------------------------------------------------------------

TEST(DbErrors, TheTenKnownCodes) {
    // The server's own text is appended for 1146 and 1451 only; the other messages drop it. The
    // texts are compared byte for byte, double blanks included.
    const std::pair<int, std::string> cases[] = {
        {1044, "Kullanıcının erişim hakkı yok."},
        {1045, "'Kullanıcı Adı' ya da 'Parola' hatalı veya  kullanıcının erişim hakkı yok."},
        {1049, "'MySQL' sunucusu üzerinde veri tabanı bulunamadı."},
        {1053, "Yönetici tarafından bağlantınız sonlandırıldı."},
        {1146, "Gerçekleştirilmek istenen işlem için tablo bulunamadı. SERVER TEXT"},
        {1205, "Başka bir kullanıcı bu kayıt üzerinde çalışıyor, daha sonra tekrar deneyiniz."},
        {1451, "Foreign key hatası. Ana kayıt silinemez veya güncellenemez. SERVER TEXT"},
        {1452, "İşlem yapılmak istenen kayıt güncellenemedi. Kayıt silinmiş olabilir."},
        {2003, "'MySQL' sunucusu ile bağlantı kurulamıyor, Sunucu ayarlarını kontrol edip tekrar deneyiniz."},
        {2013, "'MySQL' sunucusu ile bağlantı kurulamıyor, Ağ ve Sunucu ayarlarını kontrol edip tekrar deneyiniz."},
    };
    for (const auto& [code, text] : cases) {
        const auto m = KnownDbErrorMessage(code, "SERVER TEXT");
        ASSERT_TRUE(m.has_value()) << code;
        EXPECT_EQ(*m, text) << code;
    }
    // The lowest 16 bits count.
    EXPECT_EQ(KnownDbErrorMessage(0x10000 + 1049, ""), KnownDbErrorMessage(1049, ""));
    // Neighbours of known codes (1043, 1050) and zero give no value, so a code has to match
    // exactly and not by range.
    for (int other : {0, 1050, 1064, 1062, 2006, 1043}) EXPECT_FALSE(KnownDbErrorMessage(other, "x").has_value()) << other;
}

}  // namespace
}  // namespace dorsan
