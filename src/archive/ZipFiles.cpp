/*
 * Adds a file or a block of memory to a zip archive, lists what an archive holds, and extracts it.
 * AddFile stores already packed file kinds through libzip and sends the rest through
 * ArchiveWriter. The helpers throw ArchiveError, which the functions returning a ZipResult catch
 * and convert, while the two listing functions answer an archive they cannot open with an empty
 * list or 0. libzip reads its sources and writes the archive in zip_close, so source data and
 * progress state must last until Write returns.
 */
#include "archive/ZipFiles.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "archive/ArchiveWriter.h"
#include "archive/LibZip.h"
#include "platform/Text.h"

namespace archive {

namespace fs = std::filesystem;
using detail::Translate;
using detail::ZipError;
using detail::ZipFileHandle;
using detail::ZipHandle;
using detail::ZipSourceHandle;

namespace {

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

ZipResult From(const ArchiveError& e) { return {e.Code(), e.what()}; }

// Takes the permission bits of the file, following a symbolic link to its target. When the status
// cannot be read it falls back to 0600, owner read and write.
unsigned Permissions(const fs::path& file) {
    std::error_code ec;
    const auto perms = fs::status(file, ec).permissions() & fs::perms::mask;
    return ec ? 0600u : static_cast<unsigned>(perms);
}

// A failed zip_open leaves no archive to ask for the error, just a code, so a ZipError is built
// from that code for Translate.
ZipHandle Open(const fs::path& archive, int flags) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), flags, &code);
    if (!za) {
        ZipError error(code);
        throw Translate(error.get(), "Cannot open archive " + Quoted(archive));
    }
    return ZipHandle(za);
}

// The Unix mode lives in the upper 16 bits of the external attributes: mode 0644 with the regular
// file bit is 0100644 (0x81A4), stored as 0x81A40000.
void SetUnixMode(zip_t* za, zip_uint64_t index, unsigned mode) {
    constexpr zip_uint32_t kRegularFile = 0100000;
    if (zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (kRegularFile | (mode & 07777)) << 16) != 0)
        throw Translate(za, "Cannot set the entry's mode");
}

// Closes (writes) the archive; a failure discards it.
void Write(ZipHandle& za, const fs::path& archive) {
    if (zip_close(za.get()) != 0) throw Translate(za.get(), "Cannot write archive " + Quoted(archive));
    // A successful zip_close has already freed the archive, so the handle must let go of it. After
    // a failure the handle still owns it, which lets the error be read first and the discard
    // follow.
    za.release();
}

struct ProgressState {
    const Progress* progress;
    std::string archive;
};

// libzip calls this during zip_close with a fraction from 0 to 1, so 0.5 is reported as 50. The
// callback behind the pointer may be empty and is tested first.
void OnZipProgress(zip_t*, double fraction, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    if (*s->progress) (*s->progress)(s->archive, static_cast<int>(fraction * 100.0), 1);
}

void AddStored(const fs::path& archive, const fs::path& file, const Progress& progress) {
    // symlink_status does not follow links, so a dangling link with the archive's name also counts
    // as taken.
    if (fs::exists(fs::symlink_status(archive))) throw ArchiveError(ErrorKind::NameTaken, "The archive " + Quoted(archive) + " exists");
    ZipHandle za = Open(archive, ZIP_CREATE | ZIP_EXCL);
    ZipSourceHandle source(zip_source_file(za.get(), file.c_str(), 0, -1));
    if (!source) throw Translate(za.get(), "Cannot read file " + Quoted(file));
    const zip_int64_t index = zip_file_add(za.get(), file.filename().c_str(), source.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) throw Translate(za.get(), "Cannot add " + Quoted(file));
    // Once zip_file_add succeeds the archive owns the source; keeping it in the handle as well
    // would free it twice.
    source.release();
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        throw Translate(za.get(), "Cannot add " + Quoted(file));
    SetUnixMode(za.get(), static_cast<zip_uint64_t>(index), Permissions(file));
    // Lives on the stack until the function ends, which covers the callbacks made inside Write.
    ProgressState state{&progress, archive.string()};
    if (progress) zip_register_progress_callback_with_state(za.get(), 0.01, OnZipProgress, nullptr, &state);
    Write(za, archive);
}

// Feeds the file to an ArchiveWriter in pieces of 1 MiB. Leaving the loop does not mean success:
// the checks after it tell a read failure and a writer failure from the plain end of the file, and
// Commit comes after both.
void AddDeflated(const fs::path& archive, const fs::path& file, const Progress& progress) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ArchiveError(ErrorKind::System, "Cannot open file " + Quoted(file), errno ? errno : ENOENT);
    std::error_code ec;
    const std::uint64_t total = fs::file_size(file, ec);
    WriterOptions options;
    options.mode = Permissions(file);
    ArchiveWriter writer(archive, file.filename().string(), options);
    std::vector<char> buffer(1 << 20);
    int lastPercent = -1;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last, short read sets the stream's fail state but still delivers bytes, so the count
        // decides and not the stream's state.
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        if (!writer.Stream().write(buffer.data(), n)) break;
        // The compression is the long part: it carries the progress up to 99 %.
        const int percent = total ? static_cast<int>(std::min<std::uint64_t>(99, writer.BytesIn() * 100 / total)) : 99;
        if (progress && percent != lastPercent) progress(archive.string(), percent, 1);
        lastPercent = percent;
    }
    if (in.bad()) throw ArchiveError(ErrorKind::System, "Cannot read file " + Quoted(file), EIO);
    if (const ArchiveError* failure = writer.Failure()) throw *failure;
    writer.Commit();
    // Reported after Commit has returned, so 100 is not shown for an archive whose commit threw.
    if (progress) progress(archive.string(), 100, 1);
}

}  // namespace

