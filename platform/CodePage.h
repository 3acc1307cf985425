#pragma once

#include <string>

namespace platform {

// Name of the system's code page: the locale's codeset (nl_langinfo(CODESET) after
// setlocale(LC_CTYPE, "")). The C/POSIX locale's ASCII counts as "UTF-8".
std::string CodePageName();

// True when the code page is Shift-JIS / CP932, whose double-byte characters can end in a
// byte that looks like a path separator.
bool CodePageIsShiftJis();

}  // namespace platform
