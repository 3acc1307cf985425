/*
 * Feeds literal paths to the path functions under two fixed rule sets and compares the results; no
 * test here sets up files. Byte escapes build names in which 0x5C is the second byte of a
 * double-byte character, so a function that scanned byte by byte would find a separator that is
 * not there. The last two tests cover text helpers instead: greeting, caption, UTF-8 decoding and
 * ASCII lower case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/FolderPaths.h"
#include "forms/FormText.h"

namespace {

using forms::IsAtOrUnder;
using forms::JoinName;
using forms::PathElements;
using forms::RootLength;
using forms::SeparatorCount;

const PathRules kPosix = PathRules::Posix();
const PathRules kWindows = PathRules::Windows(true);

// One folder with what both functions must give for it. The separator count takes in doubled
// separators, so it can exceed the number of names: "/a//b" has three separators but only the
// names a and b after its root.
struct PathCase {
    const char* rules;
    std::string folder;
    std::vector<std::string> elements;
    int separators;
};

TEST(FolderPaths, SplitAFolderIntoItsRootAndNames) {
    const PathCase cases[] = {
        {"posix", "/", {"/"}, 1},
        {"posix", "/home", {"/", "home"}, 1},
        {"posix", "/home/me/日記", {"/", "home", "me", "日記"}, 3},
        {"posix", "/a//b", {"/", "a", "b"}, 3},
        {"posix", "", {}, 0},
        {"windows", "C:\\", {"C:\\"}, 1},
        {"windows", "C:\\Tools", {"C:\\", "Tools"}, 1},
        {"windows", "d:\\journal\\2027", {"d:\\", "journal", "2027"}, 2},
        // 0x95 0x5C is one character: its second byte is no separator.
        {"windows", "C:\\\x95\x5C\\x", {"C:\\", "\x95\x5C", "x"}, 2},
        {"windows", "\\\\server\\share\\pages", {"\\\\server\\share\\", "pages"}, 4},
    };
    for (const PathCase& c : cases) {
        // Only the exact word posix picks kPosix; a row with any other word is checked under
        // kWindows.
        const PathRules& rules = std::string(c.rules) == "posix" ? kPosix : kWindows;
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(PathElements(c.folder, rules), c.elements);
        EXPECT_EQ(SeparatorCount(c.folder, rules), c.separators);
    }
}

// The root length is the count of bytes before the first name, its closing separator included:
// C:\x gives 3, C:x gives 2 as no separator follows the colon, and \\srv\share\x gives 2+3+1+5+1 =
// 12. A relative path has no root and gives 0.
TEST(FolderPaths, RootLengths) {
    EXPECT_EQ(RootLength("/", kPosix), 1u);
    EXPECT_EQ(RootLength("relative/x", kPosix), 0u);
    EXPECT_EQ(RootLength("C:\\x", kWindows), 3u);
    EXPECT_EQ(RootLength("C:x", kWindows), 2u);
    EXPECT_EQ(RootLength("\\x", kWindows), 1u);
    EXPECT_EQ(RootLength("\\\\srv\\share\\x", kWindows), 12u);
}

TEST(FolderPaths, JoinNoSecondSeparatorAfterARoot) {
    EXPECT_EQ(JoinName("/", "home", kPosix), "/home");
    EXPECT_EQ(JoinName("/home", "me", kPosix), "/home/me");
    EXPECT_EQ(JoinName("C:\\", "Tools", kWindows), "C:\\Tools");
    EXPECT_EQ(JoinName("C:\\Tools", "bin", kWindows), "C:\\Tools\\bin");
    // A folder whose last character ends in 0x5C still gets its separator.
    EXPECT_EQ(JoinName("C:\\\x95\x5C", "x", kWindows), "C:\\\x95\x5C\\x");
    // So does a share root whose name ends in one.
    EXPECT_EQ(JoinName("\\\\srv\\\x95\x5C", "x", kWindows), "\\\\srv\\\x95\x5C\\x");
}

TEST(FolderPaths, AtOrUnderTakesWholeNames) {
    const struct {
        // A reference is enough here, as both rule sets are namespace constants that outlive the
        // table.
        const PathRules& rules;
        const char* path;
        const char* folder;
        bool expected;
    } cases[] = {
        {kPosix, "/mnt/usb", "/mnt", true},
        {kPosix, "/mnt", "/mnt", true},
        {kPosix, "/mntx", "/mnt", false},
        {kPosix, "/anything", "/", true},
        {kPosix, "/MNT/usb", "/mnt", false},
        {kPosix, "/mnt", "/mnt/usb", false},
        {kPosix, "/", "", false},
        {kWindows, "c:\\pages", "C:\\", true},
        {kWindows, "C:\\", "C:\\", true},
        {kWindows, "D:\\pages", "C:\\", false},
        {kWindows, "c:\\Pages\\x", "C:\\pages", true},
        // 0x95 0x5C (表) ends in no separator: 表示 is not inside 表.
        {kWindows, "C:\\\x95\x5C\x8E\xA6", "C:\\\x95\x5C", false},
        {kWindows, "C:\\\x95\x5C\\x", "C:\\\x95\x5C", true},
        // A second byte is no letter: 0x83 0x41 (ア) and 0x83 0x61 (ャ) are two characters.
        {kWindows, "C:\\\x83\x61", "C:\\\x83\x41", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAtOrUnder(c.path, c.folder, c.rules), c.expected)
            << c.path << " under " << c.folder;
}

TEST(FolderPaths, DriveNames) {
    EXPECT_EQ(forms::DriveName("/media/USB", kPosix), "/media/USB");
    // Under the Windows rules the drive loses its separator and goes to lower case; the Posix path
    // above comes back unchanged.
    EXPECT_EQ(forms::DriveName("C:\\", kWindows), "c:");
    EXPECT_EQ(forms::DriveName("a:\\", kWindows), "a:");
}

TEST(FolderPaths, LastSeparatorPassesOverDoubleByteCharacters) {
    EXPECT_EQ(forms::LastSeparator("/a/b", kPosix), 2u);
    EXPECT_EQ(forms::LastSeparator("name", kPosix), std::string::npos);
    EXPECT_EQ(forms::LastSeparator("C:\\a\\\x95\x5C", kWindows), 4u);
    // With no backslash in the text, the drive's colon counts as the last separator.
    EXPECT_EQ(forms::LastSeparator("C:*.txt", kWindows), 1u);
}

TEST(FormText, GreetingAndCaption) {
    // Month and day come without padding zeros, and the year is left out.
    EXPECT_EQ(forms::Greeting({2027, 1, 5}), u"今日は1月5日です。");
    EXPECT_EQ(forms::Greeting({2026, 12, 25}), u"今日は12月25日です。");
    EXPECT_EQ(forms::MainCaption(u"2027/01/05"), u"Tavro for Windows98 - 2027/01/05");
}

TEST(FormText, Utf8AndLowerCase) {
    EXPECT_EQ(forms::Utf8ToUtf16("A日記\xF0\x9F\x93\x93"), u"A日記\U0001F4D3");
    // Broken bytes are marked one by one, and the text after them reads right.
    EXPECT_EQ(forms::Utf8ToUtf16("a\xE6\x97z\xFF"), u"a\uFFFD\uFFFDz\uFFFD");
    EXPECT_EQ(forms::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // an overlong "/"
    // Only A to C change here; Ä and the full-width letters stay as they are.
    EXPECT_EQ(forms::AsciiLower(u"ABC Äx 日記ＡＢ"), u"abc Äx 日記ＡＢ");
}

}  // namespace
