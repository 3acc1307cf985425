/*
 * Checks the process, clock and code page functions against the running system. Working folder and
 * time zone tests change state that the whole process shares, so they restore it before they end.
 * Tests that depend on a locale run the call in a child process through RunInChild and compare the
 * text it sends back. Where a locale has to be built first, localedef writes it to a temporary
 * folder that LOCPATH points to, and the test is skipped if that does not work.
 */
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
    // The link is read a second time through the standard library, as an independent answer to
    // compare with.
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

        // A change that fails must report code 3, for a missing folder, and leave the process
        // where it was.
        const auto outcome = Attempt([&] { platform::ChangeWorkingFolder(dir / "gone"); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, 3);
        EXPECT_EQ(platform::WorkingFolder(), dir.Path());
        // The process steps back while dir is still in scope, so it is not left standing in a
        // temporary folder once the block ends.
        platform::ChangeWorkingFolder(start);
    }
    EXPECT_EQ(platform::WorkingFolder(), start);
}

// Time zones written out as POSIX rules, so that no time-zone data need be installed.
TEST(ClockTest, LocalTimeFollowsTheTimeZone) {
    // POSIX zone rules count hours west of Greenwich, so "JST-9" is nine hours ahead of UTC:
    // 1798729200 is 15:00 on 31 December in UTC and midnight of 1 January there. "EST5EDT" is five
    // hours behind, or four between the second Sunday of March and the first of November, so 12:00
    // UTC gives 8:00 in July and 7:00 in January.
    const struct {
        long long unixSeconds;
        const char* zone;
        platform::LocalDateTime expected;
    } cases[] = {
        {0, "UTC0", {1970, 1, 1, 0, 0, 0}},
        {0, "JST-9", {1970, 1, 1, 9, 0, 0}},
        {1798729200, "UTC0", {2026, 12, 31, 15, 0, 0}},
        {1798729200, "JST-9", {2027, 1, 1, 0, 0, 0}},  // a new year in Japan first
        {1709251199, "UTC0", {2024, 2, 29, 23, 59, 59}},
        {1782907200, "EST5EDT,M3.2.0,M11.1.0", {2026, 7, 1, 8, 0, 0}},  // summer time
        {1768478400, "EST5EDT,M3.2.0,M11.1.0", {2026, 1, 15, 7, 0, 0}},
    };
    const char* saved = std::getenv("TZ");
    // Copied before the loop, because the setenv calls in it may invalidate the pointer from
    // getenv.
    const std::string savedZone = saved ? saved : "";
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const platform::LocalDateTime local = platform::LocalTimeAt(c.unixSeconds);
        const auto& e = c.expected;
        // A non-fatal check, so that a wrong result still lets the loop finish and TZ be restored
        // below.
        EXPECT_TRUE(local.year == e.year && local.month == e.month && local.day == e.day &&
                    local.hour == e.hour && local.minute == e.minute && local.second == e.second)
            << c.unixSeconds << " in " << c.zone << " gave " << local.year << "-" << local.month
            << "-" << local.day << " " << local.hour << ":" << local.minute << ":" << local.second;
    }
    if (saved)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The code page is read once per process, so each locale is tried in a child of its own.
std::string CodePageUnder(const std::string& locale, const std::string& localePath) {
    // The variables are set inside the child, so the parent's environment stays as it was.
    const testsupport::ChildReport child = testsupport::RunInChild([&] {
        ::setenv("LC_ALL", locale.c_str(), 1);
        if (!localePath.empty())
            ::setenv("LOCPATH", localePath.c_str(), 1);
        return platform::CodePageName();
    });
    // The prefix makes the comparison in the calling test fail and shows what the child had
    // written until then.
    return child.finished ? child.output : "the child did not finish: " + child.output;
}

// A locale that does not exist must give the same answer as the plain ones, not an error.
TEST(CodePageTest, PlainLocalesAreUtf8) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "no_such_locale"}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(CodePageUnder(locale, ""), "UTF-8");
    }
}

