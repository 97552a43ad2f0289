// Names of backup files and the captions derived from them.
//
//   TimeStamp(t)                 "15012026_093005_042"  (ddmmyyyy_hhnnss_zzz, local time)
//   ScriptName("lumora_db", t)   "lumora_db_15012026_093005_042.sql"
//   ChangeExtension(s, ".zip")   "lumora_db_15012026_093005_042.zip"
//   NameFromArchive(".../lumora_db_15012026_093005_042.zip")
//                                caption " [DB] veri tabanına bilgileri geri yükle ", DbAd "lumora_db"
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorsan {

using Clock = std::chrono::system_clock;

// Local time as "ddmmyyyy_hhnnss_zzz".
std::string TimeStamp(Clock::time_point t);
// The database name as part of a file name that stays inside its folder: the path separators "/"
// and "\", the drive colon ":", control characters and each ".." become "_" (the database itself
// is backed up under its own name; only its files are named so).
std::string DatabaseFileName(std::string_view database);
// Script name of a backup: the database's file name, "_", time stamp, ".sql".
std::string ScriptName(const std::string& database, Clock::time_point t);
// The script name of the next millisecond: the time stamp before ".sql" moved on by 1 ms (a name
// of another form gets "_1" before its extension).
std::string NextScriptName(const std::string& scriptName);
// Replaces the extension of the file-name part (after the last "."), or appends `ext`.
std::string ChangeExtension(const std::string& name, const std::string& ext);
// The file-name part: after the last native separator.
std::string FileNamePart(const std::string& path);

// Group captions.
std::string BackupCaption(const std::string& dbAd);   // " [DBAD] veri tabanından bilgileri yedekle "
std::string RestoreCaption(const std::string& name);  // " [NAME] veri tabanına bilgileri geri yükle "

// What a restore file name tells about its database (the change handler of the restore file box).
struct ArchiveDatabase {
    std::string caption;  // the restore group's caption
    std::string dbAd;     // the database name
};
// "db.zip" (any case) gives "lumora_db" with the caption " [Lumora] ..."; otherwise the name split
// at "_" gives part1_part2 when the second part is not empty; nothing for other names.
std::optional<ArchiveDatabase> NameFromArchive(const std::string& boxText);

// `folder`/`name` when that file exists; otherwise the one file of `folder` whose name equals
// `name` ignoring ASCII case; otherwise `folder`/`name` unchanged.
std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, const std::string& name);

// Joins a folder text and a file name with the native separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace dorsan
