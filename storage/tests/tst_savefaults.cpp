// Every step of a save, a read and the settings probe made to fail through the file-system
// seam: what the user is told, what is left on the disk, and that the next save goes through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "storage/JournalStore.h"
#include "storage/LineFile.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestSupport.h"

using platform::FileCall;
using testsupport::Attempt;
using testsupport::Entries;
using testsupport::ExpectedMessage;
using testsupport::FaultyFileSystem;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::UmaskGuard;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

// These names only feed the failure labels. An error missing here prints as "?", so an error added
// to one of the test tables needs a case here to stay readable in the output.
const char* ErrorName(int error) {
    switch (error) {
        case ENOENT:
            return "ENOENT";
        case ENOTDIR:
            return "ENOTDIR";
        case EISDIR:
            return "EISDIR";
        case EACCES:
            return "EACCES";
        case EPERM:
            return "EPERM";
        case ENOSPC:
            return "ENOSPC";
        case EIO:
            return "EIO";
        case EDQUOT:
            return "EDQUOT";
        case EINTR:
            return "EINTR";
        case EMFILE:
            return "EMFILE";
        case ENFILE:
            return "ENFILE";
        case ENOMEM:
            return "ENOMEM";
        default:
            return "?";
    }
}

// The code each injected error must be reported with.
int MappedCode(int error) {
    // Codes are shared: EACCES, EPERM and EISDIR all come out as 5, so a test comparing codes
    // cannot tell those three apart.
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
            return 5;
        case EIO:
            return 1117;
        default:
            // ENOSPC, EDQUOT and ENOMEM are expected with their own errno value. EINTR would land
            // here too, but the tests never ask for its code because an interrupted call must not
            // be reported.
            return error;
    }
}

// Each call goes on its own indented line, beginning with a line break, so the list can follow
// "calls:" directly. An empty trace adds nothing.
std::string Joined(const std::vector<std::string>& trace) {
    std::string out;
    for (const std::string& call : trace)
        out += "\n    " + call;
    return out;
}

std::string Label(const char* step, FileCall call, int nth, int error) {
    return std::string(step) + " (" + platform::FileCallName(call) + " #" + std::to_string(nth) +
           ") fails with " + ErrorName(error);
}

// What a failure at a step of a save leaves.
enum class After {
    OldPage,   // reported; the old page (or no page) stays
    NewPage,   // reported; the new page is already in place
    Harmless,  // not reported; the save goes through
};

// The tables fill this by position, so the order of the members matters. `nth` counts from 1 among
// calls of the same kind only: Sync 1 is the page's content and Sync 2 the folder, whatever other
// calls lie between them.
struct SaveStep {
    const char* name;
    FileCall call;
    int nth;
    After after;
    // The default is OldPage, not a copy of `after`. A step whose `after` is NewPage must
    // therefore repeat it here if EACCES is to end the same way, as "sync the folder" does.
    After accessDenied = After::OldPage;  // EACCES, where it differs from `after`
    // Such a step is checked only when the tests run as root and is passed over silently
    // otherwise.
    bool rootOnly = false;
};

// EINTR and EACCES are judged apart from the others: an interrupted call must go through at every
// step, and a denied one follows `accessDenied`.
const int kSaveErrors[] = {ENOSPC, EIO, EDQUOT, EACCES, EINTR};
// The old page is 24 bytes and the new one 36, with no line in common, so a mixture of the two or
// a half-written page cannot pass for either.
const std::string kOldPage = "old line 1\r\nold line 2\r\n";
const Lines kNewPage = {"new line 1", "new line 2", "new line 3"};
// The bytes kNewPage must have on disk: every line ends in CR LF, the last one included.
const std::string kNewBytes = "new line 1\r\nnew line 2\r\nnew line 3\r\n";

