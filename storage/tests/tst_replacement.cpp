// A replaced file is either wholly old or wholly new, whatever goes wrong on the way.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "storage/JournalStore.h"
#include "storage/LineFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LineRules.h"
#include "tests/support/TestSupport.h"

using testsupport::Attempt;
using testsupport::Entries;
using testsupport::ExpectedMessage;
using testsupport::ModelWritten;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::SmallFileSystem;
using testsupport::TempDir;
using testsupport::UmaskGuard;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

// The user that tests run as root give files to and take on.
constexpr uid_t kOtherUser = 65534;

// Pads each line with dots to exactly width bytes. The resize also cuts, so width must hold the
// prefix and the longest number, or different lines could become equal.
Lines NumberedLines(const std::string& prefix, int count, std::size_t width) {
    Lines lines;
    for (int i = 0; i < count; ++i) {
        std::string line = prefix + std::to_string(i);
        line.resize(width, '.');
        lines.push_back(line);
    }
    return lines;
}

// Modes are compared as text so that a failure shows 0640 and not the decimal 416.
std::string Octal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", value);
    return text;
}

// The old page and the new one that a saver writes in turn, and their bytes.
struct OldAndNew {
    Lines oldLines = NumberedLines("old ", 3000, 20);
    Lines newLines = NumberedLines("new ", 5000, 13);
    std::string oldBytes = ModelWritten(oldLines);
    std::string newBytes = ModelWritten(newLines);
};

// Saves the new and the old page in turn, 100,000 times; a failed save ends the process with 3.
void SaveInTurn(const std::string& page, const OldAndNew& pages, platform::FileSystem& files) {
    for (int i = 0; i < 100000; ++i) {
        try {
            WriteLines(page, i % 2 == 0 ? pages.newLines : pages.oldLines, files);
        } catch (...) {
            ::_exit(3);
        }
    }
}

// How the last killed saver ended, and the reads of the page made while the savers ran, with
// those that saw neither page.
struct KilledSavers {
    int status = 0;
    int reads = 0;
    int torn = 0;
};

// Forks a child that runs saver, reads the page while it runs until a random moment from 500 us
// to withinMicroseconds, then kills it.
void KillWhileReading(const std::string& page, const OldAndNew& pages,
                      const std::function<void()>& saver, int withinMicroseconds,
                      std::mt19937& random, KilledSavers* savers) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        saver();
        ::_exit(0);
    }
    const auto killAt =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(std::uniform_int_distribution<>(500, withinMicroseconds)(random));
    while (std::chrono::steady_clock::now() < killAt) {
        const std::string seen = ReadBytes(page);
        ++savers->reads;
        if (seen != pages.oldBytes && seen != pages.newBytes)
            ++savers->torn;
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &savers->status, 0), child);
}

// Puts an outcome into one string, "saved" or code and message, so that it can travel back from a
// child process as text.
std::string Described(const testsupport::Outcome& outcome) {
    return outcome.failed ? std::to_string(outcome.code) + " " + outcome.message : "saved";
}

// Fills the file system with one file until it is full, then frees `leave` bytes of it.
void Fill(const std::string& filler, std::size_t leave) {
    // The file is kept open after the fill because the same descriptor is used to shrink it again.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    off_t size = 0;
    // A nearly full disk may take only part of a chunk, so the bytes really written are added up.
    // The loop ends at the first write that takes nothing.
    for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;)
        size += n;
    // Has to come straight after the loop, before another call can change errno. Stopping for any
    // reason but a full disk would make the test meaningless.
    ASSERT_EQ(errno, ENOSPC);
    if (leave > 0) {
        // A filler smaller than the room asked for would make the new length negative.
        ASSERT_GE(size, static_cast<off_t>(leave));
        ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(leave)), 0);
    }
    ::close(fd);
}

