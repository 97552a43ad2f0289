/*
 * Finds the executable through the /proc/self/exe link; when that cannot be read, both functions
 * give an empty path.
 */
#include "platform/Paths.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFile() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

std::filesystem::path ProgramFolder() { return ProgramFile().parent_path(); }

}  // namespace platform
