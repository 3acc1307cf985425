#pragma once

#include <string_view>

#include "forms/MainForm.h"

namespace forms {

// What start-up asks of the toolkit.
class ProgramView {
  public:
    virtual ~ProgramView() = default;
    // The taskbar entry's name and the caption of every failure box.
    virtual void SetApplicationTitle(std::u16string_view title) = 0;
    // Each creates its window hidden; the main window's and the save-location dialog's own
    // creation handlers (MainForm::Create, SaveLocationForm::Create) run as the last part of
    // it, and report their own failures.
    virtual void CreateMainWindow() = 0;
    virtual void CreateAboutDialog() = 0;
    virtual void CreateSaveLocationDialog() = 0;
    // Shows and activates the main window and dispatches events until it has closed.
    virtual void RunMessageLoop() = 0;
    virtual void DestroyWindows() = 0;
};

// Start-up up to the message loop: the title, then the main window, the About dialog and the
// save-location dialog, in that order, all hidden. A failure in a creation handler has been
// reported there and start-up goes on. The paths start empty.
void StartProgram(ProgramView& view, ProgramPaths& paths);

// The end, once the loop has ended: the windows are destroyed and the paths released; nothing
// is written. The process's exit code, 0.
int EndProgram(ProgramView& view, ProgramPaths& paths);

// The whole run.
int RunProgram(ProgramView& view, ProgramPaths& paths);

}  // namespace forms
