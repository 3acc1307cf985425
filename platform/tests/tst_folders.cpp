/*
 * Tests the listing of subfolders, the checks that tell files from folders, and the case flags by
 * file system type. FoldersTest makes a new temporary folder before a test and deletes it with its
 * contents afterwards, so its tests can create real files and links there. The CaseFlags test
 * needs no such folder, since it passes type numbers straight in.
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

namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavro-folders-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. If it
        // fails, the assertion leaves SetUp with root_ empty and TearDown has nothing to remove.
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
    // Three links, of which the first is to be listed: "link" leads to a folder, "dangling" to
    // nothing and "filelink" to a file.
    fs::create_directory_symlink(root_ / "plain", root_ / "link");
    fs::create_directory_symlink(root_ / "gone", root_ / "dangling");
    fs::create_symlink(root_ / "file.txt", root_ / "filelink");

    std::vector<std::string> names = platform::VisibleSubfolders(root_.string());
    // Sorted, so that the test does not depend on the order of the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "plain", "with space"}));
}

TEST_F(FoldersTest, ListingAMissingFolderFails) {
    try {
        platform::VisibleSubfolders((root_ / "missing").string());
        FAIL() << "no failure";
    } catch (const IoFailure& failure) {
        // Code 3 is also what the FailureFromError table expects for ENOENT at the OpenFolder
        // step.
        EXPECT_EQ(failure.Code(), 3);
    }
}

TEST_F(FoldersTest, TellsFilesFromFolders) {
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "file.txt") << "x";
    EXPECT_TRUE(platform::NamesExistingFile((root_ / "file.txt").string()));
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "folder").string()));
    EXPECT_FALSE(platform::NamesExistingFile((root_ / "missing").string()));
    // Here a file stands where a folder should be, which the system reports as ENOTDIR and not
    // ENOENT; the answer must still be false.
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
    // A folder that does not exist has no type to look up, and the answer expected then is
    // case-sensitive.
    EXPECT_TRUE(platform::VolumeCaseFlags("/no/such/folder").caseSensitive);
}

}  // namespace
