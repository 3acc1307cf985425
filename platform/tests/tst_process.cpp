#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

using testsupport::Attempt;
using testsupport::TempDir;

namespace {

TEST(ProcessTest, ExecutablePathNamesThisProgram) {
    const std::string path = platform::ExecutablePath();
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ProcessTest, WorkingFolderFollowsChanges) {
    const std::string start = platform::WorkingFolder();
    EXPECT_EQ(start, std::filesystem::current_path().string());
    {
        TempDir dir;
        platform::ChangeWorkingFolder(dir.Path());
        EXPECT_EQ(platform::WorkingFolder(), dir.Path());

        const auto outcome = Attempt([&] { platform::ChangeWorkingFolder(dir / "gone"); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, 3);
        EXPECT_EQ(platform::WorkingFolder(), dir.Path());
        platform::ChangeWorkingFolder(start);
    }
    EXPECT_EQ(platform::WorkingFolder(), start);
}

TEST(ClockTest, LocalNowIsTheLocalCalendarTime) {
    // Retried until no second boundary falls inside the call.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const platform::LocalDateTime now = platform::LocalNow();
        if (std::time(nullptr) != before)
            continue;
        std::tm local{};
        ASSERT_NE(::localtime_r(&before, &local), nullptr);
        EXPECT_EQ(now.year, local.tm_year + 1900);
        EXPECT_EQ(now.month, local.tm_mon + 1);
        EXPECT_EQ(now.day, local.tm_mday);
        EXPECT_EQ(now.hour, local.tm_hour);
        EXPECT_EQ(now.minute, local.tm_min);
        EXPECT_EQ(now.second, local.tm_sec);
        return;
    }
    FAIL() << "every call straddled a second";
}

// The code page is read once per process, so each locale is tried in a child of its own.
std::string CodePageUnder(const std::string& locale, const std::string& localePath) {
    const testsupport::ChildReport child = testsupport::RunInChild([&] {
        ::setenv("LC_ALL", locale.c_str(), 1);
        if (!localePath.empty())
            ::setenv("LOCPATH", localePath.c_str(), 1);
        return platform::CodePageName() + " " +
               (platform::CodePageIsShiftJis() ? "Shift-JIS" : "not Shift-JIS");
    });
    return child.finished ? child.output : "the child did not finish: " + child.output;
}

TEST(CodePageTest, PlainLocalesAreUtf8) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "no_such_locale"}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(CodePageUnder(locale, ""), "UTF-8 not Shift-JIS");
    }
}

TEST(CodePageTest, ShiftJisLocaleIsShiftJis) {
    TempDir locales;
    const std::string command =
        "localedef -c -f SHIFT_JIS -i ja_JP " + locales.Path() + "/ja_JP.SJIS >/dev/null 2>&1";
    (void)std::system(command.c_str());
    if (!std::filesystem::exists(locales / "ja_JP.SJIS"))
        GTEST_SKIP() << "cannot build a Shift-JIS locale here (localedef from the Debian package "
                        "locales is missing)";
    EXPECT_EQ(CodePageUnder("ja_JP.SJIS", locales.Path()), "SHIFT_JIS Shift-JIS");
}

}  // namespace
