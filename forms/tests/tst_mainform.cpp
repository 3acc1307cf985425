/*
 * Drives MainForm through Create, Save and the menu commands with a fake window, a settable clock
 * and a test folder, then checks what the window recorded, the paths the form left in paths_ and
 * the bytes on disk. Create finds the journal folder through tavro.ini and shows either the day's
 * file or a greeting; Save consults the settings and the date again before it writes the window's
 * rows. The last two tests cover FailureText and RunHandler without a form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/FormText.h"
#include "forms/MainForm.h"
#include "platform/Clock.h"
#include "tests/support/PortableFolder.h"

namespace {

using formstest::Exists;
using formstest::ReadBytes;
using formstest::WriteBytes;

// Text in the system's code page, as a page without a day file is saved.
std::string SystemBytes(std::u16string_view text) {
    return PageCodec::System().Encode(text);
}

// Records what the form asks of its window; its text area is a list of lines.
class FakeMainWindow : public forms::MainFormView {
  public:
    void ReportFailure(const IoFailure& failure) override { failures.push_back(failure.Code()); }
    void SetCaption(std::u16string_view text) override { caption = text; }
    void AppendLine(std::u16string_view line) override {
        lines.push_back(PageCodec::Utf8().Encode(line));
        // Only lines that come through AppendLine are counted. A greeting read back from a day
        // file arrives through AppendPageLines and leaves the count alone, which is how a test
        // tells a fresh greeting from a saved one.
        greetings += line.starts_with(u"今日は") ? 1 : 0;
    }
    // The page's lines are kept as UTF-8, their marks as the bytes they stand for.
    void AppendPageLines(std::size_t, const PageLines& page) override {
        page([this](std::u16string_view line) { lines.push_back(PageCodec::Utf8().Encode(line)); });
    }
    void ForEachPageRow(const DayPage::RowSink& row) override {
        // A Save takes its text from here, so a test that assigns to lines has in effect edited
        // the page.
        for (const std::string& line : lines)
            row(PageCodec::Utf8().Decode(line));
    }
    void ShowSaveLocationDialog() override { calls.push_back("save location"); }
    void ShowAboutDialog() override { calls.push_back("about"); }
    void CloseMainWindow() override { calls.push_back("close"); }

    std::u16string caption;
    std::vector<std::string> lines;
    int greetings = 0;
    std::vector<int> failures;
    std::vector<std::string> calls;
};

class MainFormTest : public testing::Test {
  protected:
    platform::ProgramContext Context(const std::string& programFolder) {
        // The clock reads now_ at each call, not once here, so a test can move time on after the
        // form is built. The lambda holds this, so the context must not be used once the fixture
        // is gone.
        return platform::ProgramContext{programFolder, [this] { return now_; }, nullptr};
    }
    std::string Settings() const { return dir_ / "tavro.ini"; }

    formstest::TestFolder dir_;
    // One minute before midnight; the day file is 261218.txt until a test sets another date.
    platform::LocalDateTime now_{2026, 12, 18, 23, 59, 0};
    forms::ProgramPaths paths_;
    FakeMainWindow window_;
};

TEST_F(MainFormTest, FirstStartCreatesTheSettingsAndShowsTheGreeting) {
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.Create();
    EXPECT_TRUE(window_.failures.empty());
    EXPECT_EQ(window_.caption, forms::MainCaption(platform::ShortDate(now_)));
    // With no settings file, Create writes one whose single line is the program's folder, and that
    // folder becomes the journal folder.
    EXPECT_EQ(ReadBytes(Settings()), dir_.Path() + "\r\n");
    EXPECT_EQ(paths_.settingsPath, Settings());
    EXPECT_EQ(paths_.journalFolder, dir_.Path());
    EXPECT_EQ(paths_.openedDayPath, dir_ / "261218.txt");
    EXPECT_EQ(window_.greetings, 1);
    EXPECT_EQ(window_.lines.size(), 1u);
    EXPECT_FALSE(Exists(dir_ / "261218.txt"));
}

// The greeting depends on whether the day file exists, not on whether it has text: an empty file
// shows no lines and no greeting. A last line without CR LF is still shown as a line.
TEST_F(MainFormTest, ADayFileIsShownLineByLineWithoutTheGreeting) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"lines", "one\r\n\r\nthree\r\n", {"one", "", "three"}},
        {"empty file", "", {}},
        {"no last line end", "one\r\ntail", {"one", "tail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh window, since the fake appends and would still hold the previous
        // case's lines.
        FakeMainWindow window;
        WriteBytes(dir_ / "261218.txt", c.bytes);
        forms::MainForm form(window, Context(dir_.Path()), paths_);
        form.Create();
        EXPECT_TRUE(window.failures.empty());
        EXPECT_EQ(window.greetings, 0);
        EXPECT_EQ(window.lines, c.lines);
    }
}

TEST_F(MainFormTest, TheGreetingPageSavedUnchangedComesBackOnceWithoutASecondGreeting) {
    {
        forms::MainForm form(window_, Context(dir_.Path()), paths_);
        form.Create();
        form.Save();
    }
    EXPECT_EQ(ReadBytes(dir_ / "261218.txt"), SystemBytes(u"今日は12月18日です。") + "\r\n");
    FakeMainWindow next;
    forms::MainForm form(next, Context(dir_.Path()), paths_);
    form.Create();
    EXPECT_EQ(next.greetings, 0);
    EXPECT_EQ(next.lines, std::vector<std::string>{"今日は12月18日です。"});
}

// The page's encoding is the form's business: what the text area shows and gives back as it
// was comes back byte for byte.
TEST_F(MainFormTest, AShiftJisPageSavedUnchangedComesBackByteForByte) {
    // 日記を書く / テスト, in code page 932.
    const std::string page =
        "\x93\xfa\x8b\x4c\x82\xf0\x8f\x91\x82\xad\r\n\x83\x65\x83\x58\x83\x67\r\n";
    WriteBytes(dir_ / "261218.txt", page);
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.Create();
    EXPECT_EQ(window_.lines, (std::vector<std::string>{"日記を書く", "テスト"}));
    form.Save();
    EXPECT_EQ(ReadBytes(dir_ / "261218.txt"), page);
}

TEST_F(MainFormTest, TheSettingsFilesLastLineNamesTheJournalFolder) {
    dir_.Make("pages");
    WriteBytes(Settings(), "/nowhere\r\n" + (dir_ / "pages") + "\r\n");
    WriteBytes(dir_ / "pages/261218.txt", "kept\r\n");
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.Create();
    EXPECT_EQ(paths_.journalFolder, dir_ / "pages");
    EXPECT_EQ(window_.lines, std::vector<std::string>{"kept"});
}

TEST_F(MainFormTest, SettingsThatCannotBeCreatedAreReportedAndTheWindowStaysEmpty) {
    // With a plain file in the folder's place, creating tavro.ini fails whatever rights the user
    // has, which a read-only folder would not ensure.
    WriteBytes(dir_ / "file", "x");
    const std::string programFolder = dir_ / "file/prog";  // a folder inside a file
    forms::MainForm form(window_, Context(programFolder), paths_);
    form.Create();
    EXPECT_EQ(window_.failures.size(), 1u);
    // The caption and the settings path are set even though the settings step fails; the journal
    // folder and the day path stay empty.
    EXPECT_FALSE(window_.caption.empty());
    EXPECT_EQ(paths_.settingsPath, formstest::Below(programFolder, "tavro.ini"));
    EXPECT_EQ(paths_.journalFolder, "");
    EXPECT_EQ(paths_.openedDayPath, "");
    EXPECT_TRUE(window_.lines.empty());
    // Every Save fails the same way, at the same step.
    form.Save();
    EXPECT_EQ(window_.failures.size(), 2u);
    EXPECT_EQ(window_.failures[1], window_.failures[0]);
    EXPECT_EQ(paths_.savedDayPath, "");
}

TEST_F(MainFormTest, SaveWritesUnderTheDateOfItsMomentInTheFolderNamedNow) {
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.Create();
    window_.lines = {"A", "", "日記"};
    now_ = {2026, 12, 19, 0, 0, 1};  // past midnight
    form.Save();
    EXPECT_TRUE(window_.failures.empty());
    // An empty row is written as a bare CR LF, so these three rows make three lines.
    EXPECT_EQ(ReadBytes(dir_ / "261219.txt"), "A\r\n\r\n" + SystemBytes(u"日記") + "\r\n");
    EXPECT_FALSE(Exists(dir_ / "261218.txt"));
    EXPECT_EQ(paths_.savedDayPath, dir_ / "261219.txt");
    // The opened path keeps the day that was opened while the saved path follows the clock, so the
    // two differ after midnight.
    EXPECT_EQ(paths_.openedDayPath, dir_ / "261218.txt");
    // Another folder chosen meanwhile takes effect at the next Save.
    dir_.Make("new");
    WriteBytes(Settings(), (dir_ / "new") + "\r\n");
    // No rows at all must give an empty file, not a lone CR LF.
    window_.lines.clear();
    form.Save();
    EXPECT_EQ(ReadBytes(dir_ / "new/261219.txt"), "");
    EXPECT_EQ(paths_.journalFolder, dir_ / "new");
    // Settings removed while running: recreated holding the program's folder.
    std::filesystem::remove(std::filesystem::path(Settings()));
    window_.lines = {"back"};
    form.Save();
    EXPECT_EQ(ReadBytes(Settings()), dir_.Path() + "\r\n");
    // The program's folder is the journal folder again, and the 261219.txt written there by the
    // first Save is replaced whole, not appended to.
    EXPECT_EQ(ReadBytes(dir_ / "261219.txt"), "back\r\n");
}

TEST_F(MainFormTest, ASaveIntoAMissingFolderIsReportedAndKeepsTheNewPaths) {
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.Create();
    WriteBytes(Settings(), (dir_ / "gone") + "\r\n");
    form.Save();
    EXPECT_EQ(window_.failures, std::vector<int>{3});
    // The new paths stand although nothing was written, and the missing folder is not created.
    EXPECT_EQ(paths_.journalFolder, dir_ / "gone");
    EXPECT_EQ(paths_.savedDayPath, dir_ / "gone/261218.txt");
    EXPECT_FALSE(Exists(dir_ / "gone"));
    EXPECT_EQ(window_.lines.size(), 1u);  // a Save never changes the text area
}

TEST_F(MainFormTest, MenuCommandsGoToTheirWindows) {
    // Create is not called, so no settings file exists beforehand and the last check can show that
    // the commands made none.
    forms::MainForm form(window_, Context(dir_.Path()), paths_);
    form.ChooseSaveLocation();
    form.ShowAbout();
    form.Exit();
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"save location", "about", "close"}));
    // Nothing is read or written by them.
    EXPECT_FALSE(Exists(Settings()));
}

TEST(FailureText, EndsInAFullStopUnlessTheMessageEndsInPunctuation) {
    EXPECT_EQ(forms::FailureText("ファイルが見つかりません"), u"ファイルが見つかりません.");
    // A closing parenthesis counts as punctuation and gets no full stop; an empty message stays
    // empty.
    EXPECT_EQ(forms::FailureText("I/O エラー (28)"), u"I/O エラー (28)");
    EXPECT_EQ(forms::FailureText("done."), u"done.");
    EXPECT_EQ(forms::FailureText("disk full"), u"disk full.");
    EXPECT_EQ(forms::FailureText(""), u"");
}

TEST(RunHandler, ReportsEachFailureOnceAndLetsNothingOut) {
    FakeMainWindow window;
    forms::RunHandler(window, [] { throw IoFailure(5); });
    forms::RunHandler(window, [] { throw std::bad_alloc(); });
    bool ran = false;
    forms::RunHandler(window, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // The IoFailure is reported with its own code 5 and the bad_alloc as 0; the handler that
    // returns normally adds no entry.
    EXPECT_EQ(window.failures, (std::vector<int>{5, 0}));
}

}  // namespace
