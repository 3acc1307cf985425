#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"

using platform::FailureFromError;
using platform::FileStep;
using testsupport::ExpectedMessage;
using testsupport::TempDir;

namespace {

TEST(FailureFromErrorTest, FixedCodes) {
    TempDir dir;
    // Neither file exists, but the first one's folder does. That alone separates code 2 from code
    // 3 when ENOENT comes from opening for reading.
    const std::string inFolder = dir / "missing.txt";
    const std::string noFolder = dir / "gone/missing.txt";
    const struct {
        int error;
        std::string path;
        FileStep step;
        int code;
    } cases[] = {
        {ENOENT, inFolder, FileStep::OpenForReading, 2},
        {ENOENT, noFolder, FileStep::OpenForReading, 3},
        {ENOENT, noFolder, FileStep::OpenForWriting, 3},
        {ENOENT, inFolder, FileStep::OpenFolder, 3},  // a folder to list that is not there
        {ENOTDIR, inFolder, FileStep::OpenForReading, 3},
        {ENOTDIR, inFolder, FileStep::OpenForWriting, 3},
        {EMFILE, inFolder, FileStep::OpenForReading, 4},
        {ENFILE, inFolder, FileStep::OpenForWriting, 4},
        {EACCES, inFolder, FileStep::OpenForReading, 5},
        {EACCES, inFolder, FileStep::OpenForWriting, 5},
        {EPERM, inFolder, FileStep::Replace, 5},
        {EROFS, inFolder, FileStep::OpenForWriting, 5},
        {EISDIR, inFolder, FileStep::Read, 5},
        {EISDIR, inFolder, FileStep::OpenForWriting, 5},
        {ENOSPC, inFolder, FileStep::Write, 28},
        {ENOSPC, inFolder, FileStep::Replace, 28},
        {ENAMETOOLONG, inFolder, FileStep::OpenForReading, 36},
        {ELOOP, inFolder, FileStep::OpenForReading, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("errno " + std::to_string(c.error) + " at step " +
                     std::to_string(static_cast<int>(c.step)) + " on " + c.path);
        const IoFailure failure = FailureFromError(c.error, c.path, c.step);
        EXPECT_EQ(failure.Code(), c.code);
        EXPECT_EQ(failure.Message(), ExpectedMessage(c.code));
    }
}

// Only the four conditions above may carry the codes 2 to 5: an errno that happens to be 2 to 5
// (ESRCH, EINTR, EIO) and every other errno get the generic text with a code outside them.
TEST(FailureFromErrorTest, EveryOtherErrorGetsTheGenericText) {
    TempDir dir;
    // The table's ENOSPC, ENAMETOOLONG and ELOOP are not listed here: their codes 28, 36 and 40
    // equal the errno, so they pass the checks below as well.
    const std::set<int> fixed = {ENOENT, ENOTDIR, EMFILE, ENFILE, EACCES, EPERM, EROFS, EISDIR};
    // On Linux these are 3, 4 and 5, so their code cannot be the errno itself. The test asks for a
    // code outside 2 to 5 and leaves open which.
    const std::set<int> clashing = {ESRCH, EINTR, EIO};
    for (int error = 1; error <= 133; ++error) {
        if (fixed.count(error) || error == ETXTBSY)
            continue;
        SCOPED_TRACE("errno " + std::to_string(error));
        for (const FileStep step : {FileStep::OpenForReading, FileStep::Write, FileStep::Close}) {
            const IoFailure failure = FailureFromError(error, dir / "page.txt", step);
            EXPECT_FALSE(failure.Code() >= 2 && failure.Code() <= 5) << failure.Code();
            // The text must show the returned code, not the errno, which matters for the clashing
            // ones, where the two differ.
            EXPECT_EQ(failure.Message(), "I/O エラー (" + std::to_string(failure.Code()) + ")");
            if (!clashing.count(error)) {
                EXPECT_EQ(failure.Code(), error);
            }
        }
    }
}

// The kinds that the file layer decides on: only a name that is not there is missing (a
// settings file is then made), refusals take the way in place, and the rest is reported.
TEST(StatusOfErrorTest, SortsErrorsIntoKinds) {
    using Kind = platform::Status::Kind;
    const struct {
        int error;
        Kind kind;
    } cases[] = {
        {0, Kind::Ok},          {ENOENT, Kind::Missing},         {ENOTDIR, Kind::Missing},
        {EACCES, Kind::Denied}, {EPERM, Kind::Denied},           {EROFS, Kind::Denied},
        {EEXIST, Kind::Exists}, {EOPNOTSUPP, Kind::Unsupported}, {EISDIR, Kind::Other},
        {EIO, Kind::Other},     {ENOSPC, Kind::Other},           {EINTR, Kind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("errno " + std::to_string(c.error));
        const platform::Status status = platform::StatusOfError(c.error);
        EXPECT_EQ(status.What(), c.kind);
        EXPECT_EQ(status.SystemError(), c.error);
        EXPECT_EQ(status.Ok(), c.error == 0);
    }
}

}  // namespace
