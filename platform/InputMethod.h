#pragma once

#include <functional>

class QKeyEvent;

namespace platform {

// Asks the system's input method to open in native full-width (hiragana) mode for the window
// that has the keyboard focus. Returns at once; where no East-Asian input method runs,
// nothing happens. Nothing is restored later.
//
// settled, when given, is called once (at the latest when a newer request is made): with true
// when the input method reports itself switched on for the focused window, so that keys typed
// meanwhile went past it and may be handed to it; with false when it will not be switched, or
// has not seen the window within 300 ms.
void OpenNativeFullWidthInput(std::function<void(bool switched)> settled = {});

// Whether key events go through an input method before they reach the widgets.
bool KeysPassInputMethod();

// Hands a key event that reached a widget to the input method as if it had just been typed,
// where the input method takes keys before the widgets do. Returns false when it did not take
// the key, which is then the caller's to deliver.
bool PassKeyToInputMethod(const QKeyEvent& key);

}  // namespace platform
