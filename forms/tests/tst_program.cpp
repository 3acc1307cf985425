/*
 * Runs the start-up sequence against a recording view and checks the order of its steps. The view
 * holds a reference to the same paths object the test hands to RunProgram, so a step can note
 * whether the settings path was set at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Program.h"

namespace {

// Start-up's steps as the toolkit sees them, with the paths as each step finds them.
class FakeProgram : public forms::ProgramView {
  public:
    explicit FakeProgram(forms::ProgramPaths& paths) : paths_(paths) {}

    void SetApplicationTitle(std::u16string_view text) override {
        title = text;
        steps.push_back("title");
    }
    void CreateMainWindow() override {
        // The plain entry shows that the path was already cleared when this step ran. Setting the
        // paths here gives DestroyWindows something to find: a plain "destroy" means they outlived
        // the message loop.
        steps.push_back(paths_.settingsPath.empty() ? "main window" : "main window, paths set");
        paths_.settingsPath = "/prog/tavro.ini";
        paths_.journalFolder = "/prog";
    }
    void CreateAboutDialog() override { steps.push_back("about"); }
    void CreateSaveLocationDialog() override { steps.push_back("save location"); }
    void RunMessageLoop() override { steps.push_back("loop"); }
    void DestroyWindows() override {
        steps.push_back(paths_.settingsPath.empty() ? "destroy, paths gone" : "destroy");
    }

    std::u16string title;
    std::vector<std::string> steps;

  private:
    forms::ProgramPaths& paths_;
};

TEST(Program, StartsInOrderAndReleasesThePathsAtTheEnd) {
    // Non-empty values make the clearing visible, since a leftover "stale" would record "main
    // window, paths set".
    forms::ProgramPaths paths{"stale", "stale", "stale", "stale"};
    FakeProgram program(paths);
    EXPECT_EQ(forms::RunProgram(program, paths), 0);
    EXPECT_EQ(program.title, u"Tavro");
    EXPECT_EQ(program.steps, (std::vector<std::string>{"title", "main window", "about",
                                                       "save location", "loop", "destroy"}));
    EXPECT_TRUE(paths.settingsPath.empty() && paths.journalFolder.empty() &&
                paths.openedDayPath.empty() && paths.savedDayPath.empty());
}

}  // namespace
