// The file steps on Windows: the W functions, with paths converted from the ANSI code page at
// each call. Files are opened as the program always opened them: for reading sharing reading
// only, for writing sharing reading only, so that nobody writes a page while it is read or
// written here.

#include "platform/FileSystem.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/Files.h"
#include "platform/windows/Wide.h"

namespace platform {
namespace {

using Kind = Status::Kind;
using windows::AnsiFromWide;
using windows::FilledBuffer;
using windows::WideFromAnsi;

Status LastError() {
    return StatusOfError(static_cast<int>(::GetLastError()));
}

HANDLE Handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file.value);
}

FileHandle Wrapped(HANDLE handle) {
    return FileHandle{reinterpret_cast<std::intptr_t>(handle)};
}

// The full path, in the long form ("\\?\C:\...") once it is too long for the plain one: a
// temporary's name is longer than its page's, and the page may be close to the limit.
std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = WideFromAnsi(path);
    if (wide.size() < MAX_PATH - 12)
        return wide;
    const std::wstring full = FilledBuffer([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
    if (full.size() < 3 || full.starts_with(L"\\\\?\\"))
        return wide;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string FullPath(const std::string& path) {
    const std::wstring wide = WideFromAnsi(path);
    const std::wstring full = FilledBuffer([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
    return full.empty() ? path : AnsiFromWide(full);
}

// The folder of a full path, with its closing backslash: everything up to its last separator.
// Found in UTF-16, where no separator can be the second byte of a character; and given with
// the backslash, so that the layer above, which joins names to it byte by byte, never takes a
// folder whose name ends in such a byte (表 is 95 5C) for one that needs a separator.
std::string FolderOf(const std::string& fullPath) {
    const std::wstring wide = WideFromAnsi(fullPath);
    const auto separator = wide.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return ".\\";
    return AnsiFromWide(wide.substr(0, separator)) + "\\";
}

// What a page may not be: Windows refuses to replace a read-only file, and the program leaves
// hidden and system files alone. Checked here because wine run by root replaces a read-only
// file regardless.
constexpr DWORD kRefusedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class WindowsFileSystem final : public FileSystem {
  public:
    Status OpenForReading(const std::string& path, FileHandle* file) override {
        const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return LastError();  // a folder is refused with 5 by the system itself
        // Only files on a disk are read: no console, no printer port, no pipe.
        if (::GetFileType(handle) != FILE_TYPE_DISK) {
            ::CloseHandle(handle);
            return StatusOfError(ERROR_ACCESS_DENIED);
        }
        *file = Wrapped(handle);
        return Status();
    }

    Status Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
        const DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
        DWORD read = 0;
        if (!::ReadFile(Handle(file), buffer, wanted, &read, nullptr))
            return LastError();
        *count = read;
        return Status();
    }

    Status Close(FileHandle file) override {
        return ::CloseHandle(Handle(file)) ? Status() : LastError();
    }

    Status FindTarget(const std::string& path, ReplaceTarget* target) override {
        target->path = FullPath(path);
        target->folder = FolderOf(target->path);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(SystemPath(target->path).c_str(), GetFileExInfoStandard,
                                    &data)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                return StatusOfError(static_cast<int>(error));
            // Not there: its folder must be, or the open would fail with 3.
            const DWORD folder = ::GetFileAttributesW(SystemPath(target->folder).c_str());
            if (folder == INVALID_FILE_ATTRIBUTES)
                return StatusOfError(ERROR_PATH_NOT_FOUND);
            if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return StatusOfError(ERROR_PATH_NOT_FOUND);
            target->exists = false;
            target->size = 0;
            target->attributes[0] = FILE_ATTRIBUTE_NORMAL;
            return Status();
        }
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (data.dwFileAttributes & kRefusedAttributes) != 0)
            return StatusOfError(ERROR_ACCESS_DENIED);
        // Opened for writing as the program's own write would open it: another program that
        // holds the page open for writing, or without letting others write, makes this fail
        // with the system's number for it (32, a sharing conflict).
        const HANDLE handle =
            ::CreateFileW(SystemPath(target->path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return LastError();
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL known = ::GetFileInformationByHandle(handle, &info);
        const DWORD type = ::GetFileType(handle);
        ::CloseHandle(handle);
        if (!known)
            return LastError();
        if (type != FILE_TYPE_DISK)
            return StatusOfError(ERROR_ACCESS_DENIED);
        target->exists = true;
        target->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // The attributes and the creation time go to the new file; the volume and index tell
        // the same file again.
        target->attributes[0] = info.dwFileAttributes;
        target->attributes[1] =
            (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
            info.ftCreationTime.dwLowDateTime;
        target->attributes[2] = info.dwVolumeSerialNumber;
        target->attributes[3] =
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return Status();
    }

    Status CreateTemporary(const ReplaceTarget& target, FileHandle* file,
                           std::string* name) override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = HiddenTemporaryName(target);
            // Deleting is shared too, so that the temporary can be renamed while it is open.
            const HANDLE handle =
                ::CreateFileW(SystemPath(candidate).c_str(), GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const Status status = LastError();
                if (status.Is(Kind::Exists))
                    continue;
                return status;
            }
            if (target.exists) {
                FILE_BASIC_INFO basic{};
                basic.CreationTime.QuadPart = static_cast<LONGLONG>(target.attributes[1]);
                basic.FileAttributes =
                    static_cast<DWORD>(target.attributes[0]) & ~kRefusedAttributes;
                if (basic.FileAttributes == 0)
                    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
                if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
                    const Status status = LastError();
                    ::CloseHandle(handle);
                    ::DeleteFileW(SystemPath(candidate).c_str());
                    return status;
                }
            }
            *file = Wrapped(handle);
            *name = candidate;
            return Status();
        }
        return StatusOfError(ERROR_FILE_EXISTS);
    }

    Status NameTemporary(FileHandle, const std::string&) override {
        // Every temporary here has its name from the start.
        return StatusOfError(ERROR_NOT_SUPPORTED);
    }

    Status OpenInPlace(const ReplaceTarget& target, FileHandle* file) override {
        const HANDLE handle =
            ::CreateFileW(SystemPath(target.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return LastError();
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info) ||
            info.dwVolumeSerialNumber != target.attributes[2] ||
            ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) !=
                target.attributes[3]) {
            ::CloseHandle(handle);
            return StatusOfError(ERROR_ACCESS_DENIED);  // not the file that was looked at
        }
        *file = Wrapped(handle);
        return Status();
    }

    Status Write(FileHandle file, std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD wanted =
                bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!::WriteFile(Handle(file), bytes.data(), wanted, &written, nullptr))
                return LastError();
            if (written == 0)
                return StatusOfError(ERROR_DISK_FULL);
            bytes.remove_prefix(written);
        }
        return Status();
    }

    Status Truncate(FileHandle file, std::uint64_t length) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(length);
        if (!::SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(Handle(file)))
            return LastError();
        return Status();
    }

    Status SyncFile(FileHandle file) override {
        return ::FlushFileBuffers(Handle(file)) ? Status() : LastError();
    }

    Status Rename(const std::string& from, const std::string& to) override {
        // Written through: the new name is on the disk when the call returns.
        if (!::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return LastError();
        return Status();
    }

    Status SyncFolder(const std::string&) override {
        // A folder cannot be flushed by a program without administrator rights; the rename
        // was written through.
        return Status();
    }

    Status Remove(const std::string& path) override {
        return ::DeleteFileW(SystemPath(path).c_str()) ? Status() : LastError();
    }

    Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        std::wstring pattern = SystemPath(folder);
        if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
            pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry{};
        const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                 FindExSearchNameMatch, nullptr, 0);
        names->clear();
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? Status()
                                                 : StatusOfError(static_cast<int>(error));
        }
        do {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L"..")
                names->push_back(AnsiFromWide(name));
        } while (::FindNextFileW(search, &entry));
        const DWORD error = ::GetLastError();
        ::FindClose(search);
        return error == ERROR_NO_MORE_FILES ? Status() : StatusOfError(static_cast<int>(error));
    }

    Status RemoveUnheld(const std::string& path, bool* removed) override {
        *removed = false;
        // Opened by nobody else, or this open fails (32): a running save holds its own.
        const HANDLE handle =
            ::CreateFileW(SystemPath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return LastError();
        *removed = ::CloseHandle(handle) != 0;
        return Status();
    }

    Status CreateFolder(const std::string& folder) override {
        const std::wstring wide = WideFromAnsi(FullPath(folder));
        // Each folder on the way, from the first below the root.
        for (std::size_t at = wide.find_first_of(L"\\/", 3);;
             at = wide.find_first_of(L"\\/", at + 1)) {
            const std::wstring part = wide.substr(0, at);
            if (!::CreateDirectoryW(part.c_str(), nullptr)) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_ALREADY_EXISTS)
                    return StatusOfError(static_cast<int>(error));
            }
            if (at == std::wstring::npos)
                return Status();
        }
    }

    std::string StateFolder() override {
        // The user's local application data, as the shell names it: "%LOCALAPPDATA%\Tavro\",
        // with its closing backslash for the same reason as FolderOf's.
        PWSTR folder = nullptr;
        std::string state;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)))
            state = AnsiFromWide(folder) + "\\Tavro\\";
        ::CoTaskMemFree(folder);
        return state;
    }
};

}  // namespace

FileSystem& DefaultFileSystem() {
    static WindowsFileSystem system;
    return system;
}

FileSystem& FileSystemWithNamedTemporaries() {
    return DefaultFileSystem();  // every temporary here is named
}

}  // namespace platform
