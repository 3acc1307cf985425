#pragma once

namespace platform {

// Asks the system's input method to open in native full-width (hiragana) mode for the window
// that has the keyboard focus. Returns at once; where no East-Asian input method runs,
// nothing happens. Nothing is restored later.
void OpenNativeFullWidthInput();

}  // namespace platform
