#pragma once

// Which locale's conventions the pages' clock times and dates follow. Plain C++.

#include <string>

namespace vantorel::shell::linux_os {

// The locale the person set for times, as the C library picks it (LC_ALL, else LC_TIME, else LANG;
// an empty value counts as unset), written as a BCP 47 tag: "en_GB.UTF-8" gives "en-GB". Empty for
// the C and POSIX locales, for none, and for a name that is not a language with an optional region,
// where the engine's own default stays.
std::string time_locale_tag(const char* lc_all, const char* lc_time, const char* lang);

}  // namespace vantorel::shell::linux_os
