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
#include "tests/support/ChildProcess.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestSupport.h"

using platform::FileCall;
using platform::FileSystem;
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

std::string Label(const char* step, int error) {
    return std::string(step) + " fails with " + ErrorName(error);
}

// What a failure at a step of a save leaves.
enum class After {
    OldPage,   // reported; the old page (or no page) stays
    NewPage,   // reported; the new page is already in place
    Harmless,  // not reported; the save goes through
};

// A step of a save, named by its kind and the file it is taken on.
struct SaveStep {
    const char* name;
    FileCall call;
    const char* on;  // a part of the file's path; "" for any
    After after;
    After accessDenied = After::OldPage;  // EACCES and EPERM, where it differs from `after`
};

const int kSaveErrors[] = {ENOSPC, EIO, EDQUOT, EACCES, EPERM};
// The old page is 24 bytes and the new one 36, with no line in common, so a mixture of the two or
// a half-written page cannot pass for either.
const std::string kOldPage = "old line 1\r\nold line 2\r\n";
const Lines kNewPage = {"new line 1", "new line 2", "new line 3"};
// The bytes kNewPage must have on disk: every line ends in CR LF, the last one included.
const std::string kNewBytes = "new line 1\r\nnew line 2\r\nnew line 3\r\n";

bool IsAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

void CheckEverySaveStep(bool existing, const std::vector<SaveStep>& steps,
                        FileSystem& base = platform::DefaultFileSystem()) {
    for (const SaveStep& step : steps) {
        for (const int error : kSaveErrors) {
            TempDir dir;
            TempDir state;
            const std::string page = dir / "000105.txt";
            if (existing) {
                WriteBytes(page, kOldPage);
                ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
            }
            FaultyFileSystem faulty(base);
            faulty.SetStateFolder(state.Path());
            faulty.Fail(step.call, error, step.on);
            const int descriptors = testsupport::OpenDescriptorCount();

            const auto outcome = Attempt([&] { WriteLines(page, kNewPage, faulty); });

            SCOPED_TRACE(Label(step.name, error) + "; steps:" + Joined(faulty.Trace()));
            ASSERT_TRUE(faulty.Injected()) << "the save never took that step";
            const After after = IsAccessDenied(error) ? step.accessDenied : step.after;
            EXPECT_EQ(outcome.failed, after != After::Harmless);
            if (after != After::Harmless) {
                EXPECT_EQ(outcome.code, MappedCode(error));
                EXPECT_EQ(outcome.message, ExpectedMessage(MappedCode(error)));
            }
            if (after == After::OldPage && existing) {
                EXPECT_EQ(ReadBytes(page), kOldPage) << "the old page was changed";
            }
            if (after == After::OldPage && !existing) {
                EXPECT_TRUE(Entries(dir.Path()).empty()) << "a page was created";
            }
            if (after != After::OldPage) {
                EXPECT_EQ(ReadBytes(page), kNewBytes);
                EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"})
                    << "a temporary file was left behind";
            }
            if (existing) {
                EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"})
                    << "a temporary file was left behind";
                EXPECT_EQ(ModeOf(page), 0640u);
            }
            EXPECT_TRUE(Entries(state.Path()).empty()) << "a redo record was left behind";
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors)
                << "a descriptor was left open";

            WriteLines(page, {"next"});
            EXPECT_EQ(ReadBytes(page), "next\r\n");
        }

        // Killed just before the step: the old page or the new one, whole; what a killed save
        // leaves beside it the next save removes.
        TempDir dir;
        const std::string page = dir / "000105.txt";
        if (existing)
            WriteBytes(page, kOldPage);
        const testsupport::ChildReport child = testsupport::RunInChild([&] {
            FaultyFileSystem faulty(base);
            faulty.Kill(step.call, step.on);
            WriteLines(page, kNewPage, faulty);
            return std::string("not killed");
        });
        SCOPED_TRACE(std::string(step.name) + " is killed");
        EXPECT_FALSE(child.finished) << child.output;
        if (testsupport::Exists(page)) {
            const std::string after = ReadBytes(page);
            EXPECT_TRUE(after == kNewBytes || (existing && after == kOldPage))
                << "a torn page: " << testsupport::Printable(after);
        } else {
            EXPECT_FALSE(existing) << "the page is gone";
        }
        WriteLines(page, {"next"}, base);
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000105.txt"})
            << "a killed save's temporary outlived the next save";
    }
}

