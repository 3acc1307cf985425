#include "WideText.h"

#include <windows.h>

#include "platform/AnsiText.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The code page's bytes are converted as the platform layer converts the paths it hands the
// W functions, so that a path shown or typed here means the same file there.
std::wstring WideFromCodePage(std::string_view bytes) {
    return platform::WideFromAnsi(bytes);
}

std::string CodePageFromWide(std::wstring_view text) {
    return platform::AnsiFromWide(text);
}

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::wstring WideFromUtf16(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string Utf16FromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