void FullFileSystemKeepsTheOldPage(platform::FileSystem& files) {
    const std::string oldPage = ModelWritten(NumberedLines("old line ", 40, 30));
    const Lines newPage = NumberedLines("new line ", 2000, 100);  // about 200 KB

    const struct {
        const char* name;
        bool existing;
        std::size_t leave;  // bytes left free, so that the write fails part way
    } cases[] = {
        {"existing page, no space left", true, 0},
        {"existing page, 16 KiB left", true, 16384},
        {"new page, no space left", false, 0},
        {"new page, 16 KiB left", false, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallFileSystem disk("512k");
        if (!disk.Mounted())
            GTEST_SKIP() << "SKIP: no full file system to test on: " << disk.Reason();
        const std::string page = disk / "000105.txt";
        if (c.existing)
            WriteBytes(page, oldPage);
        Fill(disk / "filler", c.leave);
        const auto before = Entries(disk.Path());
        const int descriptors = testsupport::OpenDescriptorCount();

        const auto outcome = Attempt([&] { WriteLines(page, newPage, files); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, 28);
        EXPECT_EQ(outcome.message, "I/O エラー (28)");
        EXPECT_EQ(Entries(disk.Path()), before) << "a temporary file was left behind";
        if (c.existing) {
            EXPECT_TRUE(ReadBytes(page) == oldPage) << "the old page was changed";
        }
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);

        // With room again the same save goes through.
        ASSERT_EQ(::unlink((disk / "filler").c_str()), 0);
        WriteLines(page, newPage, files);
        EXPECT_TRUE(ReadBytes(page) == ModelWritten(newPage));
        EXPECT_EQ(Entries(disk.Path()), std::set<std::string>{"000105.txt"});
    }
}

void FullFileSystemKeepsTheSettingsFile(platform::FileSystem& files) {
    SmallFileSystem disk("256k");
    if (!disk.Mounted())
        GTEST_SKIP() << "SKIP: no full file system to test on: " << disk.Reason();
    const std::string settings = disk / kSettingsFileName;
    WriteBytes(settings, "/old folder\r\n");
    Fill(disk / "filler", 0);
    const auto outcome = Attempt([&] { WriteLines(settings, {std::string(300000, 'x')}, files); });
    EXPECT_EQ(outcome.code, 28);
    EXPECT_EQ(ReadBytes(settings), "/old folder\r\n");
    EXPECT_EQ(Entries(disk.Path()), (std::set<std::string>{kSettingsFileName, "filler"}));
}

void ReadOnlyMountRefusesWithCode5(platform::FileSystem& files) {
    SmallFileSystem disk("256k");
    if (!disk.Mounted())
        GTEST_SKIP() << "SKIP: no read-only mount to test on: " << disk.Reason();
    const std::string page = disk / "000105.txt";
    WriteBytes(page, "old\r\n");
    ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);

    for (const std::string& path : {page, disk / "991231.txt"}) {
        SCOPED_TRACE(path);
        const auto outcome = Attempt([&] { WriteLines(path, {"new"}, files); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, 5);
        EXPECT_EQ(outcome.message, ExpectedMessage(5));
    }
    EXPECT_EQ(ReadBytes(page), "old\r\n");
    EXPECT_EQ(Entries(disk.Path()), std::set<std::string>{"000105.txt"});
    Lines lines;
    ReadLines(page, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, Lines{"old"});
}

// The kernel's permission checks do not stop root from writing to a file without write bits, so
// for root the refusal has to come from the saving code looking at the mode.
void ReadOnlyFileIsRefusedEvenForRoot(platform::FileSystem& files) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    // None of these modes has a write bit. A mode with one, such as 0200, is saved normally in
    // ModeOfAnExistingFileIsKept.
    for (const mode_t mode : {0444, 0400, 0000}) {
        SCOPED_TRACE(Octal(mode));
        WriteBytes(page, "old\r\n");
        ASSERT_EQ(::chmod(page.c_str(), mode), 0);
        const auto outcome = Attempt([&] { WriteLines(page, {"new"}, files); });
        EXPECT_EQ(outcome.code, 5);
        EXPECT_EQ(outcome.message, ExpectedMessage(5));
        EXPECT_EQ(Octal(ModeOf(page)), Octal(mode));
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"});
        // Comes after the mode check and before the read: an ordinary user could not read a page
        // of mode 0000, nor could WriteBytes refill it in the next round.
        ASSERT_EQ(::chmod(page.c_str(), 0644), 0);
        EXPECT_EQ(ReadBytes(page), "old\r\n");
    }
}

// Any one write bit makes a file writable for root: only a file without any is read-only.
void AnyWriteBitLetsRootSave(platform::FileSystem& files) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIP: only root may write a file through its group or others' bit alone";
    TempDir dir;
    const std::string page = dir / "000105.txt";
    for (const mode_t mode : {0464, 0446, 0644}) {
        SCOPED_TRACE(Octal(mode));
        WriteBytes(page, "old\r\n");
        ASSERT_EQ(::chmod(page.c_str(), mode), 0);
        const auto outcome = Attempt([&] { WriteLines(page, {"new"}, files); });
        EXPECT_FALSE(outcome.failed) << Described(outcome);
        EXPECT_EQ(ReadBytes(page), "new\r\n");
        EXPECT_EQ(Octal(ModeOf(page)), Octal(mode));
    }
}

