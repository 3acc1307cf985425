#pragma once

// The program's paths and texts are bytes in the ANSI code page, as the system's A functions
// take them; the W functions are called instead, with the text converted at the call, so that
// each path means what it would mean to an A function.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/AnsiText.h"

namespace platform::windows {

using platform::AnsiFromWide;
using platform::WideFromAnsi;

// Calls a W function that fills a buffer and returns the length it needed or wrote
// (GetCurrentDirectoryW, GetFullPathNameW ...): fill(buffer, size) -> length. An empty text
// with GetLastError() set when it fails.
template <typename Fill>
std::wstring FilledBuffer(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0)
            return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length + 1);
    }
}

}  // namespace platform::windows
