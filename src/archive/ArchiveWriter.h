// Writes a zip archive of one entry as a stream: what is written to Stream() goes straight into
// the compressor (Deflate on every core of the worker pool) and the compressed data is written
// once, into a temporary file beside the archive. Nothing is kept on disk but that file.
//
//   archive::ArchiveWriter w("Yedekler/a_15012026_093005_042.zip", "a_15012026_093005_042.sql");
//   dump.BackupToStream(w.Stream(), "");
//   w.Commit();   // now "Yedekler/a_15012026_093005_042.zip" exists, complete and checked
//
// - The temporary file is ".<archive name>.ziptmp" in the archive's folder: created new (mode 0600,
//   so the archive is readable by its owner only), locked while it is written (so another run can
//   tell it from one left behind, RemoveAbandonedTemporaries) and removed if the process is ended
//   by SIGINT, SIGTERM or SIGHUP (platform::TRemoveOnSignal).
// - Creating the writer claims the archive's name: it fails with NameTaken when the archive or its
//   temporary file exists (another run is writing it), so a caller may take the next name.
// - Commit finishes the stream, writes the directory, flushes the file to the disk, reads the whole
//   archive back (entry size and CRC-32, WriterOptions::check) and renames it to its final name with
//   a rename that never replaces a file (NameTaken if one has appeared). Only then does the archive
//   exist under its name.
// - A writer destroyed without Commit (an exception, a failed dump) removes its temporary file.
// - The entry: Deflate (libdeflate's level 10 by default), the data's CRC-32 and sizes (Zip64
//   when large), the modification time of the writer's creation and the Unix mode
//   WriterOptions::mode.
// - Memory: at most four compressors of about 4 MiB and two blocks of 1 MiB for each, whatever
//   the number of cores; disk: the archive's size.
//
// When a write to Stream() fails (the disk is full, the file system fails) the stream goes bad and
// Failure() holds the reason; Commit throws it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "archive/ArchiveError.h"
#include "archive/WorkerPool.h"

namespace archive {

struct WriterOptions {
    // libdeflate's Deflate level (0-12). 10 starts its thorough search: smaller archives than zlib's
    // level 9, and on dump scripts in less than half its time.
    int level = 10;
    unsigned mode = 0600;               // the entry's Unix permission bits (a regular file)
    std::size_t blockBytes = 1 << 20;   // input per compressed block
    WorkerPool* pool = nullptr;         // default: WorkerPool::Shared()
    bool check = true;                  // read the archive back before it gets its name
};

class ArchiveWriter {
public:
    // Claims `archive` and starts the entry `entryName`. Throws ArchiveError: NameTaken, or System
    // with the reason when the temporary file cannot be created (a missing or read-only folder).
    ArchiveWriter(const std::filesystem::path& archive, std::string entryName, WriterOptions options = {});
    // Without Commit: stops the work and removes the temporary file.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The entry's data. Goes bad when writing fails (see Failure).
    std::ostream& Stream();
    // Finishes and names the archive (see above). Throws ArchiveError; the temporary file is removed
    // when the writer goes.
    void Commit();

    const std::filesystem::path& ArchivePath() const;
    const std::filesystem::path& TemporaryPath() const;
    // Bytes written to Stream() so far.
    std::uint64_t BytesIn() const;
    // The archive's size once committed.
    std::uint64_t ArchiveSize() const;
    // The first failure met while writing, or null.
    const ArchiveError* Failure() const;

    // ".<archive name>.ziptmp" beside `archive`.
    static std::filesystem::path TemporaryPathFor(const std::filesystem::path& archive);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Removes the temporary files of writers in `folder` whose process has ended (a killed run); those
// still being written are left alone. Returns how many were removed.
std::size_t RemoveAbandonedTemporaries(const std::filesystem::path& folder);

}  // namespace archive
