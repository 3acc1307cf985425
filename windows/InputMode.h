#pragma once

#include <windows.h>

// The input mode imHira, set each time the text area gets the focus: the input method is
// enabled and opened for the window, in native-language full-width (hiragana) conversion; the
// other conversion bits and the sentence mode stay. Nothing is restored when the focus leaves.
// Where the window has no input context (no East-Asian input method), nothing happens.
void SwitchToNativeFullWidth(HWND window);
