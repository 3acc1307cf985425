#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "forms/FolderList.h"
#include "forms/FolderPaths.h"
#include "forms/FormText.h"
#include "platform/Process.h"
#include "tests/support/PortableFolder.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/TestSupport.h"
#endif

namespace {

using forms::FolderList;
using forms::FolderRow;
using forms::FolderRowKind;
using forms::Picture;
using formstest::FailureCode;

std::vector<std::string> Names(const FolderList& list) {
    std::vector<std::string> names;
    for (const FolderRow& row : list.Rows())
        names.push_back(row.name);
    return names;
}

class FolderListTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"tree/alpha/deep", "tree/Beta", "tree/gamma", "other/inner"})
            dir_.Make(folder);
        formstest::WriteBytes(dir_ / "tree/page.txt", "x");
    }

    // The root of the folder's drive, and "other" below the folder, stand for two drives.
    FolderList MakeList() {
        return FolderList(
            [this] {
                return std::vector<platform::Drive>{{root_}, {dir_ / "other"}};
            },
            forms::Utf8ToUtf16);
    }

    formstest::TestFolder dir_;
    std::string root_ = forms::PathElements(dir_.Path(), PathRules::Native()).front();
};

TEST_F(FolderListTest, OpensAFolderWithItsPathRowsAndVisibleSubfoldersInOrder) {
#ifndef _WIN32
    dir_.Make("tree/.hidden");  // hidden by its name here; by its attributes on Windows
#endif
    FolderList list = MakeList();
    list.OpenFolder(dir_ / "tree");
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree");
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "tree");
    std::vector<std::string> expected = forms::PathElements(dir_ / "tree", PathRules::Native());
    const std::size_t current = expected.size() - 1;
    for (const char* name : {"alpha", "Beta", "gamma"})
        expected.push_back(name);
    EXPECT_EQ(Names(list), expected);
    EXPECT_EQ(list.CurrentRow(), static_cast<int>(current));
    // Indents: 4 per path row; subfolders one step right of the current row.
    for (std::size_t row = 0; row < list.Rows().size(); ++row) {
        const int i = static_cast<int>(row);
        if (row < current) {
            EXPECT_EQ(list.Rows()[row].kind, FolderRowKind::Path);
            EXPECT_EQ(list.RowPicture(i), Picture::OpenFolder);
            EXPECT_EQ(list.RowIndent(i), 4 * i + 2);
        } else if (row == current) {
            EXPECT_EQ(list.RowPicture(i), Picture::CurrentFolder);
            EXPECT_EQ(list.RowIndent(i), 4 * i + 2);
        } else {
            EXPECT_EQ(list.RowPicture(i), Picture::ClosedFolder);
            EXPECT_EQ(list.RowIndent(i), 4 * static_cast<int>(current + 1) + 2);
        }
    }
    // The name as stored where the volume keeps or tells letter case, in lower case otherwise.
    const platform::CaseFlags flags = list.CaseFlags();
    EXPECT_EQ(list.RowText(static_cast<int>(current) + 2),
              flags.casePreserved || flags.caseSensitive ? u"Beta" : u"beta");
}

TEST_F(FolderListTest, TheRootHasOneRowAndItsSubfoldersStandEightPixelsRight) {
    FolderList list = MakeList();
    list.OpenFolder(root_);
    EXPECT_EQ(list.CurrentFolder(), root_);
    EXPECT_EQ(list.Rows().front(), (FolderRow{root_, FolderRowKind::Current}));
    ASSERT_GT(list.Rows().size(), 1u);
    EXPECT_EQ(list.RowIndent(0), 2);
    EXPECT_EQ(list.RowIndent(1), 10);
}

TEST_F(FolderListTest, TextsThatStandForAFolderOpenIt) {
    struct Case {
        std::string text;
        std::string opened;
    };
    std::vector<Case> cases = {
        {"tree", dir_ / "tree"},                  // relative to the working folder
        {dir_ / "tree/page.txt", dir_ / "tree"},  // a file stands for its folder
        {dir_ / "tree/*.txt", dir_ / "tree"},     // and so does a pattern
        {forms::JoinName(dir_ / "tree/alpha", "", PathRules::Native()),
         dir_ / "tree/alpha"},  // as the system reports it
    };
#ifndef _WIN32
    dir_.Make("odd/why?");
    cases.push_back({dir_ / "odd/why?", dir_ / "odd/why?"});  // unless a folder has that name
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        platform::ChangeWorkingFolder(dir_.Path());
        FolderList list = MakeList();
        list.StandAtWorkingFolder();
        list.OpenFolder(c.text);
        EXPECT_EQ(list.CurrentFolder(), c.opened);
    }
}

