// The process-wide number and date format settings.
//
// One object per process. Its values start as the system's usual ones ("." decimal, "," thousands,
// "/" date separator, short date "dd.MM.yyyy", long time "hh:nn:ss"); constructing the utility object
// (TVeskUtilCore) switches the separators to the Turkish ones: decimal ",", thousands ".", date ".".
// Number and date helpers read these settings; nothing reads the C locale of the machine.
#pragma once

#include <string>

namespace vesk {

struct FormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'/';
    std::u16string ShortDateFormat = u"dd.MM.yyyy";
    std::u16string LongTimeFormat = u"hh:nn:ss";
};

// The process's settings object.
FormatSettings& ProcessFormatSettings();

// Applies the separators the utility object fixes for the whole process.
void ApplyTurkishFormatSettings();

}  // namespace vesk
