// Exceptions shared by every layer.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The silent abort: cancels the operation in progress without any message. Every layer lets it
// pass untouched and nothing reports it.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// A file or stream could not be opened, read or written.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A programming error (an internal consistency check failed). Ordinary input never reaches one.
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace platform
