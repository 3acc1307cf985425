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
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
        return "UTF-8";
    return name;
}

}  // namespace

std::string CodePageName() {
    static const std::string name = ReadCodePage();
    return name;
}

bool CodePageIsShiftJis() {
    std::string name = CodePageName();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 7> kShiftJis{
        "SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI", "CSSHIFTJIS"};
    return std::find(kShiftJis.begin(), kShiftJis.end(), name) != kShiftJis.end();
}

}  // namespace platform