// A folder whose name ends in a backslash, one of a name's characters here: the save's
// temporary goes into it, not into the folder above.
void TemporaryGoesIntoAFolderWhoseNameEndsInABackslash(platform::FileSystem& files) {
    TempDir dir;
    const std::string folder = dir / "journal\\";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    class WatchedNames : public platform::FileSystemWrapper {
      public:
        using FileSystemWrapper::FileSystemWrapper;
        platform::Status CreateTemporary(const platform::ReplaceTarget& target,
                                         platform::FileHandle* file, std::string* name) override {
            const platform::Status status = FileSystemWrapper::CreateTemporary(target, file, name);
            if (status.Ok() && !name->empty())
                names.push_back(*name);
            return status;
        }
        platform::Status NameTemporary(platform::FileHandle file,
                                       const std::string& name) override {
            names.push_back(name);
            return FileSystemWrapper::NameTemporary(file, name);
        }
        std::vector<std::string> names;
    } watched(files);
    WriteLines(folder + "/000105.txt", {"new"}, watched);
    ASSERT_EQ(watched.names.size(), 1u);
    EXPECT_TRUE(watched.names[0].starts_with(folder + "/.000105.txt.")) << watched.names[0];
    EXPECT_EQ(ReadBytes(folder + "/000105.txt"), "new\r\n");
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"journal\\"});
}

void SymbolicLinkSurvivesAndItsTargetIsWritten(platform::FileSystem& files) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "journal").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    // Every row puts its link at journal/000105.txt and saves through that name. A relative text
    // counts from the folder that holds the link, so "../real/page.txt" in journal leads to
    // real/page.txt whatever the working directory is.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, its text
        std::string target;
    } cases[] = {
        {"relative link in the same folder",
         {{"journal/000105.txt", "page.txt"}},
         "journal/page.txt"},
        {"relative link to another folder",
         {{"journal/000105.txt", "../real/page.txt"}},
         "real/page.txt"},
        {"absolute link", {{"journal/000105.txt", dir / "real/abs.txt"}}, "real/abs.txt"},
        {"chain of two links",
         {{"journal/000105.txt", "hop.txt"}, {"journal/hop.txt", "../real/chained.txt"}},
         "real/chained.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, text] : c.links) {
            ::unlink((dir / link).c_str());
            // symlink does not replace an existing name, so the link of the previous row is
            // unlinked first. In the first round there is nothing to unlink, and that failure is
            // ignored.
            ASSERT_EQ(::symlink(text.c_str(), (dir / link).c_str()), 0);
        }
        WriteBytes(dir / c.target, "old\r\n");
        // A mode that a new file would not get under the common umask 022 (that gives 0644), so a
        // target recreated without its old mode is noticed.
        ASSERT_EQ(::chmod((dir / c.target).c_str(), 0640), 0);
        // Taken anew in each round, because the targets of earlier rows stay in the folders.
        const auto journalBefore = Entries(dir / "journal");
        const auto realBefore = Entries(dir / "real");

        WriteLines(dir / "journal/000105.txt", {"new"}, files);

        for (const auto& [link, text] : c.links) {
            char buffer[4096];
            // readlink fails on anything but a symbolic link, so a link replaced by a plain file
            // gives -1 here. It adds no terminating zero, which is why the text is built from n.
            const ssize_t n = ::readlink((dir / link).c_str(), buffer, sizeof buffer);
            ASSERT_GT(n, 0) << link << " is no longer a symbolic link";
            EXPECT_EQ(std::string(buffer, n), text);
        }
        EXPECT_EQ(ReadBytes(dir / c.target), "new\r\n");
        EXPECT_EQ(Octal(ModeOf(dir / c.target)), "0640");
        EXPECT_EQ(Entries(dir / "journal"), journalBefore);
        EXPECT_EQ(Entries(dir / "real"), realBefore);
    }

    // A read-only target behind a link is refused like the file itself.
    ASSERT_EQ(::chmod((dir / "real/page.txt").c_str(), 0444), 0);
    ::unlink((dir / "journal/000105.txt").c_str());
    // After the last row this name pointed to hop.txt; now it leads to real/page.txt, which has
    // held "new" since the second row. That is the text expected to survive below.
    ASSERT_EQ(::symlink("../real/page.txt", (dir / "journal/000105.txt").c_str()), 0);
    EXPECT_EQ(Attempt([&] { WriteLines(dir / "journal/000105.txt", {"newer"}, files); }).code, 5);
    EXPECT_EQ(ReadBytes(dir / "real/page.txt"), "new\r\n");
}

void ModeOfAnExistingFileIsKept(platform::FileSystem& files) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    // With a fixed umask the modes 0660 and 0666 tell a restored mode from one that only went
    // through file creation, where 022 would cut them to 0640 and 0644.
    UmaskGuard umask(022);
    for (const mode_t mode : {0600, 0640, 0604, 0660, 0666, 0700, 0755, 0200}) {
        SCOPED_TRACE(Octal(mode));
        WriteBytes(page, "old\r\n");
        ASSERT_EQ(::chmod(page.c_str(), mode), 0);
        WriteLines(page, {"new"}, files);
        EXPECT_EQ(Octal(ModeOf(page)), Octal(mode));
        ::chmod(page.c_str(), 0600);
        // The chmod to 0600 just before makes the page readable again after mode 0200, and lets
        // WriteBytes refill it in the next round.
        EXPECT_EQ(ReadBytes(page), "new\r\n");
    }
}