// Runs one save for each pair of step and error with that single call failing, then compares the
// report, the page, the folder and the open descriptors with the table. `existing` decides whether
// there is a page to replace or the save has to create one.
void CheckEverySaveStep(bool existing, const std::vector<SaveStep>& steps) {
    for (const SaveStep& step : steps) {
        if (step.rootOnly && ::geteuid() != 0)
            continue;
        for (const int error : kSaveErrors) {
            // A fresh folder for each round, so a leftover from one failure cannot disturb the
            // listing checked in the next.
            TempDir dir;
            const std::string page = dir / "000105.txt";
            if (existing) {
                WriteBytes(page, kOldPage);
                // The mode is set explicitly because the umask shapes the mode of a newly created
                // file. The check further down needs a known value that the replacement must carry
                // over.
                ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
            }
            FaultyFileSystem faulty;
            faulty.Fail(step.call, step.nth, error);
            // Counted after the set-up and just before the save, so the later comparison shows
            // only what the save itself left open.
            const int descriptors = testsupport::OpenDescriptorCount();

            const auto outcome = Attempt([&] { WriteLines(page, kNewPage, faulty); });

            // Placed after the save because the label includes the calls that were recorded during
            // it. It covers the checks from here to the end of the round.
            SCOPED_TRACE(Label(step.name, step.call, step.nth, error) +
                         "; calls:" + Joined(faulty.Trace()));
            // Guards the table itself: if the save stops making its nth call of this kind, the
            // round would otherwise test an undisturbed save. A failure here leaves the function,
            // so the remaining steps and errors are not run.
            ASSERT_TRUE(faulty.Injected()) << "the save never made that call";
            // EINTR wins over the table, then EACCES takes its own column. For "open the folder
            // for its sync", EIO gives NewPage, while EACCES and EINTR both give Harmless.
            const After after = error == EINTR    ? After::Harmless
                                : error == EACCES ? step.accessDenied
                                                  : step.after;
            EXPECT_EQ(outcome.failed, after != After::Harmless);
            if (after != After::Harmless) {
                EXPECT_EQ(outcome.code, MappedCode(error));
                EXPECT_EQ(outcome.message, ExpectedMessage(MappedCode(error)));
            }
            if (after == After::OldPage && existing) {
                EXPECT_EQ(ReadBytes(page), kOldPage) << "the old page was changed";
            }
            // With no page to begin with, the folder must be completely empty: neither the page
            // nor a temporary may remain.
            if (after == After::OldPage && !existing) {
                EXPECT_TRUE(Entries(dir.Path()).empty()) << "a page was created";
            }
            // NewPage and Harmless leave the same bytes on disk and differ only in whether the
            // user is told of a failure.
            if (after != After::OldPage) {
                EXPECT_EQ(ReadBytes(page), kNewBytes);
                EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"})
                    << "a temporary file was left behind";
            }
            if (existing) {
                EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"})
                    << "a temporary file was left behind";
                // Holds whichever way the save went: a file renamed over the page must have been
                // given the old mode, and a page rewritten in place must have kept it.
                EXPECT_EQ(ModeOf(page), 0640u);
            }
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors)
                << "a descriptor was left open";

            // This save goes without the faulty file system. It shows that the failure left
            // nothing behind that blocks the next one, and "next" is shorter than both pages, so
            // no old tail may survive.
            WriteLines(page, {"next"});
            EXPECT_EQ(ReadBytes(page), "next\r\n");
        }
    }
}

// The numbers depend on the calls before them: Open 1 makes the temporary and Open 2 opens the
// folder. An extra open or sync added to the save shifts them, and the table has to follow.
TEST(SaveFaultTest, EveryStepOfReplacingAPage) {
    CheckEverySaveStep(
        true,
        {
            {"look for a link at the page", FileCall::LinkStat, 1, After::OldPage},
            {"look at the page", FileCall::Stat, 1, After::OldPage},
            {"ask whether the page may be written", FileCall::Access, 1, After::OldPage},
            // A folder that refuses new files: the page is rewritten where it is.
            {"create the unnamed temporary", FileCall::Open, 1, After::OldPage, After::Harmless},
            {"give it the page's owner", FileCall::ChangeOwner, 1, After::OldPage, After::OldPage,
             true},
            {"give it the page's mode", FileCall::ChangeMode, 1, After::OldPage},
            {"write the new page", FileCall::Write, 1, After::OldPage},
            {"sync the new page's content", FileCall::Sync, 1, After::OldPage},
            {"give the temporary a hidden name", FileCall::Link, 1, After::OldPage},
            {"close the temporary", FileCall::Close, 1, After::OldPage},
            {"rename it over the page", FileCall::Rename, 1, After::OldPage},
            {"open the folder for its sync", FileCall::Open, 2, After::NewPage, After::Harmless},
            {"sync the folder", FileCall::Sync, 2, After::NewPage, After::NewPage},
        });
}

