/*
 * Maps each picture to its resource name with one stateless switch; the names are string literals,
 * valid for the whole run and not to be freed.
 */
#include "forms/Pictures.h"

namespace forms {

const char* PictureName(Picture picture) {
    switch (picture) {
        case Picture::OpenFolder:
            return "OPENFOLDER";
        case Picture::CurrentFolder:
            return "CURRENTFOLDER";
        case Picture::ClosedFolder:
            return "CLOSEDFOLDER";
        case Picture::Floppy:
            return "FLOPPY";
        case Picture::HardDisk:
            return "HARD";
        case Picture::Network:
            return "NETWORK";
        case Picture::CdRom:
            return "CDROM";
        // Leaves the switch for the final return, which also gives "RAM" for a value outside the
        // enumeration, so the result is never null.
        case Picture::RamDisk:
            break;
    }
    return "RAM";
}

}  // namespace forms
