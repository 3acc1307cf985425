/*
 * Checks folder listing, name order, file and folder tests and volume case flags, partly on real
 * directories and partly on fixed tables. Tests built on FoldersTest each get a temporary folder
 * of their own, made before the body and removed after it. Two tests change locale variables,
 * which belong to the whole process, so they save the old values first and put them back before
 * they end. Sorting is tried once through VisibleSubfolders under a set LC_ALL and then directly
 * through SortNamesForLocale with named locales.
 */
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/IoFailure.h"
#include "platform/posix/LinuxFolders.h"

namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavro-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the X's in place, so pattern now holds the name of the folder it
        // made.
        root_ = pattern;
    }
    // This runs even when the assertion in SetUp fails; root_ is then empty and remove_all finds
    // nothing to delete. Symbolic links are removed themselves, not followed.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(FoldersTest, ListsVisibleSubfoldersAndLinksToFolders) {
    fs::create_directories(root_ / "plain");
    fs::create_directories(root_ / ".hidden");
    fs::create_directories(root_ / "with space");
    std::ofstream(root_ / "file.txt") << "x";
    fs::create_directory_symlink(root_ / "plain", root_ / "link");
    // The target of this link is never made, and the next link leads to a file, so neither counts
    // as a subfolder.
    fs::create_directory_symlink(root_ / "gone", root_ / "dangling");
    fs::create_symlink(root_ / "file.txt", root_ / "filelink");

    std::vector<std::string> names = platform::VisibleSubfolders(root_.string());
    // Sorted by bytes here, so that the comparison does not depend on the locale the test runs
    // under.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "plain", "with space"}));
}

TEST_F(FoldersTest, ListsInTheUsersOrder) {
    for (const char* name : {"gamma", "Beta", "alpha"})
        fs::create_directories(root_ / name);
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    ::setenv("LC_ALL", "C", 1);
    const std::vector<std::string> names = platform::VisibleSubfolders(root_.string());
    if (saved)
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    // Plain byte order would put "Beta" first, since 'B' (0x42) is below 'a' (0x61). The check
    // comes after LC_ALL is restored.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
}

// ICU carries its own locale data, so these need no locale installed.
TEST(SortNames, FollowTheLocaleWithoutRegardToCase) {
    const struct {
        const char* locale;
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    } cases[] = {
        // Names that differ only in case keep their byte order.
        {"C",
         {"gamma", "Zeta", "beta2", "delta", "Beta", "Delta", "alpha"},
         {"alpha", "Beta", "beta2", "Delta", "delta", "gamma", "Zeta"}},
        {"en_US.UTF-8",
         {"gamma", "Zeta", "beta2", "delta", "Beta", "Delta", "alpha"},
         {"alpha", "Beta", "beta2", "Delta", "delta", "gamma", "Zeta"}},
        {"ja_JP.UTF-8",
         {"gamma", "Zeta", "beta2", "delta", "Beta", "Delta", "alpha"},
         {"alpha", "Beta", "beta2", "Delta", "delta", "gamma", "Zeta"}},
        // The locale's own letters: Swedish puts ä after z, German beside a.
        {"de_DE.UTF-8", {"zebra", "äpple", "Apple"}, {"Apple", "äpple", "zebra"}},
        {"sv_SE.UTF-8", {"zebra", "äpple", "Apple"}, {"Apple", "zebra", "äpple"}},
        {"sv_SE", {"Äpple", "zebra", "apple"}, {"apple", "zebra", "Äpple"}},
        // Bytes that are no text still sort, beside their neighbours.
        {"C", {"b", "\xff", "A"}, {"A", "b", "\xff"}},
        {"en_US", {"one"}, {"one"}},
    };
    for (const auto& c : cases) {
        // Sorting works in place and the table is const, so each case sorts a copy.
        std::vector<std::string> names = c.names;
        platform::SortNamesForLocale(names, c.locale);
        EXPECT_EQ(names, c.sorted) << c.locale;
    }
}

