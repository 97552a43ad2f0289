#include "dorsan/Naming.h"

#include <ctime>
#include <cstdio>
#include <system_error>
#include <vector>

namespace dorsan {

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string TimeStamp(Clock::time_point t) {
    const std::time_t secs = Clock::to_time_t(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d_%02d%02d%02d_%03d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::string ScriptName(const std::string& database, Clock::time_point t) {
    return database + "_" + TimeStamp(t) + ".sql";
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChangeExtension(const std::string& name, const std::string& ext) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

std::string BackupCaption(const std::string& dbAd) {
    return " [" + AsciiUpper(dbAd) + "] veri tabanından bilgileri yedekle ";
}

std::string RestoreCaption(const std::string& name) {
    return " [" + AsciiUpper(name) + "] veri tabanına bilgileri geri yükle ";
}

std::optional<ArchiveDatabase> NameFromArchive(const std::string& boxText) {
    const std::string name = FileNamePart(boxText);
    if (AsciiLower(name) == "db.zip") return ArchiveDatabase{" [Lumora] veri tabanına bilgileri geri yükle ", "lumora_db"};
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
    const std::string wanted = AsciiLower(name);
    fs::path found;
    int matches = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiLower(it->path().filename().string()) == wanted) {
            found = it->path();
            ++matches;
        }
    }
    return matches == 1 ? found : exact;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

}  // namespace dorsan
