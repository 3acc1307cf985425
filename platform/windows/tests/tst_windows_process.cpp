/*
 * Tests the platform layer's executable path and working folder against the real Windows process
 * and file system. The working folder is state of the whole process, so both folder tests note it
 * first, move about inside a temporary folder and go back at the end. Each step starts from the
 * folder the one before it left current, so their order matters.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Process.h"
#include "tests/support/Outcome.h"
#include "tests/support/WindowsTestSupport.h"

using testsupport::Attempt;
using testsupport::MakeFolder;
using testsupport::TempFolder;
using testsupport::WideFromAnsi;

namespace {

TEST(WindowsProcessTest, ExecutablePathIsTheProgramsFullPath) {
    const std::string path = platform::ExecutablePath();
    // Stops the test here on a short path, since substr(1, 2) throws on an empty string.
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_TRUE(path.ends_with("\\tst_windows_process.exe")) << path;
    const DWORD attributes = ::GetFileAttributesW(WideFromAnsi(path).c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
}

// The working folder is kept per drive: "C:" alone goes back to the folder last made current
// on C:, not to its root.
TEST(WindowsProcessTest, WorkingFolderIsKeptPerDrive) {
    const std::string start = platform::WorkingFolder();
    TempFolder root;
    MakeFolder(root / "inner");
    platform::ChangeWorkingFolder(root / "inner");
    EXPECT_EQ(platform::WorkingFolder(), root / "inner");

    const std::string drive = root.Path().substr(0, 2);  // "C:"
    platform::ChangeWorkingFolder(drive + "\\");
    EXPECT_EQ(platform::WorkingFolder(), drive + "\\");
    platform::ChangeWorkingFolder(root / "inner");
    platform::ChangeWorkingFolder("..");
    EXPECT_EQ(platform::WorkingFolder(), root.Path());
    // The bare "C:" must stay in the folder that ".." reached; a change to the drive's root would
    // give "C:\" instead.
    platform::ChangeWorkingFolder(drive);
    EXPECT_EQ(platform::WorkingFolder(), root.Path());

    // Windows tells two cases apart: 2 when just the last part of the path is missing, 3 when a
    // folder before it is.
    const struct {
        std::string folder;
        int code;
    } failures[] = {
        {root / "gone", 2},
        {root / "gone\\deeper", 3},
    };
    for (const auto& f : failures) {
        const auto outcome = Attempt([&] { platform::ChangeWorkingFolder(f.folder); });
        EXPECT_TRUE(outcome.failed) << f.folder;
        EXPECT_EQ(outcome.code, f.code) << f.folder;
        // A refused change must leave the current folder as it was.
        EXPECT_EQ(platform::WorkingFolder(), root.Path());
    }
    platform::ChangeWorkingFolder(start);
    EXPECT_EQ(platform::WorkingFolder(), start);
}

TEST(WindowsProcessTest, EachDriveKeepsItsOwnWorkingFolder) {
    const std::string start = platform::WorkingFolder();
    TempFolder root;
    MakeFolder(root / "inner");
    const std::string drive = root.Path().substr(0, 3);  // "C:\"
    platform::ChangeWorkingFolder(root / "inner");
    EXPECT_EQ(platform::DriveWorkingFolder(drive), root / "inner");
    // wine's Z: is the Linux root; nothing has been made current there.
    platform::ChangeWorkingFolder("Z:\\tmp");
    EXPECT_EQ(platform::WorkingFolder(), "Z:\\tmp");
    EXPECT_EQ(platform::DriveWorkingFolder(drive), root / "inner");
    // Cut to "C:", the name leads from Z: back to inner; with its backslash it would mean the
    // root.
    platform::ChangeWorkingFolder(drive.substr(0, 2));
    EXPECT_EQ(platform::WorkingFolder(), root / "inner");
    EXPECT_EQ(platform::DriveWorkingFolder("Z:\\"), "Z:\\tmp");
    EXPECT_EQ(platform::DriveWorkingFolder("Y:\\"), "Y:\\");  // never visited: its root
    platform::ChangeWorkingFolder(start);
}

}  // namespace
