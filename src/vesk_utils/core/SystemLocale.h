// The operating system's default regional number format, for the few helpers whose contract reads
// it (everything else uses the process FormatSettings).
#pragma once

namespace vesk {

// The decimal separator of the system's default locale.
//
// On POSIX systems that is the numeric locale the process environment names (LC_ALL, else
// LC_NUMERIC, else LANG), read with newlocale()/nl_langinfo_l(RADIXCHAR) without touching the
// process's own locale (setlocale() in the host changes nothing here). A locale that is named but
// not installed, or none named at all, gives the C locale's ".".
//   LC_ALL=tr_TR.UTF-8 -> u',';  LC_ALL=C -> u'.'
char16_t SystemDefaultDecimalSeparator();

}  // namespace vesk