// Decides by the part after the last dot, ignoring ASCII case: "Photo.PNG" and "a.tar.gz" are
// stored, "dump.sql" and a name without a dot are compressed.
bool StoredUncompressed(const std::string& fileName) {
    static const char* const kPacked[] = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh",  "arj", "taz",
                                          "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = platform::AsciiLower(std::string_view(fileName).substr(dot + 1));
    for (const char* p : kPacked)
        if (ext == p) return true;
    return false;
}

// Reduces a stored name to its last part, whichever slash it uses: "C:\data\x.sql" and "C:x.sql"
// both give "x.sql". An empty result means that no usable file name is left, as for "backup/" or
// "..", and ExtractAll skips such entries.
std::string BareEntryName(const std::string& entryName) {
    const auto cut = entryName.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? entryName : entryName.substr(cut + 1);
    // A drive prefix ("C:name") is not a file name part either.
    const auto colon = bare.rfind(':');
    if (colon != std::string::npos) bare = bare.substr(colon + 1);
    if (bare.empty() || bare == "." || bare == "..") return {};
    // A std::string can hold a NUL, but a C path ends there, so the file created would have a
    // different name from the one checked.
    if (bare.find('\0') != std::string::npos) return {};
    return bare;
}

// Picks the way of adding by the file's extension. Only ArchiveError becomes a result; other
// exceptions pass through to the caller.
ZipResult AddFile(const fs::path& archive, const fs::path& file, const Progress& progress) {
    try {
        if (StoredUncompressed(file.filename().string())) AddStored(archive, file, progress);
        else AddDeflated(archive, file, progress);
        return {};
    } catch (const ArchiveError& e) {
        return From(e);
    }
}

ZipResult AddEntry(const fs::path& archive, const std::string& entryName, const std::string& data,
                   const EntryOptions& options) {
    try {
        // Without ZIP_EXCL an existing archive is opened and extended, unlike in AddStored.
        ZipHandle za = Open(archive, ZIP_CREATE);
        // The source copies nothing: `data` outlives the zip_close below.
        ZipSourceHandle source(zip_source_buffer(za.get(), data.data(), data.size(), 0));
        if (!source) throw Translate(za.get(), "Cannot add " + entryName);
        // ZIP_FL_OVERWRITE replaces an entry that already has this name instead of failing.
        const zip_int64_t index = zip_file_add(za.get(), entryName.c_str(), source.get(), ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
        if (index < 0) throw Translate(za.get(), "Cannot add " + entryName);
        source.release();
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za.get(), i, options.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, options.stored ? 0 : 9) != 0)
            throw Translate(za.get(), "Cannot add " + entryName);
        // An empty password leaves the entry unencrypted.
        if (!options.password.empty() && zip_file_set_encryption(za.get(), i, ZIP_EM_AES_256, options.password.c_str()) != 0)
            throw Translate(za.get(), "Cannot encrypt " + entryName);
        Write(za, archive);
        return {};
    } catch (const ArchiveError& e) {
        return From(e);
    }
}

// An archive that cannot be opened gives the same empty list as one without entries. An entry
// whose data cannot be read is left out, so a position in the result need not be the entry's index
// in the archive.
std::vector<EntryInfo> Entries(const fs::path& archive) {
    std::vector<EntryInfo> out;
    int code = 0;
    ZipHandle za(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    if (!za) return out;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), index, ZIP_FL_ENC_RAW, &st) != 0) continue;
        EntryInfo e;
        // libzip marks in `valid` which fields it filled; the others keep the defaults of
        // EntryInfo.
        if (st.valid & ZIP_STAT_NAME) e.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
        if (st.valid & ZIP_STAT_COMP_METHOD) e.method = st.comp_method;
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) e.encrypted = st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The upper half is a Unix mode only if a Unix system wrote the entry: 0x81A40000 gives
        // back 0100644.
        if (zip_file_get_external_attributes(za.get(), index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
            e.unixMode = attributes >> 16;
        out.push_back(e);
    }
    return out;
}

// Opens with a consistency check that Entries does not make, so an inconsistent archive can count
// 0 here and still be listed there. A result of 0 can also mean that the archive could not be
// opened.
long long EntryCount(const fs::path& archive) {
    int code = 0;
    ZipHandle za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) return 0;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    return n < 0 ? 0 : n;
}

