/*
 * Runs the journal store against real files in temporary folders: the settings file that names the
 * journal folder, and the day files with their stamps and paths. Most tests put raw bytes on disk,
 * make a call and compare its result with the bytes left behind, so that an unwanted rewrite shows
 * as well as a wrong answer. Failing calls go through Attempt, which hands back the code and text
 * to compare. Where a refusal depends on file modes, WithoutPermissionOverride is usually held,
 * because root passes those checks. The working folder belongs to the whole process, so the test
 * that changes it must put it back.
 */
#include "storage/JournalStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using testsupport::Attempt;
using testsupport::Entries;
using testsupport::Exists;
using testsupport::ExpectedMessage;
using testsupport::Printable;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

// The fallback passed to the readers. It need not exist, as it is just compared and stored as
// text; the space in it shows that a folder is taken to the end of its line.
const std::string kProgramFolder = "/opt/tavro program";

// GoogleTest builds a new fixture for each test, so each starts in a folder of its own with no
// settings file in it. The first-start test relies on that.
class JournalStoreTest : public ::testing::Test {
  protected:
    std::string Settings() const { return dir_ / kSettingsFileName; }
    TempDir dir_;
};

TEST_F(JournalStoreTest, ProgramFolderIsTheExecutablesFolder) {
    // On Linux this link names the running executable whatever the working folder or the command
    // line, which gives an expected value that does not come from the store.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramFolder(), executable.parent_path().string());
    EXPECT_EQ(SettingsFilePath("/opt/tavro"), "/opt/tavro/tavro.ini");
    // The root already ends in a separator, so none may be added: "//tavro.ini" would be wrong.
    EXPECT_EQ(SettingsFilePath("/"), "/tavro.ini");
}

TEST_F(JournalStoreTest, ReadJournalFolderTakesTheLastLine) {
    // The CR LF at the end closes the last line and opens no further one, so three closed lines
    // give "/last", while an extra CR LF makes an empty last line and gives "". A lone LF and
    // outer spaces stay in the folder. An empty file gives the empty string, not the fallback,
    // which is for a missing file.
    const struct {
        std::string bytes;
        std::string folder;
    } cases[] = {
        {"/home/u/journal\r\n", "/home/u/journal"},
        {"/first\r\n/second\r\n/last\r\n", "/last"},
        {"/no terminator", "/no terminator"},
        {"", ""},
        {"\r\n", ""},
        {"/folder\r\n\r\n", ""},
        {"/folder\n", "/folder\n"},
        {" /kept as it is \r\n", " /kept as it is "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + Printable(c.bytes) + "\"");
        WriteBytes(Settings(), c.bytes);
        EXPECT_EQ(Printable(ReadJournalFolder(Settings(), kProgramFolder)), Printable(c.folder));
        EXPECT_EQ(Printable(ReadBytes(Settings())), Printable(c.bytes)) << "reading changed it";
    }
}

TEST_F(JournalStoreTest, FirstStartCreatesTheSettingsFile) {
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), kProgramFolder);
    EXPECT_EQ(ReadBytes(Settings()), kProgramFolder + "\r\n");
    // Another fallback is passed on purpose: getting the first one back shows that the answer now
    // comes from the file.
    EXPECT_EQ(ReadJournalFolder(Settings(), "/elsewhere"), kProgramFolder);
}

// A settings file that is there but cannot be read now is reported and kept: rewriting it
// would put the user's pages beside the program from then on.
TEST_F(JournalStoreTest, UnreadableSettingsFileIsReportedAndKept) {
    // Write-only: cannot be read, could be replaced.
    WriteBytes(Settings(), "/old\r\n");
    ASSERT_EQ(::chmod(Settings().c_str(), 0200), 0);
    {
        // Held just for the call that must be refused; the mode is put back and the bytes are
        // compared after this block has ended it.
        testsupport::WithoutPermissionOverride asAnyUser;
        const auto outcome =
            testsupport::Attempt([&] { ReadJournalFolder(Settings(), kProgramFolder); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, 5);
    }
    ::chmod(Settings().c_str(), 0600);
    EXPECT_EQ(ReadBytes(Settings()), "/old\r\n");
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), "/old");
}

