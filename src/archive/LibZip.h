// Owning handles for libzip's objects and the translation of libzip's errors (archive code only).
#pragma once

#include <zip.h>

#include <memory>
#include <string>

#include "archive/ArchiveError.h"

namespace archive::detail {

struct ZipDiscard {
    void operator()(zip_t* za) const noexcept { zip_discard(za); }
};
// An open archive; dropping it discards every change (zip_close is called explicitly to write).
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* zf) const noexcept { zip_fclose(zf); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

struct ZipSourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
// A source not yet handed to the archive (zip_file_add takes it over only when it succeeds).
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

// A zip_error_t that is always finalised.
class ZipError {
public:
    ZipError() { zip_error_init(&error_); }
    explicit ZipError(int code) { zip_error_init_with_code(&error_, code); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &error_; }

private:
    zip_error_t error_;
};

// The archive error for a libzip error met while working on `what` ("Cannot read \"x.zip\"").
ArchiveError Translate(zip_error_t* error, const std::string& what);
inline ArchiveError Translate(zip_t* za, const std::string& what) { return Translate(zip_get_error(za), what); }

}  // namespace archive::detail
