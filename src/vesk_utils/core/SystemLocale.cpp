/*
 * Reads the decimal separator from a temporary locale object, falling back to "." when the locale
 * cannot be created or names no separator.
 */
#include "vesk_utils/core/SystemLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

#include "platform/Text.h"

namespace vesk {

char16_t SystemDefaultDecimalSeparator() {
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return u'.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // Copied before freelocale, because `radix` points into data belonging to the locale.
    const std::u16string text = platform::Utf8ToUtf16(radix ? radix : "");
    freelocale(loc);
    return text.empty() ? u'.' : text.front();
}

}  // namespace vesk