TEST(SaveFaultTest, EveryStepOfReplacingAPage) {
    CheckEverySaveStep(
        true, {
                  {"find the file the save replaces", FileCall::FindTarget, "", After::OldPage},
                  // A folder that refuses new files: the page is rewritten where it is.
                  {"create the temporary", FileCall::CreateTemporary, "", After::OldPage,
                   After::Harmless},
                  {"write the new page", FileCall::Write, "", After::OldPage},
                  {"the file's sync", FileCall::SyncFile, "", After::OldPage},
                  {"give the temporary a hidden name", FileCall::NameTemporary, "", After::OldPage},
                  {"rename it over the page", FileCall::Rename, "", After::OldPage},
                  {"close the temporary", FileCall::Close, "", After::NewPage, After::NewPage},
                  {"the folder's sync", FileCall::SyncFolder, "", After::NewPage, After::NewPage},
              });
}

TEST(SaveFaultTest, EveryStepOfCreatingAPage) {
    CheckEverySaveStep(
        false,
        {
            {"find the file the save creates", FileCall::FindTarget, "", After::OldPage},
            {"create the temporary", FileCall::CreateTemporary, "", After::OldPage},
            {"write the new page", FileCall::Write, "", After::OldPage},
            {"the file's sync", FileCall::SyncFile, "", After::OldPage},
            {"give the temporary a hidden name", FileCall::NameTemporary, "", After::OldPage},
            {"rename it to the page's name", FileCall::Rename, "", After::OldPage},
            {"close the temporary", FileCall::Close, "", After::NewPage, After::NewPage},
            {"the folder's sync", FileCall::SyncFolder, "", After::NewPage, After::NewPage},
        });
}

// The hidden-name way, taken where the file system has no unnamed files.
TEST(SaveFaultTest, EveryStepOfTheHiddenNameWay) {
    CheckEverySaveStep(
        true,
        {
            {"create the hidden temporary", FileCall::CreateTemporary, "", After::OldPage,
             After::Harmless},
            {"write the new page", FileCall::Write, "", After::OldPage},
            {"the file's sync", FileCall::SyncFile, "", After::OldPage},
            {"rename it over the page", FileCall::Rename, "", After::OldPage},
            {"close the temporary", FileCall::Close, "", After::NewPage, After::NewPage},
            {"the folder's sync", FileCall::SyncFolder, "", After::NewPage, After::NewPage},
        },
        platform::FileSystemWithNamedTemporaries());
}