void NewFileGetsOrdinaryMode(platform::FileSystem& files) {
    TempDir dir;
    for (const mode_t mask : {022, 027, 077, 0}) {
        SCOPED_TRACE(Octal(mask));
        UmaskGuard umask(mask);
        // Every mask gets a page of its own, since an existing page would keep its old mode. For
        // 027 the file is mask0027.txt and must have 0666 & ~027 = 0640.
        const std::string page = dir / ("mask" + Octal(mask) + ".txt");
        WriteLines(page, {"new"}, files);
        EXPECT_EQ(Octal(ModeOf(page)), Octal(0666 & ~mask));
    }
}

void OwnerOfAnExistingFileIsKeptByRoot(platform::FileSystem& files) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIP: only root can give a file to another owner";
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, "old\r\n");
    if (::chown(page.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "SKIP: cannot give the file to uid 65534 here: " << std::strerror(errno);
    WriteLines(page, {"new"}, files);
    struct stat info {};
    ASSERT_EQ(::stat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(ReadBytes(page), "new\r\n");
}

// A process killed at a random moment of a run of saves leaves the page wholly old or wholly
// new, and every read while it runs sees one of the two.
void KilledSaverLeavesAWholePage(platform::FileSystem& files) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    const OldAndNew pages;
    WriteBytes(page, pages.oldBytes);

    std::mt19937 random(12345);
    KilledSavers savers;
    std::size_t strays = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 25 && std::chrono::steady_clock::now() < deadline; ++round) {
        ASSERT_NO_FATAL_FAILURE(KillWhileReading(
            page, pages, [&] { SaveInTurn(page, pages, files); }, 30000, random, &savers));
        ASSERT_FALSE(WIFEXITED(savers.status) && WEXITSTATUS(savers.status) == 3)
            << "a save failed";

        const std::string after = ReadBytes(page);
        EXPECT_TRUE(after == pages.oldBytes || after == pages.newBytes)
            << "round " << round << ": the page holds " << after.size() << " bytes of neither text";
        for (const std::string& name : Entries(dir.Path())) {
            if (name == "000105.txt")
                continue;
            EXPECT_EQ(name[0], '.') << "a visible stray file " << name;
            ++strays;
            ::unlink((dir / name).c_str());
        }
    }
    EXPECT_EQ(savers.torn, 0) << "of " << savers.reads << " reads during the saves";
    std::cout << "[ info ] " << savers.reads << " reads during the saves; " << strays
              << " hidden temporary files left by killed savers\n";
}

// The same checks once more where the file system offers no unnamed files, so that the
// hidden-name way is taken.
enum class Temporary { Unnamed, HiddenName };

// The test framework finds this through the namespace of Temporary, so it has to stay next to the
// enum. It gives the parameter a readable text in reports.
void PrintTo(Temporary temporary, std::ostream* out) {
    *out << (temporary == Temporary::Unnamed ? "unnamed" : "hidden name");
}

class ReplacementTest : public ::testing::TestWithParam<Temporary> {
  protected:
    void Check(void (*body)(platform::FileSystem&)) {
        body(GetParam() == Temporary::Unnamed ? platform::DefaultFileSystem()
                                              : platform::FileSystemWithNamedTemporaries());
    }
};

TEST_P(ReplacementTest, FullFileSystemKeepsTheOldPage) {
    Check(FullFileSystemKeepsTheOldPage);
}
TEST_P(ReplacementTest, FullFileSystemKeepsTheSettingsFile) {
    Check(FullFileSystemKeepsTheSettingsFile);
}
TEST_P(ReplacementTest, ReadOnlyMountRefusesWithCode5) {
    Check(ReadOnlyMountRefusesWithCode5);
}
TEST_P(ReplacementTest, ReadOnlyFileIsRefusedEvenForRoot) {
    Check(ReadOnlyFileIsRefusedEvenForRoot);
}
TEST_P(ReplacementTest, AnyWriteBitLetsRootSave) {
    Check(AnyWriteBitLetsRootSave);
}
TEST_P(ReplacementTest, TemporaryGoesIntoAFolderWhoseNameEndsInABackslash) {
    Check(TemporaryGoesIntoAFolderWhoseNameEndsInABackslash);
}
TEST_P(ReplacementTest, SymbolicLinkSurvivesAndItsTargetIsWritten) {
    Check(SymbolicLinkSurvivesAndItsTargetIsWritten);
}
TEST_P(ReplacementTest, ModeOfAnExistingFileIsKept) {
    Check(ModeOfAnExistingFileIsKept);
}
TEST_P(ReplacementTest, NewFileGetsOrdinaryMode) {
    Check(NewFileGetsOrdinaryMode);
}
TEST_P(ReplacementTest, OwnerOfAnExistingFileIsKeptByRoot) {
    Check(OwnerOfAnExistingFileIsKeptByRoot);
}
TEST_P(ReplacementTest, KilledSaverLeavesAWholePage) {
    Check(KilledSaverLeavesAWholePage);
}

