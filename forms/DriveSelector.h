#pragma once

#include <string>
#include <vector>

#include "forms/FolderList.h"
#include "forms/FormView.h"
#include "forms/Pictures.h"
#include "platform/Mounts.h"
#include "storage/PathRules.h"

namespace forms {

struct DriveRow {
    std::u16string text;
    Picture picture = Picture::HardDisk;
    std::string root;  // the drive the row stands for

    bool operator==(const DriveRow&) const = default;
};

// A drive's row text: its name alone for a removable drive ("a:", "/media/usb"); its name and
// the bracketed label for a fixed, CD or RAM drive ("c: [system]", "/ []"); its name and its
// connection's remote name for a network drive, or the bracketed label when that cannot be
// had. Labels and remote names in lower case, double-byte characters as they are.
std::u16string DriveRowText(const platform::Drive& drive, const TextDecoder& decode,
                            const PathRules& rules = PathRules::Native());

Picture DrivePicture(platform::DriveKind kind);

// What the drive selector does, whatever draws it: one row per drive, built once, when the
// selector is first shown, so that a drive that comes later is offered only after a restart
// and a label changed meanwhile keeps its old text.
class DriveSelector {
  public:
    DriveSelector(DriveSource drives, TextDecoder decode, PathRules rules = PathRules::Native());

    // The root of the chosen drive, or the empty string for none.
    const std::string& Drive() const { return drive_; }
    // Takes the drive whose row is to be selected; the user's selection is not told.
    void SetDrive(const std::string& root) { drive_ = root; }

    // Reads the drives and builds the rows, the first time only.
    void BuildRows();
    bool RowsBuilt() const { return rowsBuilt_; }
    const std::vector<DriveRow>& Rows() const { return rows_; }

    // The drive's row, or -1 when it has none (or the rows are not built yet).
    int RowOfDrive() const;

    // The user selected a row: its drive becomes the chosen one. False for a row out of range.
    bool SelectRow(int row);

  private:
    DriveSource drives_;
    TextDecoder decode_;
    PathRules rules_;
    std::string drive_;
    bool rowsBuilt_ = false;
    std::vector<DriveRow> rows_;
};

}  // namespace forms
