/*
 * Checks listing, sorting and comparing folder names, the volume's case flags, and telling files
 * from folders. Tests that need the disk build their own TempFolder, so they do not depend on one
 * another. Names written as \x bytes are Shift-JIS, and their expectations need 932 as the ANSI
 * code page. Failures are caught through Attempt and compared by system code.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "tests/support/Outcome.h"
#include "tests/support/WindowsTestSupport.h"

using testsupport::Attempt;
using testsupport::MakeFolder;
using testsupport::SetAttributes;
using testsupport::TempFolder;
using testsupport::WideFromAnsi;
using testsupport::WriteBytes;

namespace {

TEST(WindowsFoldersTest, ListsSubfoldersLeavingOutHiddenAndSystemOnes) {
    TempFolder root;
    // The names are created out of order, so the sorted result below cannot come from the order of
    // creation.
    for (const char* name : {"gamma", "alpha", "Beta", "hidden", "system", "both", "\x95\x5c"})
        MakeFolder(root / name);
    WriteBytes(root / "file.txt", "x");
    SetAttributes(root / "hidden", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(root / "system", FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(root / "both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(root / "alpha", FILE_ATTRIBUTE_READONLY);  // read-only folders are listed

    // In the user's order, letter case aside. "\x95\x5c" (表) is a Shift-JIS character whose
    // second byte is a backslash.
    EXPECT_EQ(platform::VisibleSubfolders(root.Path()),
              (std::vector<std::string>{"alpha", "Beta", "gamma", "\x95\x5c"}));
    // Windows refuses to remove a read-only folder, so the attribute is cleared before root goes
    // out of scope.
    SetAttributes(root / "alpha", FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFoldersTest, SortsNamesInTheUsersOrderWithoutRegardToCase) {
    // Case is set aside first and bytes settle the ties: "delta" comes before "Delta" in the
    // input, but D (44) is lower than d (64), so "Delta" leads. "Beta" precedes "beta2" because it
    // is the shorter name, not because of its capital.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    } cases[] = {
        // Names that differ only in case keep their byte order.
        {{"gamma", "Zeta", "beta2", "delta", "Beta", "Delta", "alpha"},
         {"alpha", "Beta", "beta2", "Delta", "delta", "gamma", "Zeta"}},
        // Full-width letters are letters too: "\x82\x60" is Ａ, "\x82\x81" ａ, "\x82\x61" Ｂ.
        {{"\x82\x61", "\x82\x81", "\x82\x60"}, {"\x82\x60", "\x82\x81", "\x82\x61"}},
        {{"one"}, {"one"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names = c.names;
        platform::SortNamesForUser(names);
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(WindowsFoldersTest, ComparesNamesAsTheFileSystemDoes) {
    // Case must be folded by character, not by byte. The second bytes of Ａ and ａ, 60 and 81, are
    // 21 hex apart, not the 20 that separates ASCII letters. 95 5C and 95 5D differ in the second
    // byte alone and are different characters.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Journal", "journal", true},   {"\x82\x60", "\x82\x81", true},  // Ａ and ａ
        {"\x95\x5c", "\x95\x5c", true}, {"\x95\x5c", "\x95\x5d", false},
        {"alpha", "alpha2", false},     {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// wine's C: is a folder of the Linux file system, shown as a Windows volume would be.
TEST(WindowsFoldersTest, TheVolumesCaseFlagsAreTheSystems) {
    TempFolder root;
    const platform::CaseFlags flags = platform::VolumeCaseFlags(root.Path());
    DWORD systemFlags = 0;
    // GetVolumeInformationW wants the root of a volume with its trailing backslash, so the first
    // three characters of the path, such as "C:\", are passed.
    ASSERT_TRUE(::GetVolumeInformationW(WideFromAnsi(root.Path().substr(0, 3)).c_str(), nullptr, 0,
                                        nullptr, nullptr, &systemFlags, nullptr, 0));
    EXPECT_EQ(flags.casePreserved, (systemFlags & FILE_CASE_PRESERVED_NAMES) != 0);
    EXPECT_EQ(flags.caseSensitive, (systemFlags & FILE_CASE_SENSITIVE_SEARCH) != 0);
    EXPECT_TRUE(flags.casePreserved);
    // Nothing to ask: an ordinary volume's flags.
    EXPECT_EQ(platform::VolumeCaseFlags("Q:\\no\\such\\drive"), platform::CaseFlags{});
}

TEST(WindowsFoldersTest, ListingFailuresCarryTheSystemsCode) {
    TempFolder root;
    WriteBytes(root / "file.txt", "x");
    // A missing folder gives 3, path not found, whether its last part or a parent is absent; it is
    // not reported as 2, file not found.
    const struct {
        std::string folder;
        int code;
    } cases[] = {
        {root / "missing", 3},
        {root / "missing\\deeper", 3},
    };
    for (const auto& c : cases) {
        const auto outcome = Attempt([&] { platform::VisibleSubfolders(c.folder); });
        EXPECT_TRUE(outcome.failed) << c.folder;
        EXPECT_EQ(outcome.code, c.code) << c.folder;
    }
}

// The two questions are not opposites: a missing name is neither a file nor a folder, so both must
// answer false for it.
TEST(WindowsFoldersTest, TellsFilesFromFolders) {
    TempFolder root;
    MakeFolder(root / "folder");
    WriteBytes(root / "file.txt", "x");
    EXPECT_TRUE(platform::NamesExistingFile(root / "file.txt"));
    EXPECT_FALSE(platform::NamesExistingFile(root / "folder"));
    EXPECT_FALSE(platform::NamesExistingFile(root / "missing"));
    EXPECT_TRUE(platform::NamesExistingFolder(root / "folder"));
    // A drive root has no name of its own after the backslash, yet it must count as a folder.
    EXPECT_TRUE(platform::NamesExistingFolder(root.Path().substr(0, 3)));  // "C:\"
    EXPECT_FALSE(platform::NamesExistingFolder(root / "file.txt"));
    EXPECT_FALSE(platform::NamesExistingFolder(root / "missing"));
}

}  // namespace
