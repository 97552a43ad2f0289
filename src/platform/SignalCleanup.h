// Files removed when SIGINT, SIGTERM or SIGHUP ends the process.
//
//   platform::TRemoveOnSignal guard(temporaryFile);   // listed while `guard` lives
//
// The first listing installs a handler for the three signals (a signal the process ignores, such as
// SIGHUP under nohup, stays ignored). The handler removes every listed file (unlink, which may be
// called from a signal handler), puts the default action back and raises the signal again, so the
// process ends by that signal and its exit status says which (128 + the number, in a shell).
//
// Listing and unlisting may happen on any thread and never allocate inside the handler. A file that
// is renamed or removed by its owner is unlisted first (Release) or afterwards: removing a name that
// is gone does no harm.
#pragma once

#include <cstddef>
#include <filesystem>

namespace platform {

// How many files may be listed at the same time.
inline constexpr std::size_t kMaxRemoveOnSignal = 64;

class TRemoveOnSignal {
public:
    // Lists `path` (made absolute, so a change of the working folder does not matter). Throws
    // EAssertionFailed when the list is full or the path is longer than the system's limit.
    explicit TRemoveOnSignal(const std::filesystem::path& path);
    ~TRemoveOnSignal() { Release(); }
    TRemoveOnSignal(const TRemoveOnSignal&) = delete;
    TRemoveOnSignal& operator=(const TRemoveOnSignal&) = delete;

    // Takes the file off the list (it stays on disk); later calls do nothing.
    void Release() noexcept;

private:
    int slot_ = -1;
};

}  // namespace platform
