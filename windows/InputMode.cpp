/*
 * Reads the window's current input modes, changes only the needed bits and writes them back.
 */
#include "InputMode.h"

// clang-format off
#include <imm.h>
#include <winnls32.h>
// clang-format on

void SwitchToNativeFullWidth(HWND window) {
    ::WINNLSEnableIME(window, TRUE);
    HIMC context = ::ImmGetContext(window);
    if (context == nullptr)
        return;
    DWORD conversion = 0;
    DWORD sentence = 0;
    if (::ImmGetConversionStatus(context, &conversion, &sentence)) {
        ::ImmSetOpenStatus(context, TRUE);
        conversion |= IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        // With the native bit set, a remaining katakana bit would select katakana instead of
        // hiragana.
        conversion &= ~static_cast<DWORD>(IME_CMODE_KATAKANA);
        ::ImmSetConversionStatus(context, conversion, sentence);
    }
    ::ImmReleaseContext(window, context);
}
