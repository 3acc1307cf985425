/*
 * Lists the folders inside a folder, sorts names in the order of the user's locale, and tells
 * files from folders and case-blind volumes from others. A listing reads the directory through an
 * owning handle and passes its names to the sorter, which takes the locale from environment
 * variables, converts the names to UTF-16 and compares them with an ICU collator or, lacking one,
 * by case-folded text. The case-blind comparison of two names uses the same conversion. The code
 * page is looked up once, at the first conversion, and shared by later ones.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/posix/LinuxFolders.h"

namespace platform {
namespace {

// statfs(2) magic numbers of the volumes that ignore letter case. The kernel gives msdos and
// vfat the same number; msdos shows its short names in lower case itself.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;   // the old ntfs driver
constexpr long kNtfs3Magic = 0x7366746e;  // ntfs3

class FolderHandle {
  public:
    // A throw here leaves no object behind, so the destructor does not run and closedir only gets
    // handles that opendir returned.
    explicit FolderHandle(const std::string& folder) : handle_(::opendir(folder.c_str())) {
        if (handle_ == nullptr)
            throw FailureFromError(errno, folder, FileStep::OpenFolder);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() { ::closedir(handle_); }

    DIR* get() const { return handle_; }

  private:
    DIR* handle_;
};

}  // namespace

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
    FolderHandle handle(folder);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells the two apart, so
        // it has to be zero before each call.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0)
                throw FailureFromError(errno, folder, FileStep::Read);
            SortNamesForUser(names);
            return names;
        }
        const std::string name = entry->d_name;
        if (name.starts_with('.'))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Links, and entries whose file system reports no type, need a stat. Flag 0 follows a
        // link, so a link to a folder is listed, while a dangling link fails the call and is left
        // out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(::dirfd(handle.get()), entry->d_name, &info, 0) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        if (isFolder)
            names.push_back(name);
    }
}

namespace {

// Names in the system's code page as UTF-16; false when a byte is not part of a character.
bool ToUtf16(std::string_view bytes, std::u16string& text) {
    static const std::string codePage = CodePageName();
    static const bool utf8 = IsUtf8CodePage(codePage);
    UErrorCode status = U_ZERO_ERROR;
    // UTF-8 never takes more units in UTF-16 than it has bytes: three bytes become one unit, four
    // become two. The extra unit leaves room for a terminator.
    text.resize(bytes.size() + 1);
    int32_t length = 0;
    if (utf8) {
        u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                      &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    } else {
        UConverter* converter = ucnv_open(codePage.c_str(), &status);
        if (U_SUCCESS(status)) {
            // By default ICU replaces bad bytes with a substitution character and reports success.
            // Stopping turns them into an error, which the false result depends on.
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                &status);
            length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
            ucnv_close(converter);
        }
    }
    if (U_FAILURE(status)) {
        // Byte by byte, so that such names still sort beside their neighbours.
        text.assign(bytes.begin(), bytes.end());
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    return true;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// "ja_JP.UTF-8@euro" -> "ja_JP"; "C" and "POSIX" have no collation of their own.
std::string IcuLocaleOf(std::string_view locale) {
    // With neither mark present the search gives npos and substr keeps the whole name. "C.UTF-8"
    // is cut to "C" before the test below, so it also yields the empty string.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    return std::string(locale);
}

}  // namespace

std::string UserLocaleName(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        // A variable set to the empty string counts as unset: with LC_ALL empty and LC_COLLATE at
        // "de_DE.UTF-8", the latter is returned.
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

void SortNamesForLocale(std::vector<std::string>& names, std::string_view locale) {
    if (names.size() < 2)  // a folder of pages alone needs no collator
        return;
    std::vector<std::u16string> texts(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ToUtf16(names[i], texts[i]);
    const std::string icuLocale = IcuLocaleOf(locale);
    std::unique_ptr<UCollator, CollatorCloser> collator;
    if (!icuLocale.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(icuLocale.c_str(), &status));
        // A failed open leaves the pointer empty, which sends compare to its case-folding branch.
        if (U_FAILURE(status))
            collator.reset();
        else  // letters that differ only in case weigh the same
            ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }
    const auto compare = [&](const std::u16string& a, const std::u16string& b) {
        const auto* left = reinterpret_cast<const UChar*>(a.data());
        const auto* right = reinterpret_cast<const UChar*>(b.data());
        if (collator) {
            const UCollationResult result =
                ucol_strcoll(collator.get(), left, static_cast<int32_t>(a.size()), right,
                             static_cast<int32_t>(b.size()));
            return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
        }
        UErrorCode status = U_ZERO_ERROR;
        return u_strCaseCompare(left, static_cast<int32_t>(a.size()), right,
                                static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    };
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    // Indices are sorted, not names, so that texts and names stay in step. Names equal as text
    // fall back to byte order, which makes the result independent of the input order: "b", "a",
    // "A" becomes "A", "a", "b".
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int byText = compare(texts[a], texts[b]);
        return byText != 0 ? byText < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    // The comparator reads names, so they can be moved out only after the sort. Each index occurs
    // once in order, so no emptied string is taken again.
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

void SortNamesForUser(std::vector<std::string>& names) {
    SortNamesForLocale(names, UserLocaleName("LC_COLLATE"));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    std::u16string left;
    std::u16string right;
    // A name that is not text in the code page equals only itself.
    if (!ToUtf16(a, left) || !ToUtf16(b, right))
        return false;
    // Plain case folding is used here, not the collator, so the answer does not change with the
    // user's locale.
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(
               reinterpret_cast<const UChar*>(left.data()), static_cast<int32_t>(left.size()),
               reinterpret_cast<const UChar*>(right.data()), static_cast<int32_t>(right.size()),
               U_FOLD_CASE_DEFAULT, &status) == 0 &&
           U_SUCCESS(status);
}

bool NamesExistingFile(const std::string& path) {
    // stat follows links, so a link counts as what it points to. A path that cannot be examined is
    // neither a file nor a folder to this pair of functions.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool NamesExistingFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

CaseFlags CaseFlagsOfFileSystemType(long type) {
    switch (type) {
        case kMsdosMagic:
        case kExfatMagic:
        case kNtfsMagic:
        case kNtfs3Magic:
            return CaseFlags{.casePreserved = true, .caseSensitive = false};
        default:
            return CaseFlags{};
    }
}

CaseFlags VolumeCaseFlags(const std::string& path) {
    // A path that statfs cannot examine gets the same default flags as a file system type that is
    // not in the switch.
    struct statfs volume {};
    if (::statfs(path.c_str(), &volume) != 0)
        return CaseFlags{};
    return CaseFlagsOfFileSystemType(static_cast<long>(volume.f_type));
}

}  // namespace platform