TEST(CodePageTest, ShiftJisLocaleNamesItsCodeset) {
    TempDir locales;
    const std::string command =
        "localedef -c -f SHIFT_JIS -i ja_JP " + locales.Path() + "/ja_JP.SJIS >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // The locale on disk decides, not the exit status: with -c, localedef can write its output and
    // still return nonzero because of warnings.
    if (!std::filesystem::exists(locales / "ja_JP.SJIS"))
        GTEST_SKIP() << "cannot build a Shift-JIS locale here (localedef from the Debian package "
                        "locales is missing)";
    EXPECT_EQ(CodePageUnder("ja_JP.SJIS", locales.Path()), "SHIFT_JIS");
}

// Formats one fixed date in a child under the given locale. Day 18 cannot be a month, so the
// result shows the order of the parts beyond doubt.
std::string ShortDateUnder(const std::string& locale, const std::string& localePath) {
    const testsupport::ChildReport child = testsupport::RunInChild([&] {
        ::setenv("LC_ALL", locale.c_str(), 1);
        if (!localePath.empty())
            ::setenv("LOCPATH", localePath.c_str(), 1);
        const std::u16string date = platform::ShortDate({2026, 12, 18, 23, 59, 59});
        std::string utf8;  // the test's ASCII and the Japanese below, as UTF-8
        for (const char16_t c : date) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else if (c < 0x800) {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                // Three bytes cover U+0800 to U+FFFF: 年 is U+5E74 and becomes E5 B9 B4. Each unit
                // is encoded alone, which is enough for the dates compared here.
                utf8 += static_cast<char>(0xE0 | (c >> 12));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return utf8;
    });
    return child.finished ? child.output : "the child did not finish: " + child.output;
}

TEST(ClockTest, ShortDateOfThePlainLocale) {
    for (const char* locale : {"C", "POSIX", "no_such_locale"}) {
        SCOPED_TRACE(locale);
        // Month, day and a two-digit year, the "%m/%d/%y" form of the C locale; an unknown locale
        // falls back to it.
        EXPECT_EQ(ShortDateUnder(locale, ""), "12/18/26");
    }
}

TEST(ClockTest, ShortDateFollowsTheUsersLocale) {
    TempDir locales;
    const std::string command = "localedef -c -f UTF-8 -i ja_JP " + locales.Path() +
                                "/ja_JP.UTF-8 >/dev/null 2>&1 && localedef -c -f UTF-8 -i de_DE " +
                                locales.Path() + "/de_DE.UTF-8 >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // Both locales must be there. The second localedef runs only if the first returned zero, so a
    // warning in the first can also lead to a skip.
    if (!std::filesystem::exists(locales / "ja_JP.UTF-8") ||
        !std::filesystem::exists(locales / "de_DE.UTF-8"))
        GTEST_SKIP() << "cannot build the locales here (localedef from the Debian package "
                        "locales is missing)";
    EXPECT_EQ(ShortDateUnder("ja_JP.UTF-8", locales.Path()), "2026年12月18日");
    EXPECT_EQ(ShortDateUnder("de_DE.UTF-8", locales.Path()), "18.12.2026");
}

// The argument comes back unchanged, whether it is the root or a mount point below it.
TEST(ProcessTest, ADriveOfItsOwnHasNoCurrentFolderHere) {
    EXPECT_EQ(platform::DriveWorkingFolder("/"), "/");
    EXPECT_EQ(platform::DriveWorkingFolder("/media/usb"), "/media/usb");
}

// ASCII names count as UTF-8 because ASCII text is the same bytes in both, and so does an empty
// name. Case is ignored. UTF-16 is refused despite its similar name, as its bytes differ even for
// plain letters.
TEST(CodePageTest, Utf8Names) {
    const struct {
        const char* name;
        bool utf8;
    } cases[] = {
        {"UTF-8", true},          {"utf-8", true},   {"UTF8", true},        {"", true},
        {"ANSI_X3.4-1968", true}, {"ascii", true},   {"US-ASCII", true},    {"SHIFT_JIS", false},
        {"EUC-JP", false},        {"UTF-16", false}, {"ISO-8859-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsUtf8CodePage(c.name), c.utf8) << c.name;
}

}  // namespace
