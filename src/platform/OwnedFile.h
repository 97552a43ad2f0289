// Files a process creates for itself: new (never an existing file), readable and writable by
// their owner only, and locked for as long as they are open, so another process can tell a file
// left behind by a process that ended (its lock is free) from one still being written.
//
//   std::error_code ec;
//   auto f = platform::TOwnedFile::Create("Yedekler/.a.zip.ziptmp", ec);  // nullopt, ec: file_exists
//   ::write(f->Descriptor(), ...);
//   platform::RenameNoReplace(f->Path(), "Yedekler/a.zip", ec);
//
// The lock is an flock(2) lock on the open file; the system releases it when the process ends,
// however it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

class TOwnedFile {
public:
    // Creates `path` (mode 0600) and locks it. Nothing when it cannot be created; `ec` says why
    // (std::errc::file_exists when the name is taken).
    static std::optional<TOwnedFile> Create(const std::filesystem::path& path, std::error_code& ec);

    // No file.
    TOwnedFile() = default;
    TOwnedFile(TOwnedFile&& other) noexcept;
    TOwnedFile& operator=(TOwnedFile&& other) noexcept;
    TOwnedFile(const TOwnedFile&) = delete;
    TOwnedFile& operator=(const TOwnedFile&) = delete;
    // Closes the file (which ends the lock); the file stays on disk.
    ~TOwnedFile();

    int Descriptor() const { return fd_; }
    const std::filesystem::path& Path() const { return path_; }
    // Closes now; the error of close(2), if any, is returned (a delayed write error shows here).
    std::error_code Close() noexcept;

private:
    TOwnedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

// Removes `path` when it is an owned file whose process has ended (nobody holds its lock). True
// when it was removed; false when it is in use, gone or not removable.
bool RemoveIfAbandoned(const std::filesystem::path& path);

// Renames `from` to `to` without ever replacing a file: `ec` is std::errc::file_exists when `to`
// exists (checked by the system in the same step as the rename).
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Flushes a folder's entries (a rename or a new file in it) to the disk; errors are ignored.
void SyncFolder(const std::filesystem::path& folder) noexcept;

// The system's text for an error number ("No space left on device").
std::string SystemErrorText(int errorNumber);

}  // namespace platform
