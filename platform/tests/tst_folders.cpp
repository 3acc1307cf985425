#include <gtest/gtest.h>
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

namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavro-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(FoldersTest, ListsVisibleSubfoldersAndLinksToFolders) {
    fs::create_directories(root_ / "plain");
    fs::create_directories(root_ / ".hidden");
    fs::create_directories(root_ / "with space");
    std::ofstream(root_ / "file.txt") << "x";
    fs::create_directory_symlink(root_ / "plain", root_ / "link");
    fs::create_directory_symlink(root_ / "gone", root_ / "dangling");
    fs::create_symlink(root_ / "file.txt", root_ / "filelink");

    std::vector<std::string> names = platform::VisibleSubfolders(root_.string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "plain", "with space"}));
}

TEST_F(FoldersTest, ListingAMissingFolderFails) {
    try {
        platform::VisibleSubfolders((root_ / "missing").string());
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
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "file.txt" / "x").string()));
    EXPECT_TRUE(platform::NamesExistingFolder((root_ / "folder").string()));
    EXPECT_FALSE(platform::NamesExistingFolder((root_ / "file.txt").string()));
    EXPECT_FALSE(platform::NamesExistingFolder((root_ / "missing").string()));
}

TEST(CaseFlags, FollowTheFileSystemType) {
    struct Case {
        const char* name;
        long type;
        bool preservesCase;
        bool caseSensitive;
    };
    const Case cases[] = {
        {"ext4", 0xEF53, true, true},      {"tmpfs", 0x01021994, true, true},
        {"vfat", 0x4d44, true, false},     {"exfat", 0x2011BAB0, true, false},
        {"ntfs", 0x5346544e, true, false}, {"ntfs3", 0x7366746e, true, false},
        {"nfs", 0x6969, true, true},
    };
    for (const Case& c : cases) {
        const platform::CaseFlags flags = platform::CaseFlagsOfFileSystemType(c.type);
        EXPECT_EQ(flags.preservesCase, c.preservesCase) << c.name;
        EXPECT_EQ(flags.caseSensitive, c.caseSensitive) << c.name;
    }
}

}  // namespace
