/*
 * Starts and ends processes, deletes and copies files, and reads file times and version data,
 * using POSIX calls and the platform layer. Text arrives as UTF-16 and is converted to UTF-8
 * before it reaches the system. The class keeps no state between calls; the three ExecFile methods
 * differ in how long they wait, and process lookups work on a fresh snapshot. Version queries
 * first ask whether the path is the running program, which answers from its build version, and
 * read the PE resource otherwise.
 */
#include "vesk_utils/core/SystemHelpers.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/BuildConfig.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "vesk_utils/core/DateText.h"
#include "vesk_utils/core/OpenSslAdapter.h"
#include "vesk_utils/core/PeVersion.h"

namespace fs = std::filesystem;

namespace vesk {
namespace {

std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

// An entry of the process list matches `name` by its bare file name or its whole text.
bool Matches(const std::string& exe, const std::string& upperName) {
    // Only the process text is upper-cased here, so the caller must pass `upperName` in upper case
    // already. "/usr/bin/Foo" matches "FOO" and "/USR/BIN/FOO", but not "BIN/FOO".
    const std::string upper = platform::AsciiUpper(exe);
    const std::size_t slash = upper.rfind('/');
    const std::string bare = slash == std::string::npos ? upper : upper.substr(slash + 1);
    return bare == upperName || upper == upperName;
}

// The regular-file test is needed because folders normally carry the execute bit too and would
// pass access(). stat follows links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether `name` (without "/") is a program on PATH.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is `<=` so that an empty last entry is still visited: for "/bin:" the second round
    // starts at 5, the length, and gives an empty entry. An empty entry stands for the current
    // folder.
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = dirs.substr(start, colon - start);
        if (IsExecutableFile((dir.empty() ? std::string(".") : dir) + "/" + name)) return true;
        start = colon + 1;
    }
    return false;
}

// Compares file identity instead of text, so a link or another spelling of the path also matches.
// A path that does not exist sets `ec` and gives false.
bool IsOwnProgram(const std::string& path) {
    std::error_code ec;
    return fs::equivalent(fs::path(path), platform::ProgramFile(), ec) && !ec;
}

struct BuildVersion {
    unsigned part[4] = {0, 0, 0, 0};
};

// Missing parts stay 0: "3.1" gives 3, 1, 0, 0. Parsing does not move past a character that is
// neither digit nor dot, so "3.1b.2" also gives 3, 1, 0, 0.
BuildVersion ParseBuildVersion() {
    BuildVersion v;
    const std::string text = platform::kBuildVersion;
    std::size_t i = 0;
    for (int k = 0; k < 4 && i < text.size(); ++k) {
        unsigned n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + static_cast<unsigned>(text[i++] - '0');
        v.part[k] = n;
        if (i < text.size() && text[i] == '.') ++i;
    }
    return v;
}

}  // namespace

std::int32_t SystemHelpers::ExecuteFile(const std::u16string& FileName, const std::u16string& Params,
                                        const std::u16string& DefaultDir, std::int32_t /*ShowCmd*/) const {
    constexpr std::int32_t kOk = 42, kFileNotFound = 2, kPathNotFound = 3, kNoAssociation = 31;
    const std::string file = U8(FileName);
    const std::string dir = U8(DefaultDir);
    // Passing an error code makes the file checks below answer false on failure instead of
    // throwing.
    std::error_code ec;
    // The folder is checked before the file, so a call with both wrong returns 3, not 2.
    if (!dir.empty() && !fs::is_directory(dir, ec)) return kPathNotFound;
    if (file.empty()) return kFileNotFound;

    std::vector<std::string> argv;
    const bool isUrl = file.find("://") != std::string::npos;
    std::string program;
    // The path is made absolute because the program is started with `dir` as its folder, where a
    // relative path could name something else. A bare name is looked up on PATH only when the
    // current folder has no such entry; an existing file that is not executable therefore goes to
    // xdg-open even if PATH has a program of that name.
    if (!isUrl && IsExecutableFile(file))
        program = fs::absolute(file, ec).string();
    else if (!isUrl && file.find('/') == std::string::npos && !fs::exists(file, ec) && OnPath(file))
        program = file;
    if (!program.empty()) {
        argv.push_back(program);
        for (auto& a : platform::process::SplitCommandLine(U8(Params))) argv.push_back(std::move(a));
    } else if (isUrl || fs::exists(file, ec)) {
        // Checked beforehand so that a system without xdg-open reports 31 without trying to start
        // anything. `Params` is used only for programs started directly, not on this route.
        if (!OnPath("xdg-open")) return kNoAssociation;
        argv = {"xdg-open", isUrl ? file : fs::absolute(file, ec).string()};
    } else {
        return kFileNotFound;
    }
    const auto started = platform::process::Start(argv, platform::process::kNoWait, dir);
    return started.pid != 0 ? kOk : kNoAssociation;
}