// A failed first start must raise its code and leave the folder's entries as they were, with no
// half-made file. Each case makes its own TempDir, so no fixture is needed.
TEST(JournalStoreFailureTest, SettingsFileThatCannotBeCreated) {
    const struct {
        const char* name;
        std::function<std::string(const TempDir&)> setUp;  // gives the settings path
        int code;
    } cases[] = {
        {"a folder of that name",
         [](const TempDir& dir) {
             ::mkdir((dir / kSettingsFileName).c_str(), 0755);
             return dir / kSettingsFileName;
         },
         5},
        {"an unreadable read-only file",
         [](const TempDir& dir) {
             // The bytes go in before the mode is taken away, since a file of mode 0000 refuses an
             // ordinary writer too.
             WriteBytes(dir / kSettingsFileName, "/old\r\n");
             ::chmod((dir / kSettingsFileName).c_str(), 0000);
             return dir / kSettingsFileName;
         },
         5},
        {"a missing program folder", [](const TempDir& dir) { return dir / "gone/tavro.ini"; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string settings = c.setUp(dir);
        // Listed after setUp, so that what the case itself created counts as already there.
        const auto before = Entries(dir.Path());
        testsupport::WithoutPermissionOverride asAnyUser;
        const auto outcome = Attempt([&] { ReadJournalFolder(settings, kProgramFolder); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, ExpectedMessage(c.code));
        EXPECT_EQ(Entries(dir.Path()), before);
    }
}

// The counterpart of ReadJournalFolder: of two lines it takes the first, and where that one
// creates a file or fails, this one answers with the fallback.
TEST_F(JournalStoreTest, ReadStartFolderTakesTheFirstLineAndNeverCreates) {
    const struct {
        std::string bytes;
        std::string folder;
    } cases[] = {
        {"/home/u/journal\r\n", "/home/u/journal"},
        {"/first\r\n/second\r\n", "/first"},
        {"", ""},
        {"\r\n", ""},
        {"/a\nb\r\n", "/a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + Printable(c.bytes) + "\"");
        WriteBytes(Settings(), c.bytes);
        EXPECT_EQ(Printable(ReadStartFolder(Settings(), kProgramFolder)), Printable(c.folder));
    }

    // From here on the settings file cannot be read for four reasons in turn: it is missing, its
    // folder is missing, it is a folder, its mode forbids it. Each gives the fallback and no
    // failure.
    ASSERT_EQ(::unlink(Settings().c_str()), 0);
    EXPECT_EQ(ReadStartFolder(Settings(), kProgramFolder), kProgramFolder);
    EXPECT_FALSE(Exists(Settings()));
    EXPECT_EQ(ReadStartFolder(dir_ / "gone/tavro.ini", kProgramFolder), kProgramFolder);

    ASSERT_EQ(::mkdir(Settings().c_str(), 0755), 0);
    EXPECT_EQ(ReadStartFolder(Settings(), kProgramFolder), kProgramFolder);
    // Removed again because the next step needs a plain file under the same name.
    ASSERT_EQ(::rmdir(Settings().c_str()), 0);

    WriteBytes(Settings(), "/hidden\r\n");
    ASSERT_EQ(::chmod(Settings().c_str(), 0000), 0);
    testsupport::WithoutPermissionOverride asAnyUser;
    EXPECT_EQ(ReadStartFolder(Settings(), kProgramFolder), kProgramFolder);
}

// Three old lines shrink to one. With a single line left, the reader of the last line and the
// reader of the first must agree.
TEST_F(JournalStoreTest, WriteJournalFolderLeavesOneLine) {
    WriteBytes(Settings(), "/one\r\n/two\r\n/three\r\n");
    WriteJournalFolder(Settings(), "/chosen folder");
    EXPECT_EQ(ReadBytes(Settings()), "/chosen folder\r\n");
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), "/chosen folder");
    EXPECT_EQ(ReadStartFolder(Settings(), kProgramFolder), "/chosen folder");

    WriteJournalFolder(Settings(), "/");
    EXPECT_EQ(ReadBytes(Settings()), "/\r\n");

    // The missing folder is reported with code 3 and is not created on the way.
    const auto outcome = Attempt([&] { WriteJournalFolder(dir_ / "gone/tavro.ini", "/x"); });
    EXPECT_EQ(outcome.code, 3);
    EXPECT_FALSE(Exists(dir_ / "gone"));
}

TEST_F(JournalStoreTest, MakeDayStamp) {
    // Two digits each for year, month and day, padded with zeros: 5 January 2000 gives "000105".
    // The century is lost, so 1900 and 2000 both begin with "00".
    const struct {
        CalendarDate date;
        const char* stamp;
    } cases[] = {
        {{1999, 12, 31}, "991231"}, {{2000, 1, 5}, "000105"},   {{2026, 7, 4}, "260704"},
        {{1900, 1, 1}, "000101"},   {{2099, 11, 30}, "991130"}, {{2010, 10, 10}, "101010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(MakeDayStamp(c.date), c.stamp);
    }
}

// A separator is added when the folder does not end in one. The empty folder therefore gives a
// path at the root, not one in the working folder.
TEST_F(JournalStoreTest, DayFilePath) {
    EXPECT_EQ(DayFilePath("/", "991231"), "/991231.txt");
    EXPECT_EQ(DayFilePath("/home/u/journal", "000105"), "/home/u/journal/000105.txt");
    EXPECT_EQ(DayFilePath("/home/u/journal/", "000105"), "/home/u/journal/000105.txt");
    EXPECT_EQ(DayFilePath("abc", "000105"), "abc/000105.txt");
    EXPECT_EQ(DayFilePath("", "000105"), "/000105.txt");
}

TEST_F(JournalStoreTest, LoadDayFile) {
    WriteBytes(dir_ / "empty.txt", "");
    WriteBytes(dir_ / "page.txt", "one\r\n\r\nthree\nstill three\r\n");
    WriteBytes(dir_ / "unreadable.txt", "secret\r\n");
    ASSERT_EQ(::chmod((dir_ / "unreadable.txt").c_str(), 0000), 0);
    ASSERT_EQ(::mkdir((dir_ / "folder.txt").c_str(), 0755), 0);

    // The result tells an empty page from no page: both hand over no lines, but the empty file
    // gives true. A folder or a forbidden file gives false like a missing one, without a failure.
    const struct {
        const char* name;
        bool loaded;
        Lines lines;
    } cases[] = {
        {"page.txt", true, {"one", "", "three\nstill three"}},
        {"empty.txt", true, {}},
        {"missing.txt", false, {}},
        {"gone/missing.txt", false, {}},
        {"folder.txt", false, {}},
        {"unreadable.txt", false, {}},
    };
    testsupport::WithoutPermissionOverride asAnyUser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        EXPECT_EQ(
            LoadDayFile(dir_ / c.name, [&](std::string_view line) { lines.emplace_back(line); }),
            c.loaded);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(JournalStoreTest, LoadDayFilePassesOnTheConsumersFailure) {
    WriteBytes(dir_ / "page.txt", "one\r\ntwo\r\n");
    Lines lines;
    const auto outcome = Attempt([&] {
        LoadDayFile(dir_ / "page.txt", [&](std::string_view line) {
            lines.emplace_back(line);
            throw IoFailure(99);
        });
    });
    // The consumer's own code comes out unchanged, and the list shows that the second line was not
    // handed over after the throw.
    EXPECT_EQ(outcome.code, 99);
    EXPECT_EQ(lines, Lines{"one"});
}

TEST_F(JournalStoreTest, SaveDayFile) {
    const std::string path = DayFilePath(dir_.Path(), MakeDayStamp({2000, 1, 5}));
    // The last line is one Shift-JIS character whose second byte equals a backslash; page text
    // must pass through byte for byte.
    SaveDayFile(path, {"first", "", "\x95\x5C"});
    EXPECT_EQ(ReadBytes(dir_ / "000105.txt"), "first\r\n\r\n\x95\x5C\r\n");
    // Saving no lines empties the file but keeps it, so loading it afterwards still gives true.
    SaveDayFile(path, {});
    EXPECT_EQ(ReadBytes(path), "");
    Lines lines;
    EXPECT_TRUE(LoadDayFile(path, [&](std::string_view line) { lines.emplace_back(line); }));
    EXPECT_TRUE(lines.empty());

    const std::string missingFolder = dir_ / "no such folder";
    const auto outcome = Attempt([&] { SaveDayFile(DayFilePath(missingFolder, "000105"), {"x"}); });
    EXPECT_EQ(outcome.code, 3);
    // Written out here, not taken from ExpectedMessage, so that the text itself is held fast.
    EXPECT_EQ(outcome.message, "不正なファイル名です");
    EXPECT_FALSE(Exists(missingFolder));

    WriteBytes(path, "kept\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto readOnly = Attempt([&] { SaveDayFile(path, {"x"}); });
    EXPECT_EQ(readOnly.code, 5);
    EXPECT_EQ(readOnly.message, "ファイルへのアクセスが拒否されました");
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
}

// Nothing is cached: each call sees what another writer left a moment before.
TEST_F(JournalStoreTest, EveryCallReadsTheDiskAgain) {
    WriteJournalFolder(Settings(), "/a");
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), "/a");
    // Written past the store, as another program would do it.
    WriteBytes(Settings(), "/b\r\n");
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), "/b");
    ASSERT_EQ(::unlink(Settings().c_str()), 0);
    EXPECT_EQ(ReadJournalFolder(Settings(), kProgramFolder), kProgramFolder);
    EXPECT_EQ(ReadBytes(Settings()), kProgramFolder + "\r\n");
}

