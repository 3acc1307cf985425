/*
 * Turns the drives a callback reports into display rows and tracks the chosen drive by its root
 * string, not by row number. BuildRows fills rows_ once; RowOfDrive and SelectRow then translate
 * between roots and row numbers, so both find nothing until it has run. SetDrive may store a root
 * that no row has, which RowOfDrive reports as -1.
 */
#include "forms/DriveSelector.h"

#include "forms/FolderPaths.h"
#include "forms/FormText.h"

namespace forms {
namespace {

std::u16string Bracketed(const std::string& label, const TextDecoder& decode) {
    return u"[" + AsciiLower(decode(label)) + u"]";
}

}  // namespace

std::u16string DriveRowText(const platform::Drive& drive, const TextDecoder& decode,
                            const PathRules& rules) {
    const std::u16string name = decode(DriveName(drive.root, rules));
    switch (drive.kind) {
        case platform::DriveKind::Removable:
            return name;  // no label is read, so no medium is touched
        case platform::DriveKind::Network:
            if (!drive.remoteName.empty())
                return name + u" " + AsciiLower(decode(drive.remoteName));
            break;
        case platform::DriveKind::Fixed:
        case platform::DriveKind::CdRom:
        case platform::DriveKind::RamDisk:
            break;
    }
    // Reached by fixed, CD and RAM drives, and by a network drive whose remote name is empty.
    return name + u" " + Bracketed(drive.label, decode);
}

Picture DrivePicture(platform::DriveKind kind) {
    switch (kind) {
        case platform::DriveKind::Removable:
            return Picture::Floppy;
        case platform::DriveKind::Fixed:
            return Picture::HardDisk;
        case platform::DriveKind::CdRom:
            return Picture::CdRom;
        case platform::DriveKind::RamDisk:
            return Picture::RamDisk;
        case platform::DriveKind::Network:
            // Leaves the switch for the return below it, which gives the function a result on
            // every path without a default case.
            break;
    }
    return Picture::Network;
}

DriveSelector::DriveSelector(DriveSource drives, TextDecoder decode, PathRules rules)
    : drives_(std::move(drives)), decode_(std::move(decode)), rules_(rules) {}

void DriveSelector::BuildRows() {
    if (rowsBuilt_)
        return;
    // Set before the source is consulted, so a selector without a source also counts as built,
    // with no rows.
    rowsBuilt_ = true;
    if (!drives_)
        return;
    for (const platform::Drive& drive : drives_())
        rows_.push_back(
            {DriveRowText(drive, decode_, rules_), DrivePicture(drive.kind), drive.root});
}

int DriveSelector::RowOfDrive() const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // Roots must match byte for byte, case included.
        if (rows_[row].root == drive_)
            return static_cast<int>(row);
    }
    return -1;
}

bool DriveSelector::SelectRow(int row) {
    // Also refuses the -1 that RowOfDrive gives; the chosen drive then stays as it was.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    drive_ = rows_[static_cast<std::size_t>(row)].root;
    return true;
}

}  // namespace forms
