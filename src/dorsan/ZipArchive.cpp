#include "dorsan/ZipArchive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace dorsan::zip {
namespace {

namespace fs = std::filesystem;

ZipResult FromError(zip_error_t* error) {
    ZipResult r;
    r.code = zip_error_code_zip(error);
    r.text = zip_error_strerror(error);
    if (r.code == 0) {
        r.code = ZIP_ER_INTERNAL;
        r.text = "Internal error";
    }
    return r;
}

ZipResult FromCode(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    ZipResult r = FromError(&error);
    zip_error_fini(&error);
    return r;
}

ZipResult FromArchive(zip_t* za) { return FromError(zip_get_error(za)); }

struct ProgressState {
    const Progress* progress;
    std::string archive;
    int items;
};

void OnZipProgress(zip_t*, double fraction, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    if (s->progress && *s->progress) (*s->progress)(s->archive, static_cast<int>(fraction * 100.0), s->items);
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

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

ZipResult AddFile(const fs::path& archive, const fs::path& file, const Progress& progress) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &errorCode);
    if (!za) return FromCode(errorCode);
    const std::string entry = file.filename().string();
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    if (!source) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    const zip_int64_t index = zip_file_add(za, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    const bool store = StoredUncompressed(entry);
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 9) != 0) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    ProgressState state{&progress, archive.string(), 1};
    zip_register_progress_callback_with_state(za, 0.01, OnZipProgress, nullptr, &state);
    if (zip_close(za) != 0) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    return {};
}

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
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    if (zip_close(za) != 0) {
        ZipResult r = FromArchive(za);
        zip_discard(za);
        return r;
    }
    return {};
}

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
        if (st.valid & ZIP_STAT_NAME) e.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
        if (st.valid & ZIP_STAT_COMP_METHOD) e.method = st.comp_method;
        out.push_back(e);
    }
    zip_discard(za);
    return out;
}

long long EntryCount(const fs::path& archive) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!za) return 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    zip_discard(za);
    return n < 0 ? 0 : n;
}

ZipResult ExtractAll(const fs::path& archive, const fs::path& folder, const Progress& progress) {
    int errorCode = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!za) return FromCode(errorCode);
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
    int lastPercent = -1;
    auto report = [&] {
        const int percent = totalBytes ? static_cast<int>(doneBytes * 100 / totalBytes) : 100;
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
        if (failure.ok() && closeError != 0) failure = FromCode(closeError);
        if (std::fclose(out) != 0 && failure.ok()) failure = FromCode(ZIP_ER_WRITE);
        std::error_code ec;
        if (!failure.ok()) {
            fs::remove(tmp, ec);
            return failure;
        }
        fs::rename(tmp, target, ec);
        if (ec) {
            fs::remove(tmp, ec);
            ZipResult r = FromCode(ZIP_ER_RENAME);
            r.text += ": " + ec.message();
            return r;
        }
    }
    doneBytes = totalBytes;
    report();
    return {};
}

}  // namespace dorsan::zip
