// The input mode switch of windows/InputMode.cpp inside one process, where wine answers the
// IMM32 calls: from half-width katakana with roman input and the input method closed, the
// focus switch leaves it open in native full-width, katakana cleared, roman and the sentence
// mode kept. Prints "ok:" or "FAIL:" per check.

#include <windows.h>

#include <imm.h>

#include <cstdio>

#include "InputMode.h"

int wmain() {
    int failures = 0;
    auto check = [&](bool good, const char* what, unsigned long seen) {
        std::printf("%s: %s (seen %lu)\n", good ? "ok" : "FAIL", what, seen);
        failures += good ? 0 : 1;
    };
    HWND window = ::CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
    HIMC context = ::ImmGetContext(window);
    check(context != nullptr, "the window has an input context", 0);
    if (context == nullptr)
        return 1;
    const DWORD before = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_ROMAN;
    const DWORD sentence = IME_SMODE_PHRASEPREDICT;
    ::ImmSetConversionStatus(context, before, sentence);
    ::ImmSetOpenStatus(context, FALSE);
    ::ImmReleaseContext(window, context);

    SwitchToNativeFullWidth(window);

    context = ::ImmGetContext(window);
    DWORD conversion = 0;
    DWORD sentenceAfter = 0;
    ::ImmGetConversionStatus(context, &conversion, &sentenceAfter);
    check(conversion == (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE | IME_CMODE_ROMAN),
          "native and full-width set, katakana cleared, roman kept", conversion);
    check(sentenceAfter == sentence, "the sentence mode kept", sentenceAfter);
    check(::ImmGetOpenStatus(context) != FALSE, "the input method open", 0);
    ::ImmReleaseContext(window, context);
    ::DestroyWindow(window);
    return failures == 0 ? 0 : 1;
}
