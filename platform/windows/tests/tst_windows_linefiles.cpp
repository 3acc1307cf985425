// Text line files and the journal store over the Windows file system, under wine: the sharing
// rules, the system's error numbers, the replace that keeps the old page whole, the page's
// attributes, and every step of a save made to fail through the file seam.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "storage/JournalStore.h"
#include "storage/LineFile.h"
#include "storage/PathRules.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Outcome.h"
#include "tests/support/WindowsTestSupport.h"

using platform::FileCall;
using testsupport::Attempt;
using testsupport::AttributesOf;
using testsupport::ExpectedMessage;
using testsupport::FaultyFileSystem;
using testsupport::HeldOpen;
using testsupport::MakeFolder;
using testsupport::ReadBytes;
using testsupport::SetAttributes;
using testsupport::TempFolder;
using testsupport::WideFromAnsi;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

Lines ReadAll(const std::string& path) {
    Lines lines;
    ReadLines(path, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Every name in a folder, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    platform::DefaultFileSystem().ListFolder(folder, &names);
    return names;
}

// Where the new content is written before it takes the page's place.
class RenameWatch : public platform::FileSystemWrapper {
  public:
    RenameWatch() : FileSystemWrapper(platform::DefaultFileSystem()) {}
    platform::Status Rename(const std::string& from, const std::string& to) override {
        renamed.push_back(from);
        return FileSystemWrapper::Rename(from, to);
    }
    std::vector<std::string> renamed;
};

TEST(WindowsLineFileTest, WritesAndReadsBytesAsTheyAre) {
    TempFolder dir;
    // A folder named with 表, whose second byte is a backslash.
    MakeFolder(dir / "\x95\x5c");
    const std::string page = dir / "\x95\x5c\\270104.txt";
    const Lines lines = {"\x93\xfa\x8b\x4c", "", "a\nb", "\x82\xa0\x82\xa2"};
    RenameWatch files;
    WriteLines(page, lines, files);
    // The temporary stood beside the page, in 表, not beside 表.
    ASSERT_EQ(files.renamed.size(), 1u);
    EXPECT_TRUE(files.renamed[0].starts_with(dir / "\x95\x5c\\.270104.txt.")) << files.renamed[0];
    EXPECT_EQ(ReadBytes(page), "\x93\xfa\x8b\x4c\r\n\r\na\nb\r\n\x82\xa0\x82\xa2\r\n");
    EXPECT_EQ(ReadAll(page), lines);
    EXPECT_EQ(Names(dir / "\x95\x5c"), std::vector<std::string>{"270104.txt"});
    WriteLines(page, {});
    EXPECT_EQ(ReadBytes(page), "");
}

TEST(WindowsLineFileTest, OpenFailuresCarryTheSystemsNumbers) {
    TempFolder dir;
    MakeFolder(dir / "folder");
    WriteBytes(dir / "page.txt", "old\r\n");
    const struct {
        std::string path;
        int readCode;
        int writeCode;
    } cases[] = {
        {dir / "missing.txt", 2, 0},      // a new file is written
        {dir / "gone\\page.txt", 3, 3},   // the folder is missing
        {dir / "folder", 5, 5},           // a folder where a file is named
        {dir / "page.txt\\x.txt", 3, 3},  // a file where a folder is named
        {"NUL", 5, -1},                   // a device: refused, with what the system says
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(LineFileExists(c.path));
        const auto read = Attempt([&] { ReadAll(c.path); });
        EXPECT_TRUE(read.failed);
        EXPECT_EQ(read.code, c.readCode);
        EXPECT_EQ(read.message, ExpectedMessage(c.readCode));
        const auto write = Attempt([&] { WriteLines(c.path, {"new"}); });
        EXPECT_EQ(write.failed, c.writeCode != 0);
        if (c.writeCode >= 0) {
            EXPECT_EQ(write.code, c.writeCode);
        }
    }
    EXPECT_FALSE(testsupport::Exists(dir / "gone"));  // no folder is made
    EXPECT_EQ(ReadBytes(dir / "missing.txt"), "new\r\n");
    EXPECT_TRUE(LineFileExists(dir / "page.txt"));
}

// Reading shares reading only; writing shares reading only. Another program's open decides. A
// page held open even by a program that shares everything cannot be replaced by a rename
// (Windows and wine refuse it with 5), and keeps its old content.
TEST(WindowsLineFileTest, FilesAreSharedAsTheProgramAlwaysSharedThem) {
    TempFolder dir;
    const std::string page = dir / "page.txt";
    WriteBytes(page, "old\r\n");
    const struct {
        const char* other;
        DWORD access;
        DWORD share;
        bool readable;
        int writeCode;
    } cases[] = {
        {"reading, sharing reading", GENERIC_READ, FILE_SHARE_READ, true, 32},
        {"reading, sharing everything", GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, 5},
        {"writing, sharing reading", GENERIC_WRITE, FILE_SHARE_READ, false, 32},
        {"reading, sharing nothing", GENERIC_READ, 0, false, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        WriteBytes(page, "old\r\n");
        testsupport::Outcome write;
        {
            const HeldOpen held(page, c.access, c.share);
            EXPECT_EQ(LineFileExists(page), c.readable);
            const auto read = Attempt([&] { ReadAll(page); });
            EXPECT_EQ(read.failed, !c.readable);
            if (!c.readable) {
                EXPECT_EQ(read.code, 32);
                EXPECT_EQ(read.message, "I/O エラー (32)");
            }
            write = Attempt([&] { WriteLines(page, {"new"}); });
        }
        EXPECT_EQ(write.code, c.writeCode);
        EXPECT_EQ(ReadBytes(page), write.failed ? "old\r\n" : "new\r\n");
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"page.txt"});  // no temporary left
}

// Windows refuses to replace a read-only file; hidden and system files are not replaced
// either. wine run by root would replace a read-only one: the refusal is the program's own.
TEST(WindowsLineFileTest, ReadOnlyHiddenAndSystemPagesAreRefused) {
    TempFolder dir;
    const std::string page = dir / "page.txt";
    for (const DWORD attribute :
         {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(attribute);
        WriteBytes(page, "old\r\n");
        SetAttributes(page, attribute);
        const auto write = Attempt([&] { WriteLines(page, {"new"}); });
        EXPECT_TRUE(write.failed);
        EXPECT_EQ(write.code, 5);
        EXPECT_EQ(write.message, ExpectedMessage(5));
        EXPECT_EQ(ReadBytes(page), "old\r\n");
        EXPECT_EQ(AttributesOf(page) & ~FILE_ATTRIBUTE_ARCHIVE, attribute);
        EXPECT_EQ(ReadAll(page), Lines{"old"});  // still read
        SetAttributes(page, FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"page.txt"});
}

// What wine keeps of a file's attributes is read-only, hidden and system alone, and no creation
// time: that the new page takes the old one's other attributes and its creation time cannot be
// seen here. What can: the temporary's own state never reaches the page.
TEST(WindowsLineFileTest, TheReplacedPageHasOrdinaryAttributes) {
    TempFolder dir;
    const std::string page = dir / "page.txt";
    WriteLines(page, {"old"});
    WriteLines(page, {"new"});
    EXPECT_EQ(ReadBytes(page), "new\r\n");
    for (const std::string& name : {page, dir / "new.txt"}) {
        WriteLines(name, {"x"});
        EXPECT_EQ(AttributesOf(name) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_DIRECTORY),
                  0u)
            << name;
    }
}

// A page path at the 259-byte limit: its temporary's longer name still goes beside it.
TEST(WindowsLineFileTest, APageAtTheLengthLimitIsReplaced) {
    TempFolder dir;
    std::string folder = dir.Path();
    while (folder.size() < 259 - 11 - 50)
        folder += "\\" + std::string(40, 'f'), MakeFolder(folder);
    folder += "\\" + std::string(259 - 11 - folder.size() - 1, 'g');
    MakeFolder(folder);
    const std::string page = folder + "\\270104.txt";
    ASSERT_EQ(page.size(), 259u);
    WriteLines(page, {"old"});
    WriteLines(page, {"new"});
    EXPECT_EQ(ReadAll(page), Lines{"new"});
    EXPECT_EQ(Names(folder), std::vector<std::string>{"270104.txt"});
}

// Each step of a save failing as the system would fail it: the number the user is shown, the
// old page whole, no temporary left, and the next save goes through.
TEST(WindowsLineFileTest, AFailedSaveKeepsTheOldPageWhole) {
    const struct {
        FileCall call;
        DWORD error;
    } cases[] = {
        {FileCall::FindTarget, ERROR_NOT_READY}, {FileCall::CreateTemporary, ERROR_DISK_FULL},
        {FileCall::Write, ERROR_DISK_FULL},      {FileCall::Write, ERROR_HANDLE_DISK_FULL},
        {FileCall::SyncFile, ERROR_WRITE_FAULT}, {FileCall::Rename, ERROR_SHARING_VIOLATION},
        {FileCall::Rename, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::FileCallName(c.call)) + " failing with " +
                     std::to_string(c.error));
        TempFolder dir;
        TempFolder state;
        const std::string page = dir / "270104.txt";
        WriteBytes(page, "old\r\n");
        FaultyFileSystem files;
        files.SetStateFolder(state.Path());
        files.Fail(c.call, static_cast<int>(c.error));
        const auto save = Attempt([&] { WriteLines(page, {"new", "page"}, files); });
        EXPECT_TRUE(files.Injected());
        EXPECT_TRUE(save.failed);
        EXPECT_EQ(save.code, static_cast<int>(c.error));
        EXPECT_EQ(save.message, ExpectedMessage(static_cast<int>(c.error)));
        EXPECT_EQ(ReadBytes(page), "old\r\n");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"270104.txt"});
        WriteLines(page, {"new", "page"}, files);
        EXPECT_EQ(ReadBytes(page), "new\r\npage\r\n");
    }
}

