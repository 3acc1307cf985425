#include "platform/PathSyntax.h"

namespace platform {

PathSyntax NativePathSyntax() {
    // '/' is never the second byte of a Shift-JIS character, so no lead-byte test is needed.
    return {"/", false};
}

}  // namespace platform
