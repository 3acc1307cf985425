#pragma once

namespace inputmethod {

// Asks the system's input method to open in native full-width (hiragana) mode for the window
// that has the keyboard focus. Returns at once; where no East-Asian input method runs,
// nothing happens. Nothing is restored later.
//
// With holdKeys, keys typed from now on wait, before any input method sees them, until the
// switch has landed (or 300 ms have passed without the input method seeing the window; 1.5 s
// at most): then they are typed again in order, so that the first keys typed into a window
// just shown go through the switched input method. Only on X11.
void OpenNativeFullWidthInput(bool holdKeys = false);

// Called before the program's windows are shown: from then on, keys typed right after one of
// them gets the focus wait a moment (50 ms) for a request with holdKeys, which then holds them.
void HoldKeysAtFocus();

}  // namespace inputmethod