// A folder that refuses new files (an ACL that lets the page be written but nothing be added):
// the page is rewritten where it is, under a redo record kept in the state folder meanwhile.
TEST(WindowsLineFileTest, AFolderThatRefusesNewFilesGetsThePageRewrittenInPlace) {
    TempFolder dir;
    TempFolder state;
    const std::string page = dir / "270104.txt";
    WriteBytes(page, "old page, longer than the new\r\n");
    FaultyFileSystem files;
    files.SetStateFolder(state / "Tavro");
    files.Fail(FileCall::CreateTemporary, ERROR_ACCESS_DENIED, dir.Path());
    WriteLines(page, {"new"}, files);
    EXPECT_TRUE(files.Injected());
    EXPECT_EQ(ReadBytes(page), "new\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"270104.txt"});
    EXPECT_EQ(Names(state / "Tavro"), std::vector<std::string>{});  // the record is gone
    EXPECT_GE(files.Calls(FileCall::OpenInPlace), 1);
}

// The child of AKilledSaveLeavesTheOldPageWhole, before any test runs: saves the page that
// TAVRO_TEST_KILL_PAGE names and dies just before the step numbered TAVRO_TEST_KILL_STEP.
const bool kKilledSaveChild = [] {
    char page[MAX_PATH] = {};
    char step[16] = {};
    if (::GetEnvironmentVariableA("TAVRO_TEST_KILL_PAGE", page, MAX_PATH) == 0 ||
        ::GetEnvironmentVariableA("TAVRO_TEST_KILL_STEP", step, sizeof step) == 0)
        return false;
    FaultyFileSystem files;
    files.Kill(static_cast<FileCall>(std::atoi(step)));
    WriteLines(page, {"new", "page"}, files);
    std::_Exit(1);  // the save went through: not killed
}();

DWORD RunKilledSave(const std::string& page, FileCall step) {
    ::SetEnvironmentVariableA("TAVRO_TEST_KILL_PAGE", page.c_str());
    ::SetEnvironmentVariableA("TAVRO_TEST_KILL_STEP",
                              std::to_string(static_cast<int>(step)).c_str());
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child))
        return 0;
    ::WaitForSingleObject(child.hProcess, 60000);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ::SetEnvironmentVariableA("TAVRO_TEST_KILL_PAGE", nullptr);
    ::SetEnvironmentVariableA("TAVRO_TEST_KILL_STEP", nullptr);
    return code;
}

