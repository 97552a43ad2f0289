/*
 * Writes, lists and extracts zip archives with libzip, and does the heavy compression itself with
 * zlib on several threads. Adding a file takes one of two paths: names with the extension of an
 * already packed format are stored as they are, the rest go through a temporary raw Deflate file
 * that libzip copies into the entry. libzip reads its sources and writes the archive inside
 * zip_close, so sources, callback state and the temporary file must live until that call returns.
 * Extraction drops folder parts from entry names and gives a file its final name after its data
 * has been read and its CRC compared.
 */
#include "dorsan/ZipArchive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace dorsan::zip {
namespace {

namespace fs = std::filesystem;

ZipResult FromError(zip_error_t* error) {
    ZipResult r;
    r.code = zip_error_code_zip(error);
    r.text = zip_error_strerror(error);
    // Callers come here on a failure path, so a code of 0 is turned into an internal error;
    // otherwise the failure would come back with the code for success.
    if (r.code == 0) {
        r.code = ZIP_ER_INTERNAL;
        r.text = "Internal error";
    }
    return r;
}

ZipResult FromCode(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text has to be taken before zip_error_fini, which releases the string behind it.
    ZipResult r = FromError(&error);
    zip_error_fini(&error);
    return r;
}

// Must run before zip_discard: the error belongs to the archive handle and goes away with it.
ZipResult FromArchive(zip_t* za) { return FromError(zip_get_error(za)); }

// Handed to libzip as a bare pointer, so it has to outlive zip_close.
struct ProgressState {
    const Progress* progress;
    std::string archive;
    int items;
};

void OnZipProgress(zip_t*, double fraction, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    // libzip reports a fraction from 0 to 1; 0.5 becomes 50. Both a null pointer and an empty
    // function mean that nobody listens.
    if (s->progress && *s->progress) (*s->progress)(s->archive, static_cast<int>(fraction * 100.0), s->items);
}

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences survive and the locale plays no
// part: "ZIP" becomes "zip" under Turkish settings too.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// ---- Deflate at level 9 on every core ---------------------------------------------------------
//
// The file is cut into blocks of 1 MiB. Each block is compressed on its own with the last 32 KiB
// before it as the preset dictionary and ends with a sync flush (byte-aligned, not final); the
// last block ends the stream. The blocks one after another form one standard Deflate stream, as
// if one compressor had worked through the file, at nearly the same size, but the blocks are
// compressed side by side. libzip then writes this stream as the entry's data unchanged.

constexpr std::size_t kBlock = 1 << 20;
// 32 KiB is the farthest back a Deflate match can reach, so a longer dictionary would gain
// nothing.
constexpr std::size_t kWindow = 32 * 1024;

// One unit of work. DeflateFile fills input, dictionary and last; DeflateOne, on one thread per
// block, writes output and ok. No two threads share a block, so no lock is needed.
struct DeflateBlock {
    std::string input;
    std::string dictionary;
    bool last = false;
    std::string output;
    // Stays false when DeflateOne returns early, so a compressor that could not be set up counts
    // as a failed block.
    bool ok = false;
};

void DeflateOne(DeflateBlock& b) {
    z_stream z{};
    // Negative window bits select raw Deflate with a 32 KiB window and no zlib header or trailer.
    // A header in front of each block would break the joined stream, and a zip entry holds raw
    // Deflate anyway.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    bool ok = true;
    // The first block has nothing before it and so no dictionary. For the others it must be set
    // before the first deflate call.
    if (!b.dictionary.empty()) {
        ok = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b.dictionary.data()),
                                  static_cast<uInt>(b.dictionary.size())) == Z_OK;
    }
    // Sized so that one deflate call is enough; the extra 64 bytes leave room for the marker a
    // sync flush appends.
    b.output.resize(deflateBound(&z, static_cast<uLong>(b.input.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(b.input.data());
    z.avail_in = static_cast<uInt>(b.input.size());
    z.next_out = reinterpret_cast<Bytef*>(b.output.data());
    z.avail_out = static_cast<uInt>(b.output.size());
    if (ok) {
        const int rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
        // The last block must reach the end of the stream. For the others, output space left over
        // is the proof that the flush is complete: with avail_out at 0, zlib could still be
        // holding bytes back, and the next block would be joined on at the wrong place.
        ok = b.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    }
    b.output.resize(b.output.size() - z.avail_out);
    deflateEnd(&z);
    b.ok = ok;
}

// A libzip source that hands over data already compressed with Deflate, with its sizes and CRC.
struct RawDeflateSource {
    // The temporary file written by DeflateFile; it is opened when libzip asks for the data.
    std::string path;
    std::FILE* file = nullptr;
    // Filled in by AddFile before the source is created. The method given here tells libzip that
    // the data is already deflated.
    zip_stat_t st{};
    zip_error_t error{};
};

// Answers libzip's commands for the source. A failing command first stores its reason in the error
// field and then returns -1; libzip fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t RawDeflateCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<RawDeflateSource*>(ud);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->file = std::fopen(s->path.c_str(), "rb");
            if (!s->file) {
                zip_error_set(&s->error, ZIP_ER_OPEN, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t n = std::fread(data, 1, static_cast<std::size_t>(len), s->file);
            // Zero bytes without a stream error is the normal end of the data, and the 0 returned
            // below tells libzip so.
            if (n == 0 && std::ferror(s->file)) {
                zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            if (s->file) std::fclose(s->file);
            s->file = nullptr;
            return 0;
        case ZIP_SOURCE_STAT:
            if (len < sizeof(zip_stat_t)) {
                zip_error_set(&s->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            std::memcpy(data, &s->st, sizeof(zip_stat_t));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        // Closes a file that is still open but does not delete the state itself, which is a local
        // variable of AddFile.
        case ZIP_SOURCE_FREE:
            if (s->file) std::fclose(s->file);
            s->file = nullptr;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not offered, so libzip reads the data from front to back. The -1 ends the
            // argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Compresses `file` into the raw Deflate stream `out`; fills size and CRC. Reports the share of
// the file done.
ZipResult DeflateFile(const fs::path& file, const fs::path& out, std::uint64_t& size, uLong& crc,
                      const std::function<void(int)>& percent) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        ZipResult r = FromCode(ZIP_ER_OPEN);
        r.text += ": " + std::string(std::strerror(errno));
        return r;
    }
    std::error_code ec;
    const std::uint64_t total = fs::file_size(file, ec);
    // The "x" makes the open fail if the file exists, which is why AddFile removes a leftover
    // first.
    std::FILE* o = std::fopen(out.c_str(), "wbx");
    if (!o) {
        // Saved at once, because fclose may change errno.
        const int err = errno;
        std::fclose(in);
        ZipResult r = FromCode(ZIP_ER_TMPOPEN);
        r.text += ": " + std::string(std::strerror(err));
        return r;
    }
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1 and
    // caps large machines at 8.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // Bounds the memory used: with 8 workers a round holds at most 16 blocks, that is 16 MiB of
    // input plus the output.
    const std::size_t perRound = workers * 2;
    crc = crc32(0L, Z_NULL, 0);
    size = 0;
    std::string window;
    ZipResult result;
    bool finished = false;
    std::string pending;  // the next block, read ahead so the last one is known
    // Returns false on a read error. The end of the file is no error: the block is then shorter
    // than 1 MiB, or empty.
    auto readBlock = [&](std::string& block) {
        block.resize(kBlock);
        const std::size_t n = std::fread(block.data(), 1, kBlock, in);
        block.resize(n);
        return !std::ferror(in);
    };
    if (!readBlock(pending)) result = FromCode(ZIP_ER_READ);
    // Each pass reads a round of blocks, compresses them side by side and writes them in file
    // order. An empty file still makes one pass with one empty last block, which yields a valid,
    // empty Deflate stream.
    while (result.ok() && !finished) {
        std::vector<DeflateBlock> blocks;
        while (blocks.size() < perRound && !finished) {
            DeflateBlock b;
            b.input = std::move(pending);
            pending.clear();
            if (!readBlock(pending)) {
                result = FromCode(ZIP_ER_READ);
                break;
            }
            // An empty read-ahead means that this block is the last. A file of exactly 1 MiB gives
            // one full block and an empty read, so the full block ends the stream.
            b.last = pending.empty();
            // Taken before the window moves on, so the dictionary ends right where this block
            // begins.
            b.dictionary = window;
            // The next block's dictionary: the last 32 KiB of the input so far.
            window += b.input.size() >= kWindow ? b.input.substr(b.input.size() - kWindow) : b.input;
            // After a full block the window holds 32 KiB of old and 32 KiB of new data; the old
            // part is cut from the front.
            if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
            finished = b.last;
            blocks.push_back(std::move(b));
        }
        if (!result.ok()) break;
        std::vector<std::thread> threads;
        // std::ref is needed so that the thread writes into the block in the vector and not into a
        // copy. The vector must not change until the joins below. Block 0 runs on the calling
        // thread.
        for (std::size_t i = 1; i < blocks.size(); ++i) threads.emplace_back(DeflateOne, std::ref(blocks[i]));
        if (!blocks.empty()) DeflateOne(blocks[0]);
        for (auto& t : threads) t.join();
        for (auto& b : blocks) {
            if (!b.ok) {
                result = FromCode(ZIP_ER_INTERNAL);
                result.text = "Deflate failed";
                break;
            }
            // The zip format wants the CRC of the uncompressed data, so it runs over the input, in
            // file order and after the joins.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size()));
            size += b.input.size();
            if (std::fwrite(b.output.data(), 1, b.output.size(), o) != b.output.size()) {
                result = FromCode(ZIP_ER_WRITE);
                break;
            }
        }
        // Reported once per round. A 40 MiB file with 8 workers gives 16 MiB per round: 40, 80,
        // then 100. An empty file has a total of 0 and reports nothing.
        if (percent && total) percent(static_cast<int>(std::min<std::uint64_t>(100, size * 100 / total)));
    }
    std::fclose(in);
    // fclose writes out what is still buffered, so a full disk may show up here for the first
    // time. An earlier error is kept.
    if (std::fclose(o) != 0 && result.ok()) result = FromCode(ZIP_ER_WRITE);
    return result;
}

}  // namespace

// Decides by the text after the last dot, in any case of letters: "a.tar.GZ" counts as "gz" and is
// stored, while a name without a dot is compressed.
bool StoredUncompressed(const std::string& fileName) {
    static const char* const kPacked[] = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh",  "arj", "taz",
                                          "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = LowerAscii(fileName.substr(dot + 1));
    for (const char* p : kPacked)
        if (ext == p) return true;
    return false;
}

// Reduces an entry name to a plain file name, or to an empty string if nothing usable is left.
// "..\..\x/data.bak" becomes "data.bak" and "x/.." becomes empty. ExtractAll relies on this to
// keep its output directly in the target folder.
std::string BareEntryName(const std::string& entryName) {
    const auto cut = entryName.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? entryName : entryName.substr(cut + 1);
    // A drive prefix ("C:name") is not a file name part either.
    const auto colon = bare.rfind(':');
    if (colon != std::string::npos) bare = bare.substr(colon + 1);
    if (bare.empty() || bare == "." || bare == "..") return {};
    if (bare.find('\0') != std::string::npos) return {};
    return bare;
}

namespace {

// Records the file's own permission bits for the entry (as a regular Unix file), so a script
// extracted by another tool gets the mode the script had, not a world-writable default.
bool SetEntryMode(zip_t* za, zip_int64_t index, const fs::path& file) {
    std::error_code ec;
    const auto perms = static_cast<zip_uint32_t>(fs::status(file, ec).permissions() & fs::perms::mask);
    if (ec) return true;  // nothing known about it: the library's default stays
    constexpr zip_uint32_t kRegularFile = 0100000;
    // The Unix mode sits in the upper 16 bits of the attributes: permissions 0644 give mode
    // 0100644 and the value 0x81A40000. Entries shifts it back down.
    return zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                            (kRegularFile | perms) << 16) == 0;
}

// Stored (for already packed formats): libzip copies the file as it is.
ZipResult AddStored(const fs::path& archive, const fs::path& file, const Progress& progress) {
    int errorCode = 0;
    // Opens an existing archive or starts a new one, so files can be added one call at a time.
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &errorCode);
    if (!za) return FromCode(errorCode);
    const std::string entry = file.filename().string();
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    if (!source) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    // On success the archive owns the source. On failure it still belongs to the caller, hence the
    // zip_source_free in the error branch alone. An entry of the same name is replaced.
    const zip_int64_t index = zip_file_add(za, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0 ||
        !SetEntryMode(za, index, file)) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    ProgressState state{&progress, archive.string(), 1};
    // 0.01 asks libzip for a call per one percent of progress.
    zip_register_progress_callback_with_state(za, 0.01, OnZipProgress, nullptr, &state);
    // The file is read and the archive written here. If that fails, the handle stays open and must
    // be discarded, which also drops the pending changes.
    if (zip_close(za) != 0) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    return {};
}

}  // namespace

// Adds one file under its bare name, so a file of the same name from another folder replaces the
// earlier entry. The compressed data needs room beside the archive for the duration of the call.
ZipResult AddFile(const fs::path& archive, const fs::path& file, const Progress& progress) {
    if (StoredUncompressed(file.filename().string())) return AddStored(archive, file, progress);

    // Deflate level 9 first (into a temporary file beside the archive), then the archive.
    RawDeflateSource raw;
    raw.path = archive.string() + ".deflate.tmp";
    std::error_code ec;
    // A leftover from an interrupted run would make the exclusive open in DeflateFile fail.
    fs::remove(raw.path, ec);
    std::uint64_t size = 0;
    uLong crc = 0;
    const std::string archiveName = archive.string();
    // The compression is the long part: it carries the progress up to 99 %.
    ZipResult r = DeflateFile(file, raw.path, size, crc, [&](int p) {
        if (progress) progress(archiveName, std::min(p, 99), 1);
    });
    if (!r.ok()) {
        fs::remove(raw.path, ec);
        return r;
    }
    // From here on the temporary file is removed on each way out. This happens when the function
    // returns, after zip_close has read it.
    struct RemoveTemp {
        const std::string& path;
        ~RemoveTemp() {
            std::error_code e;
            fs::remove(path, e);
        }
    } removeTemp{raw.path};

    zip_stat_init(&raw.st);
    // The size and CRC describe the original file, comp_size the temporary one. libzip copies the
    // compressed bytes as they are and takes these figures for the entry's headers.
    raw.st.size = size;
    raw.st.comp_size = fs::file_size(raw.path, ec);
    raw.st.crc = static_cast<zip_uint32_t>(crc);
    raw.st.comp_method = ZIP_CM_DEFLATE;
    raw.st.encryption_method = ZIP_EM_NONE;
    // The entry carries the time of archiving, not the file's own modification time.
    raw.st.mtime = std::time(nullptr);
    // libzip looks at the fields named in this mask; one that is filled in but not listed would be
    // ignored.
    raw.st.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                   ZIP_STAT_MTIME;
    zip_error_init(&raw.error);

    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &errorCode);
    if (!za) {
        zip_error_fini(&raw.error);
        return FromCode(errorCode);
    }
    // The source keeps a pointer to raw, so the archive must be closed or discarded before raw
    // goes away.
    zip_source_t* source = zip_source_function(za, RawDeflateCallback, &raw);
    if (!source) {
        r = FromArchive(za);
        zip_discard(za);
        zip_error_fini(&raw.error);
        return r;
    }
    const std::string entry = file.filename().string();
    const zip_int64_t index = zip_file_add(za, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        r = FromArchive(za);
        zip_discard(za);
        zip_error_fini(&raw.error);
        return r;
    }
    if (!SetEntryMode(za, index, file)) {
        r = FromArchive(za);
        zip_discard(za);
        zip_error_fini(&raw.error);
        return r;
    }
    // Runs RawDeflateCallback to copy the temporary file into the archive.
    if (zip_close(za) != 0) {
        r = FromArchive(za);
        zip_discard(za);
        zip_error_fini(&raw.error);
        return r;
    }
    zip_error_fini(&raw.error);
    // 100 is held back until the archive itself has been written; the compression stops at 99.
    if (progress) progress(archiveName, 100, 1);
    return {};
}

// Adds a small text or data block from memory. The entry name is used as given, folder parts
// included, and ZIP_FL_ENC_RAW passes its bytes on without conversion.
ZipResult AddEntry(const fs::path& archive, const std::string& entryName, const std::string& data) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &errorCode);
    if (!za) return FromCode(errorCode);
    // The source copies nothing: `data` outlives zip_close below.
    zip_source_t* source = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!source) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    const zip_int64_t index = zip_file_add(za, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    if (index < 0) {
        zip_source_free(source);
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    // Here libzip does the compression itself, on one thread, while zip_close runs.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    if (zip_close(za) != 0) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    return {};
}

// Lists what the archive's directory says about its entries without reading their data. An archive
// that cannot be opened gives an empty list, just as an empty one does.
std::vector<EntryInfo> Entries(const fs::path& archive) {
    std::vector<EntryInfo> out;
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &errorCode);
    if (!za) return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
        EntryInfo e;
        // Fields the archive does not supply keep the defaults of EntryInfo.
        if (st.valid & ZIP_STAT_NAME) e.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
        if (st.valid & ZIP_STAT_COMP_METHOD) e.method = st.comp_method;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The upper half is a Unix mode only if the entry was marked as made on Unix; for other
        // systems unixMode stays at its default.
        if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX)
            e.unixMode = attributes >> 16;
        out.push_back(e);
    }
    zip_discard(za);
    return out;
}

