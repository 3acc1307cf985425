#pragma once

#include <QComboBox>
#include <QPixmap>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Mounts.h"

// The drive selector: a drop-down list with one row per drive (a mount, see platform::Drive),
// each with its picture. The rows are built once, when the selector is first shown, so that a
// drive that comes later is offered only after a restart. Change is emitted at every change
// of the selection that the user makes: in the opened list, with the arrow keys, or by typing
// the first letter of a drive's name (the last element of its mount point).
class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    using DriveList = std::function<std::vector<platform::Drive>()>;

    enum Role { RowTextRole = Qt::UserRole, PictureRole, MountPointRole };

    TDriveComboBox(DriveList drives, QWidget* parent);

    // The mount point of the chosen drive, or the empty string for none.
    const std::string& Drive() const { return drive_; }
    // Selects the drive's row, if it has one; emits no Change.
    void SetDrive(const std::string& mountPoint);

    // "/media/usb" alone for a removable drive; "/ [label]" for a fixed, CD or RAM drive;
    // "/mnt/share //server/share" for a network drive. Labels and sources in lower case.
    static QString RowText(const platform::Drive& drive);
    // The resource of the drive's picture: ":/pictures/FLOPPY", ":/pictures/HARD", ...
    static QString PictureName(platform::DriveKind kind);

    // The larger of a line of the font and the drive pictures' height.
    int RowHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void Change();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildRows();
    int RowOfDrive() const;
    void SelectionChanged(int row);
    void SelectByTypedLetter(QChar letter);

    DriveList drives_;
    std::string drive_;
    bool rowsBuilt_ = false;
    bool selecting_ = false;  // the program, not the user, is changing the selection
    std::map<QString, QPixmap> pictures_;
};
