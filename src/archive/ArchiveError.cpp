/*
 * Forms the full message at construction and looks the system's reason up again on request.
 */
#include "archive/ArchiveError.h"

#include "platform/OwnedFile.h"

namespace archive {
namespace {

std::string WithReason(const std::string& text, int systemError) {
    return systemError ? text + ": " + platform::SystemErrorText(systemError) : text;
}

}  // namespace

// The base is initialised first, so WithReason reads text before it is moved into text_.
ArchiveError::ArchiveError(ErrorKind kind, std::string text, int systemError)
    : platform::EFileError(WithReason(text, systemError)), kind_(kind), text_(std::move(text)), systemError_(systemError) {}

std::string ArchiveError::Reason() const { return systemError_ ? platform::SystemErrorText(systemError_) : std::string(); }

}  // namespace archive
