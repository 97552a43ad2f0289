// The streaming archive writer: what it writes reads back (with this module, libzip and Info-ZIP's
// unzip), its name appears only when complete, and nothing is left behind on failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveWriter.h"
#include "archive/EntryReader.h"
#include "archive/ZipFiles.h"
#include "common/SmallFileSystem.h"

namespace archive {
namespace {

using testing::Quote;
using testing::RandomBytes;
using testing::ReadFile;
using testing::SampleScript;
using testing::Shell;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::WriteFile;

// The tests push a script through an ArchiveWriter's stream, end with Commit() or let the writer
// go out of scope without it, and then look at the folder and at the bytes read back. ReadEntry
// fetches the entry through EntryReader, and Names lists the folder sorted, so that a leftover
// temporary file shows as an extra name. Writers that are expected to have cleaned up sit in an
// inner block, so their destructor has run before the folder is listed. The failure tests compare
// the kind and system error in the ArchiveError.
std::string ReadEntry(const fs::path& archive) {
    EntryReader r(archive);
    std::string out;
    std::vector<char> buf(1 << 16);
    for (;;) {
        r.Stream().read(buf.data(), static_cast<std::streamsize>(buf.size()));
        out.append(buf.data(), static_cast<std::size_t>(r.Stream().gcount()));
        // The stream is tested after the append because the last read usually comes up short: it
        // sets eof and fail but still hands over gcount() bytes. For 70000 bytes the reads give
        // 65536 and then 4464.
        if (!r.Stream()) break;
    }
    return out;
}

// directory_iterator has no fixed order, so the sort is what allows comparing with a literal list.
// Dot files are listed too, which makes a hidden temporary visible.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct RoundTrip {
    std::string name;
    std::string content;
    std::size_t blockBytes;
    std::size_t threads;
};

TEST(ArchiveWriter, WhatIsWrittenReadsBackEverywhere) {
    const RoundTrip cases[] = {
        {"nothing", "", 64 * 1024, 2},
        {"one byte", "x", 64 * 1024, 2},
        {"exactly one block", SampleScript(64 * 1024), 64 * 1024, 2},
        {"incompressible, several blocks and a rest", RandomBytes(3 * 64 * 1024 + 17), 64 * 1024, 3},
        {"a script of many blocks, one worker", SampleScript(2 * 1024 * 1024 + 5), 64 * 1024, 1},
        {"a script of many blocks, three workers", SampleScript(2 * 1024 * 1024 + 5), 64 * 1024, 3},
        {"default blocks", SampleScript(3 * 1024 * 1024), 1 << 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        WorkerPool pool(c.threads);
        WriterOptions options;
        options.blockBytes = c.blockBytes;
        // options keeps a plain pointer, so the pool is declared outside the writer's block and
        // outlives the writer.
        options.pool = &pool;
        const fs::path archive = d / "lumora_db_15012026_093005_042.zip";
        {
            ArchiveWriter w(archive, "lumora_db_15012026_093005_042.sql", options);
            // Written in uneven pieces, as a dump writes.
            std::size_t at = 0, piece = 1;
            while (at < c.content.size()) {
                const std::size_t n = std::min(piece, c.content.size() - at);
                if (n == 1) w.Stream().put(c.content[at]);
                else w.Stream().write(c.content.data() + at, static_cast<std::streamsize>(n));
                at += n;
                // The pieces run 1, 8, 57, 400, 2801, 19608, 37254 and so on. The + 1 keeps a
                // piece from becoming 0, which would stop the loop from advancing.
                piece = piece * 7 % 100003 + 1;
            }
            ASSERT_TRUE(w.Stream());
            EXPECT_EQ(w.BytesIn(), c.content.size());
            EXPECT_FALSE(fs::exists(archive));  // not before it is complete
            w.Commit();
            EXPECT_EQ(w.ArchiveSize(), fs::file_size(archive));
        }
        EXPECT_EQ(Names(d.path()), std::vector<std::string>{archive.filename().string()});
        EXPECT_EQ(ReadEntry(archive), c.content);
        const auto entries = Entries(archive);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "lumora_db_15012026_093005_042.sql");
        // Method 8 is Deflate; it is expected for the empty and the incompressible content too,
        // with no fallback to stored.
        EXPECT_EQ(entries[0].method, 8);
        EXPECT_EQ(entries[0].size, c.content.size());
        EXPECT_EQ(entries[0].unixMode, 0100600u);
        struct stat st {};
        ASSERT_EQ(::stat(archive.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Info-ZIP's unzip reads it as well.
        EXPECT_EQ(Shell("unzip -tqq " + Quote(archive.string())), 0);
        // Extraction adds the folder out to d, so it has to come after the Names check above.
        EXPECT_EQ(Shell("cd " + Quote(d.path().string()) + " && unzip -qq " + Quote(archive.string()) + " -d out"), 0);
        EXPECT_EQ(ReadFile(d / "out/lumora_db_15012026_093005_042.sql"), c.content);
    }
}

TEST(ArchiveWriter, NoLargerThanZipAtItsHighestLevel) {
    // The blocks compressed side by side cost some bytes each against one compressor (a flush
    // marker, Huffman tables and the 32 KiB window started afresh); on a dump script the archive is
    // still no larger than zip -9's of the same script.
    TempDir d;
    const std::string script = SampleScript(6 * 1024 * 1024);
    WriteFile(d / "s.sql", script);
    // Running zip inside the folder stores the bare name s.sql, the same entry name the writer
    // gets below, so names of different length do not tilt the comparison.
    ASSERT_EQ(Shell("cd " + Quote(d.path().string()) + " && zip -q -9 peer.zip s.sql"), 0);
    ArchiveWriter w(d / "s.zip", "s.sql");
    w.Stream().write(script.data(), static_cast<std::streamsize>(script.size()));
    w.Commit();
    EXPECT_LE(fs::file_size(d / "s.zip"), fs::file_size(d / "peer.zip"));
}

TEST(ArchiveWriter, NameTakenWhenTheArchiveOrAWriterHasIt) {
    TempDir d;
    WriteFile(d / "a.zip", "an older archive");
    try {
        ArchiveWriter w(d / "a.zip", "a.sql");
        ADD_FAILURE() << "claimed an existing archive's name";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::NameTaken) << e.what();
    }
    EXPECT_EQ(ReadFile(d / "a.zip"), "an older archive");
    EXPECT_EQ(Names(d.path()), std::vector<std::string>{"a.zip"});

    // b.zip does not exist until first commits, so the second writer has to be refused because of
    // the first one's uncommitted claim.
    ArchiveWriter first(d / "b.zip", "b.sql");
    try {
        ArchiveWriter second(d / "b.zip", "b.sql");
        ADD_FAILURE() << "two writers of one name";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::NameTaken) << e.what();
    }
    // The second writer's failure did not touch the first one's file.
    EXPECT_TRUE(fs::exists(ArchiveWriter::TemporaryPathFor(d / "b.zip")));
    first.Stream() << "SELECT 1;";
    first.Commit();
    EXPECT_EQ(ReadEntry(d / "b.zip"), "SELECT 1;");
}

TEST(ArchiveWriter, AnArchiveThatAppearsMeanwhileIsNeverReplaced) {
    TempDir d;
    {
        ArchiveWriter w(d / "a.zip", "a.sql");
        w.Stream() << "SELECT 1;";
        // The name was free when the writer was made, so only a check at Commit() can notice this
        // file.
        WriteFile(d / "a.zip", "someone else's");
        try {
            w.Commit();
            ADD_FAILURE() << "committed over an existing file";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::NameTaken) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(d / "a.zip"), "someone else's");
    EXPECT_EQ(Names(d.path()), std::vector<std::string>{"a.zip"});
}

TEST(ArchiveWriter, WithoutCommitNothingIsLeft) {
    TempDir d;
    {
        ArchiveWriter w(d / "a.zip", "a.sql");
        const std::string s = SampleScript(3 * 1024 * 1024);
        w.Stream().write(s.data(), static_cast<std::streamsize>(s.size()));
        EXPECT_TRUE(fs::exists(w.TemporaryPath()));
        struct stat st {};
        ASSERT_EQ(::stat(w.TemporaryPath().c_str(), &st), 0);
        // The partial file already has mode 0600, so other users cannot read the script while it
        // is being written.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_TRUE(Names(d.path()).empty());
}

TEST(ArchiveWriter, AbandonedTemporaryFilesAreRemovedLiveOnesKept) {
    TempDir d;
    // Left by a killed run: nobody holds its lock.
    WriteFile(ArchiveWriter::TemporaryPathFor(d / "old.zip"), "partial");
    WriteFile(d / ".notes.txt", "not ours");
    WriteFile(d / "kept.zip", "an archive");
    // live is an open writer that holds its temporary file, so the sweep below may count only
    // old.zip's leftover.
    ArchiveWriter live(d / "live.zip", "live.sql");
    EXPECT_EQ(RemoveAbandonedTemporaries(d.path()), 1u);
    EXPECT_EQ(Names(d.path()), (std::vector<std::string>{".live.zip.ziptmp", ".notes.txt", "kept.zip"}));
    live.Stream() << "SELECT 2;";
    live.Commit();
    EXPECT_EQ(ReadEntry(d / "live.zip"), "SELECT 2;");
}

TEST(ArchiveWriter, AFullDiskFailsWithItsReasonAndLeavesNothing) {
    testfs::SmallFileSystem small(256 * 1024);
    if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
    const fs::path archive = small.Path() / "a.zip";
    {
        ArchiveWriter w(archive, "a.sql");
        // Random bytes do not shrink, so 2 MiB surely overflow the 256 KiB file system. The result
        // of the write is not tested, because the failure is expected from Commit() whether the
        // disk filled during the write or later.
        const std::string data = RandomBytes(2 * 1024 * 1024);
        w.Stream().write(data.data(), static_cast<std::streamsize>(data.size()));
        try {
            w.Commit();
            ADD_FAILURE() << "committed on a full disk";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::System) << e.what();
            EXPECT_EQ(e.SystemError(), ENOSPC) << e.what();
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        ASSERT_NE(w.Failure(), nullptr);
        EXPECT_EQ(w.Failure()->SystemError(), ENOSPC);
    }
    EXPECT_TRUE(Names(small.Path()).empty());
}

TEST(ArchiveWriter, AFolderThatCannotBeWrittenFailsWithItsReason) {
    testfs::SmallFileSystem small(64 * 1024);
    if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
    ASSERT_TRUE(small.MakeReadOnly());
    try {
        ArchiveWriter w(small.Path() / "a.zip", "a.sql");
        ADD_FAILURE() << "created a file in a read-only folder";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::System);
        EXPECT_EQ(e.SystemError(), EROFS);
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (small.Path() / "a.zip").string() + "\": Read-only file system");
    }
}

