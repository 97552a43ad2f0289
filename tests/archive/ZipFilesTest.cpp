// The whole-file zip operations: packing a file, listing, extracting (with unsafe entry names),
// and what they do with archives that are not zip files, cut short or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ZipFiles.h"

namespace archive {
namespace {

using testing::ReadFile;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::WriteFile;

// A folder with a "Yedekler" folder inside, as the program's folder has.
struct Folder {
    // The member dir is initialised before the constructor body runs, although it is declared
    // last, so its path can already be used here.
    Folder() { fs::create_directories(dir.path() / "Yedekler"); }
    fs::path root() const { return dir.path(); }
    fs::path backups() const { return dir.path() / "Yedekler"; }
    TempDir dir;
};

// ---- zip archives -------------------------------------------------------------------------------

TEST(Zip, RoundTripOneBareEntryDeflated) {
    Folder tmp;
    const auto script = tmp.backups() / "lumora_db_15012026_093005_042.sql";
    std::string content;
    // The rows differ only in their number, so the text packs well, which the size check of under
    // a quarter below relies on. The non-ASCII letters and CRLF line ends must come back byte for
    // byte.
    for (int i = 0; i < 2000; ++i) content += "INSERT INTO t VALUES (" + std::to_string(i) + ",'şğü');\r\n";
    WriteFile(script, content);
    const auto archive = tmp.backups() / "lumora_db_15012026_093005_042.zip";
    std::vector<int> percents;
    const auto r = AddFile(archive, script, [&](const std::string& a, int p, int n) {
        EXPECT_EQ(a, archive.string());
        EXPECT_EQ(n, 1);
        percents.push_back(p);
    });
    ASSERT_TRUE(r.ok()) << r.text;
    // Calling back() on an empty vector is undefined, so a callback that never ran has to stop the
    // test here.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    const auto entries = Entries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "lumora_db_15012026_093005_042.sql");
    // Method 8 is deflate in the zip format; 0 would mean stored.
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].size, content.size());
    EXPECT_LT(entries[0].compressedSize, content.size() / 4);
    EXPECT_EQ(EntryCount(archive), 1);

    // With the script gone, the ReadFile below can only see what ExtractAll wrote. The entry holds
    // the bare file name, so extracting into the same folder brings back the same path.
    std::filesystem::remove(script);
    const auto x = ExtractAll(archive, tmp.backups());
    ASSERT_TRUE(x.ok()) << x.text;
    EXPECT_EQ(ReadFile(script), content);
}

TEST(Zip, LargeAndEmptyFilesRoundTrip) {
    Folder tmp;
    // Several compression blocks, with repeats that reach across block borders.
    std::string big;
    unsigned x = 12345;
    while (big.size() < 3 * 1024 * 1024 + 777) {
        // Unsigned arithmetic wraps without undefined behaviour, and the fixed seed makes the same
        // text on every run. The loop ends at the first row that reaches 3146505 bytes, so the
        // size is at least that and not a round number of blocks.
        x = x * 1103515245u + 12345u;
        big += "INSERT INTO hareket VALUES (" + std::to_string(x % 100000) + ",'müşteri " + std::to_string((x >> 8) % 500) + "');\r\n";
    }
    const std::pair<std::string, std::string> files[] = {{"big.sql", big}, {"empty.sql", ""}, {"one.sql", "x"}};
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        WriteFile(tmp.root() / name, content);
        const auto archive = tmp.root() / (name + ".zip");
        // Starting at -1 lets a first report of 0 percent pass the check. Since last must end at
        // 100, the callback has to run for the empty file too.
        int last = -1;
        ASSERT_TRUE(AddFile(archive, tmp.root() / name, [&](const std::string&, int p, int) {
                        EXPECT_GE(p, last);
                        last = p;
                    }).ok());
        EXPECT_EQ(last, 100);
        const auto entries = Entries(archive);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].method, 8);
        EXPECT_EQ(entries[0].size, content.size());
        ASSERT_TRUE(ExtractAll(archive, tmp.backups()).ok());
        // The comparison is done inside EXPECT_TRUE because EXPECT_EQ would print both texts,
        // about 3 MiB each, on a failure.
        EXPECT_TRUE(ReadFile(tmp.backups() / name) == content);
        // Another reader agrees (CRC and data).
        if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
            // The -t option unpacks in memory and checks the CRC without writing files; the exit
            // status 0 means no error. On a machine without unzip this check is skipped.
            EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1").c_str()), 0);
        }
    }
    // No temporary file is left beside the archives.
    for (const auto& e : std::filesystem::directory_iterator(tmp.root()))
        EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
}

