// Process helpers against real child processes, the single-instance guard with two processes,
// files, versions and the answers of services without a counterpart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ChildProcess.h"
#include "platform/BuildConfig.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "vesk_utils/core/PeVersion.h"
#include "vesk_utils/core/VeskUtilCore.h"

namespace fs = std::filesystem;
using testing_support::Alive;
using testing_support::ChildProcess;
using testing_support::Eventually;

namespace {

// The services take UTF-16 text while paths and literals built here are UTF-8, so arguments pass
// through this.
std::u16string U(const std::string& s) { return platform::Utf8ToUtf16(s); }

// Gives an empty string for a file that cannot be opened. Polling conditions rely on this when
// they compare the content of a file that may not exist yet.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps the bytes exactly as given. The stream closes on return, so the content is
// complete for whatever reads the file next; the parent folder must already exist.
void Spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Owns a fresh folder for one test and removes it with its whole content when the scope ends, also
// after a failed ASSERT.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vesk_system_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overloads keep the destructor from throwing. Owner rights are added back
        // first, since entries cannot be removed from a folder without write access.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& operator()() const { return path_; }

private:
    fs::path path_;
};

// One instance serves all tests. It is built at the first call, with the path of the running test
// program.
vesk::TVeskUtilCore& Util() {
    static vesk::TVeskUtilCore u(U(platform::ProgramFile().string()));
    return u;
}

TEST(SystemTest, SplitCommandLine) {
    using V = std::vector<std::string>;
    struct Case { std::string line; V words; };
    // Backslashes count only in front of a quote: in a\\"b c" the pair gives one backslash and the
    // quote then opens a quoted part, so the word is a\b c, while C:\dir\file stays as it is.
    // Inside quotes a doubled quote stands for one quote. An empty quoted part is still a word,
    // but an empty line has none.
    const std::vector<Case> cases = {
        {"prog", V{"prog"}},
        {"  prog   a  b ", V{"prog", "a", "b"}},
        {"prog \"a b\" c", V{"prog", "a b", "c"}},
        {R"(prog a\"b)", V{"prog", "a\"b"}},
        {R"(prog a\\"b c")", V{"prog", "a\\b c"}},
        {R"(prog C:\dir\file)", V{"prog", "C:\\dir\\file"}},
        {"prog \"\"", V{"prog", ""}},
        {"prog \"a\"\"b\"", V{"prog", "a\"b"}},
        {"prog\ta", V{"prog", "a"}},
        {"", V{}},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::process::SplitCommandLine(k.line), k.words) << k.line;
}

TEST(SystemTest, ExecFileAndWaitWaitsForTheEnd) {
    TempDir dir;
    const fs::path marker = dir() / "done";
    // The double quotes keep the script a single argument of sh -c; the single quotes are for that
    // shell. The sleep makes a call that returns too early fail the marker check.
    const std::string line = "/bin/sh -c \"sleep 0.3; echo ok > '" + marker.string() + "'\"";
    EXPECT_TRUE(Util().ExecFileAndWait(U(line), true, true));
    EXPECT_EQ(Slurp(marker), "ok\n");  // written before the call returned
    // A program that starts and then ends with a nonzero status is no failure to execute: its id
    // still comes back, though the process is gone by then.
    const std::uint32_t pid = Util().ExecFileAndWaitpID(U("/bin/sh -c \"exit 3\""), false, true);
    EXPECT_NE(pid, 0u);
    EXPECT_FALSE(Alive(static_cast<int>(pid)));
}

TEST(SystemTest, ExecFailuresGiveFalseAndZero) {
    EXPECT_FALSE(Util().ExecFileAndWait(u"/no/such/program arg", false, true));
    // Nothing is waited for here, yet a program that cannot be started must still be reported.
    EXPECT_FALSE(Util().ExecFileAndWait(u"no_such_program_vesk_xyz", false, false));
    EXPECT_EQ(Util().ExecFileAndWaitpID(u"/no/such/program", false, true), 0u);
    EXPECT_EQ(Util().ExecFileAndWaitTime(u"/no/such/program", false, 100), 0u);
    EXPECT_EQ(Util().ExecFileAndWaitTime(u"", false, 0), 0u);
    TempDir dir;
    // The stream creates the file without execute permission, so it exists and can be read but
    // cannot be run.
    Spit(dir() / "not_executable", "#!/bin/sh\n");
    EXPECT_FALSE(Util().ExecFileAndWait(U((dir() / "not_executable").string()), false, true));
}

