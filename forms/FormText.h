#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

// The texts the forms show, in UTF-16 (the units of QString and of Windows' wchar_t).
namespace forms {

// The application title: the taskbar entry and the caption of every failure box.
inline constexpr std::u16string_view kApplicationTitle = u"Tavro";

// The main window's designed caption, before the date.
inline constexpr std::u16string_view kMainCaption = u"Tavro for Windows98 - ";

// The designed caption and the date in the user's short date format.
std::u16string MainCaption(std::u16string_view shortDate);

// "今日は12月25日です。": month and day in decimal without leading zeros.
std::u16string Greeting(const platform::LocalDateTime& now);

// UTF-8 as UTF-16; a byte that is not part of a character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Only the single-byte letters A to Z change; every other character stays as it is.
std::u16string AsciiLower(std::u16string text);

}  // namespace forms
