#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/IoFailure.h"

class FormWindow;

// The application object: the title, the hidden application window that owns the forms and
// so holds the program's only taskbar button, the message loop with the forms' keys, modal
// showing, and the one report of failures.
class TApplication {
  public:
    void Initialize(HINSTANCE instance);
    HINSTANCE Instance() const { return instance_; }
    HWND Handle() const { return window_; }
    HICON ProgramIcon() const { return icon_; }
    HICON ProgramIconSmall() const { return smallIcon_; }

    // The taskbar button's title and every failure box's caption.
    void SetTitle(const std::wstring& title);
    const std::wstring& Title() const { return title_; }

    void SetMainForm(FormWindow* form) { mainForm_ = form; }
    // Shows the main form as the launcher asked (nCmdShow) and dispatches messages until it
    // has closed.
    void Run(int showCommand);
    // Shows the form with every other window of the program disabled, and returns once it has
    // closed; it is then hidden and the window that was active before is active again.
    void ShowModal(FormWindow& form);
    void Minimize();
    void FormActivated(HWND form) { lastActiveForm_ = form; }

    // A message box with the failure's text, the title as caption, the error icon and OK,
    // while every window of the program is disabled.
    void ReportFailure(const IoFailure& failure);

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    bool HandleFormKeys(const MSG& message);
    void HideFormsWhileMinimized();
    void ShowFormsAgain();
    void Dispatch(MSG& message);

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::wstring title_;
    FormWindow* mainForm_ = nullptr;
    HWND lastActiveForm_ = nullptr;
    // The forms hidden while the program is minimized to its taskbar button.
    std::vector<HWND> hiddenForms_;
};

extern TApplication Application;