// A save killed at any step (the power cut of a laptop) leaves the old page whole, and the next
// save puts the new one in place and takes away what the killed one left.
TEST(WindowsLineFileTest, AKilledSaveLeavesTheOldPageWhole) {
    for (const FileCall step : {FileCall::CreateTemporary, FileCall::Write, FileCall::SyncFile,
                                FileCall::Rename, FileCall::Close}) {
        SCOPED_TRACE(platform::FileCallName(step));
        TempFolder dir;
        const std::string page = dir / "270104.txt";
        WriteBytes(page, "old\r\n");
        EXPECT_EQ(RunKilledSave(page, step), 137u);  // killed, as FaultyFileSystem kills
        const std::string left = ReadBytes(page);
        // Killed before the rename: the old page; at the close after it: the new one, whole.
        if (step == FileCall::Close) {
            EXPECT_TRUE(left == "old\r\n" || left == "new\r\npage\r\n") << left;
        } else {
            EXPECT_EQ(left, "old\r\n");
        }
        WriteLines(page, {"next"});
        EXPECT_EQ(ReadBytes(page), "next\r\n");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"270104.txt"});
    }
}

// A temporary that a killed save left beside its page is removed by the page's next save;
// one that a running save holds stays.
TEST(WindowsLineFileTest, LeftoverTemporariesAreRemovedUnlessHeld) {
    // Also in a folder named 表, whose last byte is a backslash's.
    for (const std::string subfolder : {"", "\\\x95\x5c"}) {
        SCOPED_TRACE(subfolder);
        TempFolder root;
        const std::string dir = root.Path() + subfolder;
        if (!subfolder.empty())
            MakeFolder(dir);
        const std::string page = dir + "\\270104.txt";
        WriteBytes(page, "old\r\n");
        const std::string leftover = dir + "\\.270104.txt.0123456789abcdef.tmp";
        const std::string held = dir + "\\.270104.txt.fedcba9876543210.tmp";
        const std::string other = dir + "\\.270105.txt.0123456789abcdef.tmp";
        for (const std::string& name : {leftover, held, other})
            WriteBytes(name, "part");
        {
            const HeldOpen running(held, GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE);
            WriteLines(page, {"new"});
        }
        EXPECT_FALSE(testsupport::Exists(leftover));
        EXPECT_TRUE(testsupport::Exists(held));
        EXPECT_TRUE(testsupport::Exists(other));  // another page's
        EXPECT_EQ(ReadBytes(page), "new\r\n");
    }
}

