// Paths of the running program.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Full path of the running executable.
std::filesystem::path ProgramFile();
// Folder of the running executable (not the working folder).
std::filesystem::path ProgramFolder();

}  // namespace platform