TEST(SystemTest, ExecFileAndWaitTimeReturnsWhileTheProgramRuns) {
    // sleep 30 outlasts both limits, so the call has to come back with the child still running,
    // for 0 as well as for 100.
    for (std::uint32_t limit : {0u, 100u}) {
        const std::uint32_t pid = Util().ExecFileAndWaitTime(u"/bin/sleep 30", false, limit);
        ASSERT_NE(pid, 0u);
        EXPECT_TRUE(Alive(static_cast<int>(pid))) << limit;
        Util().KillProcess(pid);
        // Ended and reaped: no zombie is left behind.
        EXPECT_TRUE(Eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); })) << limit;
    }
    // A program that ends within the limit is waited for.
    TempDir dir;
    const fs::path marker = dir() / "m";
    // The limit is far more than the script needs. The marker is read at once, without polling, so
    // it is there only if the call waited for the end.
    const std::uint32_t pid = Util().ExecFileAndWaitTime(U("/bin/sh -c \"echo x > '" + marker.string() + "'\""), false, 60000);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(Slurp(marker), "x\n");
}

TEST(SystemTest, ProgramsLeftRunningAreReapedWhenTheyEnd) {
    const std::uint32_t pid = Util().ExecFileAndWaitpID(u"/bin/sh -c \"exit 0\"", false, false);
    ASSERT_NE(pid, 0u);
    // An ended child keeps its /proc entry as a zombie until its parent waits for it, so the entry
    // disappears only once the child is reaped. The caller did not wait, so this must happen in
    // the background.
    EXPECT_TRUE(Eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

TEST(SystemTest, KillProcessIgnoresZeroAndGroupIds) {
    // kill(0) would signal the caller's own process group, this test included.
    Util().KillProcess(0);
    Util().KillProcess(0xFFFFFFFFu);  // would be kill(-1): every process of the user
    // As a signed 32-bit id this is -2147483647, and kill takes a negative id as a process group.
    Util().KillProcess(0x80000001u);
    EXPECT_TRUE(Alive(::getpid()));
}

TEST(SystemTest, ProcessExistsByBareNameOrPathIgnoringCase) {
    const fs::path self = platform::ProgramFile();
    std::string upper = self.filename().string();
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Util().processExists(U(self.filename().string())));
    EXPECT_TRUE(Util().processExists(U(upper)));
    EXPECT_TRUE(Util().processExists(U(self.string())));
    EXPECT_FALSE(Util().processExists(u"no_such_program_vesk_xyz"));
    EXPECT_FALSE(Util().processExists(u""));
}

TEST(SystemTest, StopProcessEndsEveryMatch) {
    // A copy of sleep under a name of its own, so that no other program is touched.
    TempDir dir;
    const std::string name = "vesk_stop_" + std::to_string(::getpid());
    const fs::path exe = dir() / name;
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);
    ChildProcess a({exe.string(), "30"});
    ChildProcess b({exe.string(), "30"});
    // Polled because a freshly started program may need a moment before it shows under its own
    // name.
    ASSERT_TRUE(Eventually([&] { return Util().processExists(U(name)); }));
    EXPECT_NE(Util().StopProcess(U(name)), 0);
    // Wait reports death by a signal as 128 plus its number, here 128 + 9 = 137. A sleep that ran
    // to its end would give 0 instead.
    EXPECT_EQ(a.Wait(), 128 + SIGKILL);
    EXPECT_EQ(b.Wait(), 128 + SIGKILL);
    EXPECT_FALSE(Util().processExists(U(name)));
    EXPECT_EQ(Util().StopProcess(U(name)), 0);  // nothing matched
}

