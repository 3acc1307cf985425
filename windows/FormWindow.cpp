/*
 * Ties a window to its FormWindow object and turns the window's messages into calls of virtual
 * handlers. Create registers the class and makes the window; during that call WindowProcedure
 * stores the object's pointer in the window, and OnCreate adds the controls before the frame gets
 * its size. Later messages pass through WindowProcedure to HandleMessage, which either finishes
 * them or leaves them to the system's default handling. Closing depends on IsMainForm and on the
 * modal flags that the application's modal loop sets and reads.
 */
#include "FormWindow.h"

#include <algorithm>

#include "Application.h"
#include "FormLook.h"

FormWindow::FormWindow(const Design& design) : design_(design) {}

FormWindow::~FormWindow() {
    // The pointer is cleared before destruction, so the messages DestroyWindow sends go to the
    // default procedure instead of an object whose derived part is already gone.
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

void FormWindow::RegisterClassOnce() {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // Forms sharing a class name share one registration; the first one's icons then apply to all
    // of them.
    if (::GetClassInfoExW(Application.Instance(), design_.className, &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &FormWindow::WindowProcedure;
    windowClass.hInstance = Application.Instance();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush must be passed as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = design_.className;
    if (design_.programIcon) {
        windowClass.hIcon = Application.ProgramIcon();
        windowClass.hIconSm = Application.ProgramIconSmall();
    }
    ::RegisterClassExW(&windowClass);
}

// The window starts at size 0 by 0, because the frame's size depends on whether OnCreate attached
// a menu. Passing this as the creation parameter lets WindowProcedure find the object.
void FormWindow::Create(const wchar_t* caption) {
    RegisterClassOnce();
    ::CreateWindowExW(design_.extendedStyle, design_.className, caption, design_.style,
                      design_.framePosition.x, design_.framePosition.y, 0, 0, Application.Handle(),
                      nullptr, Application.Instance(), this);
    // The frame around the scaled client area, now that OnCreate has given the form its menu.
    const FormLook& look = TheFormLook();
    // With a text height of 15, a designed client width of 400 becomes 500. The adjustment moves
    // left and top below zero, so the outer size is taken as a difference of edges.
    RECT frame{0, 0, look.Scaled(design_.clientSize.cx), look.Scaled(design_.clientSize.cy)};
    ::AdjustWindowRectEx(&frame, design_.style, ::GetMenu(window_) != nullptr,
                         design_.extendedStyle);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND FormWindow::CreateControl(const wchar_t* className, const wchar_t* text, DWORD style,
                               DWORD extendedStyle, int id, RECT designed, HFONT font) {
    const FormLook& look = TheFormLook();
    // The designed rectangle holds edges while Scaled takes a position and a size, hence the
    // subtractions. The control does not take ownership of its font, so a font passed in must
    // outlive it.
    const RECT place = look.Scaled(designed.left, designed.top, designed.right - designed.left,
                                   designed.bottom - designed.top);
    HWND control = ::CreateWindowExW(
        extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
        place.right - place.left, place.bottom - place.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Application.Instance(), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : look.Font()), FALSE);
    return control;
}

// A form opens at its designed place; while another window of the program is active on
// another monitor, it moves to that monitor at the same distance from its top-left corner,
// pulled left or up as far as it must to stay on it.
void FormWindow::PlaceForShowing() {
    RECT frame{};
    ::GetWindowRect(window_, &frame);
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    POINT place = design_.framePosition;
    // Only a window of the calling thread is returned here; with none active, the designed place
    // is used unchanged.
    HWND active = ::GetActiveWindow();
    if (active != nullptr && active != window_) {
        HMONITOR designedMonitor = ::MonitorFromPoint(place, MONITOR_DEFAULTTOPRIMARY);
        HMONITOR activeMonitor = ::MonitorFromWindow(active, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO from{};
        from.cbSize = sizeof from;
        MONITORINFO to{};
        to.cbSize = sizeof to;
        if (activeMonitor != designedMonitor && ::GetMonitorInfoW(designedMonitor, &from) &&
            ::GetMonitorInfoW(activeMonitor, &to)) {
            place.x = to.rcMonitor.left + (place.x - from.rcMonitor.left);
            place.y = to.rcMonitor.top + (place.y - from.rcMonitor.top);
            // Example: designed x 300 on a monitor starting at 0 becomes 2220 on one spanning 1920
            // to 3840. A form 1700 wide would end at 3920, so x becomes 2140. For a form wider
            // than the monitor, max keeps the left edge visible.
            if (place.x + width > to.rcMonitor.right)
                place.x = std::max(to.rcMonitor.left, to.rcMonitor.right - width);
            if (place.y + height > to.rcMonitor.bottom)
                place.y = std::max(to.rcMonitor.top, to.rcMonitor.bottom - height);
        }
    }
    ::SetWindowPos(window_, nullptr, place.x, place.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::Show(int showCommand) {
    // A form already visible stays where the user has moved it.
    if (!::IsWindowVisible(window_))
        PlaceForShowing();
    ::ShowWindow(window_, showCommand);
    // These two commands show a window without activating it, so the foreground is left alone.
    if (showCommand != SW_SHOWMINNOACTIVE && showCommand != SW_SHOWNOACTIVATE) {
        ::SetForegroundWindow(window_);
        ::SetActiveWindow(window_);
    }
}

void FormWindow::Close() {
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
}

void FormWindow::OnClose() {
    if (IsMainForm()) {
        ::DestroyWindow(window_);
        return;
    }
    // Hiding the form here, while the other windows are still disabled, could make the system
    // activate another program's window.
    if (modal_) {
        modalEnded_ = true;  // the modal loop hides the form once the others are enabled
        return;
    }
    ::ShowWindow(window_, SW_HIDE);
}

// First activation: the first control in tab order; later ones: the control that had the focus.
void FormWindow::OnActivate(WPARAM wParam) {
    // Focus is remembered only when a child holds it, so an earlier value survives if the form
    // itself had the focus.
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus))
            lastFocus_ = focus;
        return;
    }
    if (HIWORD(wParam) != 0)
        return;  // minimized
    // The remembered control may have been destroyed since, so its handle is checked before use.
    HWND target = lastFocus_;
    if (target == nullptr || !::IsWindow(target))
        target = ::GetNextDlgTabItem(window_, nullptr, FALSE);
    ::SetFocus(target != nullptr ? target : window_);
    Application.FormActivated(window_);
}

// The system uses the low four bits of the command internally, so they are masked off before
// comparing. Returning true keeps the default procedure from minimizing the form itself.
bool FormWindow::OnSysCommand(WPARAM command) {
    // Minimizing the main window minimizes the whole program to its taskbar button.
    if ((command & 0xFFF0) == SC_MINIMIZE && IsMainForm()) {
        Application.Minimize();
        return true;
    }
    return false;
}

void FormWindow::OnCommand(int, int, HWND) {}

bool FormWindow::OnMeasureItem(MEASUREITEMSTRUCT&) {
    return false;
}

bool FormWindow::OnDrawItem(const DRAWITEMSTRUCT&) {
    return false;
}

LRESULT FormWindow::OnListBoxKey(HWND, int) {
    return -1;
}

// A case that returns has finished its message; one that breaks still gets default processing.
// Measure and draw requests therefore reach the default procedure when their handler returns
// false, and OnShowing runs before the system's own handling.
LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_MEASUREITEM:
            if (OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
                return TRUE;
            break;
        case WM_DRAWITEM:
            if (OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
                return TRUE;
            break;
        case WM_VKEYTOITEM:
            return OnListBoxKey(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 0;
        case WM_SYSCOMMAND:
            if (OnSysCommand(wParam))
                return 0;
            break;
        case WM_SHOWWINDOW:
            if (wParam != FALSE)
                OnShowing();
            break;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DESTROY:
            if (IsMainForm())
                ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // The handle is stored here because OnCreate runs before CreateWindowExW returns and already
    // needs window_ as the parent of its controls.
    if (message == WM_NCCREATE) {
        auto* form =
            static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // attached yet.
    if (form == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}
