/*
 * Builds the names of backup files and reads a time or a database name back out of them, along
 * with the captions shown for a database. TimeStamp writes exactly 19 characters, and StampTime
 * and NextScriptName rely on that width and on the two underscores inside it, so a change of
 * format has to be made in all three. Paths are handled as plain text split at "/" and the last
 * "."; only ResolveInFolder looks at the disk.
 */
#include "dorsan/Naming.h"

#include <ctime>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/Text.h"

namespace dorsan {

std::string TimeStamp(Clock::time_point t) {
    const std::time_t secs = Clock::to_time_t(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[96];
    // The tm fields count months from 0 and years from 1900; StampTime takes the same offsets off
    // again.
    std::snprintf(buf, sizeof buf, "%02d%02d%04d_%02d%02d%02d_%03d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::string DatabaseFileName(std::string_view database) {
    std::string out;
    out.reserve(database.size());
    for (std::size_t i = 0; i < database.size(); ++i) {
        const auto c = static_cast<unsigned char>(database[i]);
        // Both dots are consumed together and give two underscores, so "a/../b" becomes "a____b",
        // while a single dot stays. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names
        // whole.
        if (c == '.' && i + 1 < database.size() && database[i + 1] == '.') {
            out += "__";
            ++i;
        } else if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) {
            out += '_';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ScriptName(const std::string& database, Clock::time_point t) {
    return DatabaseFileName(database) + "_" + TimeStamp(t) + ".sql";
}

namespace {

// The local time of a stamp "ddmmyyyy_hhnnss_zzz"; nothing for text of another form.
std::optional<Clock::time_point> StampTime(std::string_view stamp) {
    if (stamp.size() != 19 || stamp[8] != '_' || stamp[15] != '_') return std::nullopt;
    // Must come before num, which subtracts '0' from each character without checking it.
    for (std::size_t i = 0; i < stamp.size(); ++i)
        if (i != 8 && i != 15 && (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
    const auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v * 10 + (stamp[at + i] - '0');
        return v;
    };
    std::tm tm{};
    tm.tm_mday = num(0, 2);
    tm.tm_mon = num(2, 2) - 1;
    tm.tm_year = num(4, 4) - 1900;
    tm.tm_hour = num(9, 2);
    tm.tm_min = num(11, 2);
    tm.tm_sec = num(13, 2);
    // With -1, mktime works out itself whether daylight saving applies; a fixed 0 would move
    // summer stamps by an hour in zones that have it.
    tm.tm_isdst = -1;
    const std::time_t secs = std::mktime(&tm);
    if (secs == static_cast<std::time_t>(-1)) return std::nullopt;
    return Clock::from_time_t(secs) + std::chrono::milliseconds(num(16, 3));
}

}  // namespace

std::string NextScriptName(const std::string& scriptName) {
    constexpr std::string_view kExt = ".sql";
    constexpr std::size_t kStamp = 19;
    if (scriptName.size() >= kStamp + kExt.size() &&
        scriptName.compare(scriptName.size() - kExt.size(), kExt.size(), kExt) == 0) {
        // The length check above keeps this subtraction from wrapping.
        // "lumora_db_15012026_093005_042.sql" has 33 characters, so the stamp starts at 33 - 4 -
        // 19 = 10.
        const std::size_t at = scriptName.size() - kExt.size() - kStamp;
        // The millisecond is added to a time, not to the digits, so it carries:
        // 31122026_235959_999 becomes 01012027_000000_000.
        if (const auto t = StampTime(std::string_view(scriptName).substr(at, kStamp)))
            return scriptName.substr(0, at) + TimeStamp(*t + std::chrono::milliseconds(1)) + std::string(kExt);
    }
    const std::string base = ChangeExtension(scriptName, "");
    return base + "_1" + scriptName.substr(base.size());
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChangeExtension(const std::string& name, const std::string& ext) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" with ".zip" gives "a.b/c.zip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

std::string BackupCaption(const std::string& dbAd) {
    return " [" + platform::AsciiUpper(dbAd) + "] veri tabanından bilgileri yedekle ";
}

std::string RestoreCaption(const std::string& name) {
    return " [" + platform::AsciiUpper(name) + "] veri tabanına bilgileri geri yükle ";
}

std::optional<ArchiveDatabase> NameFromArchive(const std::string& boxText) {
    const std::string name = FileNamePart(boxText);
    if (platform::AsciiLower(name) == "db.zip") return ArchiveDatabase{" [Lumora] veri tabanına bilgileri geri yükle ", "lumora_db"};
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto p = name.find('_', start);
        parts.push_back(name.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    if (parts.size() < 2 || parts[1].empty()) return std::nullopt;
    return ArchiveDatabase{RestoreCaption(parts[1]), parts[0] + "_" + parts[1]};
}

std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path exact = folder / name;
    std::error_code ec;
    if (name.empty() || fs::exists(exact, ec)) return exact;
    const std::string wanted = platform::AsciiLower(name);
    fs::path found;
    int matches = 0;
    // Errors land in ec instead of being thrown; a folder that cannot be read ends the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (platform::AsciiLower(it->path().filename().string()) == wanted) {
            found = it->path();
            ++matches;
        }
    }
    // Two names that differ only in case, such as "A.zip" and "a.zip", leave no single answer, so
    // neither is picked.
    return matches == 1 ? found : exact;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

}  // namespace dorsan
