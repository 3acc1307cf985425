#pragma once

// A private folder for tests that touch the disk and run on POSIX and on Windows (under wine)
// alike: paths are written with this system's separators, as the system reports them.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/IoFailure.h"
#include "platform/Process.h"
#include "storage/PathRules.h"

namespace formstest {

// The system's code for a folder that is not there, when its parent is: ERROR_FILE_NOT_FOUND
// from Windows, ENOENT (shown as 3) here.
#ifdef _WIN32
inline constexpr int kMissingFolder = 2;
#else
inline constexpr int kMissingFolder = 3;
#endif

// On Windows a path that begins with a letter and a colon is on that letter's drive, so a
// folder cannot stand for a second drive there as a mount point does on POSIX.
#ifdef _WIN32
#define SKIP_WITHOUT_MOUNTED_DRIVES()                                                           \
    GTEST_SKIP() << "SKIP: a folder stands for a drive only where drives are mounted folders; " \
                    "on Windows every path with a letter is on that letter's drive"
#else
#define SKIP_WITHOUT_MOUNTED_DRIVES() static_cast<void>(0)
#endif

// Names below folder, given with "/" ("tree/alpha"), joined by the system's rules.
inline std::string Below(std::string folder, std::string_view names) {
    while (!names.empty()) {
        const std::size_t slash = names.find('/');
        folder = JoinFolder(folder, names.substr(0, slash), PathRules::Native());
        names = slash == std::string_view::npos ? std::string_view() : names.substr(slash + 1);
    }
    return folder;
}

// A fresh folder under the system's temporary folder, made the working folder while it lives;
// the working folder from before comes back at the end.
class TestFolder {
  public:
    TestFolder() : start_(platform::WorkingFolder()) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("tavro-forms-" + std::to_string(stamp));
        std::filesystem::create_directories(made);
        made_ = made;
        platform::ChangeWorkingFolder(made.string());
        path_ = platform::WorkingFolder();
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        platform::ChangeWorkingFolder(start_);
        std::error_code ignored;
        std::filesystem::permissions(made_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(made_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(made_, ignored);
    }

    // The folder as the system reports it.
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view names) const { return Below(path_, names); }

    // Makes the folders, given with "/".
    void Make(std::string_view names) const {
        std::filesystem::create_directories(std::filesystem::path(Below(path_, names)));
    }

  private:
    std::string start_;
    std::filesystem::path made_;
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::path(path), ignored);
}

// The code of the IoFailure the call ends with, or 0 when it ends normally.
template <typename Call>
int FailureCode(Call call) {
    try {
        call();
    } catch (const IoFailure& failure) {
        return failure.Code() == 0 ? -1 : failure.Code();
    }
    return 0;
}

}  // namespace formstest
