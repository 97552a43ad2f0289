// Zip archives of the backups (the only place that uses libzip).
//
//   ZipResult r = zip::AddFile("Yedekler/a_..._042.zip", "Yedekler/a_..._042.sql", onProgress);
//   if (r.code != 0) ... r.text ...
//
// An archive is written to a temporary file beside it and renamed into place only when complete,
// so a failed write never leaves an archive that looks complete.
//
// Extraction writes each entry under its bare file name (the part after the last "/" or "\") into
// the given folder; an entry whose bare name is empty, "." or ".." is skipped. A name with a folder
// part, ".." or an absolute path therefore never writes outside that folder. Each file is written
// to a temporary name in the folder and renamed over the target, so a link of the target's name is
// replaced, never followed.
#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace dorsan::zip {

// Outcome of an archive operation: code 0 for success, otherwise libzip's error code (for an
// error of the operating system the code is that of libzip and the text names the system error).
struct ZipResult {
    int code = 0;
    std::string text;
    bool ok() const { return code == 0; }
};

// Progress of an archive operation: the archive's file name, total percent (0..100), total item
// count.
using Progress = std::function<void(const std::string& archive, int percent, int items)>;

// Adds `file` under its bare name to `archive` (created when missing; an entry of the same name is
// replaced) with Deflate at level 9; names with the suffixes of already packed formats (GIF, PNG,
// ZIP, GZ, JAR...) are stored without compression.
ZipResult AddFile(const std::filesystem::path& archive, const std::filesystem::path& file, const Progress& progress = {});

// Number of entries; 0 when the file is missing or is not a readable zip archive.
long long EntryCount(const std::filesystem::path& archive);

// Extracts every entry into `folder` (see the header comment), overwriting files of the same name.
ZipResult ExtractAll(const std::filesystem::path& archive, const std::filesystem::path& folder, const Progress& progress = {});

// Adds an entry named exactly `entryName` (any name, folder parts included) holding `data`, with
// Deflate at level 9. For archives made by other programs and for tests of odd archives.
ZipResult AddEntry(const std::filesystem::path& archive, const std::string& entryName, const std::string& data);

struct EntryInfo {
    std::string name;
    std::uint64_t size = 0;             // uncompressed
    std::uint64_t compressedSize = 0;
    int method = 0;                     // 0 stored, 8 deflated
    unsigned unixMode = 0;              // file type and permission bits recorded for Unix; 0 when none
};
// The entries of an archive, in order; empty when it cannot be read.
std::vector<EntryInfo> Entries(const std::filesystem::path& archive);

// The bare file name an entry is extracted under; empty when the entry is skipped.
std::string BareEntryName(const std::string& entryName);

// Whether a file of this name is stored without compression.
bool StoredUncompressed(const std::string& fileName);

}  // namespace dorsan::zip
