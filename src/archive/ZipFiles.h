// Whole-file operations on zip archives: packing a file, listing, extracting, and adding an entry
// of any name (for archives made the way other programs make them).
//
//   ZipResult r = archive::AddFile("Yedekler/a.zip", "Yedekler/a.sql", onProgress);
//   if (!r.ok()) ... r.code ... r.text ...
//
// Extraction writes each entry under its bare file name (the part after the last "/" or "\") into
// the given folder; an entry whose bare name is empty, "." or ".." is skipped. A name with a folder
// part, ".." or an absolute path therefore never writes outside that folder. Each file is written
// to a temporary name in the folder and renamed over the target, so a link of the target's name is
// replaced, never followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// Outcome of a whole-file operation: code 0 for success, otherwise ArchiveError::Code() of the
// failure (errno for a failure of the system) and its text.
struct ZipResult {
    int code = 0;
    std::string text;
    bool ok() const { return code == 0; }
};

// Progress of an operation: the archive's file name, total percent (0..100), total item count.
using Progress = std::function<void(const std::string& archive, int percent, int items)>;

// Writes the new archive `archive` (an existing file of that name is an error) holding `file` under
// its bare name, with the file's permission bits: Deflate through ArchiveWriter, or stored
// for names of already packed formats (StoredUncompressed).
ZipResult AddFile(const std::filesystem::path& archive, const std::filesystem::path& file, const Progress& progress = {});

struct EntryOptions {
    bool stored = false;    // no compression (otherwise libzip's Deflate at level 9)
    std::string password;   // encrypt with AES-256 under this password (empty: not encrypted)
};
// Adds an entry named exactly `entryName` (any name, folder parts included) holding `data` to
// `archive` (created when missing; an entry of the same name is replaced). For archives made by
// other programs and for tests of odd archives.
ZipResult AddEntry(const std::filesystem::path& archive, const std::string& entryName, const std::string& data,
                   const EntryOptions& options = {});

struct EntryInfo {
    std::string name;
    std::uint64_t size = 0;             // uncompressed
    std::uint64_t compressedSize = 0;
    int method = 0;                     // 0 stored, 8 deflated
    bool encrypted = false;
    unsigned unixMode = 0;              // file type and permission bits recorded for Unix; 0 when none
};
// The entries of an archive, in order; empty when it cannot be read.
std::vector<EntryInfo> Entries(const std::filesystem::path& archive);

// Number of entries; 0 when the file is missing or is not a readable zip archive.
long long EntryCount(const std::filesystem::path& archive);

// Extracts every entry into `folder` (see the header comment), overwriting files of the same name.
ZipResult ExtractAll(const std::filesystem::path& archive, const std::filesystem::path& folder, const Progress& progress = {});

// The bare file name of an entry: after the last "/" or "\" and a drive colon; empty for "", "."
// and "..".
std::string BareEntryName(const std::string& entryName);

// Whether a file of this name is stored without compression (GIF, PNG, Z, ZIP, ZOO, ARC, LZH, ARJ,
// TAZ, TGZ, LHA, RAR, ACE, CAB, GZ, GZIP, JAR; any case).
bool StoredUncompressed(const std::string& fileName);

}  // namespace archive
