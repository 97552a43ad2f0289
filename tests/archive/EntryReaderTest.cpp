// The script reader on real zip files: made by this module, by libzip and by Info-ZIP's zip, and
// odd or broken ones made by hand.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveWriter.h"
#include "archive/EntryReader.h"
#include "archive/ZipFiles.h"

namespace archive {
namespace {

using testing::Quote;
using testing::ReadFile;
using testing::RenameEntry;
using testing::SampleScript;
using testing::Shell;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::WriteFile;

// The tests build zip files in a fresh folder, open them with EntryReader and compare what its
// stream delivers with the script that went in. Archives come from Write, AddEntry or the zip
// command, and some are then changed in place with Patch or RenameEntry. Accepted and refused
// archives are tables of cases whose make function builds the file; the loop below each table
// opens it without naming an entry, so the entry is looked for by the archive's own name. A fault
// leaves the stream's read as an ArchiveError, which ReadAll passes on to its caller.
std::string ReadAll(EntryReader& r) {
    std::string out;
    std::vector<char> buf(70000);
    for (;;) {
        r.Stream().read(buf.data(), static_cast<std::streamsize>(buf.size()));
        out.append(buf.data(), static_cast<std::size_t>(r.Stream().gcount()));
        // The stream is tested after the append, as the last read is short but still delivers
        // bytes: 716800 bytes take ten reads of 70000 and one of 16800.
        if (!r.Stream()) break;
    }
    return out;
}

void Write(const fs::path& archive, const std::string& entry, const std::string& content) {
    ArchiveWriter w(archive, entry);
    w.Stream().write(content.data(), static_cast<std::streamsize>(content.size()));
    w.Commit();
}

// Info-ZIP's zip, run in `folder` on the files named.
void InfoZip(const fs::path& folder, const std::string& options, const std::string& archive, const std::string& files) {
    // options and files go to the shell unquoted so that they can hold several words; names in
    // them must be free of spaces and shell characters. A failed ASSERT leaves only this helper,
    // and the calling case goes on.
    ASSERT_EQ(Shell("cd " + Quote(folder.string()) + " && zip -q " + options + " " + Quote(archive) + " " + files), 0);
}

// ---- archives that read ------------------------------------------------------------------------

struct GoodCase {
    std::string name;
    // Makes `<dir>/a_1.zip` holding the script (and maybe more).
    std::function<void(const TempDir&, const std::string& script)> make;
    // The full name inside the archive, with its folder if it has one; the reader finds the script
    // by the last part of it.
    std::string expectedEntry;
};

TEST(EntryReader, ReadsTheScriptOfArchivesMadeInDifferentWays) {
    const std::string script = SampleScript(700 * 1024);
    // Info-ZIP's zip with `options` on the script alone.
    const auto infoZip = [](const char* options) {
        // The returned function keeps a copy of the pointer, so options has to be a string literal
        // or something else that outlives the table.
        return [options](const TempDir& d, const std::string& s) {
            WriteFile(d / "a_1.sql", s);
            InfoZip(d.path(), options, "a_1.zip", "a_1.sql");
            fs::remove(d / "a_1.sql");
        };
    };
    const GoodCase cases[] = {
        {"this module's writer", [](const TempDir& d, const std::string& s) { Write(d / "a_1.zip", "a_1.sql", s); }, "a_1.sql"},
        {"libzip, Deflate", [](const TempDir& d, const std::string& s) { ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_1.sql", s).ok()); }, "a_1.sql"},
        {"libzip, stored",
         [](const TempDir& d, const std::string& s) { ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_1.sql", s, {true, ""}).ok()); },
         "a_1.sql"},
        {"zip -9", infoZip("-9"), "a_1.sql"},
        {"zip -fd (each entry's sizes and CRC after its data)", infoZip("-fd -9"), "a_1.sql"},
        {"zip -0 (stored)", infoZip("-0"), "a_1.sql"},
        {"zip with its folder and a folder entry",
         [](const TempDir& d, const std::string& s) {
             fs::create_directories(d / "yedek");
             WriteFile(d / "yedek" / "a_1.sql", s);
             InfoZip(d.path(), "-r", "a_1.zip", "yedek");
         },
         "yedek/a_1.sql"},
        {"other entries beside the script",
         [](const TempDir& d, const std::string& s) {
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "oku.txt", "not the script").ok());
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_1.sql", s).ok());
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_2.sql", "DROP DATABASE x;").ok());
         },
         "a_1.sql"},
        {"another name twice beside the script",
         [](const TempDir& d, const std::string& s) {
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "oku.txt", "not the script").ok());
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_1.sql", s).ok());
             // The third entry goes in under a different name of equal length and is renamed in
             // the bytes afterwards. Two headers change: its local one and its central directory
             // one.
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "oku.txu", "nor this").ok());
             auto z = ReadFile(d / "a_1.zip");
             EXPECT_EQ(RenameEntry(z, "oku.txu", "oku.txt"), 2);
             WriteFile(d / "a_1.zip", z);
         },
         "a_1.sql"},
        {"a name that differs in case only",
         [](const TempDir& d, const std::string& s) { ASSERT_TRUE(AddEntry(d / "a_1.zip", "A_1.SQL", s).ok()); }, "A_1.SQL"},
        {"an exact name wins over one that differs in case",
         [](const TempDir& d, const std::string& s) {
             // The wrong-case entry goes in first, so a reader that took the first match
             // regardless of case would deliver its text.
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "A_1.sql", "SELECT 'wrong';").ok());
             ASSERT_TRUE(AddEntry(d / "a_1.zip", "a_1.sql", s).ok());
         },
         "a_1.sql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        c.make(d, script);
        EntryReader r(d / "a_1.zip");
        EXPECT_EQ(r.EntryName(), c.expectedEntry);
        // The size has to be known before any read, for zip -fd too, where the local header leaves
        // it until after the data.
        EXPECT_EQ(r.DeclaredSize(), script.size());
        EXPECT_EQ(r.Position(), 0u);
        EXPECT_EQ(ReadAll(r), script);
        EXPECT_EQ(r.Position(), script.size());
    }
}

