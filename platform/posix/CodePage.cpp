#include "platform/CodePage.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace platform {
namespace {

std::string ReadCodePage() {
    // The user's locale as the environment names it, without touching the process's own.
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return "UTF-8";
    std::string name = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    // Plain ASCII (the C and POSIX locales) is read as UTF-8, as Qt does.
    return IsUtf8CodePage(name) ? "UTF-8" : name;
}

}  // namespace

std::string CodePageName() {
    static const std::string name = ReadCodePage();
    return name;
}

bool IsUtf8CodePage(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 6> kUtf8{"",      "UTF-8",   "UTF8", "ANSI_X3.4-1968",
                                                    "ASCII", "US-ASCII"};
    return std::find(kUtf8.begin(), kUtf8.end(), upper) != kUtf8.end();
}

}  // namespace platform