// The journal store with the Windows path rules: the program folder, the settings file beside
// the program, the day file in the folder it names.
TEST(WindowsJournalStoreTest, TheSettingsFileNamesTheProgramsFolderAtFirst) {
    const std::string program = platform::ExecutablePath();
    const std::string folder = ProgramFolder();
    EXPECT_EQ(folder, program.substr(0, program.rfind('\\')));
    EXPECT_EQ(SettingsFilePath("C:\\"), "C:\\tavro.ini");
    EXPECT_EQ(SettingsFilePath("C:\\Tavro"), "C:\\Tavro\\tavro.ini");

    TempFolder dir;
    const std::string settings = SettingsFilePath(dir.Path());
    EXPECT_EQ(ReadJournalFolder(settings, dir.Path()), dir.Path());
    EXPECT_EQ(ReadBytes(settings), dir.Path() + "\r\n");
    const std::string day = DayFilePath(dir.Path(), MakeDayStamp({2027, 1, 4}));
    EXPECT_EQ(day, dir / "270104.txt");
    SaveDayFile(day, {"\x93\xfa\x8b\x4c"});
    Lines loaded;
    EXPECT_TRUE(LoadDayFile(day, [&](std::string_view line) { loaded.emplace_back(line); }));
    EXPECT_EQ(loaded, Lines{"\x93\xfa\x8b\x4c"});
    const auto missing = Attempt([&] { SaveDayFile(dir / "gone\\270104.txt", {"x"}); });
    EXPECT_EQ(missing.code, 3);
    EXPECT_EQ(missing.message, ExpectedMessage(3));
}

// Under code page 932 a backslash that is the second byte of a character is no separator.
TEST(WindowsJournalStoreTest, PathRulesAreWindowsRulesWithTheCodePage) {
    const PathRules native = PathRules::Native();
    EXPECT_EQ(native.separators, "\\:");
    EXPECT_EQ(native.shiftJis, ::GetACP() == 932);
    if (::GetACP() == 932) {
        EXPECT_EQ(FolderPart("C:\\\x95\x5c\\tavro.exe"), "C:\\\x95\x5c");
    } else {
        // A doubled separator, the second kept.
        EXPECT_EQ(FolderPart("C:\\\x95\x5c\\tavro.exe"), "C:\\\x95\x5c\\");
    }
    EXPECT_EQ(FolderPart("C:\\tavro.exe"), "C:\\");
    EXPECT_EQ(FolderPart("C:tavro.exe"), "C:");
}

}  // namespace
