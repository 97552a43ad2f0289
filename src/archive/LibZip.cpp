/*
 * Turns a libzip error into an ArchiveError. A system error keeps its errno, and the rest are
 * sorted by libzip code, with Damaged for codes not named in the switch.
 */
#include "archive/LibZip.h"

#include <cerrno>

namespace archive::detail {

ArchiveError Translate(zip_error_t* error, const std::string& what) {
    const int code = zip_error_code_zip(error);
    // Checked before the switch because the errno tells more than the libzip code. A system-type
    // error whose errno is 0 carries no reason, so it falls through to the switch.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
        return ArchiveError(ErrorKind::System, what, zip_error_code_system(error));
    }
    const std::string text = what + ": " + zip_error_strerror(error);
    switch (code) {
        case ZIP_ER_NOZIP: return ArchiveError(ErrorKind::NotZip, text);
        case ZIP_ER_CRC: return ArchiveError(ErrorKind::CrcMismatch, text);
        case ZIP_ER_EXISTS: return ArchiveError(ErrorKind::NameTaken, text);
        case ZIP_ER_NOENT: return ArchiveError(ErrorKind::System, what, ENOENT);
        case ZIP_ER_MEMORY: return ArchiveError(ErrorKind::System, what, ENOMEM);
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return ArchiveError(ErrorKind::Encrypted, text);
        case ZIP_ER_COMPNOTSUPP: return ArchiveError(ErrorKind::Unsupported, text);
        default: return ArchiveError(ErrorKind::Damaged, text);
    }
}

}  // namespace archive::detail
