// A single-instance guard: an exclusive flock on a file named after the guard in the user's runtime
// folder ($XDG_RUNTIME_DIR, or a private folder /tmp/vesk-guards-<uid> when that is not set). The
// system releases the lock when the holder ends, however it ends, so a crashed holder never leaves a
// stale guard behind.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class GuardResult {
    Acquired,  // this process now holds the guard, until it ends
    Held,      // another holder (another process, or an earlier acquisition in this one) has it
    Failed,    // the guard file could not be opened
};

// Tries to take the guard `name` without waiting. The lock file's descriptor stays open (and is not
// handed to child processes) for the rest of the process's life.
GuardResult AcquireInstanceGuard(const std::string& name);

// The file that stands for guard `name` ("/" and other characters unfit for a file name become "_").
std::filesystem::path InstanceGuardFile(const std::string& name);

}  // namespace platform