// Without a page the calls differ: Stat 2 looks at the folder, and Open 2 reads the umask, which
// may fail harmlessly because there is another way to learn it. EACCES on Open 1 is reported here,
// as there is no page to rewrite in place.
TEST(SaveFaultTest, EveryStepOfCreatingAPage) {
    CheckEverySaveStep(false,
                       {
                           {"look for a link at the page", FileCall::LinkStat, 1, After::OldPage},
                           {"look for the page", FileCall::Stat, 1, After::OldPage},
                           {"look at the folder", FileCall::Stat, 2, After::OldPage},
                           {"create the unnamed temporary", FileCall::Open, 1, After::OldPage},
                           {"read the umask", FileCall::Open, 2, After::Harmless, After::Harmless},
                           {"give the new page its mode", FileCall::ChangeMode, 1, After::OldPage},
                           {"write the new page", FileCall::Write, 1, After::OldPage},
                           {"sync the new page's content", FileCall::Sync, 1, After::OldPage},
                           {"give the temporary a hidden name", FileCall::Link, 1, After::OldPage},
                           {"rename it to the page's name", FileCall::Rename, 1, After::OldPage},
                           {"sync the folder", FileCall::Sync, 2, After::NewPage, After::NewPage},
                       });
}

// The way taken where the folder refuses new files but the page may be written: the page is
// rewritten where it is. What a failure leaves of the page after the first write is torn.
TEST(SaveFaultTest, EveryStepOfRewritingAPageInPlace) {
    // Open starts at 2 because Open 1 is the refused temporary. `pageUntouched` holds up to and
    // including the first write, since a write that fails outright has changed nothing yet.
    const struct {
        const char* name;
        FileCall call;
        int nth;
        bool pageUntouched;
    } steps[] = {
        {"open the page itself", FileCall::Open, 2, true},
        {"look at the open page", FileCall::FileStat, 1, true},
        {"write the new page", FileCall::Write, 1, true},
        {"cut the old page's rest", FileCall::Truncate, 1, false},
        {"sync the page", FileCall::Sync, 1, false},
        {"close the page", FileCall::Close, 1, false},
    };
    for (const auto& step : steps) {
        // EACCES is an ordinary reported failure here: rewriting in place is already the fallback,
        // and no further way follows it.
        for (const int error : {ENOSPC, EIO, EDQUOT, EACCES, EINTR}) {
            TempDir dir;
            const std::string page = dir / "000105.txt";
            // The doubled page is 48 bytes against 36 for the new one. Without the cut, its last
            // 12 bytes, one old line, would remain after the new text, so the test needs the
            // longer page.
            WriteBytes(page, kOldPage + kOldPage);
            FaultyFileSystem faulty;
            faulty.Fail(FileCall::Open, 1, EACCES);  // the folder refuses the temporary
            // Both faults are armed on the same object: the first forces the save into this way,
            // the second breaks a step within it.
            faulty.Fail(step.call, step.nth, error);
            const int descriptors = testsupport::OpenDescriptorCount();
            const auto outcome = Attempt([&] { WriteLines(page, kNewPage, faulty); });
            SCOPED_TRACE(Label(step.name, step.call, step.nth, error) +
                         "; calls:" + Joined(faulty.Trace()));
            // No rename shows that the page was written where it is and not replaced by a
            // temporary.
            EXPECT_EQ(faulty.Calls(FileCall::Rename), 0);
            const bool harmless = error == EINTR;
            EXPECT_EQ(outcome.failed, !harmless);
            if (outcome.failed) {
                EXPECT_EQ(outcome.code, MappedCode(error));
            }
            // For a reported failure after the write, the page's content is deliberately left
            // unchecked; only the folder listing, the descriptors and the next save are.
            if (harmless) {
                EXPECT_EQ(ReadBytes(page), kNewBytes);
            } else if (step.pageUntouched) {
                EXPECT_EQ(ReadBytes(page), kOldPage + kOldPage);
            }
            EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"});
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
            WriteLines(page, {"next"});
            EXPECT_EQ(ReadBytes(page), "next\r\n");
        }
    }
}