TEST(ArchiveWriter, ASignalRemovesTheTemporaryFile) {
    TempDir d;
    const fs::path archive = d / "a.zip";
    // The child sends one byte through this pipe once its data is written, so the parent does not
    // signal before the temporary file exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        WorkerPool pool(1);  // the parent's threads do not exist in the child
        WriterOptions options;
        options.pool = &pool;
        ArchiveWriter w(archive, "a.sql", options);
        const std::string s = SampleScript(1024 * 1024);
        w.Stream().write(s.data(), static_cast<std::streamsize>(s.size()));
        const char one = 1;
        // _exit runs no destructors, so the child removes neither the parent's folder nor the
        // temporary file by itself. Codes 3 and 4 show up in the status printed when the child was
        // not ended by a signal.
        if (::write(ready[1], &one, 1) != 1) ::_exit(3);
        ::pause();
        ::_exit(4);
    }
    ::close(ready[1]);
    char got = 0;
    // The parent has closed its write end, so a child that dies early gives end of file, a return
    // of 0, instead of a read that waits forever.
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    EXPECT_TRUE(fs::exists(ArchiveWriter::TemporaryPathFor(archive)));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Cleaning up must not swallow the signal: the child still has to end by SIGTERM.
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(Names(d.path()).empty());
}

}  // namespace
}  // namespace archive
