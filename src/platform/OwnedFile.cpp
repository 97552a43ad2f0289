/*
 * Creates files under an exclusive flock and removes those whose lock is free. Create and
 * RemoveIfAbandoned work as a pair: both lock first and then compare the open file with the one
 * now under the name, because the name may have changed hands in between. TOwnedFile owns the
 * descriptor, and closing it gives up the lock.
 */
#include "platform/OwnedFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Device and inode together identify a file, whatever name it was opened by.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int LockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::optional<TOwnedFile> TOwnedFile::Create(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    // Between creating and locking, a cleaner may see the file unlocked and remove it; the lock is
    // then on a file without a name, which the check after locking notices: start again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_EXCL makes an existing name an error, so a file of someone else is never opened or
        // locked here.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            ec.assign(errno, std::generic_category());
            return std::nullopt;
        }
        struct stat opened {}, named {};
        // This lock waits: a cleaner may hold it briefly while it decides whether to remove the
        // file.
        if (LockRetrying(fd, LOCK_EX) != 0 || ::fstat(fd, &opened) != 0) {
            ec.assign(errno, std::generic_category());
            ::close(fd);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        // On a mismatch the name is not unlinked, since it may already belong to another creator's
        // file.
        if (::lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) return TOwnedFile(fd, path);
        ::close(fd);
    }
    // Reached only after eight files in a row lost their name before they were locked.
    ec = std::make_error_code(std::errc::device_or_resource_busy);
    return std::nullopt;
}

// The source gives up its descriptor; otherwise both destructors would close the same number.
TOwnedFile::TOwnedFile(TOwnedFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

TOwnedFile& TOwnedFile::operator=(TOwnedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

TOwnedFile::~TOwnedFile() { Close(); }

std::error_code TOwnedFile::Close() noexcept {
    if (fd_ < 0) return {};
    const int rc = ::close(fd_);
    // Cleared even when close fails: Linux has freed the number by then, and a second close could
    // hit an unrelated file.
    fd_ = -1;
    return rc == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

bool RemoveIfAbandoned(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging when the name is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {}, named {};
    // The lock attempt fails at once while an owner lives. The unlink below runs with the lock
    // still held, so a creator waiting for it finds its name gone and starts again.
    if (LockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // These three codes can mean that the rename flag is unsupported; others, such as EEXIST, are
    // final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        ec.assign(errno, std::generic_category());
        return;
    }
    // A file system without the no-replace rename: a hard link fails just the same when the name
    // exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        return;
    }
    ::unlink(from.c_str());
}

void SyncFolder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string SystemErrorText(int errorNumber) { return std::generic_category().message(errorNumber); }

}  // namespace platform
