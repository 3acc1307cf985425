#include "inputmethod/InputMethod.h"

// clang-format off
#include <windows.h>
#include <imm.h>
#include <winnls32.h>
// clang-format on

#include <QCoreApplication>
#include <QMetaObject>

// Windows (for a future build; not compiled): the IMM calls on the window that has the
// focus. Qt associates a window's input context only once its focus object has changed, which
// happens after the control's focus-in handler ran, so the calls are queued behind that.
namespace {

void SwitchToNativeFullWidth(HWND window) {
    if (window == nullptr || ::GetFocus() != window) {
        return;  // the focus moved on meanwhile
    }
    ::WINNLSEnableIME(window, TRUE);
    HIMC context = ::ImmGetContext(window);
    if (context == nullptr) {
        return;  // no input method for this window
    }
    ::ImmSetOpenStatus(context, TRUE);
    DWORD conversion = 0;
    DWORD sentence = 0;
    if (::ImmGetConversionStatus(context, &conversion, &sentence)) {
        conversion |= IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        conversion &= ~static_cast<DWORD>(IME_CMODE_KATAKANA);
        ::ImmSetConversionStatus(context, conversion, sentence);
    }
    ::ImmReleaseContext(window, context);
}

}  // namespace

// The IME sees every key before the window does, and the switch is made before any key that
// follows the focus change is read: nothing is ever held back for it.
void inputmethod::OpenNativeFullWidthInput(bool) {
    const HWND window = ::GetFocus();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [window] { SwitchToNativeFullWidth(window); }, Qt::QueuedConnection);
    } else {
        SwitchToNativeFullWidth(window);
    }
}

void inputmethod::HoldKeysAtFocus() {}