TEST(SystemTest, InstanceGuardBetweenTwoProcesses) {
    const std::string name = "vesk_guard_test_" + std::to_string(::getpid());
    {
        ChildProcess holder({GUARD_PROBE, name, "hold"});
        // Reading this line is the synchronisation: the second probe starts only when the first
        // one surely owns the guard.
        ASSERT_EQ(holder.ReadLine(), "acquired");
        ChildProcess second({GUARD_PROBE, name, "try"});
        EXPECT_EQ(second.ReadLine(), "held");
        EXPECT_EQ(second.Wait(), 1);
        // The test process competes too. It must be refused, as otherwise it would own the guard
        // itself and the later probes could not acquire it.
        EXPECT_EQ(platform::AcquireInstanceGuard(name), platform::GuardResult::Held);
        // The holding probe keeps the guard until its input closes, then ends normally.
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
    }
    // The guard went with its holder; a holder that is killed releases it as well.
    {
        ChildProcess holder({GUARD_PROBE, name, "hold"});
        ASSERT_EQ(holder.ReadLine(), "acquired");
        ::kill(holder.Pid(), SIGKILL);
        // Waiting for the death first ensures that the next probe does not race with a holder that
        // is still going away.
        EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    }
    ChildProcess third({GUARD_PROBE, name, "try"});
    EXPECT_EQ(third.ReadLine(), "acquired");
    EXPECT_EQ(third.Wait(), 0);
    // Names that are not file names still make a guard file inside the runtime folder.
    const fs::path odd = platform::InstanceGuardFile("../a/b");
    // Slashes become underscores and the dots stay, so "../a/b" turns into the single file name
    // ".._a_b.lock" and cannot lead out of the folder.
    EXPECT_EQ(odd.filename().string(), ".._a_b.lock");
    fs::remove(platform::InstanceGuardFile(name));
}

TEST(SystemTest, DeleteFilesRecursiveAndNot) {
    TempDir d;
    const fs::path root = d();
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / "outside");
    // The names cover a mask in another letter case, a hidden file, a file that does not match,
    // and matches at several depths.
    for (const char* f : {"a.txt", "b.TXT", ".hidden.txt", "keep.log", "ro.txt", "sub/c.txt", "sub/e.log", "sub/deeper/d.txt",
                          "outside/x.txt"})
        Spit(root / f, "x");
    // On POSIX, deleting a file needs write access to its folder and not to the file, so this one
    // must go like the others.
    fs::permissions(root / "ro.txt", fs::perms::owner_read);
    // Puts a second way to outside/x.txt below sub, to show whether the recursion follows links.
    fs::create_directory_symlink(root / "outside", root / "sub" / "link");
    fs::create_directory(root / "dir.txt");  // a folder matching the mask stays

    // Appending an empty component leaves a trailing separator, so the folder is passed in the
    // form "root/".
    const std::u16string path = U((root / "").string());
    Util().DeleteFiles(path, u"*.txt", false);
    for (const char* gone : {"a.txt", "b.TXT", ".hidden.txt", "ro.txt"}) EXPECT_FALSE(fs::exists(root / gone)) << gone;
    for (const char* kept : {"keep.log", "sub/c.txt", "sub/deeper/d.txt", "outside/x.txt", "dir.txt"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;

    // Starting in sub, the link is the only way to outside/x.txt, so that file survives only if
    // links are not followed.
    Util().DeleteFiles(U((root / "sub" / "").string()), u"*.txt", true);
    EXPECT_FALSE(fs::exists(root / "sub" / "c.txt"));
    EXPECT_FALSE(fs::exists(root / "sub" / "deeper" / "d.txt"));
    EXPECT_TRUE(fs::is_directory(root / "sub" / "deeper"));  // folders are kept
    EXPECT_TRUE(fs::exists(root / "sub" / "e.log"));
    EXPECT_TRUE(fs::exists(root / "outside" / "x.txt"));  // the link to a folder is not followed

    // Starting at the root, outside is now an ordinary subfolder and its file goes.
    Util().DeleteFiles(path, u"*.*", true);
    EXPECT_FALSE(fs::exists(root / "keep.log"));
    EXPECT_FALSE(fs::exists(root / "sub" / "e.log"));
    EXPECT_FALSE(fs::exists(root / "outside" / "x.txt"));  // reached as a folder of its own
    EXPECT_TRUE(fs::is_directory(root / "sub" / "deeper"));
    // is_symlink looks at the link itself and not at its target, so this shows that the link was
    // kept.
    EXPECT_TRUE(fs::is_symlink(root / "sub" / "link"));
    EXPECT_TRUE(fs::is_directory(root / "dir.txt"));
    // A missing folder is no error.
    Util().DeleteFiles(U((root / "missing" / "").string()), u"*.*", true);
}

TEST(SystemTest, CopyFileAtBlockBoundaries) {
    TempDir d;
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The sizes sit around multiples of 8192: empty, one byte, one below, exact, one above, three
    // full blocks, and 50000 = 6 * 8192 + 848, which ends in a partial block.
    for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 3u * 8192u, 50000u}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        const fs::path src = d() / ("src" + std::to_string(size));
        const fs::path dst = d() / ("dst" + std::to_string(size));
        Spit(src, data);
        // 100000 exceeds every tested size, so a destination that is not truncated would keep a
        // tail of 'o' and differ.
        Spit(dst, std::string(100000, 'o'));  // an existing, longer destination is replaced
        Util().CopyFile(U(src.string()), U(dst.string()));
        EXPECT_EQ(Slurp(dst), data) << size;
    }
}

