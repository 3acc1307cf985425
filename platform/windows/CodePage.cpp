#include "platform/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {

// The ANSI code page, as Windows names code pages: "CP932" on Japanese Windows, "UTF-8" where
// the system has been set to UTF-8 (65001).
std::string CodePageName() {
    const UINT codePage = ::GetACP();
    if (codePage == CP_UTF8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

bool IsUtf8CodePage(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 7> kUtf8{"",      "UTF-8",    "UTF8",   "CP65001",
                                                    "65001", "US-ASCII", "CP20127"};
    return std::find(kUtf8.begin(), kUtf8.end(), upper) != kUtf8.end();
}

}  // namespace platform
