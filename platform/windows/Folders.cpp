/*
 * Lists the subfolders a user may see, sorts and compares names, and tells what a path names and
 * how its volume treats case. Paths arrive in the ANSI code page, are converted to UTF-16 for each
 * system call, and names go back converted. Sorting follows the user's locale while
 * SameNameIgnoringCase does not, so two names that sort as equal need not count as the same name.
 * A listing that fails throws an IoFailure; the existence tests answer false instead, and
 * VolumeCaseFlags returns its flags unchanged.
 */
#include "platform/Folders.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform/Files.h"
#include "platform/windows/Wide.h"

namespace platform {

using windows::AnsiFromWide;
using windows::FilledBuffer;
using windows::WideFromAnsi;

namespace {

DWORD AttributesOf(const std::string& path) {
    return ::GetFileAttributesW(WideFromAnsi(path).c_str());
}

}  // namespace

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
    std::wstring pattern = WideFromAnsi(folder);
    // A bare "D:" becomes "D:*", the drive's current folder; a backslash added there would list
    // the root instead. An empty folder gives "*", the working folder.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
        pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    // The limit to directories is only a hint that a file system may ignore, so the loop tests the
    // attribute again.
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchLimitToDirectories, nullptr, 0);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A drive root has no "." entry: an empty one matches nothing.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return names;
        throw FailureFromError(static_cast<int>(error), folder, FileStep::OpenFolder);
    }
    do {
        const std::wstring_view name = entry.cFileName;
        const DWORD left_out = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (entry.dwFileAttributes & left_out) != 0 || name == L"." || name == L"..")
            continue;
        names.push_back(AnsiFromWide(name));
    } while (::FindNextFileW(search, &entry));
    // Read before FindClose, which may change the last error. Any end other than
    // ERROR_NO_MORE_FILES means a partial list, which is thrown away.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        throw FailureFromError(static_cast<int>(error), folder, FileStep::OpenFolder);
    SortNamesForUser(names);
    return names;
}

void SortNamesForUser(std::vector<std::string>& names) {
    if (names.size() < 2)
        return;
    // Each name is converted once, not at every comparison. Sorting indices keeps each text paired
    // with its name.
    std::vector<std::wstring> texts(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        texts[i] = WideFromAnsi(names[i]);
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int result = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, texts[a].data(),
                                            static_cast<int>(texts[a].size()), texts[b].data(),
                                            static_cast<int>(texts[b].size()));
        if (result == CSTR_LESS_THAN || result == CSTR_GREATER_THAN)
            return result == CSTR_LESS_THAN;
        // Names equal but for case fall back to byte order, so the result is fixed: "DOCS" comes
        // before "docs", as 0x44 is below 0x64.
        return names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    const std::wstring left = WideFromAnsi(a);
    const std::wstring right = WideFromAnsi(b);
    // The file systems' own rule: each character's upper case, no locale.
    return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

bool NamesExistingFile(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
// missing path would pass for a folder.
bool NamesExistingFolder(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CaseFlags VolumeCaseFlags(const std::string& path) {
    const std::wstring wide = WideFromAnsi(path.empty() ? std::string(".") : path);
    const std::wstring full = FilledBuffer([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
    // Two more than the full path leaves room for a closing backslash and the terminator.
    std::wstring volume(full.size() + 2, L'\0');
    CaseFlags flags;
    DWORD system_flags = 0;
    if (full.empty() ||
        !::GetVolumePathNameW(full.c_str(), volume.data(), static_cast<DWORD>(volume.size())) ||
        !::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &system_flags,
                                 nullptr, 0))
        return flags;
    flags.casePreserved = (system_flags & FILE_CASE_PRESERVED_NAMES) != 0;
    flags.caseSensitive = (system_flags & FILE_CASE_SENSITIVE_SEARCH) != 0;
    return flags;
}

}  // namespace platform
