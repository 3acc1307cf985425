#pragma once

#include <string_view>

namespace platform {

// How this system spells paths.
struct PathSyntax {
    std::string_view separators;  // the bytes that separate folders; the first one joins
    // True when the system's code page is Shift-JIS (932), whose second bytes include the
    // backslash: a separator byte may then be the second byte of a character.
    bool shiftJisSecondBytes = false;
};

// "/" on POSIX; on Windows the backslash and the colon, with the code page of the process.
PathSyntax NativePathSyntax();

}  // namespace platform