TEST_F(FolderListTest, AFailedOpenKeepsTheFolderTheRowsAndTheWorkingFolder) {
    FolderList list = MakeList();
    list.OpenFolder(dir_ / "tree");
    const std::vector<FolderRow> rows = list.Rows();
    const unsigned version = list.RowsVersion();
    EXPECT_EQ(FailureCode([&] { list.OpenFolder(dir_ / "missing"); }), formstest::kMissingFolder);
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree");
    EXPECT_EQ(list.Rows(), rows);
    EXPECT_EQ(list.RowsVersion(), version);
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "tree");
}

TEST_F(FolderListTest, RowsOpenTheirFolders) {
    FolderList list = MakeList();
    list.OpenFolder(dir_ / "tree/alpha/deep");
    const int deep = list.CurrentRow();
    list.OpenRow(deep);  // the current row changes nothing
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree/alpha/deep");
    list.OpenRow(deep - 2);  // a path row: the path up to that name
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree");
    list.OpenRow(list.CurrentRow() + 2);  // a subfolder row
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree/Beta");
    list.OpenRow(0);  // the root
    EXPECT_EQ(list.CurrentFolder(), root_);
    list.OpenRow(1000);
    EXPECT_EQ(list.CurrentFolder(), root_);
}

TEST_F(FolderListTest, EachDriveKeepsTheFolderLastOpenedOnIt) {
    SKIP_WITHOUT_MOUNTED_DRIVES();
    FolderList list = MakeList();
    list.StandAtWorkingFolder();
    EXPECT_EQ(list.CurrentDrive(), root_);
    list.OpenFolder(dir_ / "tree/alpha");
    list.SwitchToDrive(dir_ / "other");  // never opened: the drive's own folder, its root
    EXPECT_EQ(list.CurrentFolder(), dir_ / "other");
    EXPECT_EQ(list.CurrentDrive(), dir_ / "other");
    list.OpenFolder(dir_ / "other/inner");
    list.SwitchToDrive(root_);
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree/alpha");
    list.SwitchToDrive(dir_ / "other");
    EXPECT_EQ(list.CurrentFolder(), dir_ / "other/inner");
}

TEST_F(FolderListTest, TheWorkingFolderHasItsRowsBuiltWhenFirstAskedFor) {
    platform::ChangeWorkingFolder(dir_ / "tree/alpha");
    FolderList list = MakeList();
    list.StandAtWorkingFolder();
    EXPECT_FALSE(list.RowsBuilt());
    EXPECT_TRUE(list.Rows().empty());
    EXPECT_FALSE(list.BuildPendingRows().has_value());
    EXPECT_EQ(list.Rows().back(), (FolderRow{"deep", FolderRowKind::Subfolder}));
    // Built once: a folder made afterwards is not listed until the folder changes.
    dir_.Make("tree/alpha/later");
    EXPECT_FALSE(list.BuildPendingRows().has_value());
    EXPECT_EQ(list.Rows().back().name, "deep");
}

#ifndef _WIN32
// A folder that cannot be listed, and a working folder that is gone: Windows refuses to
// remove a process's working folder, and its permissions are not these.

TEST_F(FolderListTest, AFolderThatCannotBeListedIsRefused) {
    // No read permission binds only without root's override.
    testsupport::WithoutPermissionOverride unprivileged;
    ::chmod((dir_ / "tree/gamma").c_str(), 0311);
    FolderList list = MakeList();
    list.OpenFolder(dir_ / "tree");
    EXPECT_EQ(FailureCode([&] { list.OpenFolder(dir_ / "tree/gamma"); }), 5);
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree");
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "tree");
}

TEST_F(FolderListTest, AWorkingFolderThatCannotBeListedGivesItsPathRowsAndTheFailure) {
    platform::ChangeWorkingFolder(dir_ / "tree/gamma");
    FolderList list = MakeList();
    list.StandAtWorkingFolder();
    std::filesystem::remove(dir_ / "tree/gamma");
    const std::optional<IoFailure> failure = list.BuildPendingRows();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(list.Rows().back(), (FolderRow{"gamma", FolderRowKind::Current}));
    EXPECT_FALSE(list.BuildPendingRows().has_value());  // reported once
}

TEST_F(FolderListTest, ARemovedWorkingFolderLeavesNoFolderUntilOneIsOpened) {
    platform::ChangeWorkingFolder(dir_ / "tree/gamma");
    std::filesystem::remove(dir_ / "tree/gamma");
    FolderList list = MakeList();
    list.StandAtWorkingFolder();
    EXPECT_EQ(list.CurrentFolder(), "");
    EXPECT_EQ(list.CurrentDrive(), "");
    EXPECT_FALSE(list.BuildPendingRows().has_value());
    list.OpenFolder(dir_ / "tree");
    EXPECT_EQ(list.CurrentFolder(), dir_ / "tree");
}
#endif

}  // namespace
