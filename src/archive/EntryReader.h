// Reads the script of a backup archive as a stream, inflated while it is read (nothing is written
// to disk).
//
//   archive::EntryReader script("Yedekler/lumora_db_15012026_093005_042.zip");  // entry lumora_db_15012026_093005_042.sql
//   dump.RestoreFromStream(script.Stream());   // progress: script.Position() / script.DeclaredSize()
//
// Which entry is taken (only that one is ever read):
// - the entry whose bare name (the part after the last "/" or "\") equals the name asked for,
//   exactly; by default the archive's own file name with ".zip" replaced by ".sql"
//   (ScriptEntryName). A stored folder part does not matter ("backup/x.sql" serves for "x.sql"),
//   as it did when archives were extracted under their entries' bare names;
// - when no entry matches exactly, the one entry that matches ignoring ASCII case (an archive
//   renamed on a system whose file names ignore case);
// - two or more entries that match (exactly, or ignoring case when none matches exactly) are refused
//   (EntryDuplicated): which of them is the script cannot be told; none is refused (EntryMissing);
// - folder entries (names ending in "/") and every other entry are ignored, also when another name
//   occurs twice in the archive.
// An encrypted entry is refused (Encrypted); methods other than stored and Deflate too (Unsupported).
//
// Opening checks the archive's directory; reading inflates the entry block by block. The stream
// counts the bytes it hands out against the entry's recorded size and checksum: more data than
// recorded fails at once (TooLarge), and before the last block is handed out the entry's end is
// checked (length, CRC-32): a mismatch (Damaged, CrcMismatch) fails that read, so the end of a
// broken entry is never handed out. Every fault is an ArchiveError thrown by the read that met it
// (the stream's exception mask holds badbit, so istream functions let it through).
//
// Seeking (for readers that look at the start and measure the stream the way they measure files):
// any position inside the block held (the first block is held until the next is read, so a reader
// may read a byte order mark and seek back to 0), and the end: a seek to the end reports
// DeclaredSize() but moves nothing; reading resumes once the reader seeks back to where it was.
// Every other seek fails (the stream's failbit).
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "archive/ArchiveError.h"

namespace archive {

// The script entry a backup archive holds: the archive's file name with its extension (after the
// last ".") replaced by ".sql" ("a_15012026_093005_042.zip" -> "a_15012026_093005_042.sql").
std::string ScriptEntryName(const std::filesystem::path& archive);

class EntryReader {
public:
    // Opens `archive` and finds the entry ScriptEntryName(archive). Throws ArchiveError (NotZip,
    // Damaged, EntryMissing, EntryDuplicated, Encrypted, Unsupported, System with the reason).
    explicit EntryReader(const std::filesystem::path& archive);
    // The same for the entry `entryName` (matched as above).
    EntryReader(const std::filesystem::path& archive, std::string_view entryName);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // The entry's data; valid while the reader lives.
    std::istream& Stream();
    // The entry's name as stored in the archive.
    const std::string& EntryName() const;
    // The entry's recorded (uncompressed) size.
    std::uint64_t DeclaredSize() const;
    // Bytes handed out so far (the stream's read position).
    std::uint64_t Position() const;
    // Reads what is left, checking it, and throws as a read would; the entry is then known whole.
    void ReadToEndAndCheck();

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

// Reads the whole entry and checks it (size, CRC-32) without handing its data to anyone. Throws as
// EntryReader does.
void CheckEntry(const std::filesystem::path& archive, std::string_view entryName);

}  // namespace archive