TEST(EntryReader, EmptyScriptAndExplicitEntryName) {
    TempDir d;
    ASSERT_TRUE(AddEntry(d / "x.zip", "bos.sql", "").ok());
    ASSERT_TRUE(AddEntry(d / "x.zip", "dolu.sql", "SELECT 1;").ok());
    // x.zip holds no x.sql, so these entries can be reached only by giving their names.
    EntryReader empty(d / "x.zip", "bos.sql");
    EXPECT_EQ(empty.DeclaredSize(), 0u);
    EXPECT_EQ(ReadAll(empty), "");
    EntryReader full(d / "x.zip", "dolu.sql");
    EXPECT_EQ(ReadAll(full), "SELECT 1;");
    EXPECT_EQ(ScriptEntryName("Yedekler/lumora_db_15012026_093005_042.zip"), "lumora_db_15012026_093005_042.sql");
    EXPECT_EQ(ScriptEntryName("/x/noext"), "noext.sql");
}

// ---- how a restore reads the stream ------------------------------------------------------------

TEST(EntryReader, ByteOrderMarkLookAndSeekBack) {
    TempDir d;
    const std::string script = "\xEF\xBB\xBF" + SampleScript(300 * 1024);
    Write(d / "b.zip", "b.sql", script);
    EntryReader r(d / "b.zip");
    std::istream& in = r.Stream();
    char bom[2];
    // Two of the mark's three bytes are read, and the seek then goes to 3, the first byte after
    // the mark.
    in.read(bom, 2);
    EXPECT_EQ(std::string(bom, 2), "\xEF\xBB");
    in.seekg(3);
    ASSERT_TRUE(in);
    EXPECT_EQ(in.tellg(), 3);
    // Measuring the stream: the end is reported, and reading goes on where it was.
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<std::uint64_t>(in.tellg()), script.size());
    // After the seek to the end Position() reports the full size, though only a few bytes have
    // been read.
    EXPECT_EQ(r.Position(), script.size());
    char c;
    EXPECT_FALSE(in.get(c));  // at the (reported) end
    // The failed get set the fail bit, and seekg does nothing on a stream that has it, so it must
    // be cleared first.
    in.clear();
    in.seekg(3);
    ASSERT_TRUE(in);
    std::string rest(script.size() - 3, '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(rest.size()));
    EXPECT_EQ(rest, script.substr(3));
    // Once past the first block, the start cannot be reached again.
    in.clear();
    in.seekg(0);
    EXPECT_TRUE(in.fail());
}

