/*
 * Drives the save location form against real folders in a test directory, with a dialog that only
 * records what it is told to show. The form, the folder list and the drive selector work on one
 * shared context, so a pick made through the form shows up in the list, the process's working
 * folder and the recorded dialog state. Create comes first in each test, as it opens the start
 * folder; Confirm then writes the list's current folder to the settings file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "forms/FolderPaths.h"
#include "forms/FormText.h"
#include "forms/SaveLocationForm.h"
#include "platform/Process.h"
#include "tests/support/PortableFolder.h"

namespace {

using formstest::ReadBytes;
using formstest::WriteBytes;

// Reads the list and the selector at the moment of each call, so the recorded values lag behind
// them whenever the form changes something without telling the dialog.
class FakeDialog : public forms::SaveLocationView {
  public:
    FakeDialog(forms::FolderList& folders, forms::DriveSelector& drives)
        : folders_(folders), drives_(drives) {}

    void ReportFailure(const IoFailure& failure) override { failures.push_back(failure.Code()); }
    void ShowFolderRows() override {
        // The folder is recorded only when the rows have a new version, so shownFolder keeps its
        // old value if the list changes folder under the same version.
        if (folders_.RowsVersion() != shownVersion) {
            shownVersion = folders_.RowsVersion();
            shownFolder = folders_.CurrentFolder();
        }
    }
    void ShowDrive() override { shownDriveRow = drives_.RowOfDrive(); }
    void CloseDialog() override { ++closes; }

    std::vector<int> failures;
    unsigned shownVersion = 0;
    std::string shownFolder;
    // No row has this number, so a later 0 proves that ShowDrive ran.
    int shownDriveRow = -2;
    int closes = 0;

  private:
    forms::FolderList& folders_;
    forms::DriveSelector& drives_;
};

class SaveLocationFormTest : public testing::Test {
  protected:
    // The fixture's members are already built when this runs, but Create is called later, in the
    // test body, and so finds these folders and "work" as the working folder. The working folder
    // belongs to the whole process, hence it is set anew for each test.
    void SetUp() override {
        for (const char* folder : {"prog", "work", "pages/day", "other/inner"})
            dir_.Make(folder);
        platform::ChangeWorkingFolder(dir_ / "work");
    }

    std::string Settings() const { return dir_ / "prog/tavro.ini"; }

    // Members are initialised in the order they are declared, and those below use the ones above:
    // the drives need the folder's path, the list and the selector need the context, and the form
    // needs them all. Moving one up would hand it an object that is not built yet.
    formstest::TestFolder dir_;
    // The root of the folder's drive, and "other" below the folder, stand for two drives.
    std::string root_ = forms::PathElements(dir_.Path(), PathRules::Native()).front();
    // A path below "other" lies under both entries, as the root is the start of every path here.
    std::vector<platform::Drive> drives_{{root_}, {dir_ / "other"}};
    int driveReads_ = 0;  // each read of the list asks the system for every drive's label
    platform::ProgramContext context_{dir_ / "prog", [] { return platform::LocalDateTime{}; },
                                      [this] {
                                          // The lambda reads the members through the fixture at
                                          // each call, so the count covers every read made through
                                          // the context, whoever asks.
                                          ++driveReads_;
                                          return drives_;
                                      }};
    forms::FolderList folders_{context_.drives, forms::Utf8ToUtf16};
    forms::DriveSelector drives{context_.drives, forms::Utf8ToUtf16};
    FakeDialog dialog_{folders_, drives};
    forms::SaveLocationForm form_{dialog_, context_, Settings(), folders_, drives};
};

TEST_F(SaveLocationFormTest, CreationOpensTheSettingsFilesFirstLine) {
    // Both lines name folders that exist, so landing in "pages" shows that the first one was used.
    WriteBytes(Settings(), (dir_ / "pages") + "\r\n" + (dir_ / "other") + "\r\n");
    form_.Create();
    EXPECT_TRUE(dialog_.failures.empty());
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "pages");
    EXPECT_EQ(dialog_.shownFolder, dir_ / "pages");
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "pages");
    EXPECT_EQ(drives.Drive(), root_);
    EXPECT_FALSE(formstest::Exists(dir_ / "prog/other"));
}

// The drives are read from the system once for each folder the list comes to stand at, not
// each time the list's drive is asked for.
TEST_F(SaveLocationFormTest, TheDrivesAreReadOncePerFolderTheListStandsAt) {
    WriteBytes(Settings(), (dir_ / "pages") + "\r\n");
    form_.Create();  // the working folder, then the start folder
    EXPECT_EQ(drives.Drive(), root_);
    // One read for "work" and one for "pages"; the Drive call just above adds none. Opening "day"
    // then makes it three.
    EXPECT_EQ(driveReads_, 2);
    // The row after the current folder's holds its first subfolder, and "pages" has only "day".
    form_.OpenRow(folders_.CurrentRow() + 1);  // "day"
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "pages/day");
    EXPECT_EQ(driveReads_, 3);
}

// A missing file and an empty first line differ: here the list moves to "prog", while an empty
// line leaves it at "work".
TEST_F(SaveLocationFormTest, WithoutSettingsTheProgramsFolderIsOpenedAndNothingWritten) {
    form_.Create();
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "prog");
    EXPECT_FALSE(formstest::Exists(Settings()));
}

TEST_F(SaveLocationFormTest, AStartFolderThatIsGoneIsReportedOnceAndTheListStaysAtWork) {
    WriteBytes(Settings(), (dir_ / "gone") + "\r\n");
    form_.Create();
    EXPECT_EQ(dialog_.failures, std::vector<int>{formstest::kMissingFolder});
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "work");
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "work");
    // Showing the form must not try the missing folder again, so the count of failures stays at
    // one.
    form_.Showing();
    EXPECT_EQ(dialog_.shownFolder, dir_ / "work");
    EXPECT_EQ(dialog_.failures.size(), 1u);
    // Confirming writes the folder the list stayed at.
    form_.Confirm();
    EXPECT_EQ(ReadBytes(Settings()), (dir_ / "work") + "\r\n");
    EXPECT_EQ(dialog_.closes, 1);
}

TEST_F(SaveLocationFormTest, AnEmptyFirstLineLeavesTheListAtTheWorkingFolderSilently) {
    WriteBytes(Settings(), "\r\n");
    form_.Create();
    EXPECT_TRUE(dialog_.failures.empty());
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "work");
}

TEST_F(SaveLocationFormTest, ConfirmWritesTheOpenedFolderNotTheSelectedRow) {
    WriteBytes(Settings(), (dir_ / "pages") + "\r\n");
    form_.Create();
    form_.OpenRow(folders_.CurrentRow() + 1);  // "day"
    EXPECT_EQ(dialog_.shownFolder, dir_ / "pages/day");
    form_.Confirm();
    EXPECT_EQ(ReadBytes(Settings()), (dir_ / "pages/day") + "\r\n");
    EXPECT_EQ(dialog_.closes, 1);
}

TEST_F(SaveLocationFormTest, AFailedConfirmKeepsTheDialogOpen) {
    form_.Create();
    // Made after Create, so that Create still finds no settings and the only failure comes from
    // the writing.
    dir_.Make("prog/tavro.ini");  // a folder where the file should be
    form_.Confirm();
    EXPECT_EQ(dialog_.failures.size(), 1u);
    EXPECT_EQ(dialog_.closes, 0);
}

#ifndef _WIN32  // Windows refuses to remove a process's working folder
TEST_F(SaveLocationFormTest, ConfirmWithoutAnyFolderWritesNothing) {
    // Removing the folder the process stands in leaves the list nowhere to fall back to when the
    // start folder is missing too.
    platform::ChangeWorkingFolder(dir_ / "other/inner");
    std::filesystem::remove(std::filesystem::path(dir_ / "other/inner"));
    WriteBytes(Settings(), (dir_ / "gone") + "\r\n");
    form_.Create();
    EXPECT_EQ(folders_.CurrentFolder(), "");
    form_.Confirm();
    // Checked after Confirm, so the two failures cover both calls. The old line still being in the
    // file shows that the empty folder was not written over it.
    EXPECT_EQ(dialog_.failures, (std::vector<int>{3, 3}));
    EXPECT_EQ(ReadBytes(Settings()), (dir_ / "gone") + "\r\n");
    EXPECT_EQ(dialog_.closes, 0);
}

#endif

TEST_F(SaveLocationFormTest, ADriveChangeOpensThatDrivesFolderUnlessTheListIsOnIt) {
    SKIP_WITHOUT_MOUNTED_DRIVES();
    WriteBytes(Settings(), (dir_ / "pages") + "\r\n");
    form_.Create();
    form_.Showing();
    ASSERT_EQ(drives.Rows().size(), 2u);
    EXPECT_EQ(dialog_.shownDriveRow, 0);
    // An equal version later proves that the rows were not even rebuilt, which comparing the
    // folder alone would not show.
    const unsigned version = folders_.RowsVersion();
    form_.DriveChanged(0);  // the list's own drive: nothing changes
    EXPECT_EQ(folders_.RowsVersion(), version);
    form_.DriveChanged(1);
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "other");
    EXPECT_EQ(dialog_.shownFolder, dir_ / "other");
    // Moves drive 1 from "other" to "other/inner", so that coming back to it below can tell a
    // remembered folder from the drive's own top folder.
    form_.OpenRow(folders_.CurrentRow() + 1);
    form_.DriveChanged(0);
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "pages");  // each drive keeps its folder
    form_.DriveChanged(1);
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "other/inner");
    EXPECT_TRUE(dialog_.failures.empty());
}

TEST_F(SaveLocationFormTest, AFailedDriveChangeKeepsThePickedDriveAndTheList) {
    SKIP_WITHOUT_MOUNTED_DRIVES();
    WriteBytes(Settings(), (dir_ / "pages") + "\r\n");
    form_.Create();
    form_.Showing();
    // Removed only after Showing, when the drive is already among the rows and can still be picked
    // as row 1.
    std::filesystem::remove_all(std::filesystem::path(dir_ / "other"));  // the medium is gone
    form_.DriveChanged(1);
    EXPECT_EQ(dialog_.failures.size(), 1u);
    // The selector and the list now disagree: one stands at "other", the other at "pages". Confirm
    // goes by the list, so "pages" is what reaches the file.
    EXPECT_EQ(drives.Drive(), dir_ / "other");
    EXPECT_EQ(folders_.CurrentFolder(), dir_ / "pages");
    EXPECT_EQ(platform::WorkingFolder(), dir_ / "pages");
    form_.Confirm();
    EXPECT_EQ(ReadBytes(Settings()), (dir_ / "pages") + "\r\n");
}

}  // namespace
