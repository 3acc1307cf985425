#pragma once

#include <QComboBox>
#include <QPixmap>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/DriveSelector.h"
#include "platform/Mounts.h"

// The drive selector control: a drop-down list that draws forms::DriveSelector's rows, each
// with its picture. The rows are built when the selector is first shown, unless its form built
// them before (ShowModelDrive shows them then). Change is emitted at every change of the
// selection that the user makes: in the opened list, with the arrow keys, or by typing the
// first letter of a drive's name (the last element of its root).
class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    using DriveList = std::function<std::vector<platform::Drive>()>;

    enum Role { RowTextRole = Qt::UserRole, PictureRole, MountPointRole };

    TDriveComboBox(DriveList drives, QWidget* parent);

    // What the selector does; the control shows it.
    forms::DriveSelector& Model() { return model_; }

    // The root of the chosen drive, or the empty string for none.
    const std::string& Drive() const { return model_.Drive(); }
    // Selects the drive's row, if it has one; emits no Change.
    void SetDrive(const std::string& root);
    // Selects the row of the model's drive; emits no Change.
    void ShowModelDrive();

    // forms::DriveRowText under this system's path rules.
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
    // Fills the list with the model's rows, built, the model's drive selected.
    void ShowRows();
    void SelectionChanged(int row);
    void SelectByTypedLetter(QChar letter);

    forms::DriveSelector model_;
    bool selecting_ = false;  // the program, not the user, is changing the selection
    bool rowsShown_ = false;
    std::map<QString, QPixmap> pictures_;
};