namespace {

// A file being extracted: removed unless it was renamed to its target.
class ExtractTarget {
public:
    // The "x" makes fopen fail if the file exists. The throw leaves the constructor unfinished, so
    // the destructor does not run and the file already there is not removed.
    ExtractTarget(fs::path tmp) : tmp_(std::move(tmp)), out_(std::fopen(tmp_.c_str(), "wbx")) {
        if (!out_) throw ArchiveError(ErrorKind::System, "Cannot create file " + Quoted(tmp_), errno);
    }
    ~ExtractTarget() {
        if (out_) std::fclose(out_);
        if (!renamed_) {
            std::error_code ec;
            fs::remove(tmp_, ec);
        }
    }
    ExtractTarget(const ExtractTarget&) = delete;
    ExtractTarget& operator=(const ExtractTarget&) = delete;

    void Write(const char* data, std::size_t n) {
        if (std::fwrite(data, 1, n, out_) != n) throw ArchiveError(ErrorKind::System, "Cannot write file " + Quoted(tmp_), errno ? errno : EIO);
    }
    void Finish(const fs::path& target) {
        // Buffered data may reach the disk only here, so a full disk can show up now. out_ is
        // cleared before the result is looked at because fclose ends the stream even when it
        // fails, and the destructor must not close it again.
        const int rc = std::fclose(out_);
        out_ = nullptr;
        if (rc != 0) throw ArchiveError(ErrorKind::System, "Cannot write file " + Quoted(tmp_), errno);
        std::error_code ec;
        // Replaces a file already at the target. Until this succeeds renamed_ stays false and the
        // destructor removes the temporary file.
        fs::rename(tmp_, target, ec);
        if (ec) throw ArchiveError(ErrorKind::System, "Cannot rename file " + Quoted(tmp_), ec.value());
        renamed_ = true;
    }

private:
    fs::path tmp_;
    std::FILE* out_;
    bool renamed_ = false;
};

}  // namespace

// Extracts the entries one by one into `folder`, without their stored folder parts. Of two entries
// with the same bare name the later one replaces the earlier. An error stops the run and removes
// the file in progress, but entries already finished stay.
ZipResult ExtractAll(const fs::path& archive, const fs::path& folder, const Progress& progress) {
    try {
        ZipHandle za = Open(archive, ZIP_RDONLY | ZIP_CHECKCONS);
        const zip_int64_t count = zip_get_num_entries(za.get(), 0);
        if (count < 0) throw Translate(za.get(), "Cannot read archive " + Quoted(archive));

        // Sizes first, for the progress figures.
        std::uint64_t totalBytes = 0;
        std::vector<zip_stat_t> stats(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < stats.size(); ++i) {
            zip_stat_init(&stats[i]);
            if (zip_stat_index(za.get(), i, 0, &stats[i]) != 0) throw Translate(za.get(), "Cannot read archive " + Quoted(archive));
            if (stats[i].valid & ZIP_STAT_SIZE) totalBytes += stats[i].size;
        }

        const std::string archiveName = archive.string();
        std::uint64_t doneBytes = 0;
        int lastPercent = -1;
        auto report = [&] {
            // 50 of 200 bytes gives 25; a total of 0 counts as 100 rather than dividing by zero.
            const int percent = totalBytes ? static_cast<int>(doneBytes * 100 / totalBytes) : 100;
            if (percent != lastPercent && progress) progress(archiveName, percent, static_cast<int>(count));
            lastPercent = percent;
        };
        report();

        std::vector<char> buffer(1 << 16);
        for (std::size_t i = 0; i < stats.size(); ++i) {
            const zip_stat_t& st = stats[i];
            const std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
            if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;  // a folder entry
            const std::string bare = BareEntryName(name);
            if (bare.empty()) continue;

            ZipFileHandle zf(zip_fopen_index(za.get(), i, 0));
            if (!zf) throw Translate(za.get(), "Cannot read " + name);
            // The index keeps temporary names apart when bare names repeat: entry 3,
            // "backup/x.sql", is written to ".extract-3-x.sql.tmp".
            ExtractTarget target(folder / (".extract-" + std::to_string(i) + "-" + bare + ".tmp"));
            for (;;) {
                const zip_int64_t n = zip_fread(zf.get(), buffer.data(), buffer.size());
                if (n < 0) throw Translate(zip_file_get_error(zf.get()), "Cannot read " + name);
                if (n == 0) break;
                target.Write(buffer.data(), static_cast<std::size_t>(n));
                doneBytes += static_cast<std::uint64_t>(n);
                report();
            }
            // zip_fclose reports a CRC mismatch found at the end of the entry.
            const int closeError = zip_fclose(zf.release());
            if (closeError != 0) {
                ZipError error(closeError);
                throw Translate(error.get(), "Cannot read " + name);
            }
            target.Finish(folder / bare);
        }
        // Skipped entries count in the total but add nothing while reading, so the figure is
        // brought to 100 here; report stays silent if it was already there.
        doneBytes = totalBytes;
        report();
        return {};
    } catch (const ArchiveError& e) {
        return From(e);
    }
}

}  // namespace archive