TEST(Zip, EntriesRecordTheFilesOwnMode) {
    Folder tmp;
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
        // The mode is set explicitly because that of a newly created file depends on the umask of
        // the process running the tests.
        fs::permissions(tmp.root() / c.name, c.perms);
        const auto archive = tmp.root() / (std::string(c.name) + ".zip");
        ASSERT_TRUE(AddFile(archive, tmp.root() / c.name).ok());
        const auto entries = Entries(archive);
        ASSERT_EQ(entries.size(), 1u);
        // The octal 0100000 marks a regular file in a Unix mode, and the permission bits sit below
        // it: a.sql with 0600 gives 0100600, b.sql 0100644 and c.png 0100640.
        EXPECT_EQ(entries[0].unixMode, 0100000u | static_cast<unsigned>(c.perms));
    }
}

TEST(Zip, PackedFormatsAreStored) {
    EXPECT_TRUE(StoredUncompressed("a.ZIP"));
    EXPECT_TRUE(StoredUncompressed("b.png"));
    EXPECT_TRUE(StoredUncompressed("c.gzip"));
    EXPECT_FALSE(StoredUncompressed("d.sql"));
    EXPECT_FALSE(StoredUncompressed("noext"));
}

TEST(Zip, ExtractionOverwritesFilesOfTheSameName) {
    Folder tmp;
    const auto archive = tmp.root() / "a.zip";
    ASSERT_TRUE(AddEntry(archive, "a.sql", "new").ok());
    // The old text is longer than the new one on purpose: writing over it without truncating would
    // leave "new content" and fail the comparison.
    WriteFile(tmp.backups() / "a.sql", "old content");
    ASSERT_TRUE(ExtractAll(archive, tmp.backups()).ok());
    EXPECT_EQ(ReadFile(tmp.backups() / "a.sql"), "new");
}

TEST(Zip, UnsafeEntryNamesNeverWriteOutsideTheFolder) {
    Folder tmp;
    const auto archive = tmp.root() / "evil.zip";
    // Only the part after the last slash, backslash or drive colon is expected to survive, so
    // "sub/dir/nested.sql" becomes "nested.sql" and "C:evil6.sql" becomes "evil6.sql". The entries
    // ".." and "folder/" leave no file name and give no file, so eight entries yield six files.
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
    for (const auto& [name, data] : entries) ASSERT_TRUE(AddEntry(archive, name, data).ok()) << name;
    // AddEntry keeps adding to the same archive and takes these names without complaint. Checking
    // the count first shows that the names are dealt with in extraction and were not dropped while
    // packing.
    ASSERT_EQ(EntryCount(archive), 8);

    const auto inner = tmp.backups();
    ASSERT_TRUE(ExtractAll(archive, inner).ok());
    std::vector<std::string> written;
    // The walk starts at the root, one level above the target, so a file that escaped through
    // "../" would show up in the list. One that went two levels up would not be seen, but its
    // entry would then be missing under Yedekler.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.root())) {
        if (e.is_regular_file() && e.path() != archive) written.push_back(std::filesystem::relative(e.path(), tmp.root()).string());
    }
    // Directory iteration has no specified order, so the names are sorted before the exact
    // comparison.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Yedekler/dorsan_abs_escape3.sql", "Yedekler/escape1.sql",
                                                 "Yedekler/escape2.sql", "Yedekler/escape5.sql", "Yedekler/evil6.sql",
                                                 "Yedekler/nested.sql"}));
    EXPECT_FALSE(std::filesystem::exists("/tmp/dorsan_abs_escape3.sql"));
    EXPECT_EQ(ReadFile(inner / "nested.sql"), "4");
}