TEST(SystemTest, CopyFileErrors) {
    TempDir d;
    Spit(d() / "src", "content");
    // open tells which error is due: true for a source that cannot be opened, false for a
    // destination that cannot be created.
    struct Case { fs::path from, to; bool open; };
    const std::vector<Case> cases = {
        {d() / "missing", d() / "dst", true},
        {d(), d() / "dst", true},                            // a folder is not a file
        {d() / "src", d() / "no" / "dst", false},            // the destination's folder is missing
        {d() / "src", d() / "src", false},                   // the file itself: would be emptied
        {d() / "src", d() / "." / "src", false},
    };
    for (const auto& k : cases) {
        // The two handlers check both the kind of error and its text. Returning normally is a
        // failure, and any other exception type leaves the loop and fails the test.
        try {
            Util().CopyFile(U(k.from.string()), U(k.to.string()));
            ADD_FAILURE() << k.from << " -> " << k.to;
        } catch (const vesk::EFOpenError& e) {
            EXPECT_TRUE(k.open) << k.from;
            EXPECT_STREQ(e.what(), "Error: Can't open file!");
        } catch (const vesk::EFCreateError& e) {
            EXPECT_FALSE(k.open) << k.to;
            EXPECT_STREQ(e.what(), "Error: Can't create file!");
        }
    }
    // The source was also given as its own destination, once spelled with an extra "." component.
    // Intact content shows that both were refused before anything was truncated.
    EXPECT_EQ(Slurp(d() / "src"), "content");
}

