#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/Files.h"

namespace platform {

Status StatusOfError(int error) {
    using Kind = Status::Kind;
    switch (error) {
        case ERROR_SUCCESS:
            return Status();
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return Status(Kind::Missing, error);
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return Status(Kind::Denied, error);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Status(Kind::Exists, error);
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return Status(Kind::Unsupported, error);
        default:
            return Status(Kind::Other, error);
    }
}

// The system's own numbers are the codes: 2 a missing file, 3 a missing folder, 4 too many open
// files, 5 access denied, and every other number through the generic text (32 a sharing
// conflict, 112 a full disk, 21 a drive that is not ready ...).
IoFailure FailureFromError(int error, const std::string&, FileStep step) {
    if (error == ERROR_SUCCESS) {
        // A call that failed without saying why: a write that wrote less than it was given
        // has found the disk full; anything else is a general failure.
        return IoFailure(step == FileStep::Write ? ERROR_DISK_FULL : ERROR_GEN_FAILURE);
    }
    return IoFailure(error);
}

}  // namespace platform
