#include "forms/Program.h"

#include "forms/FormText.h"

namespace forms {

void StartProgram(ProgramView& view, ProgramPaths& paths) {
    paths.Release();
    view.SetApplicationTitle(kApplicationTitle);
    view.CreateMainWindow();
    view.CreateAboutDialog();
    // After the main window's creation, so that on a first start the settings file it created
    // is there to be read.
    view.CreateSaveLocationDialog();
}

int EndProgram(ProgramView& view, ProgramPaths& paths) {
    view.DestroyWindows();
    paths.Release();
    // Ending by any road after the main window closed is a normal end.
    return 0;
}

int RunProgram(ProgramView& view, ProgramPaths& paths) {
    StartProgram(view, paths);
    view.RunMessageLoop();
    return EndProgram(view, paths);
}

}  // namespace forms