// The last argument names the instances. Test names may not contain spaces, so the text from
// PrintTo, "hidden name", could not serve here.
INSTANTIATE_TEST_SUITE_P(Temporaries, ReplacementTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::HiddenName),
                         [](const auto& info) {
                             return info.param == Temporary::Unnamed ? "Unnamed" : "HiddenName";
                         });

// Runs body as an ordinary user: uid 65534 when the tests run as root, else this user, with a
// state folder of that user's own (where rewrites in place keep their redo records), or none
// when withState is false. The body's text comes back; an empty text when the user cannot be
// taken on.
std::string AsOrdinaryUser(const std::function<std::string()>& body, bool withState = true) {
    TempDir state;
    const uid_t user = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    if (::chown(state.Path().c_str(), user, user) != 0)
        return "cannot give the state folder away";
    const testsupport::ChildReport child = testsupport::RunInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
                                 ::setuid(kOtherUser) != 0))
            return std::string("cannot become uid 65534: ") + std::strerror(errno);
        ::setenv("XDG_STATE_HOME", withState ? state.Path().c_str() : "/proc/tavro-none", 1);
        return body();
    });
    return child.finished ? child.output : "the child did not finish: " + child.output;
}

// A page of the user's own in a folder they may not write into (a shared folder of mode 0555)
// is rewritten where it is; a read-only page there is still refused.
TEST(InPlaceTest, PageInAFolderTheUserMayNotWriteInto) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir / "shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const uid_t user = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? kOtherUser : ::getegid();
    const struct {
        const char* name;
        mode_t mode;
    } files[] = {{"000105.txt", 0640}, {"000106.txt", 0444}, {kSettingsFileName, 0600}};
    for (const auto& file : files) {
        WriteBytes(folder + "/" + file.name, "a longer old page\r\nof two lines\r\n");
        ASSERT_EQ(::chown((folder + "/" + file.name).c_str(), user, group), 0);
        ASSERT_EQ(::chmod((folder + "/" + file.name).c_str(), file.mode), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto before = Entries(folder);

    const std::string report = AsOrdinaryUser([&] {
        return Described(Attempt([&] { WriteLines(folder + "/000105.txt", {"new"}); })) + "|" +
               Described(Attempt([&] { WriteLines(folder + "/000106.txt", {"new"}); })) + "|" +
               Described(Attempt([&] { WriteJournalFolder(folder + "/tavro.ini", "/journal"); }));
    });
    EXPECT_EQ(report, "saved|5 " + ExpectedMessage(5) + "|saved");
    // Without a state folder for the redo record the page is not rewritten at all.
    const std::string refused = AsOrdinaryUser(
        [&] { return Described(Attempt([&] { WriteLines(folder + "/000105.txt", {"x"}); })); },
        false);
    EXPECT_EQ(refused, "5 " + ExpectedMessage(5));
    EXPECT_EQ(ReadBytes(folder + "/000105.txt"), "new\r\n");
    EXPECT_EQ(Octal(ModeOf(folder + "/000105.txt")), "0640");
    EXPECT_EQ(ReadBytes(folder + "/000106.txt"), "a longer old page\r\nof two lines\r\n");
    EXPECT_EQ(Octal(ModeOf(folder + "/000106.txt")), "0444");
    EXPECT_EQ(ReadBytes(folder + "/tavro.ini"), "/journal\r\n");
    EXPECT_EQ(Entries(folder), before);
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/000105.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
}

// A save removes the hidden temporaries that killed saves of the same page left behind,
// whatever their age, and nothing else: not another user's, and none that a process holds.
TEST(LeftoverTest, OldTemporariesOfThePageAreRemoved) {
    enum Kind { File, Folder, Link };
    const struct {
        const char* name;
        Kind kind;
        int ageSeconds;
        bool otherOwner;
        bool removed;
        bool held = false;
    } cases[] = {
        {".000105.txt.0123456789abcdef.tmp", File, 120, false, true},
        {".000105.txt.00000000000000ff.tmp", File, 86400 * 400, false, true},
        {".000105.txt.1123456789abcdef.tmp", File, 0, false, true},
        {".000105.txt.5123456789abcdef.tmp", File, 120, false, false, true},
        {".000105.txt.0123456789ABCDEF.tmp", File, 120, false, false},
        {".000105.txt.0123456789abcde.tmp", File, 120, false, false},
        {".000105.txt.0123456789abcdef0.tmp", File, 120, false, false},
        {".000105.txt.0123456789abcdef.tmp~", File, 120, false, false},
        {"000105.txt.0123456789abcdef.tmp", File, 120, false, false},
        {".000106.txt.0123456789abcdef.tmp", File, 120, false, false},
        {".000105.txt.2123456789abcdef.tmp", Folder, 120, false, false},
        {".000105.txt.3123456789abcdef.tmp", Link, 120, false, false},
        {".000105.txt.4123456789abcdef.tmp", File, 120, true, false},
    };
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, "old\r\n");
    bool otherOwners = ::geteuid() == 0;
    std::vector<int> held;
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == File)
            WriteBytes(path, "leftover\r\n");
        // Braced: ASSERT_EQ ends in an if-else of its own.
        if (c.kind == Folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        }
        if (c.kind == Link) {
            ASSERT_EQ(::symlink("000105.txt", path.c_str()), 0);
        }
        if (c.otherOwner && otherOwners && ::lchown(path.c_str(), kOtherUser, kOtherUser) != 0)
            otherOwners = false;
        if (c.held) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as a save in progress holds its temporary
            held.push_back(fd);
        }
        const timespec times[2] = {{::time(nullptr) - c.ageSeconds, 0},
                                   {::time(nullptr) - c.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    WriteLines(page, {"new"});

    const auto left = Entries(dir.Path());
    for (const auto& c : cases) {
        if (c.otherOwner && !otherOwners)
            continue;  // a file of this user, not of another one
        EXPECT_EQ(left.count(c.name) == 0, c.removed) << c.name;
    }
    EXPECT_EQ(ReadBytes(page), "new\r\n");
    for (const int fd : held)
        ::close(fd);
}

// In a sticky folder that anyone may write (like /tmp), a symbolic link at a page or at the
// settings file is followed only where the kernel would follow it: a link of the saving user or
// of the folder's owner. Any other is refused with code 5, and nothing is written.
TEST(SharedFolderTest, OnlyLinksTheKernelWouldFollowAreFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIP: only root can give links to other users";
    constexpr uid_t kThirdUser = 65533;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool asOtherUser;  // the save runs as kOtherUser instead of root
        bool dangling;
        bool settings;  // the link is at tavro.ini
        bool followed;
    } cases[] = {
        {"another user's link", 01777, 0, kThirdUser, false, false, false, false},
        {"another user's dangling link", 01777, 0, kThirdUser, false, true, false, false},
        {"another user's link at tavro.ini", 01777, 0, kThirdUser, false, false, true, false},
        {"another user's link, saved by an ordinary user", 01777, 0, kThirdUser, true, false, false,
         false},
        {"the saving user's own link", 01777, 0, 0, false, false, false, true},
        {"a link of the folder's owner", 01777, kThirdUser, kThirdUser, false, false, false, true},
        {"a link of the folder's owner, saved by an ordinary user", 01777, 0, 0, true, false, false,
         true},
        {"another user's link in a sticky folder only its owner may write", 01755, 0, kThirdUser,
         false, false, false, true},
        {"another user's link in a world-writable folder without the sticky bit", 0777, 0,
         kThirdUser, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string folder = dir / "shared";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string target = dir / "target.txt";
        if (!c.dangling) {
            WriteBytes(target, "the target's own text\r\n");
            ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherUser), 0);
        }
        const std::string link = folder + "/" + (c.settings ? kSettingsFileName : "000105.txt");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        auto save = [&] {
            return Described(Attempt([&] {
                if (c.settings)
                    WriteJournalFolder(link, "/journal");
                else
                    WriteLines(link, {"/journal"});
            }));
        };
        const std::string report = c.asOtherUser ? AsOrdinaryUser(save) : save();

        EXPECT_EQ(report, c.followed ? "saved" : "5 " + ExpectedMessage(5));
        EXPECT_EQ(Entries(folder),
                  std::set<std::string>{c.settings ? kSettingsFileName : "000105.txt"});
        char text[4096];
        const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text, n > 0 ? n : 0), target) << "the link was replaced";
        if (c.followed)
            EXPECT_EQ(ReadBytes(target), "/journal\r\n");
        else if (c.dangling)
            EXPECT_FALSE(testsupport::Exists(target)) << "a file was made where the link points";
        else
            EXPECT_EQ(ReadBytes(target), "the target's own text\r\n");
    }
}

