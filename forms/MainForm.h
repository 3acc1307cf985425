#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/FormView.h"
#include "forms/PageCodec.h"
#include "platform/ProgramContext.h"
#include "storage/LineFile.h"

namespace forms {

// The program's path strings (bytes in the system's code page), empty at start-up and released
// at the end: the settings file, the journal folder as last read, today's page as opened at
// start-up, and the page written by the latest Save.
struct ProgramPaths {
    std::string settingsPath;
    std::string journalFolder;
    std::string openedDayPath;
    std::string savedDayPath;

    // Empties the four strings and gives back their memory.
    void Release();
};

// What the main window asks of its window.
class MainFormView : public FormView {
  public:
    virtual void SetCaption(std::u16string_view caption) = 0;
    // Adds the line and a line break at the end of the text area (start-up only).
    virtual void AppendLine(std::u16string_view line) = 0;
    // Today's page: lines hands each of its lines' text to its argument, which adds it to the
    // text area as AppendLine does; about expected units in all, line breaks included.
    using PageLines = std::function<void(const DayPage::LineSink& append)>;
    virtual void AppendPageLines(std::size_t expected, const PageLines& lines) = 0;
    // Hands row the text area's displayed rows, top to bottom, an empty last row left out: the
    // lines a Save writes. May be asked twice for one Save.
    virtual void ForEachPageRow(const DayPage::RowSink& row) = 0;
    // Shows the dialog modally; returns when it has closed.
    virtual void ShowSaveLocationDialog() = 0;
    virtual void ShowAboutDialog() = 0;
    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
};

// The main window's behaviour: its creation, its Save and its menu commands. Every handler
// reports its own failure through the view and leaves the paths as far as it got.
class MainForm {
  public:
    MainForm(MainFormView& view, const platform::ProgramContext& context, ProgramPaths& paths);

    // The window's creation: the dated caption; the settings file read (created when
    // missing); today's page shown, or the greeting when it has no day file.
    void Create();
    // Save: today's page, under the date of this moment, in the folder that the settings file
    // names now.
    void Save();
    // Exit: the window closes at once; text not saved is lost.
    void Exit();
    void ChooseSaveLocation();
    void ShowAbout();
    // Today's page as it was read.
    const DayPage& Page() const { return page_; }

  private:
    MainFormView& view_;
    platform::ProgramContext context_;
    ProgramPaths& paths_;
    // Today's page as it was read, and the rules of its Saves.
    DayPage page_;
};

}  // namespace forms