// The way taken where the folder refuses new files but the page may be written: the new page
// goes whole into a synced redo record first, then over the page, and the record is removed.
// A failure or a kill at any step leaves the page old or new and whole once the records are
// replayed (at the next start, or before the next save of the page).
TEST(SaveFaultTest, EveryStepOfRewritingAPageInPlace) {
    constexpr const char* kRecord = "rewrite-";
    constexpr const char* kPage = "000105.txt";
    const struct {
        const char* name;
        FileCall call;
        const char* on;
        int nth;
        bool reported;  // false: the page is whole and new, and nothing is reported
    } steps[] = {
        {"make the state folder", FileCall::CreateFolder, "", 1, true},
        {"find the record's file", FileCall::FindTarget, kRecord, 1, true},
        {"create the record's temporary", FileCall::CreateTemporary, kRecord, 1, true},
        {"write the record", FileCall::Write, kRecord, 1, true},
        {"write the record's trailer", FileCall::Write, kRecord, 2, true},
        {"the record's sync", FileCall::SyncFile, kRecord, 1, true},
        {"give the record a hidden name", FileCall::NameTemporary, kRecord, 1, true},
        {"rename the record into place", FileCall::Rename, kRecord, 1, true},
        {"close the record", FileCall::Close, kRecord, 1, true},
        {"the state folder's sync", FileCall::SyncFolder, "", 1, true},
        {"read the record back", FileCall::Read, kRecord, 1, true},
        {"find the page again", FileCall::FindTarget, kPage, 2, true},
        {"open the page itself", FileCall::OpenInPlace, kPage, 1, true},
        {"write the new page over the old", FileCall::Write, kPage, 1, true},
        {"cut the old page's rest", FileCall::Truncate, kPage, 1, true},
        {"the page's sync", FileCall::SyncFile, kPage, 1, true},
        {"close the page", FileCall::Close, kPage, 1, true},
        {"remove the record", FileCall::Remove, kRecord, 1, false},
        {"the state folder's sync after the removal", FileCall::SyncFolder, "", 2, false},
    };
    const std::string oldBytes = kOldPage + kOldPage + kOldPage;  // longer than the new page
    for (const auto& step : steps) {
        for (const int error : {ENOSPC, EIO, EDQUOT, EACCES, 0}) {  // 0: a kill
            TempDir dir;
            TempDir state;
            const std::string page = dir / kPage;
            WriteBytes(page, oldBytes);
            auto save = [&](FaultyFileSystem& faulty) {
                faulty.SetStateFolder(state.Path());
                faulty.Fail(FileCall::CreateTemporary, EACCES, kPage);  // the folder refuses
                if (error == 0)
                    faulty.Kill(step.call, step.on, step.nth);
                else
                    faulty.Fail(step.call, error, step.on, step.nth);
                return Attempt([&] { WriteLines(page, kNewPage, faulty); });
            };
            const std::string label =
                error == 0 ? std::string(step.name) + " is killed" : Label(step.name, error);
            SCOPED_TRACE(label);
            if (error == 0) {
                const testsupport::ChildReport child = testsupport::RunInChild([&] {
                    FaultyFileSystem faulty;
                    save(faulty);
                    return std::string("not killed; steps:") + Joined(faulty.Trace());
                });
                EXPECT_FALSE(child.finished) << child.output;
            } else {
                FaultyFileSystem faulty;
                const int descriptors = testsupport::OpenDescriptorCount();
                const auto outcome = save(faulty);
                SCOPED_TRACE("steps:" + Joined(faulty.Trace()));
                ASSERT_TRUE(faulty.Injected());
                EXPECT_EQ(faulty.Calls(FileCall::Rename, kPage), 0) << "the page was renamed";
                EXPECT_EQ(outcome.failed, step.reported);
                if (outcome.failed) {
                    EXPECT_EQ(outcome.code, MappedCode(error));
                }
                if (!step.reported) {
                    EXPECT_EQ(ReadBytes(page), kNewBytes);
                }
                EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
            }
            EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{kPage});

            // The next start: the page is old or new, whole, and no record is left.
            FaultyFileSystem next;
            next.SetStateFolder(state.Path());
            platform::ReplayRewrites(next);
            const std::string after = ReadBytes(page);
            EXPECT_TRUE(after == oldBytes || after == kNewBytes)
                << "a torn page: " << testsupport::Printable(after);
            for (const std::string& name : Entries(state.Path()))
                EXPECT_FALSE(name.starts_with(kRecord)) << "a record was left: " << name;

            // And the next save goes through, the folder still refusing new files.
            FaultyFileSystem again;
            again.SetStateFolder(state.Path());
            again.Fail(FileCall::CreateTemporary, EACCES, kPage);
            const auto saved = Attempt([&] { WriteLines(page, {"next"}, again); });
            EXPECT_FALSE(saved.failed) << saved.code << "; steps:" << Joined(again.Trace());
            EXPECT_EQ(ReadBytes(page), "next\r\n");
        }
    }
}