TEST(SystemTest, FileLastModifiedInLocalTimeAtTwoSeconds) {
    TempDir d;
    const fs::path f = d() / "f";
    Spit(f, "x");
    // 2024-03-15 10:20:31 UTC; 2024-03-15 is day 45366 since 30 December 1899.
    const std::time_t t = 1710498031;
    // The first element is the access time, the second the modification time.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    const char* oldTz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards oldTz
    // serves only to tell whether TZ was set at all.
    const std::string saved = oldTz ? oldTz : "";
    struct Case { const char* tz; double expected; };
    // Each value is a day number plus a fraction of a day, with second 31 rounded down to 30.
    // POSIX zone offsets have the reverse sign: "<+03>-3" is ahead of UTC and gives 13:20:30,
    // while "<-11>11" is behind and gives 23:20:30 of the previous day, 45365.
    const std::vector<Case> cases = {
        {"UTC0", 45366 + (10 * 3600 + 20 * 60 + 30) / 86400.0},
        {"<+03>-3", 45366 + (13 * 3600 + 20 * 60 + 30) / 86400.0},
        {"<-11>11", 45365 + (23 * 3600 + 20 * 60 + 30) / 86400.0},
    };
    for (const auto& k : cases) {
        ::setenv("TZ", k.tz, 1);
        ::tzset();
        EXPECT_DOUBLE_EQ(Util().FileLastModified(U(f.string())), k.expected) << k.tz;
    }
    // Later tests share this environment, so a variable that was not set is removed again instead
    // of being left empty.
    if (oldTz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    EXPECT_THROW(Util().FileLastModified(U((d() / "missing").string())), platform::EFileError);
    EXPECT_THROW(Util().FileLastModified(U(d().string())), platform::EFileError);
}

// --- a minimal PE32 file with a version resource ------------------------------------------------

void Put16(std::string& s, std::size_t at, std::uint16_t v) {
    // Low byte first, as PE files store numbers. The bytes are overwritten in place, so the string
    // must already reach past at + 1.
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Writes each UTF-16 unit low byte first and ends with a two-byte zero: "A" becomes 41 00 00 00.
std::string Utf16z(const std::u16string& t) {
    std::string out;
    for (char16_t c : t) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.append(2, '\0');
    return out;
}
void Pad4(std::string& s) {
    while (s.size() % 4) s.push_back('\0');
}
// Builds one node of the version tree: three 16-bit header fields, the key, the value and the
// children. valueLength comes from the caller because its unit varies: UTF-16 units for text,
// bytes for binary values.
std::string VersionBlock(const std::u16string& key, const std::string& value, std::uint16_t valueLength, std::uint16_t type,
                         const std::vector<std::string>& children) {
    std::string s(6, '\0');
    s += Utf16z(key);
    Pad4(s);
    s += value;
    for (const auto& c : children) {
        // Padding goes before each child, so every block starts on a multiple of four within its
        // parent and its inner alignment still holds after nesting. It counts in the parent's
        // length, not in that of the preceding child.
        Pad4(s);
        s += c;
    }
    // The total length is known only now, so the header was reserved as six zero bytes and is
    // filled in last.
    Put16(s, 0, static_cast<std::uint16_t>(s.size()));
    Put16(s, 2, valueLength);
    Put16(s, 4, type);
    return s;
}
std::string StringEntry(const std::u16string& name, const std::u16string& value) {
    return VersionBlock(name, Utf16z(value), static_cast<std::uint16_t>(value.size() + 1), 1, {});
}

// Builds the image from the inside out, because each layer stores the size of the one within it:
// version tree, resource section, then headers. The four numbers form the version; withTranslation
// decides whether the file names a preferred string table.
std::string MakePe(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t dd, bool withTranslation) {
    std::string fixed(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    // Two version parts share one 32-bit field, the first in the high half: 3 and 4 give
    // 0x00030004. The product version below repeats the file version.
    Put32(fixed, 8, static_cast<std::uint32_t>(a) << 16 | b);
    Put32(fixed, 12, static_cast<std::uint32_t>(c) << 16 | dd);
    Put32(fixed, 16, static_cast<std::uint32_t>(a) << 16 | b);
    Put32(fixed, 20, static_cast<std::uint32_t>(c) << 16 | dd);
    // The key joins language and code page in hexadecimal, 0409 and 04B0. This table comes first,
    // so a reader that simply took the first one would return the wrong company name.
    const std::string english = VersionBlock(u"040904b0", "", 0, 1,
                                             {StringEntry(u"CompanyName", u"Vesk Yazılım"), StringEntry(u"FileVersion", u"3.4.5.6")});
    const std::string turkish = VersionBlock(u"041F04E6", "", 0, 1, {StringEntry(u"CompanyName", u"Türkçe Ad")});
    std::string translation(4, '\0');
    // Language, then code page. Together they must spell the key of the Turkish table, "041F04E6",
    // as that is how the table is found.
    Put16(translation, 0, 0x041F);
    Put16(translation, 2, 0x04E6);
    std::vector<std::string> children = {VersionBlock(u"StringFileInfo", "", 0, 1, {english, turkish})};
    if (withTranslation)
        children.push_back(VersionBlock(u"VarFileInfo", "", 0, 1, {VersionBlock(u"Translation", translation, 4, 0, {})}));
    const std::string info = VersionBlock(u"VS_VERSION_INFO", fixed, 52, 0, children);

    // Resource section at RVA 0x1000, file offset 0x200: three directory levels and a data entry.
    std::string rsrc(0x58, '\0');
    // Writes a directory with a single numbered entry: a 16-byte header with the entry count at
    // offset 14, then 8 bytes of id and target. That makes 0x18 bytes, so the three levels lie at
    // 0x00, 0x18 and 0x30 and the data entry at 0x48.
    auto dirAt = [&](std::size_t off, std::uint32_t id, std::uint32_t to) {
        Put16(rsrc, off + 14, 1);
        Put32(rsrc, off + 16, id);
        Put32(rsrc, off + 20, to);
    };
    // Type 16 is the version resource. The high bit marks a target that is another directory; the
    // third level leaves it clear because it points to the data entry.
    dirAt(0x00, 16, 0x80000000u | 0x18);
    dirAt(0x18, 1, 0x80000000u | 0x30);
    dirAt(0x30, 0x0409, 0x48);
    // The data entry holds an RVA and not a file offset: 0x1058 here, which the section header
    // maps to 0x258 in the file.
    Put32(rsrc, 0x48, 0x1000 + 0x58);
    Put32(rsrc, 0x4C, static_cast<std::uint32_t>(info.size()));
    rsrc += info;
    Pad4(rsrc);

    std::string pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 0x3C, 0x40);
    // The length is given explicitly because the zero bytes would otherwise end the literal after
    // "PE".
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    Put16(pe, 0x44, 0x014C);     // machine
    Put16(pe, 0x46, 1);          // one section
    Put16(pe, 0x54, 224);        // optional header size
    Put16(pe, 0x56, 0x0102);     // executable
    // The signature at 0x40 takes 4 bytes and the file header 20, which leads to 0x58.
    const std::size_t opt = 0x58;
    Put16(pe, opt, 0x10B);       // PE32
    Put32(pe, opt + 92, 16);     // data directories
    // Data directories start at 96 in a PE32 optional header and take 8 bytes each; the resource
    // directory has index 2, hence the 16.
    Put32(pe, opt + 96 + 16, 0x1000);
    Put32(pe, opt + 96 + 20, static_cast<std::uint32_t>(rsrc.size()));
    // The section table follows the optional header directly, at 0x138. Its one 40-byte entry ends
    // at 0x160, well inside the 0x200 bytes of headers.
    const std::size_t sec = opt + 224;
    pe.replace(sec, 5, ".rsrc");
    Put32(pe, sec + 8, static_cast<std::uint32_t>(rsrc.size()));
    Put32(pe, sec + 12, 0x1000);
    Put32(pe, sec + 16, static_cast<std::uint32_t>(rsrc.size()));
    Put32(pe, sec + 20, 0x200);
    return pe + rsrc;
}

TEST(SystemTest, VersionResourceOfAWindowsProgram) {
    TempDir d;
    const fs::path exe = d() / "prog.exe";
    Spit(exe, MakePe(3, 4, 5, 6, true));
    EXPECT_EQ(Util().FileVersion(U(exe.string())), u"v4.5.6");
    // The first translation (Turkish) selects its table.
    EXPECT_EQ(Util().FileVersionInfo(U(exe.string()), u"CompanyName"), u"Türkçe Ad");
    EXPECT_EQ(Util().FileVersionInfo2(U(exe.string()), u"CompanyName"), u"Türkçe Ad");
    EXPECT_EQ(Util().FileVersionInfo(U(exe.string()), u"FileVersion"), u"");  // not in that table
    // Reading the resource directly reaches the English table, which the translation does not
    // select. The lower-case name shows that lookup ignores case.
    const auto info = vesk::ReadPeVersionInfo(exe.string());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->StringValue(0x0409, 0x04B0, u"companyname"), std::optional<std::u16string>(u"Vesk Yazılım"));
    EXPECT_EQ(info->StringValue(0x0409, 0x04B0, u"FileVersion"), std::optional<std::u16string>(u"3.4.5.6"));

    const fs::path noTranslation = d() / "nt.exe";
    Spit(noTranslation, MakePe(1, 2, 3, 4, false));
    EXPECT_EQ(Util().FileVersion(U(noTranslation.string())), u"v2.3.4");
    // Both string tables are present, but without a translation none is selected. The version
    // above still works because it comes from the fixed block.
    EXPECT_EQ(Util().FileVersionInfo(U(noTranslation.string()), u"CompanyName"), u"");

    // Files that are not PE files, and damaged ones, give empty texts.
    Spit(d() / "text.exe", "MZ but nothing more");
    std::string cut = MakePe(3, 4, 5, 6, true);
    // The sizes in the headers stay as they were, so the section now claims 100 bytes more than
    // the file holds.
    cut.resize(cut.size() - 100);
    Spit(d() / "cut.exe", cut);
    for (const char* f : {"text.exe", "cut.exe", "missing.exe"}) {
        EXPECT_EQ(Util().FileVersion(U((d() / f).string())), u"") << f;
        EXPECT_EQ(Util().FileVersionInfo(U((d() / f).string()), u"CompanyName"), u"") << f;
    }
    EXPECT_EQ(Util().FileVersion(u"/bin/sh"), u"");
}

TEST(SystemTest, OwnProgramReportsTheBuildVersion) {
    const std::string build = platform::kBuildVersion;  // major.minor.release[.build]
    EXPECT_EQ(Util().GetBuildInfoAsString(), U(build.substr(0, build.find('.', build.find('.', build.find('.') + 1) + 1))));
    const std::u16string self = U(platform::ProgramFile().string());
    EXPECT_EQ(Util().FileVersionInfo(self, u"FileVersion"), U(build));
    EXPECT_EQ(Util().FileVersionInfo(self, u"CompanyName"), u"");
    EXPECT_EQ(Util().FileVersion(self).substr(0, 1), u"v");
}

TEST(SystemTest, AnswersWithoutACounterpartAndSmallHelpers) {
    EXPECT_EQ(Util().GetOSVersion(), u"");
    EXPECT_FALSE(Util().IsUACActive());
    EXPECT_FALSE(Util().IsWordInstalled());
    EXPECT_EQ(Util().GetShortDir(u"/tmp/Uzun Klasör Adı"), "/tmp/Uzun Klasör Adı");
    EXPECT_EQ(Util().SystemDir(), u"/usr/bin");
    EXPECT_EQ(Util().GetCurrentSessionId(), static_cast<std::uint32_t>(::getsid(0)));
    const std::u16string a = Util().GetRandomAddress();
    const std::u16string b = Util().GetRandomAddress();
    ASSERT_EQ(a.size(), 12u);
    for (char16_t c : a) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
    // Twelve hexadecimal digits allow 2^48 texts, so two equal ones in a row would hardly be
    // chance.
    EXPECT_NE(a, b);
}

TEST(SystemTest, ExecuteFilePassesLongTextsWhole) {
    TempDir d;
    const fs::path script = d() / "echo args.sh";
    const fs::path out = d() / "out.txt";
    // The script prints its working folder and then each argument in brackets, which shows where
    // arguments were split. It writes to a .tmp file and renames it, so out.txt is complete as
    // soon as it exists.
    Spit(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + out.string() + ".tmp\"\nmv \"" +
                     out.string() + ".tmp\" \"" + out.string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string longArg(300, 'x');
    const fs::path work = d() / "work folder";
    fs::create_directory(work);
    // The script path, one argument and the working folder all contain spaces. The call does not
    // wait for the script, hence the polling that follows.
    EXPECT_EQ(Util().ExecuteFile(U(script.string()), U("\"two words\" " + longArg), U(work.string()), 1), 42);
    ASSERT_TRUE(Eventually([&] { return fs::exists(out); }));
    EXPECT_EQ(Slurp(out), work.string() + "\n[two words]\n[" + longArg + "]\n");

    EXPECT_EQ(Util().ExecuteFile(U((d() / "missing").string()), u"", u"", 1), 2);
    EXPECT_EQ(Util().ExecuteFile(u"", u"", u"", 1), 2);
    // The script itself exists, so the missing working folder alone accounts for this result.
    EXPECT_EQ(Util().ExecuteFile(U(script.string()), u"", U((d() / "no folder").string()), 1), 3);
}

TEST(SystemTest, ExecuteFileOpensOtherFilesAndUrlsWithXdgOpen) {
    TempDir d;
    const fs::path doc = d() / "rapor.pdf";
    Spit(doc, "%PDF");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Without an opener: nothing can open the file.
    ::setenv("PATH", (d() / "empty").c_str(), 1);
    // PATH now names a folder that was never created, so no xdg-open can be found.
    EXPECT_EQ(Util().ExecuteFile(U(doc.string()), u"", u"", 1), 31);
    // A stand-in xdg-open that records what it is asked to open.
    const fs::path bin = d() / "bin";
    fs::create_directory(bin);
    const fs::path log = d() / "opened";
    // Appending keeps the earlier entries, so the log shows both requests in order and would
    // reveal a repeated one.
    Spit(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + log.string() + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(Util().ExecuteFile(U(doc.string()), u"", u"", 1), 42);
    // The opener runs on its own after the call returns. Until it has written, the log reads as
    // empty or incomplete and the polling goes on.
    ASSERT_TRUE(Eventually([&] { return Slurp(log) == doc.string() + "\n"; }));
    EXPECT_EQ(Util().ExecuteFile(u"http://127.0.0.1:1/page", u"", u"", 1), 42);
    ASSERT_TRUE(Eventually([&] { return Slurp(log) == doc.string() + "\nhttp://127.0.0.1:1/page\n"; }));
    ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
