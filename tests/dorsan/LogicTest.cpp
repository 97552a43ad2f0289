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
#include "dorsan/ZipArchive.h"

namespace dorsan {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

Clock::time_point LocalTime(int day, int month, int year, int h, int m, int s, int ms) {
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// ---- parameters ---------------------------------------------------------------------------------

struct ParamCase {
    std::vector<std::string> args;
    int rejected;  // 0: accepted
};

TEST(Parameters, CheckedInOrderCaseSensitiveAndExact) {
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
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        if (c.rejected == 0) {
            EXPECT_FALSE(problem.has_value()) << shown;
        } else {
            ASSERT_TRUE(problem.has_value()) << shown;
            EXPECT_EQ(problem->position, c.rejected) << shown;
        }
    }
}

TEST(Parameters, MessagesArePerPosition) {
    EXPECT_EQ(CheckParameters({})->message, "1. parametere Otomatik İşlem: -E[vet]/-H[ayır] olabilir.");
    EXPECT_EQ(CheckParameters({"-E", ""})->message, "2. parametere Görev: -B[ackup]/-R[estore] olabilir.");
    EXPECT_EQ(CheckParameters({"-E", "-B", "-Tx"})->message, "3. parametere Vt: -T veya -D[atabase]DbName olabilir.");
    EXPECT_EQ(CheckParameters({"-E", "-B", "-T", "-X"})->message,
              "4. parametere Lokasyon: -L[okal]DosyaAdı/-C[loud]HizmetAdı olabilir.\r\r\nHizmet Adı: DropBox/GoogleDrive");
}

struct MakeParamCase {
    std::vector<std::string> args;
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
        EXPECT_TRUE(p.LokasyonApiKey.empty() && p.LokasyonApiSecret.empty() && p.backupApi.empty() && p.restoreApi.empty());
    }
}

// ---- names --------------------------------------------------------------------------------------

TEST(Names, TimeStampAndScriptName) {
    const auto t = LocalTime(15, 1, 2026, 9, 30, 5, 42);
    EXPECT_EQ(TimeStamp(t), "15012026_093005_042");
    EXPECT_EQ(ScriptName("lumora_db", t), "lumora_db_15012026_093005_042.sql");
    EXPECT_EQ(ScriptName("", LocalTime(1, 12, 2025, 23, 59, 59, 999)), "_01122025_235959_999.sql");
}

TEST(Names, ExtensionsAndFileNameParts) {
    EXPECT_EQ(ChangeExtension("lumora_db_15012026_093005_042.sql", ".zip"), "lumora_db_15012026_093005_042.zip");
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
        ASSERT_EQ(r.has_value(), c.named) << c.box;
        if (c.named) {
            EXPECT_EQ(r->caption, c.caption) << c.box;
            EXPECT_EQ(r->dbAd, c.dbAd) << c.box;
        }
    }
}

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
    EXPECT_EQ(ResolveInFolder(tmp.backups(), "missing.zip"), tmp.backups() / "missing.zip");
}

// ---- restore log --------------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST(RestoreLog, DateFormat) {
    EXPECT_EQ(LogDateTime(LocalTime(15, 1, 2026, 9, 30, 5, 42)), "15.01.2026 09:30:05");
    EXPECT_EQ(LogDateTime(LocalTime(3, 2, 2026, 0, 0, 0, 0)), "03.02.2026");
    EXPECT_EQ(LogDateTime(LocalTime(3, 2, 2026, 0, 0, 0, 1)), "03.02.2026 00:00:00");
}

TEST(RestoreLog, CreatesTheFileAndAppendsOneLinePerRun) {
    TempFolder tmp;
    const auto t = LocalTime(15, 1, 2026, 9, 30, 5, 42);
    WriteRestoreLog(tmp.root(), "/opt/tervana/Yedekler/lumora_db_15012026_093005_042.zip", t);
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

TEST(RestoreLog, TrimsOneLinePerRunAtFiveHundred) {
    const TrimCase cases[] = {{0, 1}, {498, 499}, {499, 499}, {700, 700}, {1, 2}};
    for (const auto& c : cases) {
        TempFolder tmp;
        std::string content;
        for (int i = 1; i <= c.before; ++i) content += "old " + std::to_string(i) + "\r\n";
        WriteFile(tmp.logs() / "Restore.Log", content);
        WriteRestoreLog(tmp.root(), "new", LocalTime(15, 1, 2026, 9, 30, 5, 0));
        const auto lines = Lines(ReadFile(tmp.logs() / "Restore.Log"));
        ASSERT_EQ(static_cast<int>(lines.size()), c.after) << c.before;
        EXPECT_EQ(lines.back(), "15.01.2026 09:30:05|new");
        if (c.before + 1 >= 500) {
            EXPECT_EQ(lines.front(), "old 2") << c.before;
        } else if (c.before > 0) {
            EXPECT_EQ(lines.front(), "old 1") << c.before;
        }
    }
}

TEST(RestoreLog, LinesEndingInLineFeedOnlyAreReadAsLines) {
    TempFolder tmp;
    WriteFile(tmp.logs() / "Restore.Log", "a\nb\rc\r\n");
    WriteRestoreLog(tmp.root(), "d", LocalTime(15, 1, 2026, 9, 30, 5, 0));
    EXPECT_EQ(ReadFile(tmp.logs() / "Restore.Log"), "a\r\nb\r\nc\r\n15.01.2026 09:30:05|d\r\n");
}

TEST(RestoreLog, MissingLogsFolderIsIOError3) {
    TempFolder tmp(false);
    try {
        WriteRestoreLog(tmp.root(), "x", Clock::now());
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_STREQ(e.what(), "IOError: 3");
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.logs()));
}