// Another instance of the program, at the moment a save in place has put its redo record in
// place: it removes the record (having just finished a record of its own of that name), or
// finishes this one itself.
class RivalInstance : public FaultyFileSystem {
  public:
    enum Act { RemovesTheRecord, FinishesTheRecord };
    RivalInstance(Act act, const std::string& state) : act_(act) { SetStateFolder(state); }

    platform::Status SyncFolder(const std::string& folder) override {
        const platform::Status status = FaultyFileSystem::SyncFolder(folder);
        if (acted_ || folder != StateFolder())
            return status;
        acted_ = true;
        if (act_ == FinishesTheRecord) {
            FaultyFileSystem other;
            other.SetStateFolder(StateFolder());
            platform::ReplayRewrites(other);
        } else {
            for (const std::string& name : Entries(StateFolder()))
                ::unlink((StateFolder() + "/" + name).c_str());
        }
        return status;
    }

  private:
    Act act_;
    bool acted_ = false;
};

// A save in place whose record another instance removed before it was applied is reported,
// never taken for done; one whose record the other instance applied went through.
TEST(SaveFaultTest, ARecordTakenByAnotherInstanceIsNoSave) {
    const struct {
        const char* name;
        RivalInstance::Act act;
        bool saved;
    } cases[] = {
        {"the other instance removes the record", RivalInstance::RemovesTheRecord, false},
        {"the other instance finishes the record", RivalInstance::FinishesTheRecord, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir state;
        const std::string page = dir / "000105.txt";
        WriteBytes(page, kOldPage);
        RivalInstance files(c.act, state.Path());
        files.Fail(FileCall::CreateTemporary, EACCES, "000105.txt");  // the folder refuses
        const auto outcome = Attempt([&] { WriteLines(page, kNewPage, files); });
        SCOPED_TRACE("steps:" + Joined(files.Trace()));
        EXPECT_EQ(outcome.failed, !c.saved);
        EXPECT_EQ(ReadBytes(page), c.saved ? kNewBytes : kOldPage);
    }
}

// Records are applied only from a state folder that nobody else may write: one that others may
// write could hold a record planted to have this user's files written with anything.
TEST(SaveFaultTest, RecordsInAFolderOthersMayWriteAreNotApplied) {
    TempDir dir;
    TempDir state;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, kOldPage);
    {
        FaultyFileSystem faulty;
        faulty.SetStateFolder(state.Path());
        faulty.Fail(FileCall::CreateTemporary, EACCES, "000105.txt");  // the folder refuses
        faulty.Fail(FileCall::OpenInPlace, EIO);  // the record is kept, the page untouched
        EXPECT_TRUE(Attempt([&] { WriteLines(page, kNewPage, faulty); }).failed);
    }
    ASSERT_EQ(ReadBytes(page), kOldPage);
    ASSERT_EQ(Entries(state.Path()).size(), 1u);
    FaultyFileSystem next;
    next.SetStateFolder(state.Path());
    for (const mode_t mode : {0777, 0720, 0702}) {
        ASSERT_EQ(::chmod(state.Path().c_str(), mode), 0);
        platform::ReplayRewrites(next);
        EXPECT_EQ(ReadBytes(page), kOldPage)
            << "a record was applied from a folder of mode " << mode;
        EXPECT_EQ(Entries(state.Path()).size(), 1u);
        EXPECT_TRUE(Attempt([&] { WriteLines(page, {"x"}, next); }).failed)
            << "a save went past a record it could not finish";
        EXPECT_EQ(ReadBytes(page), kOldPage);
    }
    ASSERT_EQ(::chmod(state.Path().c_str(), 0700), 0);
    platform::ReplayRewrites(next);
    EXPECT_EQ(ReadBytes(page), kNewBytes);
    EXPECT_TRUE(Entries(state.Path()).empty());
}

