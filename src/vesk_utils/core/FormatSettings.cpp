#include "vesk_utils/core/FormatSettings.h"

namespace vesk {

FormatSettings& ProcessFormatSettings() {
    static FormatSettings settings;
    return settings;
}

void ApplyTurkishFormatSettings() {
    FormatSettings& s = ProcessFormatSettings();
    // There is no per-user regional store to change on this platform, so the "accepted" path is
    // taken: the process gets the Turkish separators and the dd.MM.yyyy short date.
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.DateSeparator = u'.';
    s.ShortDateFormat = u"dd.MM.yyyy";
}

}  // namespace vesk