// Returns 0 for an empty archive and also for one that cannot be opened or fails libzip's
// consistency check, so callers cannot tell these cases apart.
long long EntryCount(const fs::path& archive) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!za) return 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    zip_discard(za);
    return n < 0 ? 0 : n;
}

// Extracts the entries one by one straight into the folder, without subfolders. It stops at the
// first error; files finished before that stay in place.
ZipResult ExtractAll(const fs::path& archive, const fs::path& folder, const Progress& progress) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!za) return FromCode(errorCode);
    // Discards the handle on the returns below. Their result is built first, so FromArchive can
    // still read the error.
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, zip_discard);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return FromArchive(za);

    // Sizes first, for the progress figures.
    std::uint64_t totalBytes = 0;
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_init(&stats[static_cast<std::size_t>(i)]);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &stats[static_cast<std::size_t>(i)]) != 0) return FromArchive(za);
        if (stats[static_cast<std::size_t>(i)].valid & ZIP_STAT_SIZE) totalBytes += stats[static_cast<std::size_t>(i)].size;
    }

    const std::string archiveName = archive.string();
    std::uint64_t doneBytes = 0;
    // -1 differs from any real figure, so the first report always goes out.
    int lastPercent = -1;
    auto report = [&] {
        // Counts uncompressed bytes: 512 of 2048 gives 25. With no bytes to extract the answer is
        // 100, which also avoids dividing by zero.
        const int percent = totalBytes ? static_cast<int>(doneBytes * 100 / totalBytes) : 100;
        // Small reads often leave the percentage unchanged; repeats are not passed on.
        if (percent != lastPercent && progress) progress(archiveName, percent, static_cast<int>(count));
        lastPercent = percent;
    };
    report();

    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        const std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;  // a folder entry
        const std::string bare = BareEntryName(name);
        if (bare.empty()) continue;

        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) return FromArchive(za);
        const fs::path target = folder / bare;
        // The index keeps the temporary names of two entries with the same bare name apart. Being
        // in the target folder, the file can be renamed without copying.
        const fs::path tmp = folder / (".extract-" + std::to_string(i) + "-" + bare + ".tmp");
        std::FILE* out = std::fopen(tmp.c_str(), "wbx");
        if (!out) {
            const int err = errno;
            zip_fclose(zf);
            ZipResult r = FromCode(ZIP_ER_OPEN);
            r.text += ": " + std::string(std::strerror(err));
            return r;
        }
        ZipResult failure;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0) {
                failure = FromError(zip_file_get_error(zf));
                break;
            }
            if (n == 0) break;
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
                failure = FromCode(ZIP_ER_WRITE);
                break;
            }
            doneBytes += static_cast<std::uint64_t>(n);
            report();
        }
        // zip_fclose reports a CRC mismatch found at the end of the entry.
        const int closeError = zip_fclose(zf);
        // The first error wins: a failed read or write is not overwritten by what closing reports
        // afterwards.
        if (failure.ok() && closeError != 0) failure = FromCode(closeError);
        if (std::fclose(out) != 0 && failure.ok()) failure = FromCode(ZIP_ER_WRITE);
        std::error_code ec;
        if (!failure.ok()) {
            fs::remove(tmp, ec);
            return failure;
        }
        // Only complete data gets the final name. An existing file of that name is replaced, so of
        // two entries such as "a/x.bak" and "b/x.bak" the later one remains.
        fs::rename(tmp, target, ec);
        if (ec) {
            fs::remove(tmp, ec);
            ZipResult r = FromCode(ZIP_ER_RENAME);
            r.text += ": " + ec.message();
            return r;
        }
    }
    // Skipped entries were counted in the total but not read, so the figure is set to the end
    // here.
    doneBytes = totalBytes;
    report();
    return {};
}

}  // namespace dorsan::zip
