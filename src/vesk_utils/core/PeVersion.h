// The version resource of a Windows executable (PE file: .exe, .dll), read from the file's bytes.
// This is what the utility object's version helpers read when they are given a Windows program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

struct PeVersionInfo {
    bool hasFixed = false;  // a VS_FIXEDFILEINFO was present
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
    std::uint32_t productVersionMS = 0, productVersionLS = 0;
    // \VarFileInfo\Translation: (language, code page) pairs, in order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    // \StringFileInfo\<table>\<name> = value; table is the 8-digit "llllcccc" hexadecimal key.
    struct StringEntry {
        std::u16string table, name, value;
    };
    std::vector<StringEntry> strings;

    // The value of `name` in the table of `language` and `codePage` (keys compared ignoring case).
    std::optional<std::u16string> StringValue(std::uint16_t language, std::uint16_t codePage,
                                              const std::u16string& name) const;
};

// Reads the first version resource of the PE file at `path`; nothing when the file is not a PE file,
// has no version resource, or the resource is malformed.
std::optional<PeVersionInfo> ReadPeVersionInfo(const std::string& path);
// The same from the file's bytes.
std::optional<PeVersionInfo> ParsePeVersionInfo(const std::string& bytes);

}  // namespace vesk