// The order of precedence is LC_ALL, then the variable of the category asked for, then LANG, then
// "C". The variables are set from the weakest to the strongest, so each new one must override the
// last.
TEST(SortNames, UserLocaleComesFromTheEnvironmentAsPosixFindsIt) {
    const char* variables[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::string saved[3];
    // Tells a variable that was unset from one set to an empty string, since both are saved as "".
    bool wasSet[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(variables[i]);
        wasSet[i] = value != nullptr;
        saved[i] = value ? value : "";
        ::unsetenv(variables[i]);
    }
    EXPECT_EQ(platform::UserLocaleName("LC_COLLATE"), "C");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(platform::UserLocaleName("LC_COLLATE"), "de_DE.UTF-8");
    ::setenv("LC_COLLATE", "sv_SE.UTF-8", 1);
    EXPECT_EQ(platform::UserLocaleName("LC_COLLATE"), "sv_SE.UTF-8");
    // LC_COLLATE speaks only for its own category, so LC_TIME still falls through to LANG.
    EXPECT_EQ(platform::UserLocaleName("LC_TIME"), "de_DE.UTF-8");
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(platform::UserLocaleName("LC_COLLATE"), "ja_JP.UTF-8");
    ::setenv("LC_ALL", "", 1);  // set but empty counts as unset
    EXPECT_EQ(platform::UserLocaleName("LC_COLLATE"), "sv_SE.UTF-8");
    for (int i = 0; i < 3; ++i) {
        if (wasSet[i])
            ::setenv(variables[i], saved[i].c_str(), 1);
        else
            ::unsetenv(variables[i]);
    }
}

// Letters beyond ASCII fold as well, as "ÄRGER" and "ärger" show. Names that are not valid UTF-8
// match only byte for byte: "A\xff" and "a\xff" differ although their first letters would fold
// together.
TEST(SameNameIgnoringCase, ComparesAsFileNames) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Journal", "journal", true}, {"ÄRGER", "ärger", true},  {"日記", "日記", true},
        {"alpha", "alpha2", false},   {"a", "b", false},         {"\xff", "\xff", true},
        {"\xff", "\xfe", false},      {"A\xff", "a\xff", false}, {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(FoldersTest, ListingAMissingFolderFails) {
    try {
        platform::VisibleSubfolders((root_ / "missing").string());
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below sees only what the listing threw.
        FAIL() << "no failure";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.Code(), 3);
    }
}

TEST_F(FoldersTest, TellsFilesFromFolders) {
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "file.txt") << "x";
    EXPECT_TRUE(platform::NamesExistingFile((root_ / "file.txt").string()));
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "folder").string()));
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "missing").string()));
    // A path that leads through a regular file gives false, like a missing one, and does not
    // throw.
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "file.txt" / "x").string()));
    EXPECT_TRUE(platform::NamesExistingFolder((root_ / "folder").string()));
    EXPECT_FALSE(platform::NamesExistingFolder((root_ / "file.txt").string()));
    EXPECT_FALSE(platform::NamesExistingFolder((root_ / "missing").string()));
}

// The types as the kernel's own header names them, where it has them: a wrong number in the
// code shows up as a case-insensitive volume taken for a case-sensitive one.
TEST(CaseFlags, FollowTheFileSystemType) {
    const struct {
        const char* name;
        long type;
        bool caseSensitive;
    } cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, true},
        {"tmpfs", TMPFS_MAGIC, true},
        {"nfs", NFS_SUPER_MAGIC, true},
        {"btrfs", BTRFS_SUPER_MAGIC, true},
        {"vfat and msdos", MSDOS_SUPER_MAGIC, false},
        {"exfat", EXFAT_SUPER_MAGIC, false},
        {"ntfs", 0x5346544e, false},   // "NTFS", not in the header
        {"ntfs3", 0x7366746e, false},  // "ntfs", not in the header
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CaseFlagsOfFileSystemType(c.type).caseSensitive, c.caseSensitive)
            << c.name;
    // A folder that cannot be examined counts as case-sensitive and case-preserving.
    EXPECT_TRUE(platform::VolumeCaseFlags("/no/such/folder").caseSensitive);
    EXPECT_TRUE(platform::VolumeCaseFlags("/no/such/folder").casePreserved);
}

}  // namespace
