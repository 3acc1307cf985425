#include "platform/Process.h"

#include <windows.h>

#include "platform/Files.h"
#include "platform/windows/Wide.h"

namespace platform {

using windows::AnsiFromWide;
using windows::FilledBuffer;
using windows::WideFromAnsi;

std::string ExecutablePath() {
    // GetModuleFileNameW returns the size it was given when the name was cut.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return AnsiFromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string WorkingFolder() {
    const std::wstring folder = FilledBuffer(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (folder.empty())
        throw FailureFromError(static_cast<int>(::GetLastError()), ".", FileStep::ChangeFolder);
    return AnsiFromWide(folder);
}

void ChangeWorkingFolder(const std::string& path) {
    if (!::SetCurrentDirectoryW(WideFromAnsi(path).c_str()))
        throw FailureFromError(static_cast<int>(::GetLastError()), path, FileStep::ChangeFolder);
    // The system keeps one current folder; each drive's own is remembered in the hidden
    // variable "=C:" (as the C run time's chdir keeps it), which a drive-relative path such as
    // "D:" or "D:notes" is then resolved against.
    const std::wstring folder = FilledBuffer(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (folder.size() >= 2 && folder[1] == L':') {
        const wchar_t name[] = {L'=', static_cast<wchar_t>(::towupper(folder[0])), L':', L'\0'};
        ::SetEnvironmentVariableW(name, folder.c_str());
    }
}

std::string DriveWorkingFolder(const std::string& driveRoot) {
    if (driveRoot.size() < 2 || driveRoot[1] != ':')
        return driveRoot;
    // "D:" alone is resolved against the drive's remembered folder, or its root.
    const std::wstring drive = WideFromAnsi(driveRoot.substr(0, 2));
    std::wstring folder = FilledBuffer([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(drive.c_str(), size, buffer, nullptr);
    });
    if (folder.empty())
        return driveRoot;
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();  // a folder as WorkingFolder gives it: no separator after it
    return AnsiFromWide(folder);
}

}  // namespace platform
