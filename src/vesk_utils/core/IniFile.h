// A small INI reader/writer in the usual layout shared with other programs:
//
//   [Section]
//   Name=Value
//
// Section and name lookups ignore case (as the platform's profile functions do); names and values
// are read with surrounding blanks removed and are otherwise taken exactly as written: no quotes,
// no escapes, no percent-encoding. Lines that are neither a section nor a name=value pair (comments,
// blank lines) are kept as they are when the file is written back. Text is UTF-8; a file that uses
// CR LF line ends keeps them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

class IniFile {
public:
    // Reads `file` when it exists; a missing file is an empty one. Throws platform::EFileError when
    // an existing file cannot be read.
    explicit IniFile(std::filesystem::path file);

    // The value of `name` in `section`, or nothing when the section or the name is missing.
    std::optional<std::string> Read(const std::string& section, const std::string& name) const;
    // The same with a default for a missing name.
    std::string ReadString(const std::string& section, const std::string& name, const std::string& def) const;

    // Sets `name` of `section` (both created when missing) in memory. A value that cannot be stored
    // in one line of this layout (line breaks; a name with "=", or starting with "[" or ";"; a
    // section with "]") throws std::invalid_argument and changes nothing.
    void Write(const std::string& section, const std::string& name, const std::string& value);

    // Writes the file (through a temporary file in the same folder, so a failed write leaves the old
    // file whole). Throws platform::EFileError when it cannot be written.
    void Save() const;

private:
    // Index of the section's header line, or npos.
    std::size_t FindSection(const std::string& section) const;
    // End (exclusive) of the section that starts at header index `h`.
    std::size_t SectionEnd(std::size_t h) const;

    std::filesystem::path file_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
};

}  // namespace vesk