TEST(RestoreLog, IoCodesKeepTheWindowsNumbering) {
    EXPECT_EQ(WindowsIoCode(ENOENT), 3);
    EXPECT_EQ(WindowsIoCode(ENOTDIR), 3);
    EXPECT_EQ(WindowsIoCode(EACCES), 5);
    EXPECT_EQ(WindowsIoCode(EROFS), 19);
}

// ---- database errors ----------------------------------------------------------------------------

TEST(DbErrors, TheTenKnownCodes) {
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
    for (int other : {0, 1050, 1064, 1062, 2006, 1043}) EXPECT_FALSE(KnownDbErrorMessage(other, "x").has_value()) << other;
}

// ---- zip archives -------------------------------------------------------------------------------

TEST(Zip, RoundTripOneBareEntryDeflated) {
    TempFolder tmp;
    const auto script = tmp.backups() / "lumora_db_15012026_093005_042.sql";
    std::string content;
    for (int i = 0; i < 2000; ++i) content += "INSERT INTO t VALUES (" + std::to_string(i) + ",'şğü');\r\n";
    WriteFile(script, content);
    const auto archive = tmp.backups() / "lumora_db_15012026_093005_042.zip";
    std::vector<int> percents;
    const auto r = zip::AddFile(archive, script, [&](const std::string& a, int p, int n) {
        EXPECT_EQ(a, archive.string());
        EXPECT_EQ(n, 1);
        percents.push_back(p);
    });
    ASSERT_TRUE(r.ok()) << r.text;
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    const auto entries = zip::Entries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "lumora_db_15012026_093005_042.sql");
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].size, content.size());
    EXPECT_LT(entries[0].compressedSize, content.size() / 4);
    EXPECT_EQ(zip::EntryCount(archive), 1);

    std::filesystem::remove(script);
    const auto x = zip::ExtractAll(archive, tmp.backups());
    ASSERT_TRUE(x.ok()) << x.text;
    EXPECT_EQ(ReadFile(script), content);
}

TEST(Zip, LargeAndEmptyFilesRoundTrip) {
    TempFolder tmp;
    // Several compression blocks, with repeats that reach across block borders.
    std::string big;
    unsigned x = 12345;
    while (big.size() < 3 * 1024 * 1024 + 777) {
        x = x * 1103515245u + 12345u;
        big += "INSERT INTO hareket VALUES (" + std::to_string(x % 100000) + ",'müşteri " + std::to_string((x >> 8) % 500) + "');\r\n";
    }
    const std::pair<std::string, std::string> files[] = {{"big.sql", big}, {"empty.sql", ""}, {"one.sql", "x"}};
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        WriteFile(tmp.root() / name, content);
        const auto archive = tmp.root() / (name + ".zip");
        int last = -1;
        ASSERT_TRUE(zip::AddFile(archive, tmp.root() / name, [&](const std::string&, int p, int) {
                        EXPECT_GE(p, last);
                        last = p;
                    }).ok());
        EXPECT_EQ(last, 100);
        const auto entries = zip::Entries(archive);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].method, 8);
        EXPECT_EQ(entries[0].size, content.size());
        ASSERT_TRUE(zip::ExtractAll(archive, tmp.backups()).ok());
        EXPECT_TRUE(ReadFile(tmp.backups() / name) == content);
        // Another reader agrees (CRC and data).
        if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1").c_str()), 0);
        }
    }
    // No temporary file is left beside the archives.
    for (const auto& e : std::filesystem::directory_iterator(tmp.root()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(Zip, EntriesRecordTheFilesOwnMode) {
    TempFolder tmp;
    namespace fs = std::filesystem;
    const struct {
        const char* name;  // .sql is deflated, .png stored
        fs::perms perms;
    } cases[] = {{"a.sql", fs::perms::owner_read | fs::perms::owner_write},
                 {"b.sql", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
                 {"c.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(tmp.root() / c.name, "SELECT 1;");
        fs::permissions(tmp.root() / c.name, c.perms);
        const auto archive = tmp.root() / (std::string(c.name) + ".zip");
        ASSERT_TRUE(zip::AddFile(archive, tmp.root() / c.name).ok());
        const auto entries = zip::Entries(archive);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].unixMode, 0100000u | static_cast<unsigned>(c.perms));
    }
}

TEST(Zip, PackedFormatsAreStored) {
    EXPECT_TRUE(zip::StoredUncompressed("a.ZIP"));
    EXPECT_TRUE(zip::StoredUncompressed("b.png"));
    EXPECT_TRUE(zip::StoredUncompressed("c.gzip"));
    EXPECT_FALSE(zip::StoredUncompressed("d.sql"));
    EXPECT_FALSE(zip::StoredUncompressed("noext"));
}

TEST(Zip, ExtractionOverwritesFilesOfTheSameName) {
    TempFolder tmp;
    const auto archive = tmp.root() / "a.zip";
    ASSERT_TRUE(zip::AddEntry(archive, "a.sql", "new").ok());
    WriteFile(tmp.backups() / "a.sql", "old content");
    ASSERT_TRUE(zip::ExtractAll(archive, tmp.backups()).ok());
    EXPECT_EQ(ReadFile(tmp.backups() / "a.sql"), "new");
}

TEST(Zip, UnsafeEntryNamesNeverWriteOutsideTheFolder) {
    TempFolder tmp;
    const auto archive = tmp.root() / "evil.zip";
    const std::pair<std::string, std::string> entries[] = {
        {"../escape1.sql", "1"},
        {"../../escape2.sql", "2"},
        {"/tmp/dorsan_abs_escape3.sql", "3"},
        {"sub/dir/nested.sql", "4"},
        {"..\\escape5.sql", "5"},
        {"..", "6"},
        {"folder/", ""},
        {"C:evil6.sql", "7"},
    };
    for (const auto& [name, data] : entries) ASSERT_TRUE(zip::AddEntry(archive, name, data).ok()) << name;
    ASSERT_EQ(zip::EntryCount(archive), 8);

    const auto inner = tmp.backups();
    ASSERT_TRUE(zip::ExtractAll(archive, inner).ok());
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.root())) {
        if (e.is_regular_file() && e.path() != archive) written.push_back(std::filesystem::relative(e.path(), tmp.root()).string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Yedekler/dorsan_abs_escape3.sql", "Yedekler/escape1.sql",
                                                 "Yedekler/escape2.sql", "Yedekler/escape5.sql", "Yedekler/evil6.sql",
                                                 "Yedekler/nested.sql"}));
    EXPECT_FALSE(std::filesystem::exists("/tmp/dorsan_abs_escape3.sql"));
    EXPECT_EQ(ReadFile(inner / "nested.sql"), "4");
}

