/*
 * Checks the text and picture a drive gets in a list, then the selector that holds such rows, all
 * with made-up drives in place of the machine's own. The first two tests call free functions on
 * one drive or kind at a time. The last hands DriveSelector a lambda that counts its calls, so it
 * can tell when the drives are read as well as what the rows hold. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/DriveSelector.h"
#include "forms/FormText.h"

namespace {

using forms::DriveRowText;
using forms::DriveSelector;
using forms::Picture;
using platform::Drive;
using platform::DriveKind;

TEST(DriveRows, TextsFollowTheKindOfDrive) {
    const PathRules posix = PathRules::Posix();
    const PathRules windows = PathRules::Windows(false);
    const struct {
        Drive drive;
        // A reference, so posix and windows must be named objects that outlive the table.
        const PathRules& rules;
        std::u16string text;
    } cases[] = {
        {{"/", DriveKind::Fixed, "System", ""}, posix, u"/ [system]"},
        {{"/home", DriveKind::Fixed, "", ""}, posix, u"/home []"},
        {{"/mnt/Big Disk", DriveKind::Fixed, "日本DATA", ""}, posix, u"/mnt/Big Disk [日本data]"},
        // A removable drive's label is never shown, even when known.
        {{"/media/usb", DriveKind::Removable, "STICK", ""}, posix, u"/media/usb"},
        {{"/media/cd", DriveKind::CdRom, "Holiday CD", ""}, posix, u"/media/cd [holiday cd]"},
        {{"/mnt/ram", DriveKind::RamDisk, "", ""}, posix, u"/mnt/ram []"},
        {{"/mnt/nfs", DriveKind::Network, "Label", "Server:/Export"},
         posix,
         u"/mnt/nfs server:/export"},
        {{"/mnt/nfs", DriveKind::Network, "Label", ""}, posix, u"/mnt/nfs [label]"},
        {{"C:\\", DriveKind::Fixed, "WINDOWS", ""}, windows, u"c: [windows]"},
        {{"A:\\", DriveKind::Removable, "", ""}, windows, u"a:"},
        {{"Z:\\", DriveKind::Network, "", "\\\\FileServer\\Public"},
         windows,
         u"z: \\\\fileserver\\public"},
        {{"Q:\\", DriveKind::CdRom, "", ""}, windows, u"q: []"},
        {{"R:\\", DriveKind::Fixed, "A&B", ""}, windows, u"r: [a&b]"},
    };
    for (const auto& c : cases) {
        // Two cases have the root /mnt/nfs, with and without a share, so for those the trace alone
        // does not tell which one failed.
        SCOPED_TRACE(c.drive.root);
        EXPECT_EQ(DriveRowText(c.drive, forms::Utf8ToUtf16, c.rules), c.text);
    }
}

TEST(DriveRows, PicturesFollowTheKindOfDrive) {
    EXPECT_EQ(forms::DrivePicture(DriveKind::Removable), Picture::Floppy);
    EXPECT_EQ(forms::DrivePicture(DriveKind::Fixed), Picture::HardDisk);
    EXPECT_EQ(forms::DrivePicture(DriveKind::CdRom), Picture::CdRom);
    EXPECT_EQ(forms::DrivePicture(DriveKind::RamDisk), Picture::RamDisk);
    EXPECT_EQ(forms::DrivePicture(DriveKind::Network), Picture::Network);
    EXPECT_STREQ(forms::PictureName(Picture::HardDisk), "HARD");
    EXPECT_STREQ(forms::PictureName(Picture::RamDisk), "RAM");
    EXPECT_STREQ(forms::PictureName(Picture::CurrentFolder), "CURRENTFOLDER");
}

TEST(DriveSelectorTest, BuildsItsRowsOnceAndSelectsTheDrivesRow) {
    // Declared before the selector because the lambda captures both by reference; a drive pushed
    // later would show up in any second read.
    std::vector<Drive> drives = {{"/", DriveKind::Fixed, "System", ""},
                                 {"/media/usb", DriveKind::Removable, "", ""}};
    int reads = 0;
    DriveSelector selector(
        [&] {
            ++reads;
            return drives;
        },
        forms::Utf8ToUtf16, PathRules::Posix());
    // A drive can be set before there are rows; the row is looked up when asked for, so the same
    // drive gives -1 here and 1 once the rows are built.
    selector.SetDrive("/media/usb");
    EXPECT_EQ(selector.RowOfDrive(), -1);  // no rows before the first showing
    EXPECT_EQ(reads, 0);
    selector.BuildRows();
    ASSERT_EQ(selector.Rows().size(), 2u);
    EXPECT_EQ(selector.Rows()[1], (forms::DriveRow{u"/media/usb", Picture::Floppy, "/media/usb"}));
    EXPECT_EQ(selector.RowOfDrive(), 1);
    // A drive that comes later is not offered, and nothing is read again.
    drives.push_back({"/mnt/new", DriveKind::Fixed, "", ""});
    selector.BuildRows();
    EXPECT_EQ(selector.Rows().size(), 2u);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(selector.SelectRow(0));
    EXPECT_EQ(selector.Drive(), "/");
    // One past the last of the two rows. It would be /mnt/new had the second BuildRows read the
    // drives again.
    EXPECT_FALSE(selector.SelectRow(2));
    EXPECT_FALSE(selector.SelectRow(-1));
    EXPECT_EQ(selector.Drive(), "/");
    // A drive without a row gives -1 again, rather than the row selected before.
    selector.SetDrive("/elsewhere");
    EXPECT_EQ(selector.RowOfDrive(), -1);
}

}  // namespace
