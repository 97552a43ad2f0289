// The errors of the archive code: one exception type with a kind that callers switch on.
//
//   try { archive::EntryReader r(path); ... }
//   catch (const archive::ArchiveError& e) { if (e.Kind() == archive::ErrorKind::NotZip) ... }
//
// what() is the text and, for an error of the operating system, ": " and the system's reason
// ("Cannot write file \"x.zip\": No space left on device"). Text() and Reason() give the two parts.
#pragma once

#include <string>

#include "platform/Errors.h"

namespace archive {

enum class ErrorKind {
    NotZip = 1,       // the file is not a zip archive at all
    Damaged,          // a zip archive that cannot be read: cut short, inconsistent, bad compressed data
    CrcMismatch,      // an entry's data does not match its recorded checksum
    Encrypted,        // the entry is encrypted (never read)
    EntryMissing,     // the archive holds no entry of the name asked for
    EntryDuplicated,  // the archive holds more than one entry of that name
    TooLarge,         // the entry inflates to more than its recorded size
    Unsupported,      // a compression method other than stored and Deflate
    NameTaken,        // the archive's name (or its temporary file) already exists
    System,           // the operating system refused (SystemError() holds errno)
};

class ArchiveError : public platform::EFileError {
public:
    ArchiveError(ErrorKind kind, std::string text, int systemError = 0);

    ErrorKind Kind() const { return kind_; }
    // errno of a system error (ENOSPC, EACCES, ...); 0 when the error is not the system's.
    int SystemError() const { return systemError_; }
    // A number for messages that show a code: the kind's number, or errno for a system error.
    int Code() const { return systemError_ ? systemError_ : static_cast<int>(kind_); }
    const std::string& Text() const { return text_; }
    // The system's reason ("No space left on device"); empty when the error is not the system's.
    std::string Reason() const;

private:
    ErrorKind kind_;
    std::string text_;
    int systemError_;
};

}  // namespace archive