// The kernel's protected_regular rule, applied to the file a save replaces: in a sticky folder
// that anyone may write, a page that belongs to neither the saving user nor the folder's owner
// (a file another user made first, or a hard link to another user's file) is refused with code
// 5 and nothing is written, so that root's page never becomes another user's file.
TEST(SharedFolderTest, AnotherUsersFileInASharedFolderIsNotReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIP: only root can give files to other users";
    constexpr uid_t kThirdUser = 65533;
    enum Kind { OwnFile, HardLink };
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t fileOwner;
        Kind kind;
        bool replaced;
    } cases[] = {
        {"another user's file made first", 01777, 0, kOtherUser, OwnFile, false},
        {"a hard link to another user's file", 01777, 0, kOtherUser, HardLink, false},
        {"the saving user's own file", 01777, 0, 0, OwnFile, true},
        {"a file of the folder's owner", 01777, kThirdUser, kThirdUser, OwnFile, true},
        {"another user's file in a sticky folder only its owner may write", 01755, 0, kOtherUser,
         OwnFile, true},
        {"another user's file in a world-writable folder without the sticky bit", 0777, 0,
         kOtherUser, OwnFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string folder = dir / "shared";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string page = folder + "/000105.txt";
        const std::string original = c.kind == HardLink ? dir / "theirs.txt" : page;
        WriteBytes(original, "their text\r\n");
        ASSERT_EQ(::chown(original.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(original.c_str(), 0666), 0);
        if (c.kind == HardLink) {
            ASSERT_EQ(::link(original.c_str(), page.c_str()), 0);
        }

        const auto outcome = Attempt([&] { WriteLines(page, {"root's page"}); });

        EXPECT_EQ(Described(outcome), c.replaced ? "saved" : "5 " + ExpectedMessage(5));
        EXPECT_EQ(ReadBytes(page), c.replaced ? "root's page\r\n" : "their text\r\n");
        EXPECT_EQ(ReadBytes(original),
                  c.replaced && c.kind == OwnFile ? "root's page\r\n" : "their text\r\n");
        EXPECT_EQ(Entries(folder), std::set<std::string>{"000105.txt"});
    }
}

// A tavro.ini planted as another user's link in a shared sticky program folder is not read
// through (the journal would go to that user's folder) and not rewritten; nor is a page saved
// through a folder on its path that is another user's link in a shared sticky folder.
TEST(SharedFolderTest, PlantedLinksAreNotReadThroughNorSavedThrough) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIP: only root can give links to other users";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string theirs = dir / "theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    WriteBytes(theirs + "/settings", "/home/other/journal\r\n");
    for (const std::string& name : {std::string(kSettingsFileName), std::string("journal")}) {
        const std::string link = shared + "/" + name;
        ASSERT_EQ(::symlink(name == "journal" ? theirs.c_str() : (theirs + "/settings").c_str(),
                            link.c_str()),
                  0);
        ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    }
    const std::string settings = shared + "/" + kSettingsFileName;

    const auto read = Attempt([&] { ReadJournalFolder(settings, "/opt/tavro"); });
    EXPECT_EQ(Described(read), "5 " + ExpectedMessage(5));
    EXPECT_EQ(ReadBytes(theirs + "/settings"), "/home/other/journal\r\n");
    EXPECT_EQ(ReadStartFolder(settings, "/opt/tavro"), "/opt/tavro");

    // Also as the second hop, from a link of root's own.
    const std::string chained = shared + "/chained.ini";
    ASSERT_EQ(::symlink(settings.c_str(), chained.c_str()), 0);
    EXPECT_EQ(Described(Attempt([&] { ReadJournalFolder(chained, "/opt/tavro"); })),
              "5 " + ExpectedMessage(5));
    ASSERT_EQ(::unlink(chained.c_str()), 0);

    const auto saved = Attempt([&] { WriteLines(shared + "/journal/000105.txt", {"root's"}); });
    EXPECT_EQ(Described(saved), "5 " + ExpectedMessage(5));
    EXPECT_EQ(Entries(theirs), std::set<std::string>{"settings"});

    // The same links of root's own are followed.
    for (const char* name : {kSettingsFileName, "journal"})
        ASSERT_EQ(::lchown((shared + "/" + name).c_str(), 0, 0), 0);
    EXPECT_EQ(ReadJournalFolder(settings, "/opt/tavro"), "/home/other/journal");
    WriteLines(shared + "/journal/000105.txt", {"root's"});
    EXPECT_EQ(ReadBytes(theirs + "/000105.txt"), "root's\r\n");
}

