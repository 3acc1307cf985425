#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/FormView.h"
#include "forms/Pictures.h"
#include "platform/Folders.h"
#include "platform/IoFailure.h"
#include "platform/Mounts.h"
#include "storage/PathRules.h"

namespace forms {

enum class FolderRowKind { Path, Current, Subfolder };

struct FolderRow {
    std::string name;  // the root ("/", "C:\") for the first row, a folder name otherwise
    FolderRowKind kind = FolderRowKind::Path;

    bool operator==(const FolderRow&) const = default;
};

using DriveSource = std::function<std::vector<platform::Drive>()>;

// What the folder list does, whatever draws it: the path down to its current folder, then that
// folder's subfolders. Its current folder is always the process's working folder. The rows are
// read from the disk only when the current folder changes; the working folder the list first
// stands at has its rows read when they are first asked for (BuildPendingRows).
//
// Each drive keeps a current folder of its own: the last folder opened on it, or the one the
// system keeps for it (platform::DriveWorkingFolder) until a folder there has been opened.
class FolderList {
  public:
    FolderList(DriveSource drives, TextDecoder decode, PathRules rules = PathRules::Native());

    // Takes the working folder as the current folder, without building rows. A working folder
    // the system cannot report (removed meanwhile) leaves the list without a current folder
    // until a folder is opened.
    void StandAtWorkingFolder();

    // The empty string while the list has no folder.
    const std::string& CurrentFolder() const { return current_; }

    // Makes the folder named by text (full, or relative to the working folder) the working and
    // current folder, and builds its rows. Empty text and the current folder change nothing; a
    // last element that names a file, or a wildcard that names no folder, is dropped. On
    // failure throws IoFailure and leaves the folder, the rows and the working folder as they
    // were.
    void OpenFolder(const std::string& text);

    // Opens the folder that a row stands for; a row out of range changes nothing. Throws
    // IoFailure.
    void OpenRow(int row);

    // The root of the drive that holds the current folder (the longest one that contains it),
    // or the empty string when no drive does.
    const std::string& CurrentDrive() const { return currentDrive_; }

    // Opens the current folder of the drive whose root is given. Throws IoFailure.
    void SwitchToDrive(const std::string& root);

    // Builds the rows of the folder the list stands at if none are built yet. A folder that
    // cannot be listed gives its path rows alone, and the failure is returned to be reported.
    std::optional<IoFailure> BuildPendingRows();
    bool RowsBuilt() const { return rowsBuilt_; }

    const std::vector<FolderRow>& Rows() const { return rows_; }
    // Counts the times the rows were built, so that a view redraws only new ones.
    unsigned RowsVersion() const { return rowsVersion_; }
    // The current row, which becomes the selected row whenever the rows are built; -1 without
    // rows.
    int CurrentRow() const;

    // How a row is drawn: its indent in pixels, its picture and its text.
    int RowIndent(int row) const;
    Picture RowPicture(int row) const;
    std::u16string RowText(int row) const;

    const platform::CaseFlags& CaseFlags() const { return caseFlags_; }

  private:
    void ChangeFolderTo(const std::string& folder);
    std::vector<FolderRow> RowsOf(const std::string& folder) const;
    std::string DriveOf(const std::string& folder) const;
    bool NamesCurrentFolder(const std::string& text) const;

    DriveSource drives_;
    TextDecoder decode_;
    PathRules rules_;
    std::string current_;
    // Found when the current folder changes: the drive list is read from the system (labels
    // included), too costly to read again each time the drive is asked for.
    std::string currentDrive_;
    platform::CaseFlags caseFlags_;
    std::vector<FolderRow> rows_;
    bool rowsBuilt_ = false;
    unsigned rowsVersion_ = 0;
    std::map<std::string, std::string> driveFolders_;  // drive root -> its current folder
};

}  // namespace forms
