#include "platform/Mounts.h"

#include <windows.h>
#include <winnetwk.h>

#include "platform/windows/Wide.h"

namespace platform {

using windows::AnsiFromWide;

namespace {

std::string VolumeLabel(const std::wstring& root) {
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                 nullptr, 0))
        return {};  // no medium, or not ready
    return AnsiFromWide(label);
}

std::string RemoteName(wchar_t letter) {
    const wchar_t local[] = {letter, L':', L'\0'};
    std::wstring remote(MAX_PATH, L'\0');
    DWORD size = static_cast<DWORD>(remote.size());
    DWORD result = ::WNetGetConnectionW(local, remote.data(), &size);
    if (result == ERROR_MORE_DATA) {
        remote.resize(size);
        result = ::WNetGetConnectionW(local, remote.data(), &size);
    }
    if (result != NO_ERROR)
        return {};
    remote.resize(remote.find(L'\0'));
    return AnsiFromWide(remote);
}

}  // namespace

std::vector<Drive> SystemDrives() {
    // No "insert a disk" box while the labels are read: a drive without a medium just has none.
    const UINT savedMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    std::vector<Drive> drives;
    const DWORD present = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((present & (1u << i)) == 0)
            continue;
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        const std::wstring root = {letter, L':', L'\\'};
        Drive drive{AnsiFromWide(root)};
        switch (::GetDriveTypeW(root.c_str())) {
            case DRIVE_REMOVABLE:
                drive.kind = DriveKind::Removable;
                break;
            case DRIVE_FIXED:
                drive.kind = DriveKind::Fixed;
                break;
            case DRIVE_CDROM:
                drive.kind = DriveKind::CdRom;
                break;
            case DRIVE_RAMDISK:
                drive.kind = DriveKind::RamDisk;
                break;
            case DRIVE_REMOTE:
                drive.kind = DriveKind::Network;
                drive.remoteName = RemoteName(letter);
                break;
            default:
                continue;  // unknown types and roots that are no drive are not offered
        }
        // A removable drive's label is not read, so that no medium is touched; a network
        // drive shows its label only when its connection's name cannot be had.
        if (drive.kind != DriveKind::Removable && drive.remoteName.empty())
            drive.label = VolumeLabel(root);
        drives.push_back(std::move(drive));
    }
    ::SetErrorMode(savedMode);
    if (drives.empty()) {
        wchar_t windows[MAX_PATH] = {};
        const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
        drives.push_back(Drive{length >= 3 ? AnsiFromWide(std::wstring(windows, 3)) : "C:\\"});
    }
    return drives;
}

}  // namespace platform
