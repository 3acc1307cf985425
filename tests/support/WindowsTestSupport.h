/*
 * Gives each test a folder of its own and reaches the files in it through the wide Win32 calls.
 * Paths stay narrow strings between the helpers and are widened only at each system call. A test
 * makes a TempFolder, builds paths from it with "/", then writes, reads or marks files there.
 * Set-up steps that fail throw with the system's error number, while the clean-up in destructors
 * ignores failures. An open handle can block that clean-up, so a HeldOpen has to end before the
 * TempFolder it points into.
 */
#pragma once

// Helpers for the tests of the Windows build (run under wine): private temporary folders, raw
// file bytes and attributes, with paths as the program holds them (bytes in the ANSI code
// page).

#include <windows.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/windows/Wide.h"

namespace testsupport {

using platform::windows::AnsiFromWide;
using platform::windows::WideFromAnsi;

inline std::string LastErrorText(const std::string& what) {
    return what + " failed with error " + std::to_string(::GetLastError());
}

// A fresh folder in the user's temporary folder, removed with everything in it (read-only,
// hidden and system entries included) at the end.
class TempFolder {
  public:
    TempFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        // A length above MAX_PATH is the size the call would have needed, and temp then holds no
        // usable path.
        if (length == 0 || length > MAX_PATH)
            throw std::runtime_error(LastErrorText("GetTempPathW"));
        std::random_device random;
        // Only a name already taken is worth another try; with any other error a new name would
        // not help, so the loop ends and the throw below reports it.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "tavro-test-%08x", random());
            const std::string path = AnsiFromWide(temp) + name;
            if (::CreateDirectoryW(WideFromAnsi(path).c_str(), nullptr)) {
                path_ = path;
                return;
            }
            if (::GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        throw std::runtime_error(LastErrorText("CreateDirectoryW"));
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { RemoveAll(WideFromAnsi(path_)); }

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  private:
    static void RemoveAll(const std::wstring& path) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Decided by the attributes read before the reset above. A folder has to be emptied first,
        // since RemoveDirectoryW takes only empty ones.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::DeleteFileW(path.c_str());
            return;
        }
        WIN32_FIND_DATAW entry{};
        const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // Following "." or ".." would recurse into this same folder or climb out to its
                // parent.
                if (name != L"." && name != L"..")
                    RemoveAll(path + L"\\" + name);
            } while (::FindNextFileW(search, &entry));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(path.c_str());
    }

    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // Replaces an existing file, but Windows refuses this for one marked read-only, hidden or
    // system, so set such attributes after writing.
    const HANDLE file = ::CreateFileW(WideFromAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error(LastErrorText("creating the fixture " + path));
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != bytes.size())
        throw std::runtime_error(LastErrorText("writing the fixture " + path));
}

inline std::string ReadBytes(const std::string& path) {
    // Sharing for writing lets this open a file that another handle is writing, provided that
    // handle shares reading.
    const HANDLE file =
        ::CreateFileW(WideFromAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error(LastErrorText("opening " + path));
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    // At the end of the file ReadFile succeeds with a count of 0.
    while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.append(buffer, count);
    ::CloseHandle(file);
    return bytes;
}

// True for folders as well as files.
inline bool Exists(const std::string& path) {
    return ::GetFileAttributesW(WideFromAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, so a test for a single
// attribute would pass; check Exists first.
inline DWORD AttributesOf(const std::string& path) {
    return ::GetFileAttributesW(WideFromAnsi(path).c_str());
}

// Replaces the whole set of attributes instead of adding to it.
inline void SetAttributes(const std::string& path, DWORD attributes) {
    if (!::SetFileAttributesW(WideFromAnsi(path).c_str(), attributes))
        throw std::runtime_error(LastErrorText("SetFileAttributesW on " + path));
}

// Makes one level only: the parent must exist and the folder must not.
inline void MakeFolder(const std::string& path) {
    if (!::CreateDirectoryW(WideFromAnsi(path).c_str(), nullptr))
        throw std::runtime_error(LastErrorText("CreateDirectoryW " + path));
}

// Holds a file open the way another program might, for as long as it lives.
class HeldOpen {
  public:
    // The file must exist already. With a share of 0, ReadBytes and WriteBytes on the same path
    // throw until this object ends.
    HeldOpen(const std::string& path, DWORD access, DWORD share)
        : handle_(::CreateFileW(WideFromAnsi(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error(LastErrorText("holding " + path + " open"));
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    ~HeldOpen() { ::CloseHandle(handle_); }

  private:
    HANDLE handle_;
};

}  // namespace testsupport
