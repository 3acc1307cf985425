#pragma once

#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/Mounts.h"

enum class FolderRowKind { Path, Current, Subfolder };

struct FolderRow {
    std::string name;  // "/" for the root row, a folder name otherwise
    FolderRowKind kind = FolderRowKind::Path;
};

// The folder list: the path down to its current folder, then that folder's subfolders. Its
// current folder is always the process's working folder. A double click or Enter opens a row;
// a single click and the arrow keys only select. The rows are read from the disk only when
// the current folder changes, hidden or not; the working folder the list first stands at has
// its rows read when they are first displayed or asked for.
//
// Each drive (a mount, see platform::Drive) keeps a current folder of its own: its mount point
// until a folder on it has been opened, then the last folder opened there.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    using DriveList = std::function<std::vector<platform::Drive>()>;

    TDirectoryListBox(DriveList drives, QWidget* parent);

    // Takes the working folder as the current folder, without building rows. A working folder
    // the system cannot report (removed meanwhile) leaves the list without a current folder
    // until a folder is opened.
    void StandAtWorkingFolder();

    // The empty string while the list has no folder.
    const std::string& CurrentFolder() const { return current_; }

    // Makes the folder named by text (absolute, or relative to the working folder) the working
    // and current folder. Empty text and the current folder change nothing; a last element
    // that names a file, or a wildcard that names no folder, is dropped. On failure throws
    // IoFailure and leaves the folder, the rows and the working folder as they were.
    void OpenFolder(const std::string& text);

    // Opens the folder that a row stands for. Throws IoFailure.
    void OpenRow(int row);
    // The same as a double click on the row does it: a failure is reported, not thrown.
    void OpenRowReporting(int row);

    // The mount point of the drive that holds the current folder (the longest one that
    // contains it), or the empty string when no drive does.
    std::string CurrentDrive() const;

    // Opens the current folder of the drive mounted at mountPoint. Throws IoFailure.
    void SwitchToDrive(const std::string& mountPoint);

    // The rows, read from the disk first if no folder has been opened yet.
    const std::vector<FolderRow>& Rows() const;
    int SelectedRow() const;

    // How a row is drawn: its indent in pixels, its picture and its text.
    int RowIndent(int row) const;
    const QPixmap& RowPicture(int row) const;
    QString RowText(int row) const;

    static constexpr int kRowHeight = 16;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void ChangeFolderTo(const std::string& folder);
    std::vector<FolderRow> SubfolderRows(const std::string& folder) const;
    void ShowRows(std::vector<FolderRow> rows);
    void BuildPendingRows();
    std::string DriveOf(const std::string& folder) const;
    bool NamesCurrentFolder(const std::string& text) const;

    DriveList drives_;
    std::string current_;
    platform::CaseFlags caseFlags_;
    std::vector<FolderRow> rows_;
    bool rowsBuilt_ = false;
    std::map<std::string, std::string> driveFolders_;  // mount point -> its current folder
    // Read when first drawn.
    mutable QPixmap openFolder_;
    mutable QPixmap currentFolder_;
    mutable QPixmap closedFolder_;
};
