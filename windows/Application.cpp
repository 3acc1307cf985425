#include "Application.h"

#include <vector>

#include "FormWindow.h"
#include "WideText.h"
#include "forms/FormView.h"

TApplication Application;

namespace {

const wchar_t kApplicationClass[] = L"TavroApplication";

struct DisabledWindows {
    HWND keep;
    HWND applicationWindow;
    std::vector<HWND> windows;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM data) {
    auto* disabled = reinterpret_cast<DisabledWindows*>(data);
    if (window != disabled->keep && window != disabled->applicationWindow &&
        ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        ::EnableWindow(window, FALSE);
        disabled->windows.push_back(window);
    }
    return TRUE;
}

// Disables the program's windows but keep (and the application window, whose taskbar button
// brings the program forward) until the owner is destroyed.
class TaskWindowsDisabled {
  public:
    TaskWindowsDisabled(HWND keep, HWND applicationWindow)
        : disabled_{keep, applicationWindow, {}} {
        ::EnumThreadWindows(::GetCurrentThreadId(), &DisableOne,
                            reinterpret_cast<LPARAM>(&disabled_));
    }
    TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
    TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;
    ~TaskWindowsDisabled() {
        for (HWND window : disabled_.windows)
            ::EnableWindow(window, TRUE);
    }

  private:
    DisabledWindows disabled_;
};

bool IsButton(HWND window) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    return ::lstrcmpiW(name, L"Button") == 0;
}

}  // namespace

void TApplication::Initialize(HINSTANCE instance) {
    instance_ = instance;
    icon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXICON),
                                            ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TApplication::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.lpszClassName = kApplicationClass;
    ::RegisterClassExW(&windowClass);
    // A popup of no size: never seen itself, it carries the taskbar button for the forms it
    // owns, which have none of their own.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    window_ =
        ::CreateWindowExW(0, kApplicationClass, L"",
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x,
                          y, 0, 0, nullptr, nullptr, instance, nullptr);
}

void TApplication::SetTitle(const std::wstring& title) {
    title_ = title;
    ::SetWindowTextW(window_, title.c_str());
}

void TApplication::Minimize() {
    ::ShowWindow(window_, SW_MINIMIZE);
}

// Windows hides an owner's windows while it is minimized, and wine does not: done here, so
// that the program is its taskbar button alone wherever it runs.
void TApplication::HideFormsWhileMinimized() {
    struct Collected {
        HWND owner;
        std::vector<HWND>* forms;
    } collected{window_, &hiddenForms_};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* collected = reinterpret_cast<Collected*>(data);
            if (::GetWindow(window, GW_OWNER) == collected->owner && ::IsWindowVisible(window))
                collected->forms->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collected));
    for (HWND form : hiddenForms_)
        ::ShowWindow(form, SW_HIDE);
}

void TApplication::ShowFormsAgain() {
    for (HWND form : hiddenForms_)
        ::ShowWindow(form, SW_SHOWNA);
    hiddenForms_.clear();
    if (lastActiveForm_ != nullptr && ::IsWindowVisible(lastActiveForm_))
        ::SetActiveWindow(lastActiveForm_);
}

void TApplication::Run(int showCommand) {
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    switch (showCommand) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            mainForm_->Show(SW_SHOWNOACTIVATE);
            Minimize();
            break;
        case SW_SHOWMAXIMIZED:
            mainForm_->Show(SW_SHOWMAXIMIZED);
            break;
        default:
            mainForm_->Show(SW_SHOWNORMAL);
            break;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
}

void TApplication::Dispatch(MSG& message) {
    if (HandleFormKeys(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

// The forms' keys: Tab and Shift+Tab move through the tab order; on a button, Enter presses it
// and the arrow keys move to the next or previous control. Escape is bound to nothing.
bool TApplication::HandleFormKeys(const MSG& message) {
    if (message.message != WM_KEYDOWN)
        return false;
    HWND control = message.hwnd;
    HWND form = ::GetAncestor(control, GA_ROOT);
    if (form == nullptr || form == control || ::GetWindow(form, GW_OWNER) != window_)
        return false;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    const bool controlKey = ::GetKeyState(VK_CONTROL) < 0;
    // The focused control may be the edit field inside a combo box.
    HWND child = control;
    while (::GetParent(child) != form)
        child = ::GetParent(child);
    auto moveFocus = [&](bool previous) {
        HWND next = ::GetNextDlgTabItem(form, child, previous ? TRUE : FALSE);
        if (next != nullptr)
            ::SetFocus(next);
        return true;
    };
    switch (message.wParam) {
        case VK_TAB:
            if (controlKey)
                return false;
            return moveFocus(shift);
        case VK_RETURN:
            if (!IsButton(child))
                return false;
            ::SendMessageW(child, BM_CLICK, 0, 0);
            return true;
        case VK_LEFT:
        case VK_UP:
            return IsButton(child) && moveFocus(true);
        case VK_RIGHT:
        case VK_DOWN:
            return IsButton(child) && moveFocus(false);
        default:
            return false;
    }
}

void TApplication::ShowModal(FormWindow& form) {
    HWND before = ::GetActiveWindow();
    form.BeginModal();
    {
        const TaskWindowsDisabled others(form.Handle(), window_);
        form.Show(SW_SHOWNORMAL);
        MSG message;
        while (!form.ModalEnded()) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got <= 0) {
                ::PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 0);
                break;
            }
            Dispatch(message);
        }
    }
    // The others are enabled before the form hides, so that the activation stays in the program.
    form.EndModalShowing();
    if (before != nullptr && ::IsWindow(before))
        ::SetActiveWindow(before);
    ::ShowWindow(form.Handle(), SW_HIDE);
    if (before != nullptr && ::IsWindow(before))
        ::SetActiveWindow(before);
}

void TApplication::ReportFailure(const IoFailure& failure) {
    const std::wstring text = WideFromUtf16(forms::FailureText(failure.Message()));
    HWND before = ::GetActiveWindow();
    {
        // Every window of the program is disabled while the box is up; owned by the
        // application window, the box has no taskbar button of its own.
        const TaskWindowsDisabled others(nullptr, window_);
        ::MessageBoxW(window_, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
    }
    if (before != nullptr && ::IsWindow(before) && ::IsWindowVisible(before))
        ::SetActiveWindow(before);
}

LRESULT CALLBACK TApplication::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            // Brought forward by its taskbar button: the form that was active takes over.
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 &&
                Application.lastActiveForm_ != nullptr &&
                ::IsWindowVisible(Application.lastActiveForm_))
                ::SetActiveWindow(Application.lastActiveForm_);
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED)
                Application.HideFormsWhileMinimized();
            else if (wParam == SIZE_RESTORED && !Application.hiddenForms_.empty())
                Application.ShowFormsAgain();
            return 0;
        case WM_CLOSE:
            if (Application.mainForm_ != nullptr)
                Application.mainForm_->Close();
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