bool SystemHelpers::ExecFileAndWait(const std::u16string& aCmdLine, bool Hidden, bool doWait) const {
    return ExecFileAndWaitpID(aCmdLine, Hidden, doWait) != 0;
}

std::uint32_t SystemHelpers::ExecFileAndWaitpID(const std::u16string& aCmdLine, bool /*Hidden*/, bool doWait) const {
    const auto started = platform::process::Start(platform::process::SplitCommandLine(U8(aCmdLine)),
                                                  doWait ? platform::process::kWaitForever : platform::process::kNoWait);
    return static_cast<std::uint32_t>(started.pid);
}

std::uint32_t SystemHelpers::ExecFileAndWaitTime(const std::u16string& aCmdLine, bool /*Hidden*/, std::uint32_t doWait) const {
    // The wait is passed as a signed int, so larger values are capped: 3000000000 becomes
    // 2147483647 milliseconds instead of turning negative.
    const int wait = doWait > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(doWait);
    const auto started = platform::process::Start(platform::process::SplitCommandLine(U8(aCmdLine)), wait);
    return static_cast<std::uint32_t>(started.pid);
}

void SystemHelpers::KillProcess(std::uint32_t PID) const {
    // Larger values would be negative process ids, which name whole process groups.
    if (PID == 0 || PID > 0x7FFFFFFFu) return;
    platform::process::Kill(static_cast<int>(PID));
}

// The result reflects only the last kill among the other processes: if two matches end and a third
// cannot be killed, it is 0. A match on this program alone leaves `matched` false.
std::int32_t SystemHelpers::StopProcess(const std::u16string& ExeFileName) const {
    const std::string name = platform::AsciiUpper(U8(ExeFileName));
    if (name.empty()) return 0;
    const int self = platform::process::CurrentPid();
    bool matched = false;
    bool selfMatched = false;
    bool last = false;
    for (const auto& e : platform::process::Snapshot()) {
        if (!Matches(e.exe, name)) continue;
        // This process is only noted here; killing it at once would leave the later matches in the
        // snapshot running.
        if (e.pid == self) {
            selfMatched = true;
            continue;
        }
        matched = true;
        last = platform::process::Kill(e.pid);
    }
    if (selfMatched) platform::process::Kill(self);  // asked for by name: this program ends too
    return matched && last ? 1 : 0;
}

bool SystemHelpers::processExists(const std::u16string& exeFileName) const {
    const std::string name = platform::AsciiUpper(U8(exeFileName));
    if (name.empty()) return false;
    for (const auto& e : platform::process::Snapshot())
        if (Matches(e.exe, name)) return true;
    return false;
}

std::uint32_t SystemHelpers::GetCurrentSessionId() const {
    const pid_t sid = ::getsid(0);
    return sid < 0 ? 0u : static_cast<std::uint32_t>(sid);
}

std::string SystemHelpers::GetShortDir(const std::u16string& APath) const { return U8(APath); }

void SystemHelpers::DeleteFiles(const std::u16string& Path, const std::u16string& Mask, bool recursive) const {
    const std::string path = U8(Path);
    // Path and mask are joined before being split at the last "/", so a path without its closing
    // "/" changes the meaning: "/tmp/a" with "*.log" scans "/tmp/" for "a*.log".
    const std::string full = path + U8(Mask);
    const std::size_t slash = full.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : full.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? full : full.substr(slash + 1);
    if (pattern == "*.*") pattern = "*";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // FNM_PERIOD is not set, which is what lets "*" match names that begin with a dot.
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        std::error_code ec2;
        if (fs::is_directory(it->path(), ec2)) continue;  // folders (and links to folders) stay
        ::unlink(it->path().c_str());  // a file that cannot be deleted is skipped
    }
    // An empty path ends here, so the current folder's subfolders are not entered even when
    // `recursive` is set.
    if (!recursive || path.empty()) return;
    ec.clear();
    // Names are collected first, so that this listing is closed before the recursion and deep
    // trees do not hold one open folder per level.
    std::vector<std::string> subfolders;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // symlink_status looks at the link itself, unlike is_directory above, so a linked folder
        // is not entered and a link back to a parent cannot cause endless recursion.
        if (it->symlink_status(ec2).type() == fs::file_type::directory)
            subfolders.push_back(it->path().filename().string());
    }
    for (const auto& sub : subfolders) DeleteFiles(U16(path + sub + "/"), Mask, true);
}