TEST(Zip, ALinkOfTheTargetsNameIsReplacedNotFollowed) {
    TempFolder tmp;
    const auto outside = tmp.root() / "outside.txt";
    WriteFile(outside, "keep");
    std::filesystem::create_symlink(outside, tmp.backups() / "a.sql");
    const auto archive = tmp.root() / "a.zip";
    ASSERT_TRUE(zip::AddEntry(archive, "a.sql", "from archive").ok());
    ASSERT_TRUE(zip::ExtractAll(archive, tmp.backups()).ok());
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(tmp.backups() / "a.sql"));
    EXPECT_EQ(ReadFile(tmp.backups() / "a.sql"), "from archive");
}

TEST(Zip, NotAZipTruncatedAndCorruptedArchives) {
    TempFolder tmp;
    // A text file named ".zip" and a missing file have no entries.
    WriteFile(tmp.root() / "text.zip", "just some text, not an archive\n");
    EXPECT_EQ(zip::EntryCount(tmp.root() / "text.zip"), 0);
    EXPECT_EQ(zip::EntryCount(tmp.root() / "missing.zip"), 0);
    EXPECT_FALSE(zip::ExtractAll(tmp.root() / "text.zip", tmp.backups()).ok());

    std::string content;
    for (int i = 0; i < 5000; ++i) content += "row " + std::to_string(i * 7919 % 10007) + "\r\n";
    const auto good = tmp.root() / "good.zip";
    ASSERT_TRUE(zip::AddEntry(good, "good.sql", content).ok());
    const std::string bytes = ReadFile(good);

    // Truncated: the central directory is gone.
    WriteFile(tmp.root() / "truncated.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(zip::EntryCount(tmp.root() / "truncated.zip"), 0);

    // Corrupted data: the directory is intact, the compressed bytes are not.
    std::string bad = bytes;
    for (std::size_t i = 60; i < 160 && i < bad.size(); ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    WriteFile(tmp.root() / "corrupt.zip", bad);
    EXPECT_EQ(zip::EntryCount(tmp.root() / "corrupt.zip"), 1);
    const auto r = zip::ExtractAll(tmp.root() / "corrupt.zip", tmp.backups());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.text.empty());
    // Nothing half-written is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.backups()));
}

TEST(Zip, AFailedWriteLeavesNoArchive) {
    TempFolder tmp;
    const auto script = tmp.backups() / "a.sql";
    WriteFile(script, "x");
    // The archive's place is taken by a folder: the write fails and reports an error code.
    std::filesystem::create_directories(tmp.backups() / "a.zip");
    const auto r = zip::AddFile(tmp.backups() / "a.zip", script);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.text.empty());
    // A script that is not there.
    const auto r2 = zip::AddFile(tmp.backups() / "b.zip", tmp.backups() / "missing.sql");
    EXPECT_FALSE(r2.ok());
    EXPECT_FALSE(std::filesystem::exists(tmp.backups() / "b.zip"));
}

}  // namespace
}  // namespace dorsan
