#include "Memo.h"

#include <algorithm>

std::vector<std::wstring> DisplayedRows(HWND edit) {
    const auto count = static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    std::vector<std::wstring> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        const auto start = static_cast<WPARAM>(::SendMessageW(edit, EM_LINEINDEX, row, 0));
        const auto length = static_cast<size_t>(::SendMessageW(edit, EM_LINELENGTH, start, 0));
        // EM_GETLINE takes the buffer's size in its first word and needs room for at least it.
        std::wstring text(std::max<size_t>(length, 1), L'\0');
        text[0] = static_cast<wchar_t>(text.size());
        const auto copied = static_cast<size_t>(
            ::SendMessageW(edit, EM_GETLINE, row, reinterpret_cast<LPARAM>(text.data())));
        text.resize(std::min(copied, length));
        rows.push_back(std::move(text));
    }
    return rows;
}

void AppendLines(HWND edit, const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += line;
        text += L"\r\n";
    }
    const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(edit));
    ::SendMessageW(edit, EM_SETSEL, end, end);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}
