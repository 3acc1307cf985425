#pragma once

// Windows only. The program keeps its paths and texts as bytes in the ANSI code page (CP_ACP),
// as the A functions take them; these convert them to and from the W functions' wide strings
// as the A functions would.

#include <string>
#include <string_view>

namespace platform {

// MultiByteToWideChar(CP_ACP): a byte that begins no character becomes what the system makes
// of it, as the A functions do.
std::wstring WideFromAnsi(std::string_view bytes);

// WideCharToMultiByte(CP_ACP): a character the code page cannot hold becomes its default
// character ("?"), as the A functions give it.
std::string AnsiFromWide(std::wstring_view text);

}  // namespace platform