// A relative journal folder, and a bare file name, are taken from the working folder of the
// moment.
TEST_F(JournalStoreTest, RelativePathsFollowTheWorkingFolder) {
    const std::string start = std::filesystem::current_path().string();
    // The destructor also runs when an ASSERT leaves the test early, and before dir_ is destroyed,
    // so the process is not left standing in the temporary folder.
    struct Restore {
        std::string folder;
        ~Restore() { (void)::chdir(folder.c_str()); }
    } restore{start};
    ASSERT_EQ(::mkdir((dir_ / "abc").c_str(), 0755), 0);
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);

    const std::string path = DayFilePath("abc", "000105");
    EXPECT_EQ(path, "abc/000105.txt");
    SaveDayFile(path, {"relative"});
    EXPECT_EQ(ReadBytes(dir_ / "abc/000105.txt"), "relative\r\n");
    SaveDayFile(path, {"again"});
    Lines lines;
    EXPECT_TRUE(LoadDayFile(path, [&](std::string_view line) { lines.emplace_back(line); }));
    EXPECT_EQ(lines, Lines{"again"});

    // A bare name has no folder part. It must land in the working folder, not at the root, where
    // joining to an empty folder would put it.
    WriteJournalFolder(kSettingsFileName, "abc");
    EXPECT_EQ(ReadBytes(dir_ / kSettingsFileName), "abc\r\n");
    EXPECT_EQ(ReadJournalFolder(kSettingsFileName, kProgramFolder), "abc");
    // Comparing the whole set of names also shows that saving left no helper file behind.
    EXPECT_EQ(Entries(dir_.Path()), (std::set<std::string>{"abc", kSettingsFileName}));
    EXPECT_EQ(Entries(dir_ / "abc"), std::set<std::string>{"000105.txt"});
}

}  // namespace
