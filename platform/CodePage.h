#pragma once

#include <string>
#include <string_view>

namespace platform {

// Name of the system's code page: the locale's codeset (nl_langinfo(CODESET) after
// setlocale(LC_CTYPE, "")). The C/POSIX locale's ASCII counts as "UTF-8".
std::string CodePageName();

// True when a code page of that name is read and written as UTF-8: UTF-8 itself, plain ASCII
// (as Qt reads it too) and the empty name. Letter case does not matter.
bool IsUtf8CodePage(std::string_view name);

}  // namespace platform
