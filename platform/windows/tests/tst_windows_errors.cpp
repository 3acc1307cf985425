/*
 * Checks how FailureFromError turns a system error number, a path and a file step into the code
 * and message the user sees. A real error number passes through unchanged at the steps tried,
 * while ERROR_SUCCESS, which says nothing about the cause, makes the step decide.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Files.h"
#include "tests/support/Outcome.h"

using platform::FailureFromError;
using platform::FileStep;
using testsupport::ExpectedMessage;

namespace {

// The system's own numbers are the codes, whatever the step.
TEST(WindowsFailureTest, SystemNumbersAreTheCodes) {
    const struct {
        DWORD error;
        int code;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3},     {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_ACCESS_DENIED, 5},  {ERROR_SHARING_VIOLATION, 32}, {ERROR_LOCK_VIOLATION, 33},
        {ERROR_DISK_FULL, 112},    {ERROR_NOT_READY, 21},         {ERROR_WRITE_PROTECT, 19},
        {ERROR_INVALID_NAME, 123}, {ERROR_DIRECTORY, 267},        {ERROR_HANDLE_DISK_FULL, 39},
    };
    for (const auto& c : cases) {
        // Crossing 12 errors with 4 steps shows that the step does not alter a known number:
        // ERROR_SHARING_VIOLATION stays 32 whether reading, writing, replacing or changing folder.
        for (const FileStep step : {FileStep::OpenForReading, FileStep::Write, FileStep::Replace,
                                    FileStep::ChangeFolder}) {
            SCOPED_TRACE("error " + std::to_string(c.error) + " at step " +
                         std::to_string(static_cast<int>(step)));
            const IoFailure failure = FailureFromError(static_cast<int>(c.error), "C:\\x", step);
            EXPECT_EQ(failure.Code(), c.code);
            EXPECT_EQ(failure.Message(), ExpectedMessage(c.code));
        }
    }
    EXPECT_EQ(
        FailureFromError(ERROR_SHARING_VIOLATION, "C:\\x", FileStep::OpenForWriting).Message(),
        "I/O エラー (32)");
}

// A failure that the system gave no number for never passes for success or a fixed code.
TEST(WindowsFailureTest, NoNumberIsNeverAFixedCode) {
    // A write that fails without a number is reported as a full disk, 112.
    EXPECT_EQ(FailureFromError(ERROR_SUCCESS, "C:\\x", FileStep::Write).Code(), 112);
    for (const FileStep step : {FileStep::OpenForReading, FileStep::Read, FileStep::Close,
                                FileStep::OpenForWriting, FileStep::Replace}) {
        const int code = FailureFromError(ERROR_SUCCESS, "C:\\x", step).Code();
        EXPECT_NE(code, 0);
        // Codes 2 to 5 mean file not found, path not found, too many open files and access denied.
        // A fallback in that range would tell the user of a cause the system never reported.
        EXPECT_FALSE(code >= 2 && code <= 5) << code;
    }
}

}  // namespace
