// A small file system of its own for tests of full and read-only disks: a tmpfs mounted on a fresh
// folder (possible for root with the right to mount, as in our containers and CI), unmounted at
// the end.
//
//   testfs::SmallFileSystem fs(256 * 1024);          // 256 KiB, on a fresh folder
//   testfs::SmallFileSystem on(64 * 1024, folder);   // or on an existing (empty) folder
//   if (!fs.Mounted()) GTEST_SKIP() << fs.WhyNot();
//   ... fs.Path() ...; fs.MakeReadOnly();
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace testfs {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dorsan-smallfs-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            why_ = std::string("cannot make a folder: ") + std::strerror(errno);
            return;
        }
        path_ = tmpl;
        ownFolder_ = true;
        Mount(bytes);
    }
    SmallFileSystem(std::size_t bytes, const std::filesystem::path& folder) : path_(folder) { Mount(bytes); }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (ownFolder_) ::rmdir(path_.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return why_; }
    const std::filesystem::path& Path() const { return path_; }

    // Remounts read-only (writes then fail with EROFS, also for root).
    bool MakeReadOnly() {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    void Mount(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("a tmpfs cannot be mounted here (") + std::strerror(errno) + "); needs root with the right to mount";
            return;
        }
        mounted_ = true;
    }

    std::filesystem::path path_;
    bool ownFolder_ = false;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testfs
