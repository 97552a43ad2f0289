// Shared pieces of the text/number/code helper tests.
#pragma once

#include <string>

#include "platform/Text.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/core/VeskUtilCore.h"

namespace testsupport {

// The process's utility object; constructing it applied the Turkish format settings. The test
// program's setup has already made it and switched the process into the environment's locale.
vesk::TVeskUtilCore& Util();

// The locale name the environment gives (LC_ALL, else LC_NUMERIC, else LANG; "" when none).
std::string EnvironmentLocaleName();

// Restores the process format settings when it goes out of scope.
class SettingsGuard {
public:
    SettingsGuard() : saved_(vesk::ProcessFormatSettings()) {}
    ~SettingsGuard() { vesk::ProcessFormatSettings() = saved_; }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    vesk::FormatSettings saved_;
};

// Settings with "." decimal and "," thousands (the system's usual ones before the utility object
// is made).
inline vesk::FormatSettings PointSettings() {
    vesk::FormatSettings fs;
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    fs.DateSeparator = u'/';
    return fs;
}

// The Turkish settings the utility object applies.
inline vesk::FormatSettings TurkishSettings() {
    vesk::FormatSettings fs;
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    fs.DateSeparator = u'.';
    fs.ShortDateFormat = u"dd.MM.yyyy";
    return fs;
}

inline std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

}  // namespace testsupport