TEST(Zip, ALinkOfTheTargetsNameIsReplacedNotFollowed) {
    Folder tmp;
    const auto outside = tmp.root() / "outside.txt";
    WriteFile(outside, "keep");
    std::filesystem::create_symlink(outside, tmp.backups() / "a.sql");
    const auto archive = tmp.root() / "a.zip";
    ASSERT_TRUE(AddEntry(archive, "a.sql", "from archive").ok());
    ASSERT_TRUE(ExtractAll(archive, tmp.backups()).ok());
    EXPECT_EQ(ReadFile(outside), "keep");
    // ReadFile would follow a link and could still return the right text, so the file type is
    // checked separately.
    EXPECT_FALSE(std::filesystem::is_symlink(tmp.backups() / "a.sql"));
    EXPECT_EQ(ReadFile(tmp.backups() / "a.sql"), "from archive");
}

TEST(Zip, NotAZipTruncatedAndCorruptedArchives) {
    Folder tmp;
    // A text file named ".zip" and a missing file have no entries.
    WriteFile(tmp.root() / "text.zip", "just some text, not an archive\n");
    EXPECT_EQ(EntryCount(tmp.root() / "text.zip"), 0);
    EXPECT_EQ(EntryCount(tmp.root() / "missing.zip"), 0);
    EXPECT_FALSE(ExtractAll(tmp.root() / "text.zip", tmp.backups()).ok());

    std::string content;
    // The products stay within int (at most 4999 * 7919 = 39587081). As 10007 is prime, all 5000
    // numbers differ: 0, 7919, 5831 and so on. Such scattered values keep the packed data far
    // longer than the range damaged below.
    for (int i = 0; i < 5000; ++i) content += "row " + std::to_string(i * 7919 % 10007) + "\r\n";
    const auto good = tmp.root() / "good.zip";
    ASSERT_TRUE(AddEntry(good, "good.sql", content).ok());
    const std::string bytes = ReadFile(good);

    // Truncated: the central directory is gone.
    WriteFile(tmp.root() / "truncated.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(EntryCount(tmp.root() / "truncated.zip"), 0);

    // Corrupted data: the directory is intact, the compressed bytes are not.
    std::string bad = bytes;
    // A zip local header has 30 fixed bytes plus the name, here 8, so offset 60 is meant to fall
    // in the packed data. XOR with a non-zero value changes each byte it touches.
    for (std::size_t i = 60; i < 160 && i < bad.size(); ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    WriteFile(tmp.root() / "corrupt.zip", bad);
    // The count comes from the directory alone, so it stays 1 and says nothing about whether the
    // data can be unpacked.
    EXPECT_EQ(EntryCount(tmp.root() / "corrupt.zip"), 1);
    const auto r = ExtractAll(tmp.root() / "corrupt.zip", tmp.backups());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.text.empty());
    // Nothing half-written is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.backups()));
}

TEST(Zip, AFailedWriteLeavesNoArchive) {
    Folder tmp;
    const auto script = tmp.backups() / "a.sql";
    WriteFile(script, "x");
    // The archive's place is taken by a folder: the write fails and reports an error code.
    std::filesystem::create_directories(tmp.backups() / "a.zip");
    const auto r = AddFile(tmp.backups() / "a.zip", script);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.text.empty());
    // A new archive only: an existing one is left as it is.
    WriteFile(tmp.backups() / "c.zip", "older");
    EXPECT_FALSE(AddFile(tmp.backups() / "c.zip", script).ok());
    EXPECT_EQ(ReadFile(tmp.backups() / "c.zip"), "older");
    // A script that is not there.
    const auto r2 = AddFile(tmp.backups() / "b.zip", tmp.backups() / "missing.sql");
    EXPECT_FALSE(r2.ok());
    // A missing source must not leave an empty archive behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.backups() / "b.zip"));
}

}  // namespace
}  // namespace archive