TEST(EntryReader, PositionFollowsTheReads) {
    TempDir d;
    const std::string script = SampleScript(600 * 1024);
    Write(d / "p.zip", "p.sql", script);
    EntryReader r(d / "p.zip");
    std::string part(100000, '\0');
    // Five reads reach 500000 of the script's 614400 bytes; ReadToEndAndCheck() below has the
    // remaining 114400 to go through.
    for (std::uint64_t expected = 100000; expected <= 500000; expected += 100000) {
        r.Stream().read(part.data(), 100000);
        EXPECT_EQ(r.Position(), expected);
        EXPECT_EQ(static_cast<std::uint64_t>(r.Stream().tellg()), expected);
        EXPECT_EQ(part, script.substr(expected - 100000, 100000));
    }
    r.ReadToEndAndCheck();
    EXPECT_EQ(r.Position(), script.size());
    EXPECT_NO_THROW(CheckEntry(d / "p.zip", "p.sql"));
}

// ---- archives that are refused -----------------------------------------------------------------

// The fields of the first local header and of the first central directory header.
struct Field {
    std::size_t local, central, width;
};
// Each pair differs by 2 because the central header has one more two-byte field ahead of these.
// kSize is the uncompressed size; the compressed one is left as it is.
constexpr Field kMethod{8, 10, 2}, kCrc{14, 16, 4}, kSize{22, 24, 4};

void Patch(std::string& zip, Field f, std::uint32_t value) {
    // Searching from the end finds the last central directory header. In an archive of one entry
    // that is the partner of the local header at offset 0, and bytes of the data that happen to
    // look like a signature are passed over.
    const std::size_t central = zip.rfind(std::string("PK\x01\x02", 4));
    ASSERT_EQ(zip.compare(0, 4, std::string("PK\x03\x04", 4)), 0);
    ASSERT_NE(central, std::string::npos);
    // Both headers get the same value, so the reader meets the intended fault and not a
    // disagreement between them. Bytes go lowest first: 12 in a field of width 2 becomes 0C 00.
    for (std::size_t at : {f.local, central + f.central})
        for (std::size_t i = 0; i < f.width; ++i) zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Read32(const std::string& zip, std::size_t at) {
    std::uint32_t v = 0;
    // The number is stored lowest byte first, so the loop starts at the highest: 78 56 34 12 gives
    // 0x12345678. The cast keeps bytes over 7F from being sign-extended.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
    return v;
}

// The offset of the first entry's data in an archive made by AddEntry.
std::size_t DataOffset(const std::string& zip) {
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8; };
    // A local header is 30 bytes, followed by the name and the extra field, whose lengths stand at
    // 26 and 28. For x.sql without an extra field the data starts at 35.
    return 30 + static_cast<std::size_t>(u16(26)) + static_cast<std::size_t>(u16(28));
}

struct BadCase {
    std::string name;
    std::function<fs::path(const TempDir&)> make;  // returns the archive to open
    ErrorKind kind;
    bool atOpen;  // refused when opened (otherwise while reading)
};

