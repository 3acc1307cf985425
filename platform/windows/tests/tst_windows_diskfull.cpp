// Run by disk_full.sh alone: a page on a small file system of its own (TAVRO_TEST_FULL_FOLDER,
// as wine names it), saved when the new page does not fit.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "storage/LineFile.h"
#include "tests/support/Outcome.h"
#include "tests/support/WindowsTestSupport.h"

using testsupport::Attempt;
using testsupport::ExpectedMessage;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

TEST(WindowsDiskFullTest, ASaveThatDoesNotFitIsReportedWithTheSystemsNumber) {
    char folder[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableA("TAVRO_TEST_FULL_FOLDER", folder, MAX_PATH), 0u)
        << "run by disk_full.sh";
    const std::string page = std::string(folder) + "\\270104.txt";
    WriteLines(page, {"old"});
    // Four times the file system's size: its temporary cannot be written whole.
    const std::vector<std::string> lines(4 * 1024, std::string(254, 'x'));
    const auto save = Attempt([&] { WriteLines(page, lines); });
    EXPECT_TRUE(save.failed);
    EXPECT_EQ(save.code, ERROR_DISK_FULL);
    EXPECT_EQ(save.message, ExpectedMessage(112));
    EXPECT_EQ(save.message, "I/O エラー (112)");
    EXPECT_EQ(ReadBytes(page), "old\r\n");
    std::vector<std::string> names;
    platform::DefaultFileSystem().ListFolder(folder, &names);
    EXPECT_EQ(names, std::vector<std::string>{"270104.txt"});  // the temporary is gone
    WriteLines(page, {"new"});                                 // room again
    EXPECT_EQ(ReadBytes(page), "new\r\n");
}

}  // namespace
