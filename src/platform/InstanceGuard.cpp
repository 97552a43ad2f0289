/*
 * Turns a guard name into a lock file in a per-user folder and takes a non-blocking flock on it.
 * The open descriptor is the guard, so on success it is deliberately neither closed nor returned.
 */
#include "platform/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

std::filesystem::path RuntimeFolder() {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        std::error_code ec;
        if (std::filesystem::is_directory(x, ec)) return x;
    }
    // A private folder of this user; an existing one must be ours and closed to others.
    const std::filesystem::path dir = "/tmp/vesk-guards-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // The result of mkdir is ignored because the folder may already exist; this check decides.
    // lstat does not follow links, so a symbolic link of that name fails S_ISDIR.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return dir;
    return {};
}

}  // namespace

std::filesystem::path InstanceGuardFile(const std::string& name) {
    std::string file;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        file.push_back(c == '/' || c == '\\' || u < 0x20 ? '_' : c);
    }
    // Leaves room for ".lock" within the usual 255-byte limit on file names; names that differ
    // only after byte 200 share one guard.
    if (file.size() > 200) file.resize(200);
    const std::filesystem::path folder = RuntimeFolder();
    if (folder.empty()) return {};
    return folder / (file + ".lock");
}

GuardResult AcquireInstanceGuard(const std::string& name) {
    const std::filesystem::path file = InstanceGuardFile(name);
    if (file.empty()) return GuardResult::Failed;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return GuardResult::Failed;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return GuardResult::Acquired;  // the descriptor stays open: it is the guard
    // Read errno before close, which may overwrite it.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? GuardResult::Held : GuardResult::Failed;
}

}  // namespace platform
