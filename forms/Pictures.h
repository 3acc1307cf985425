#pragma once

// The pictures of the folder rows and the drive rows; each front-end keeps its own copies
// (resources/pictures for Qt, bitmaps in the Windows program's resources) under these names.
namespace forms {

enum class Picture {
    OpenFolder,     // each path row
    CurrentFolder,  // the current row
    ClosedFolder,   // each subfolder row
    Floppy,         // removable drives
    HardDisk,       // fixed drives
    Network,        // network drives
    CdRom,          // CD drives
    RamDisk,        // RAM disks
};

// The resource name: "OPENFOLDER", "CURRENTFOLDER", "CLOSEDFOLDER", "FLOPPY", "HARD",
// "NETWORK", "CDROM", "RAM".
const char* PictureName(Picture picture);

}  // namespace forms
