// The native settings store behind the registry helpers, through QSettings in its native format:
// the registry on Windows, INI files in the configuration folders on Linux.
//
// A key path ("Software\Maker\Program", "\" or "/" between parts) names one store: its last part is
// the application, the parts before it the organisation, so on Linux the user's store of
// "Software\Maker\Program" is $XDG_CONFIG_HOME/Software/Maker/Program.conf (~/.config when unset)
// and the machine's is under the first folder of $XDG_CONFIG_DIRS (/etc/xdg when unset). Empty,
// "." and ".." parts are dropped, so a key path never leads out of the configuration folder.
// A section is a group of the store ("\" in it becomes "/"); an empty section is the key itself.
// Unlike the registry, names are case-sensitive in the Linux store.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::settings_store {

// Writes `value` as `name` of `section` in the user's store `keyPath` (created when missing).
// Throws platform::EFileError when the store cannot be written.
void WriteUserString(const std::u16string& keyPath, const std::u16string& section, const std::u16string& name,
                     const std::u16string& value);

// The value `name` of `section` in the user's store, or nothing when missing.
std::optional<std::u16string> ReadUserString(const std::u16string& keyPath, const std::u16string& section,
                                             const std::u16string& name);

// The values directly under the machine-wide key `keyPath`, in the store's order, when the key exists
// and this process may write it (the registry's "full access"); nothing otherwise. A value that is
// neither text nor a whole number is given as nothing.
std::optional<std::vector<std::pair<std::u16string, std::optional<std::u16string>>>> ReadMachineKeyForWrite(
    const std::u16string& keyPath);

}  // namespace vesk::settings_store