// Two instances save the same page where the file system has no unnamed files: the first is
// held between its temporary's sync and its rename (a slow disk), with its temporary made to
// look old; the second's clean-up of leftovers leaves that temporary alone, since the first
// holds it, and the first save then goes through.
TEST(LeftoverTest, AHeldSaveKeepsItsTemporaryWhileAnotherInstanceSaves) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, "old\r\n");
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);

    class HeldAtSync : public platform::FileSystemWrapper {
      public:
        HeldAtSync(int signal, int wait)
            : FileSystemWrapper(platform::FileSystemWithNamedTemporaries()),
              signal_(signal),
              wait_(wait) {}
        platform::Status SyncFile(platform::FileHandle file) override {
            char byte = 's';
            if (::write(signal_, &byte, 1) != 1 || ::read(wait_, &byte, 1) != 1)
                ::_exit(4);
            return FileSystemWrapper::SyncFile(file);
        }

      private:
        int signal_;
        int wait_;
    };

    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        HeldAtSync held(toParent[1], toChild[0]);
        const auto outcome = Attempt([&] { WriteLines(page, {"first"}, held); });
        ::_exit(outcome.failed ? 3 : 0);
    }
    char byte = 0;
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
    std::string temporary;
    for (const std::string& name : Entries(dir.Path()))
        if (name != "000105.txt")
            temporary = name;
    ASSERT_FALSE(temporary.empty()) << "the first save has no named temporary";
    const timespec old[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / temporary).c_str(), old, 0), 0);

    const auto second =
        Attempt([&] { WriteLines(page, {"second"}, platform::FileSystemWithNamedTemporaries()); });
    EXPECT_FALSE(second.failed) << Described(second);
    EXPECT_EQ(ReadBytes(page), "second\r\n");
    EXPECT_TRUE(testsupport::Exists(dir / temporary)) << "the second save removed a live temporary";

    ASSERT_EQ(::write(toChild[1], "c", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first save failed";
    EXPECT_EQ(ReadBytes(page), "first\r\n");
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"});
    for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

// A slow disk: the page's rewrite in place goes in small pieces with pauses between, so that
// a kill at a random moment often falls inside it.
class SlowRewrites : public platform::FileSystemWrapper {
  public:
    SlowRewrites() : FileSystemWrapper(platform::DefaultFileSystem()) {}
    platform::Status OpenInPlace(const platform::ReplaceTarget& target,
                                 platform::FileHandle* file) override {
        const platform::Status status = FileSystemWrapper::OpenInPlace(target, file);
        page_ = status.Ok() ? file->value : -1;
        return status;
    }
    platform::Status Write(platform::FileHandle file, std::string_view bytes) override {
        while (file.value == page_ && bytes.size() > 4096) {
            const platform::Status status = FileSystemWrapper::Write(file, bytes.substr(0, 4096));
            if (!status.Ok())
                return status;
            bytes.remove_prefix(4096);
            ::usleep(300);
        }
        return FileSystemWrapper::Write(file, bytes);
    }

  private:
    std::intptr_t page_ = -1;
};

// Saves rewritten in place, killed at random moments: after each kill the next start finds the
// page wholly old or wholly new (readers during such a save may see it torn: it is one file).
TEST(InPlaceTest, KilledRewritesLeaveAWholePageAfterTheNextStart) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    TempDir state;
    const std::string folder = dir / "shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const uid_t user = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    const std::string page = folder + "/000105.txt";
    const OldAndNew pages;
    WriteBytes(page, pages.oldBytes);
    ASSERT_EQ(::chown(page.c_str(), user, user), 0);
    ASSERT_EQ(::chown(state.Path().c_str(), user, user), 0);
    ASSERT_EQ(::chmod(state.Path().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    // As the ordinary user, with the state folder: so that the folder refuses new files.
    auto asUser = [&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(5);
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    };
    std::mt19937 random(4242);
    int tornAfterRestart = 0;
    KilledSavers savers;
    int kills = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto saver = [&] {
            asUser();
            SlowRewrites slow;
            SaveInTurn(page, pages, slow);
        };
        ASSERT_NO_FATAL_FAILURE(KillWhileReading(page, pages, saver, 40000, random, &savers));
        ASSERT_FALSE(WIFEXITED(savers.status))
            << "the saver ended by itself: " << WEXITSTATUS(savers.status);
        ++kills;

        const testsupport::ChildReport restart = testsupport::RunInChild([&] {
            asUser();
            platform::ReplayRewrites();
            return std::string("replayed");
        });
        ASSERT_EQ(restart.output, "replayed");
        const std::string after = ReadBytes(page);
        if (after != pages.oldBytes && after != pages.newBytes)
            ++tornAfterRestart;
        for (const std::string& name : Entries(state.Path() + "/tavro"))
            EXPECT_FALSE(name.starts_with("rewrite-")) << "a record was left: " << name;
        EXPECT_EQ(Entries(folder), std::set<std::string>{"000105.txt"});
    }
    EXPECT_EQ(tornAfterRestart, 0) << "of " << kills << " kills";
    std::cout << "[ info ] " << kills << " kills; " << savers.torn
              << " torn states seen by the reader during the rewrites; " << tornAfterRestart
              << " torn pages after the next start\n";
}

}  // namespace