// The hidden-name way, taken where the file system has no unnamed files.
TEST(SaveFaultTest, EveryStepOfTheHiddenNameWay) {
    class WithoutUnnamedFiles : public FaultyFileSystem {
      public:
        int Open(const std::string& path, int flags, mode_t mode) override {
            // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared. Testing for
            // any common bit would also refuse a plain open of the folder with O_DIRECTORY.
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                // The error Linux gives when a file system does not support O_TMPFILE. The refusal
                // returns before the base class is reached, so Open 1 in the table below is the
                // hidden temporary, although it is the second open the save tries.
                errno = EOPNOTSUPP;
                return -1;
            }
            return FaultyFileSystem::Open(path, flags, mode);
        }
    };
    const struct {
        const char* name;
        FileCall call;
        int nth;
        After after;
    } steps[] = {
        {"create the hidden temporary", FileCall::Open, 1, After::OldPage},
        {"write the new page", FileCall::Write, 1, After::OldPage},
        {"sync the new page's content", FileCall::Sync, 1, After::OldPage},
        {"close the temporary", FileCall::Close, 1, After::OldPage},
        {"rename it over the page", FileCall::Rename, 1, After::OldPage},
        {"sync the folder", FileCall::Sync, 2, After::NewPage},
    };
    for (const auto& step : steps) {
        for (const int error : {ENOSPC, EIO, EINTR}) {
            TempDir dir;
            const std::string page = dir / "000105.txt";
            WriteBytes(page, kOldPage);
            WithoutUnnamedFiles faulty;
            faulty.Fail(step.call, step.nth, error);
            const int descriptors = testsupport::OpenDescriptorCount();
            const auto outcome = Attempt([&] { WriteLines(page, kNewPage, faulty); });
            SCOPED_TRACE(Label(step.name, step.call, step.nth, error) +
                         "; calls:" + Joined(faulty.Trace()));
            ASSERT_TRUE(faulty.Injected());
            const After after = error == EINTR ? After::Harmless : step.after;
            EXPECT_EQ(outcome.failed, after != After::Harmless);
            if (outcome.failed) {
                EXPECT_EQ(outcome.code, MappedCode(error));
            }
            EXPECT_EQ(ReadBytes(page), after == After::OldPage ? kOldPage : kNewBytes);
            // Here the temporary has a name in the folder from the moment it is created, so a
            // failed save has to remove it itself.
            EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"});
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
        }
    }
}

// Every step of opening and reading a page: the failure as mapped, nothing left open; an
// interrupted call is made again.
TEST(SaveFaultTest, EveryStepOfReadingAPage) {
    // One folder serves all rounds, since reading leaves the page as it is.
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, kOldPage);
    const struct {
        const char* name;
        FileCall call;
    } steps[] = {
        {"open", FileCall::Open},
        {"look at the open file", FileCall::FileStat},
        {"read the open file's flags", FileCall::GetFlags},
        {"make the file blocking", FileCall::SetFlags},
        {"read", FileCall::Read},
        {"close", FileCall::Close},
    };
    for (const auto& step : steps) {
        for (const int error : {EIO, ENOMEM, EACCES, EINTR}) {
            FaultyFileSystem faulty;
            faulty.Fail(step.call, 1, error);
            const int descriptors = testsupport::OpenDescriptorCount();
            Lines lines;
            const auto outcome = Attempt([&] {
                // Each line is copied into a string, because the view passed to the callback need
                // not stay valid after it returns.
                ReadLines(
                    page, [&](std::string_view line) { lines.emplace_back(line); }, faulty);
            });
            SCOPED_TRACE(Label(step.name, step.call, 1, error) +
                         "; calls:" + Joined(faulty.Trace()));
            ASSERT_TRUE(faulty.Injected());
            if (error == EINTR) {
                EXPECT_FALSE(outcome.failed);
                // Exact equality shows that the repeated call neither drops nor doubles a line,
                // and that the line ends are stripped. After a real failure the lines are not
                // compared, as some may have been handed over before it, for instance when only
                // the close fails.
                EXPECT_EQ(lines, (Lines{"old line 1", "old line 2"}));
            } else {
                EXPECT_TRUE(outcome.failed);
                EXPECT_EQ(outcome.code, MappedCode(error));
            }
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
        }
    }
}

// Only a settings file that is missing, a folder, unreadable or held by another program is
// made again; any other failure of its probe is reported and the file is left as it is.
TEST(SaveFaultTest, SettingsProbeTellsMissingFromFailed) {
    const std::string programFolder = "/opt/tavro";
    const FileCall steps[] = {FileCall::Open, FileCall::FileStat, FileCall::GetFlags,
                              FileCall::SetFlags, FileCall::Close};
    const int missing[] = {ENOENT, ENOTDIR, EISDIR, EACCES, EPERM};
    const int failed[] = {EIO, ENOSPC, EDQUOT, EMFILE, ENFILE, ENOMEM};
    for (const FileCall step : steps) {
        for (const bool isMissing : {true, false}) {
            // The arrays have 5 and 6 entries and so different types; turning both into vectors
            // gives the two branches one type. With 5 steps that makes 55 rounds.
            for (const int error : isMissing
                                       ? std::vector<int>(std::begin(missing), std::end(missing))
                                       : std::vector<int>(std::begin(failed), std::end(failed))) {
                TempDir dir;
                const std::string settings = dir / kSettingsFileName;
                // The file is present and names a folder other than `programFolder`, so the answer
                // and the bytes on disk both show whether the probe kept it or made it again.
                WriteBytes(settings, "/home/u/journal\r\n");
                FaultyFileSystem faulty;
                faulty.Fail(step, 1, error);
                const int descriptors = testsupport::OpenDescriptorCount();
                std::string folder;
                const auto outcome =
                    Attempt([&] { folder = ReadJournalFolder(settings, programFolder, faulty); });
                SCOPED_TRACE(Label("settings probe", step, 1, error) +
                             "; calls:" + Joined(faulty.Trace()));
                ASSERT_TRUE(faulty.Injected());
                if (isMissing) {
                    EXPECT_FALSE(outcome.failed);
                    EXPECT_EQ(folder, programFolder);
                    // The fallback is also written to disk, replacing a file that was in fact
                    // readable: the decision rests on the error alone.
                    EXPECT_EQ(ReadBytes(settings), programFolder + "\r\n");
                } else {
                    EXPECT_TRUE(outcome.failed);
                    EXPECT_EQ(outcome.code, MappedCode(error));
                    EXPECT_EQ(outcome.message, ExpectedMessage(MappedCode(error)));
                    EXPECT_EQ(ReadBytes(settings), "/home/u/journal\r\n");
                    // The unchanged bytes alone would not rule out a replacement with the same
                    // content; the absence of a rename does.
                    EXPECT_EQ(faulty.Calls(FileCall::Rename), 0) << "something was replaced";
                }
                EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{kSettingsFileName});
                EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
            }
        }
    }
}