// Every step of opening and reading a page: the failure as mapped, nothing left open; an
// interrupted call is made again.
TEST(SaveFaultTest, EveryStepOfReadingAPage) {
    TempDir dir;
    const std::string page = dir / "000105.txt";
    WriteBytes(page, kOldPage);
    const struct {
        const char* name;
        FileCall call;
    } steps[] = {
        {"open", FileCall::OpenForReading},
        {"read", FileCall::Read},
        {"close", FileCall::Close},
    };
    for (const auto& step : steps) {
        for (const int error : {EIO, ENOMEM, EACCES}) {
            FaultyFileSystem faulty;
            faulty.Fail(step.call, error);
            const int descriptors = testsupport::OpenDescriptorCount();
            Lines lines;
            const auto outcome = Attempt([&] {
                ReadLines(
                    page, [&](std::string_view line) { lines.emplace_back(line); }, faulty);
            });
            SCOPED_TRACE(Label(step.name, error) + "; steps:" + Joined(faulty.Trace()));
            ASSERT_TRUE(faulty.Injected());
            EXPECT_TRUE(outcome.failed);
            EXPECT_EQ(outcome.code, MappedCode(error));
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
        }
    }
}

// Only a settings file that is not there is made again; one that is there but cannot be read
// (a folder, no permission, any other failure of its probe) is reported and left as it is, so
// that a passing fault never costs the user their folder.
TEST(SaveFaultTest, SettingsProbeTellsMissingFromFailed) {
    const std::string programFolder = "/opt/tavro";
    const FileCall steps[] = {FileCall::OpenForReading, FileCall::Close};
    const int missing[] = {ENOENT, ENOTDIR};
    const int failed[] = {EISDIR, EACCES, EPERM, EIO, ENOSPC, EDQUOT, EMFILE, ENFILE, ENOMEM};
    for (const FileCall step : steps) {
        for (const bool isMissing : {true, false}) {
            for (const int error : isMissing
                                       ? std::vector<int>(std::begin(missing), std::end(missing))
                                       : std::vector<int>(std::begin(failed), std::end(failed))) {
                if (isMissing && step == FileCall::Close)
                    continue;  // a file that was opened is there
                TempDir dir;
                TempDir state;
                const std::string settings = dir / kSettingsFileName;
                WriteBytes(settings, "/home/u/journal\r\n");
                FaultyFileSystem faulty;
                faulty.SetStateFolder(state.Path());
                faulty.Fail(step, error, kSettingsFileName);
                const int descriptors = testsupport::OpenDescriptorCount();
                std::string folder;
                const auto outcome =
                    Attempt([&] { folder = ReadJournalFolder(settings, programFolder, faulty); });
                SCOPED_TRACE(Label(platform::FileCallName(step), error) +
                             "; steps:" + Joined(faulty.Trace()));
                ASSERT_TRUE(faulty.Injected());
                if (isMissing) {
                    EXPECT_FALSE(outcome.failed);
                    EXPECT_EQ(folder, programFolder);
                    EXPECT_EQ(ReadBytes(settings), programFolder + "\r\n");
                } else {
                    EXPECT_TRUE(outcome.failed);
                    EXPECT_EQ(outcome.code, MappedCode(error));
                    EXPECT_EQ(outcome.message, ExpectedMessage(MappedCode(error)));
                    EXPECT_EQ(ReadBytes(settings), "/home/u/journal\r\n");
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
    faulty.Fail(FileCall::OpenForReading, EIO);
    EXPECT_FALSE(LineFileExists(page, faulty));
    EXPECT_TRUE(faulty.Injected());
}

// A new page gets 0666 less the umask, and the umask is read without being changed.
TEST(SaveFaultTest, NewPageTakesTheUmask) {
    UmaskGuard umask(027);
    TempDir dir;
    WriteLines(dir / "a.txt", {"a"});
    EXPECT_EQ(ModeOf(dir / "a.txt"), 0640u);
    EXPECT_EQ(::umask(027), 027u) << "the umask was not put back";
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
