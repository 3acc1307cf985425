#pragma once

#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "forms/FolderList.h"
#include "platform/Mounts.h"

using FolderRow = forms::FolderRow;
using FolderRowKind = forms::FolderRowKind;

// The folder list control: draws forms::FolderList's rows with their indents and pictures. A
// double click, Enter or a screen reader's press asks its form to open the row (OpenRowAsked);
// a single click and the arrow keys only select. The rows of the working folder the list first
// stands at are read when its form first shows it, or when they are asked for.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    using DriveList = std::function<std::vector<platform::Drive>()>;

    TDirectoryListBox(DriveList drives, QWidget* parent);

    // What the list does; the control shows it.
    forms::FolderList& Model() { return model_; }

    // See forms::FolderList: these change the folder and show its rows.
    void StandAtWorkingFolder();
    const std::string& CurrentFolder() const { return model_.CurrentFolder(); }
    void OpenFolder(const std::string& text);
    void OpenRow(int row);
    std::string CurrentDrive() const { return model_.CurrentDrive(); }
    void SwitchToDrive(const std::string& root);

    // Shows the model's rows, the current row selected, if they are not the ones shown.
    void ShowModelRows();

    // The rows, read from the disk first if no folder has been opened yet.
    const std::vector<FolderRow>& Rows() const;
    int SelectedRow() const;

    // How a row is drawn: its indent in pixels, its picture and its text.
    int RowIndent(int row) const { return model_.RowIndent(row); }
    const QPixmap& RowPicture(int row) const;
    QString RowText(int row) const;

    static constexpr int kRowHeight = 16;

  signals:
    // The user asked for the row's folder: a double click on the row, Enter on the selected
    // one, or a screen reader's press.
    void OpenRowAsked(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void BuildPendingRows();

    forms::FolderList model_;
    unsigned shownVersion_ = 0;
    // Read when first drawn.
    mutable QPixmap openFolder_;
    mutable QPixmap currentFolder_;
    mutable QPixmap closedFolder_;
};
