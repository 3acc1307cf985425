#include "forms/SaveLocationForm.h"

#include "storage/JournalStore.h"

namespace forms {

SaveLocationForm::SaveLocationForm(SaveLocationView& view, const platform::ProgramContext& context,
                                   const std::string& settingsPath, FolderList& folders,
                                   DriveSelector& drives)
    : view_(view),
      context_(context),
      settingsPath_(settingsPath),
      folders_(folders),
      drives_(drives) {}

void SaveLocationForm::Create() {
    RunHandler(view_, [this] {
        // A working folder that is gone leaves the list without a folder; the start folder is
        // opened all the same.
        folders_.StandAtWorkingFolder();
        drives_.SetDrive(folders_.CurrentDrive());
        view_.ShowDrive();
        const std::string startFolder = ReadStartFolder(settingsPath_, context_.programFolder);
        folders_.OpenFolder(startFolder);
        view_.ShowFolderRows();
        drives_.SetDrive(folders_.CurrentDrive());
        view_.ShowDrive();
    });
}

void SaveLocationForm::DriveChanged(int row) {
    RunHandler(view_, [this, row] {
        if (!drives_.SelectRow(row))
            return;
        const std::string& drive = drives_.Drive();
        if (folders_.CurrentDrive() != drive)
            folders_.SwitchToDrive(drive);
        view_.ShowFolderRows();
    });
}

void SaveLocationForm::Confirm() {
    RunHandler(view_, [this] {
        // The folder the list has opened, not the row that is merely selected.
        const std::string& folder = folders_.CurrentFolder();
        // No folder at all (the working folder was gone at start-up and nothing opened since):
        // an empty line would send the pages to the root, so the folder counts as missing.
        if (folder.empty())
            throw IoFailure(3);
        WriteJournalFolder(settingsPath_, folder);
        view_.CloseDialog();
    });
}

void SaveLocationForm::OpenRow(int row) {
    RunHandler(view_, [this, row] {
        folders_.OpenRow(row);
        view_.ShowFolderRows();
    });
}

void SaveLocationForm::Showing() {
    drives_.BuildRows();
    view_.ShowDrive();
    const std::optional<IoFailure> failure = folders_.BuildPendingRows();
    view_.ShowFolderRows();
    if (failure)
        view_.ReportFailure(*failure);
}

}  // namespace forms
