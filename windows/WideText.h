#pragma once

#include <string>
#include <string_view>

// The one place where the Windows program converts text between byte strings and the wide
// strings of the W functions.

// Bytes in the system's code page (CP_ACP), as the journal's paths are kept.
std::wstring WideFromCodePage(std::string_view bytes);
std::string CodePageFromWide(std::wstring_view text);

// UTF-8, as the failure texts are written.
std::wstring WideFromUtf8(std::string_view text);

// The forms layer's UTF-16 text is the W functions' own: wchar_t is 16 bits on Windows.
std::wstring WideFromUtf16(std::u16string_view text);
std::u16string Utf16FromWide(std::wstring_view text);
