/*
 * Pairs backslash and colon with whether the ANSI code page is 932.
 */
#include "platform/PathSyntax.h"

#include <windows.h>

namespace platform {

PathSyntax NativePathSyntax() {
    constexpr UINT kShiftJis = 932;
    return {"\\:", ::GetACP() == kShiftJis};
}

}  // namespace platform
