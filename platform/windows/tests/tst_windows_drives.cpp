/*
 * Compares the drive list and the short date with what Windows itself answers, so the expectations
 * follow the machine the tests run on. The drive test walks SystemDrives() and asks for the type
 * and label of each root. The date test formats the same days through GetDateFormatW, then changes
 * the user's format for a moment to show that ShortDate keeps the one it began with.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Mounts.h"
#include "tests/support/WindowsTestSupport.h"

using platform::Drive;
using platform::DriveKind;
using testsupport::AnsiFromWide;

namespace {

// wine gives C: (the prefix's drive_c) and Z: (the Linux root), both fixed. (A label set while
// wine runs is not seen until its mount manager starts again, so no label of our own is tried.)
TEST(WindowsDrivesTest, ListsThePresentDrivesInLetterOrderWithTheirLabels) {
    const std::vector<Drive> drives = platform::SystemDrives();
    ASSERT_FALSE(drives.empty());
    const DWORD present = ::GetLogicalDrives();
    std::string letters;
    for (const Drive& drive : drives) {
        ASSERT_EQ(drive.root.size(), 3u) << drive.root;
        EXPECT_EQ(drive.root.substr(1), ":\\") << drive.root;
        // Bit 0 of the mask stands for A:, so C: is tested with 1 << 2.
        EXPECT_NE(present & (1u << (drive.root[0] - 'A')), 0u) << drive.root;
        letters += drive.root[0];
        // Widening byte by byte is enough here: the root was just checked to be three characters
        // ending in a colon and a backslash.
        const std::wstring root(drive.root.begin(), drive.root.end());
        wchar_t label[MAX_PATH + 1] = {};
        switch (::GetDriveTypeW(root.c_str())) {
            case DRIVE_FIXED:
                EXPECT_EQ(drive.kind, DriveKind::Fixed) << drive.root;
                ::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                        nullptr, nullptr, 0);
                EXPECT_EQ(drive.label, AnsiFromWide(label)) << drive.root;
                break;
            case DRIVE_REMOVABLE:
                EXPECT_EQ(drive.kind, DriveKind::Removable) << drive.root;
                EXPECT_EQ(drive.label, "") << drive.root;
                break;
            default:
                break;
        }
    }
    EXPECT_NE(letters.find('C'), std::string::npos) << letters;
    // Strictly rising letters rule out a drive listed twice as well as a wrong order.
    for (std::size_t i = 1; i < letters.size(); ++i)
        EXPECT_LT(letters[i - 1], letters[i]) << letters;
}

// The length returned counts the closing null, so a ten-character date comes back as 11 and 10 are
// kept. A failed call returns 0 and gives an empty text.
std::u16string SystemShortDate(WORD year, WORD month, WORD day) {
    const SYSTEMTIME date{year, month, 0, day, 12, 0, 0, 0};
    wchar_t text[256] = {};
    const int length =
        ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, text, 256);
    return std::u16string(text, text + (length > 0 ? length - 1 : 0));
}

// The user's format as it stood at the first call, for the whole run.
TEST(WindowsClockTest, ShortDateIsTheUsersFormatOfTheFirstCall) {
    // This call has to come before the format is changed below, or ShortDate could take up the
    // changed one.
    const std::u16string first = platform::ShortDate({2027, 1, 4, 22, 30, 0});
    EXPECT_EQ(first, SystemShortDate(2027, 1, 4));
    EXPECT_NE(first.find(u"2027"), std::u16string::npos);
    EXPECT_EQ(platform::ShortDate({1999, 12, 31, 0, 0, 0}), SystemShortDate(1999, 12, 31));

    wchar_t saved[128] = {};
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, saved, 128), 0);
    if (!::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, L"dd.MM.yy"))
        GTEST_SKIP() << "cannot change the user's short date format here";
    // The setting belongs to the user and outlives the process, so it is put back right after this
    // one reading, before anything is checked.
    const std::u16string changed = SystemShortDate(2027, 1, 4);
    ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, saved);
    EXPECT_EQ(changed, u"04.01.27");  // the change took
    EXPECT_EQ(platform::ShortDate({2027, 1, 4, 0, 0, 0}), first);
}

}  // namespace