TEST(EntryReader, RefusesBrokenAndOddArchivesWithTheirKind) {
    const std::string script = SampleScript(600 * 1024);
    // Makes x.zip and returns its bytes, so that a case can alter them and write them back with
    // save. The archive's name decides that x.sql is the entry looked for.
    const auto libzip = [&](const TempDir& d, const std::string& name, bool stored = false) {
        EXPECT_TRUE(AddEntry(d / "x.zip", name, script, {stored, ""}).ok());
        return ReadFile(d / "x.zip");
    };
    const auto save = [](const TempDir& d, const std::string& bytes) {
        WriteFile(d / "x.zip", bytes);
        return d / "x.zip";
    };
    const BadCase cases[] = {
        {"a text file", [&](const TempDir& d) { return save(d, "not a zip archive\n"); }, ErrorKind::NotZip, true},
        {"an empty file", [&](const TempDir& d) { return save(d, ""); }, ErrorKind::NotZip, true},
        {"no such file", [](const TempDir& d) { return d / "missing.zip"; }, ErrorKind::System, true},
        {"a folder", [](const TempDir& d) { fs::create_directories(d / "x.zip"); return d / "x.zip"; }, ErrorKind::System, true},
        {"cut in half", [&](const TempDir& d) { const auto z = libzip(d, "x.sql"); return save(d, z.substr(0, z.size() / 2)); },
         ErrorKind::Damaged, true},
        {"last byte missing", [&](const TempDir& d) { const auto z = libzip(d, "x.sql"); return save(d, z.substr(0, z.size() - 1)); },
         ErrorKind::Damaged, true},
        {"bad compressed data",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql");
             z[DataOffset(z)] = static_cast<char>(0xFF);  // a block of the reserved type
             return save(d, z);
         },
         ErrorKind::Damaged, false},
        {"CRC-32 that does not match",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql");
             // Flipping one bit surely makes the recorded CRC-32 wrong while the data still
             // inflates properly, so nothing but the CRC check can refuse it.
             Patch(z, kCrc, Read32(z, 14) ^ 1u);
             return save(d, z);
         },
         ErrorKind::CrcMismatch, false},
        {"inflates past its recorded size",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql");
             Patch(z, kSize, static_cast<std::uint32_t>(script.size() - 10));
             return save(d, z);
         },
         ErrorKind::TooLarge, false},
        {"stored data longer than its recorded size (libzip finds it inconsistent)",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql", true);
             Patch(z, kSize, static_cast<std::uint32_t>(script.size() - 10));
             return save(d, z);
         },
         ErrorKind::Damaged, false},
        {"ends before its recorded size",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql");
             Patch(z, kSize, static_cast<std::uint32_t>(script.size() + 10));
             return save(d, z);
         },
         ErrorKind::Damaged, false},
        {"encrypted (AES)",
         [&](const TempDir& d) {
             EXPECT_TRUE(AddEntry(d / "x.zip", "x.sql", script, {false, "gizli"}).ok());
             return d / "x.zip";
         },
         ErrorKind::Encrypted, true},
        {"encrypted (zip -P)",
         [&](const TempDir& d) {
             WriteFile(d / "x.sql", script);
             InfoZip(d.path(), "-P gizli", "x.zip", "x.sql");
             return d / "x.zip";
         },
         ErrorKind::Encrypted, true},
        {"compressed with another method",
         [&](const TempDir& d) {
             auto z = libzip(d, "x.sql", true);
             Patch(z, kMethod, 12);  // bzip2
             return save(d, z);
         },
         ErrorKind::Unsupported, true},
        {"no such entry",
         [&](const TempDir& d) {
             EXPECT_TRUE(AddEntry(d / "x.zip", "other.sql", script).ok());
             return d / "x.zip";
         },
         ErrorKind::EntryMissing, true},
        {"only a folder of that name",
         [&](const TempDir& d) {
             fs::create_directories(d / "x.sql");
             // Without -r zip stores only the folder entry x.sql/, which must not pass for the
             // script.
             InfoZip(d.path(), "", "x.zip", "x.sql");
             return d / "x.zip";
         },
         ErrorKind::EntryMissing, true},
        {"the name twice (bare and with a folder)",
         [&](const TempDir& d) {
             EXPECT_TRUE(AddEntry(d / "x.zip", "x.sql", script).ok());
             // The folder part does not count when names are compared, so a bare x.sql does not
             // win over this one; the archive is refused instead of one being picked.
             EXPECT_TRUE(AddEntry(d / "x.zip", "eski/x.sql", "DROP DATABASE lumora_db;").ok());
             return d / "x.zip";
         },
         ErrorKind::EntryDuplicated, true},
        {"the name twice, exactly",
         [&](const TempDir& d) {
             EXPECT_TRUE(AddEntry(d / "x.zip", "x.sql", script).ok());
             EXPECT_TRUE(AddEntry(d / "x.zip", "y.sql", "DROP DATABASE lumora_db;").ok());
             auto z = ReadFile(d / "x.zip");
             EXPECT_EQ(RenameEntry(z, "y.sql", "x.sql"), 2);
             return save(d, z);
         },
         ErrorKind::EntryDuplicated, true},
        {"two names that differ in case only, none exact",
         [&](const TempDir& d) {
             // Neither equals x.sql exactly, so the search falls back to ignoring case, finds two
             // and cannot choose.
             EXPECT_TRUE(AddEntry(d / "x.zip", "X.sql", script).ok());
             EXPECT_TRUE(AddEntry(d / "x.zip", "x.SQL", script).ok());
             return d / "x.zip";
         },
         ErrorKind::EntryDuplicated, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const fs::path archive = c.make(d);
        std::string got;
        try {
            EntryReader r(archive);
            // Reached only when the constructor did not throw, which is wrong for a case marked
            // atOpen.
            EXPECT_FALSE(c.atOpen) << "opened";
            got = ReadAll(r);
            ADD_FAILURE() << "read " << got.size() << " bytes without an error";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(archive.filename().string()), std::string::npos) << e.what();
        }
        // What was handed out before the fault is the script's start and never its whole.
        EXPECT_LT(got.size(), script.size());
        EXPECT_EQ(got, script.substr(0, got.size()));
    }
}

