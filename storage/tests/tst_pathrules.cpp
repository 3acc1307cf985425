/*
 * Checks how a path is cut down to its folder and how a file name is put onto a folder, under
 * POSIX rules, Windows rules and Windows rules for Shift-JIS text. Each test walks a table whose
 * rows name their rules by enum value; Make turns that value into a PathRules and NameOf puts it
 * into the failure trace. Results and expected texts are compared in their Printable form. After
 * its table each test also calls its function without rules and expects POSIX results.
 */
#include "storage/PathRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using testsupport::Printable;

namespace {

enum class Rules { Posix, Windows, WindowsShiftJis };

PathRules Make(Rules rules) {
    switch (rules) {
        case Rules::Posix:
            return PathRules::Posix();
        case Rules::Windows:
            return PathRules::Windows(false);
        case Rules::WindowsShiftJis:
            return PathRules::Windows(true);
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of a function that must return something.
    return PathRules::Posix();
}

const char* NameOf(Rules rules) {
    return rules == Rules::Posix ? "POSIX" : rules == Rules::Windows ? "Windows" : "Windows SJIS";
}

// 0x95 0x5C is one Shift-JIS character whose second byte is the backslash.
TEST(PathRulesTest, FolderPart) {
    // The folder ends before the last separator, but that separator stays when it is the first
    // byte or, under Windows rules, when it follows a drive's colon or another separator: "/tavro"
    // gives "/" and "C:\journal.exe" gives "C:\". With no separator the folder is empty, except
    // that Windows rules keep a drive, so "C:journal.exe" gives "C:".
    const struct {
        Rules rules;
        std::string path;
        std::string folder;
    } cases[] = {
        {Rules::Posix, "/usr/lib/tavro/tavro", "/usr/lib/tavro"},
        {Rules::Posix, "/tavro", "/"},
        {Rules::Posix, "tavro", ""},
        {Rules::Posix, "", ""},
        {Rules::Posix, "/", "/"},
        {Rules::Posix, "lib/tavro", "lib"},
        {Rules::Posix, "/usr/lib/", "/usr/lib"},
        {Rules::Posix, "/a:b/c", "/a:b"},
        {Rules::Posix, "C:\\Tools\\journal.exe", ""},
        {Rules::Posix, "C:journal.exe", ""},
        {Rules::Posix, "/d/\x95\x5C/x", "/d/\x95\x5C"},

        {Rules::Windows, "C:\\Tools\\journal.exe", "C:\\Tools"},
        {Rules::Windows, "C:\\journal.exe", "C:\\"},
        {Rules::Windows, "C:journal.exe", "C:"},
        {Rules::Windows, "journal.exe", ""},
        {Rules::Windows, "", ""},
        {Rules::Windows, "C:\\", "C:\\"},
        {Rules::Windows, "C:\\Tools\\", "C:\\Tools"},
        {Rules::Windows, "C:\\a\\b\\c.txt", "C:\\a\\b"},
        {Rules::Windows, "D:a\\b", "D:a"},
        {Rules::Windows, "\\journal.exe", "\\"},
        {Rules::Windows, "\\\\server\\share\\journal.exe", "\\\\server\\share"},
        {Rules::Windows, "/usr/lib/x", ""},
        // Without Shift-JIS every 0x5C byte is a separator.
        {Rules::Windows, "C:\\Tools\\\x95\x5Cjournal.exe", "C:\\Tools\\\x95"},
        {Rules::Windows, "C:\\\x95\x5C\\journal.exe", "C:\\\x95\x5C\\"},

        {Rules::WindowsShiftJis, "C:\\Tools\\journal.exe", "C:\\Tools"},
        {Rules::WindowsShiftJis, "C:\\journal.exe", "C:\\"},
        {Rules::WindowsShiftJis, "C:journal.exe", "C:"},
        {Rules::WindowsShiftJis, "C:\\Tools\\\x95\x5Cjournal.exe", "C:\\Tools"},
        {Rules::WindowsShiftJis, "C:\\Tools\\\x95\x5C", "C:\\Tools"},
        {Rules::WindowsShiftJis, "C:\\\x95\x5C\\journal.exe", "C:\\\x95\x5C"},
        {Rules::WindowsShiftJis, "C:\\\x95\x5Cjournal.exe", "C:\\"},
        {Rules::WindowsShiftJis, "\xE0\x5Cjournal.exe", ""},
        // Two lead-range bytes are one character, so the 0x5C after them is a separator.
        {Rules::WindowsShiftJis, "C:\\\x95\x95\x5Cx.exe", "C:\\\x95\x95"},
        // 0xA0 cannot begin a character.
        {Rules::WindowsShiftJis, "C:\\\xA0\x5Cx.exe", "C:\\\xA0"},
        // The first byte is never a second byte.
        {Rules::WindowsShiftJis, "\x5Cjournal.exe", "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.rules)) + " \"" + Printable(c.path) + "\"");
        EXPECT_EQ(Printable(FolderPart(c.path, Make(c.rules))), Printable(c.folder));
    }
    EXPECT_EQ(FolderPart("/usr/lib/tavro/tavro"), "/usr/lib/tavro");
    EXPECT_EQ(FolderPart("/tavro"), "/");
}

TEST(PathRulesTest, JoinFolder) {
    // One separator goes between folder and name unless the folder already ends in one. Under
    // Shift-JIS rules a final 0x5C counts as one only if it is not the second byte of a character:
    // after a single 0x95 another backslash is added, after 0x95 0x95 none is.
    const struct {
        Rules rules;
        std::string folder;
        std::string joined;  // with the name "n.txt"
    } cases[] = {
        {Rules::Posix, "/", "/n.txt"},
        {Rules::Posix, "/usr/lib/tavro", "/usr/lib/tavro/n.txt"},
        {Rules::Posix, "/usr/lib/tavro/", "/usr/lib/tavro/n.txt"},
        {Rules::Posix, "", "/n.txt"},
        {Rules::Posix, "abc", "abc/n.txt"},
        {Rules::Posix, "ab", "ab/n.txt"},
        {Rules::Posix, "C:\\", "C:\\/n.txt"},

        {Rules::Windows, "C:\\", "C:\\n.txt"},
        {Rules::Windows, "C:\\Tools", "C:\\Tools\\n.txt"},
        {Rules::Windows, "C:\\Tools\\", "C:\\Tools\\n.txt"},
        {Rules::Windows, "abc", "abc\\n.txt"},
        {Rules::Windows, "", "\\n.txt"},
        {Rules::Windows, "\\\\server\\share", "\\\\server\\share\\n.txt"},
        {Rules::Windows, "C:\\\x95\x5C", "C:\\\x95\x5Cn.txt"},
        // Only a backslash at the end saves one; a drive alone gets it.
        {Rules::Windows, "C:", "C:\\n.txt"},

        {Rules::WindowsShiftJis, "C:\\", "C:\\n.txt"},
        {Rules::WindowsShiftJis, "C:", "C:\\n.txt"},
        {Rules::WindowsShiftJis, "abc", "abc\\n.txt"},
        {Rules::WindowsShiftJis, "C:\\\x95\x5C", "C:\\\x95\x5C\\n.txt"},
        {Rules::WindowsShiftJis, "C:\\\x95\x95\\", "C:\\\x95\x95\\n.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.rules)) + " \"" + Printable(c.folder) + "\"");
        EXPECT_EQ(Printable(JoinFolder(c.folder, "n.txt", Make(c.rules))), Printable(c.joined));
    }
    EXPECT_EQ(JoinFolder("/usr/lib/tavro", "tavro.ini"), "/usr/lib/tavro/tavro.ini");
    // Joining does not undo FolderPart for a bare name: "tavro" has the folder "", but joining ""
    // with a name gives a path from the root.
    EXPECT_EQ(JoinFolder("", "tavro.ini"), "/tavro.ini");
}

}  // namespace
