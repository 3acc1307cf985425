#pragma once

#include <string>

#include "forms/DriveSelector.h"
#include "forms/FolderList.h"
#include "forms/FormView.h"
#include "platform/ProgramContext.h"

namespace forms {

// What the save-location dialog asks of its window.
class SaveLocationView : public FormView {
  public:
    // The folder list may have new rows (FolderList::RowsVersion tells): show them, the
    // current row selected.
    virtual void ShowFolderRows() = 0;
    // The drive selector's drive or rows may have changed by the program's doing: select the
    // drive's row, telling nobody.
    virtual void ShowDrive() = 0;
    // Ends the dialog's modal showing and hides it; everything in it stays for the next one.
    virtual void CloseDialog() = 0;
};

// The save-location dialog's behaviour: the folder list and the drive selector, and the
// handlers of the dialog's creation, of a drive change and of its one button. Every handler
// reports its own failure through the view.
class SaveLocationForm {
  public:
    // settingsPath is the main window's, fixed for the run. The folder list and the drive
    // selector belong to the window's controls, which draw them.
    SaveLocationForm(SaveLocationView& view, const platform::ProgramContext& context,
                     const std::string& settingsPath, FolderList& folders, DriveSelector& drives);

    // The dialog's creation, at start-up: the list opens the settings file's first line and
    // the selector takes that folder's drive.
    void Create();

    // The user changed the selector's row: the list switches to that drive unless its folder
    // lies on it already.
    void DriveChanged(int row);

    // The button: the list's current folder (not the merely selected row) becomes the
    // settings file's one line, and the dialog closes.
    void Confirm();

    // A double click on a row, or Enter on the selected one.
    void OpenRow(int row);

    // When the dialog is shown: builds the rows that nothing has built yet (the drive rows at
    // the first showing), reporting a folder that cannot be listed.
    void Showing();

  private:
    SaveLocationView& view_;
    platform::ProgramContext context_;
    std::string settingsPath_;
    FolderList& folders_;
    DriveSelector& drives_;
};

}  // namespace forms
