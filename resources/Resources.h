#pragma once

// The pictures and the icon compiled into the program. The build registers them before main
// runs, so they can be loaded by these names from the start.
namespace resources {

inline constexpr char kProgramIcon[] = ":/icons/MAINICON";

// The folder list's rows.
inline constexpr char kOpenFolderPicture[] = ":/pictures/OPENFOLDER";
inline constexpr char kCurrentFolderPicture[] = ":/pictures/CURRENTFOLDER";
inline constexpr char kClosedFolderPicture[] = ":/pictures/CLOSEDFOLDER";

// The drive selector's rows, one per kind of drive.
inline constexpr char kFloppyPicture[] = ":/pictures/FLOPPY";
inline constexpr char kHardDiskPicture[] = ":/pictures/HARD";
inline constexpr char kNetworkPicture[] = ":/pictures/NETWORK";
inline constexpr char kCdRomPicture[] = ":/pictures/CDROM";
inline constexpr char kRamDiskPicture[] = ":/pictures/RAM";

}  // namespace resources