// The data is inflated ahead of the reader, on a thread of the reader's own: a reader may stop at
// any point, and a fault met ahead stays the answer of every read from the block it spoiled on.
TEST(EntryReader, ReadingAheadChangesNothingTheReaderSees) {
    const std::string script = SampleScript(3 * 1024 * 1024);
    TempDir d;
    Write(d / "big.zip", "big.sql", script);
    // The stops are no read at all, a single byte and 716800 of the 3145728 bytes, so the reader
    // is destroyed at different points with most of the entry unread.
    for (std::size_t stopAt : {std::size_t(0), std::size_t(1), std::size_t(700 * 1024)}) {
        SCOPED_TRACE(stopAt);
        EntryReader r(d / "big.zip");
        std::string part(stopAt, '\0');
        r.Stream().read(part.data(), static_cast<std::streamsize>(stopAt));
        EXPECT_EQ(part, script.substr(0, stopAt));
        // Position() counts what was handed out, not what was inflated ahead.
        EXPECT_EQ(r.Position(), stopAt);
    }  // leaving the reader here must not wait for the rest of the entry

    auto zip = ReadFile(d / "big.zip");
    Patch(zip, kCrc, Read32(zip, 14) ^ 1u);
    WriteFile(d / "big.zip", zip);
    EntryReader r(d / "big.zip");
    std::string got;
    EXPECT_THROW(got = ReadAll(r), ArchiveError);
    // Two more tries show that the fault is kept: the stream does not turn it into a plain end of
    // data later.
    for (int again = 0; again < 2; ++again) {
        try {
            r.ReadToEndAndCheck();
            ADD_FAILURE() << "a later read went on past the fault";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::CrcMismatch) << e.what();
        }
    }
}

TEST(EntryReader, SystemErrorsCarryTheirReason) {
    TempDir d;
    try {
        EntryReader r(d / "missing.zip");
        ADD_FAILURE() << "opened";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::System);
        EXPECT_EQ(e.SystemError(), ENOENT);
        EXPECT_EQ(e.Reason(), "No such file or directory");
        // The full message is Text(), a colon and the system's reason, so a caller can use either
        // part alone.
        EXPECT_EQ(std::string(e.what()), e.Text() + ": No such file or directory");
    }
}

}  // namespace
}  // namespace archive