void SystemHelpers::CopyFile(const std::u16string& FileName, const std::u16string& DestName) const {
    const std::string src = U8(FileName);
    const std::string dst = U8(DestName);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sst {};
    // open() with O_RDONLY succeeds on a folder, so folders have to be rejected separately. fstat
    // examines the file already opened, whatever happens to its name meanwhile.
    if (in < 0 || ::fstat(in, &sst) != 0 || S_ISDIR(sst.st_mode)) {
        if (in >= 0) ::close(in);
        throw EFOpenError("Error: Can't open file!");
    }
    struct stat dst_st {};
    // Device and inode together identify a file, so hard links and symbolic links to the source
    // are recognised too. This has to come before the open below, where O_TRUNC empties the
    // target.
    const bool sameFile = ::stat(dst.c_str(), &dst_st) == 0 && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino;
    const int out = sameFile ? -1 : ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        throw EFCreateError("Error: Can't create file!");
    }
    std::vector<char> buffer(8192);
    while (true) {
        ssize_t n;
        // A read interrupted by a signal before any data arrived is repeated; otherwise it would
        // be taken for the end of the copy.
        do {
            n = ::read(in, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n <= 0) break;  // end of file, or a read error: the copy ends here
        std::size_t written = 0;
        // write() may accept fewer bytes than offered, so the remainder is offered again from
        // `written` on.
        while (written < static_cast<std::size_t>(n)) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n) - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += static_cast<std::size_t>(w);
        }
        // A block that is not full is taken as the last one: 10000 bytes are read as 8192 and
        // 1808, with no third read. A file of exactly 8192 bytes needs a second read, which
        // returns 0.
        if (static_cast<std::size_t>(n) < buffer.size()) break;
    }
    ::close(in);
    ::close(out);
}

double SystemHelpers::FileLastModified(const std::u16string& TheFile) const {
    const std::string file = U8(TheFile);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw platform::EFileError("File not found: \"" + file + "\"");
    if (S_ISDIR(st.st_mode)) throw platform::EFileError("Not a file: \"" + file + "\"");
    std::tm tm{};
    const std::time_t t = st.st_mtim.tv_sec;
    if (!::localtime_r(&t, &tm)) throw platform::EFileError("Invalid file time: \"" + file + "\"");
    // 37 becomes 36. A leap second of 60 is first limited to 59 and so becomes 58, which keeps the
    // value within the minute.
    const int sec = std::min(tm.tm_sec, 59) / 2 * 2;  // DOS date-times count seconds in steps of two
    // The date gives the whole days and the time the fraction of a day; tm counts years from 1900
    // and months from 0, hence the additions.
    return datetext::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + datetext::EncodeTime(tm.tm_hour, tm.tm_min, sec, 0);
}

std::u16string SystemHelpers::FileVersionInfo(const std::u16string& sAppNamePath, const std::u16string& gValue) const {
    const std::string path = U8(sAppNamePath);
    if (IsOwnProgram(path)) {
        if (gValue == u"FileVersion" || gValue == u"ProductVersion") return U16(platform::kBuildVersion);
        return {};
    }
    const auto info = ReadPeVersionInfo(path);
    if (!info || info->translations.empty()) return {};
    // Strings in a version resource are stored per language and code page, so the first listed
    // pair selects the table to search. A key absent from that table gives an empty text, with no
    // attempt at other translations.
    const auto& [lang, codePage] = info->translations.front();
    return info->StringValue(lang, codePage, gValue).value_or(std::u16string());
}

std::u16string SystemHelpers::FileVersion(const std::u16string& FileName) const {
    const std::string path = U8(FileName);
    unsigned minor = 0, release = 0, build = 0;
    if (IsOwnProgram(path)) {
        const BuildVersion v = ParseBuildVersion();
        minor = v.part[1];
        release = v.part[2];
        build = v.part[3];
    } else {
        const auto info = ReadPeVersionInfo(path);
        if (!info || !info->hasFixed) return {};
        minor = info->fileVersionMS & 0xFFFF;
        release = info->fileVersionLS >> 16;
        build = info->fileVersionLS & 0xFFFF;
    }
    return U16("v" + std::to_string(minor) + "." + std::to_string(release) + "." + std::to_string(build));
}

std::u16string SystemHelpers::GetBuildInfoAsString() const {
    const BuildVersion v = ParseBuildVersion();
    return U16(std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." + std::to_string(v.part[2]));
}

std::u16string SystemHelpers::GetRandomAddress() const {
    unsigned char bytes[6];
    crypto::RandomBytes(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    for (unsigned char b : bytes) {
        // The high half of the byte comes first and zeros are kept: 0x0A gives "0A". Six bytes
        // therefore always make 12 digits.
        out.push_back(static_cast<char16_t>(kHex[b >> 4]));
        out.push_back(static_cast<char16_t>(kHex[b & 15]));
    }
    return out;
}

}  // namespace vesk