// The day file's probe at start-up keeps answering only yes or no: the greeting is shown.
TEST(SaveFaultTest, DayFileProbeStaysABoolean) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, kOldPage);
    FaultyFileSystem faulty;
    // The page exists, so the "no" below can come only from this fault. The same error on opening
    // a page through ReadLines is reported as a failure.
    faulty.Fail(FileCall::Open, 1, EIO);
    EXPECT_FALSE(LineFileExists(page, faulty));
    EXPECT_TRUE(faulty.Injected());
}

// The umask is read from the kernel's record, not set and put back (which would give files
// that other threads create meanwhile mode 0666); where the record cannot be read it is.
TEST(SaveFaultTest, UmaskIsReadWithoutChangingIt) {
    // A new file's 0666 under umask 027 becomes 0640: the group loses write and others lose
    // everything. Both saves below create their file, because an existing page would keep its own
    // mode instead.
    UmaskGuard umask(027);
    TempDir dir;
    {
        FaultyFileSystem faulty;
        WriteLines(dir / "a.txt", {"a"}, faulty);
        EXPECT_EQ(faulty.Calls(FileCall::ExchangeUmask), 0) << Joined(faulty.Trace());
        EXPECT_EQ(ModeOf(dir / "a.txt"), 0640u);
    }
    {
        FaultyFileSystem faulty;
        // Open 1 creates the temporary, so the second open is the one that reads the umask record,
        // as in the table for creating a page.
        faulty.Fail(FileCall::Open, 2, ENOENT);  // no /proc
        WriteLines(dir / "b.txt", {"b"}, faulty);
        // Two exchanges: one sets a umask in order to learn the old value, the other puts the old
        // value back.
        EXPECT_EQ(faulty.Calls(FileCall::ExchangeUmask), 2) << Joined(faulty.Trace());
        EXPECT_EQ(ModeOf(dir / "b.txt"), 0640u);
        // umask() can only be read by setting it. Passing 027 again returns the current value and
        // changes nothing if it was put back properly.
        EXPECT_EQ(::umask(027), 027u) << "the umask was not put back";
    }
}

// A folder its user may write and enter but not read: the folder's sync is skipped, the save
// goes through.
TEST(SaveFaultTest, FolderThatCannotBeReadIsNotSynced) {
    TempDir dir;
    const std::string folder = dir / "locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteBytes(folder + "/000105.txt", kOldPage);
    // Mode 0300 lets the owner create and rename files inside but not open the folder for reading,
    // which its sync needs.
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    {
        // Root would pass the permission check and the refusal would never happen, so the override
        // is given up for this block only. No fault is injected: the kernel itself refuses.
        testsupport::WithoutPermissionOverride asAnyUser;
        // The first name replaces an existing page and the second creates one, so both kinds of
        // save meet the unreadable folder.
        for (const char* name : {"000105.txt", "000106.txt"}) {
            SCOPED_TRACE(name);
            const auto outcome = Attempt([&] { WriteLines(folder + "/" + name, kNewPage); });
            EXPECT_FALSE(outcome.failed) << outcome.code << " " << outcome.message;
        }
    }
    // Read permission has to come back before the folder can be listed below.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(ReadBytes(folder + "/000105.txt"), kNewBytes);
    EXPECT_EQ(ReadBytes(folder + "/000106.txt"), kNewBytes);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"000105.txt", "000106.txt"}));
}

}  // namespace
