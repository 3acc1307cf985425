// The start-up benchmark's reference: a bare Win32 program with the same three windows and
// controls as tavro.exe (the main window with its menu, text area and button; the About dialog
// with its text; the save-location dialog with its label, lists and button), made hidden in
// the same order, and the main window shown. No files, no forms layer, no owner-drawn rows.

#include <windows.h>

#include <commctrl.h>

namespace {

// WM_CLOSE has no case here: DefWindowProcW answers it by destroying the window, which brings
// WM_DESTROY.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the window whose user data is 1 ends the message loop. The other two forms keep the
    // initial 0, so destroying them posts no WM_QUIT.
    if (message == WM_DESTROY && ::GetWindowLongPtrW(window, GWLP_USERDATA) == 1) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Registers a class and creates one top-level window of it, without an owner. Each call needs a
// class name of its own, since registering a name twice fails. The style carries no WS_VISIBLE, so
// the window stays hidden until ShowWindow; width and height include caption and borders.
HWND Form(HINSTANCE instance, const wchar_t* className, const wchar_t* caption, DWORD style, int x,
          int y, int width, int height) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A class brush may be a system colour index plus one, which keeps index 0 distinct from a
    // null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    ::RegisterClassExW(&windowClass);
    return ::CreateWindowExW(0, className, caption, style, x, y, width, height, nullptr, nullptr,
                             instance, nullptr);
}

// WS_VISIBLE on a child shows nothing while its parent is hidden. The control uses the font
// without owning it, so the caller must keep it until the controls are gone.
void Control(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
             DWORD extended, int x, int y, int width, int height, HFONT font) {
    HWND control = ::CreateWindowExW(extended, className, text, WS_CHILD | WS_VISIBLE | style, x, y,
                                     width, height, parent, nullptr, nullptr, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // A negative height asks for characters 12 pixels high, not a 12-pixel cell.
    HFONT font = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
    const DWORD fixed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

    HWND form1 = Form(instance, L"BareForm1", L"Bare for Windows98 - ", fixed | WS_MINIMIZEBOX, 322,
                      168, 491, 414);
    ::SetWindowLongPtrW(form1, GWLP_USERDATA, 1);
    HMENU bar = ::CreateMenu();
    const wchar_t* menus[][2] = {{L"ファイル(&F)", L"終了(&Q)"},
                                 {L"編集(&E)", L"保存場所(&S)"},
                                 {L"ヘルプ(&H)", L"バージョン情報(&A)"}};
    // Each popup belongs to the bar and the bar to form1 once set, so they are destroyed with that
    // window.
    for (auto& menu : menus) {
        HMENU popup = ::CreatePopupMenu();
        ::AppendMenuW(popup, MF_STRING, 100, menu[1]);
        ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), menu[0]);
    }
    ::SetMenu(form1, bar);
    Control(form1, L"EDIT", L"今日は1月4日です。\r\n",
            WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE, 0, 0, 480,
            300, font);
    Control(form1, L"BUTTON", L"保存", WS_TABSTOP, 0, 360, 312, 121, 41, font);

    HWND form2 = Form(instance, L"BareForm2", L"バージョン情報", fixed, 690, 120, 306, 203);
    Control(form2, L"BUTTON", L"閉じる", WS_TABSTOP, 0, 216, 136, 81, 33, font);
    Control(form2, L"EDIT",
            L"Tavro for Windows98\r\n\r\nバージョン情報\r\n\r\nTavro.exe Ver 1.1.0.0\r\n",
            WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE, 8, 0, 289,
            129, font);

    HWND form3 = Form(instance, L"BareForm3", L"保存場所の指定", fixed, 192, 120, 291, 258);
    Control(form3, L"BUTTON", L"決定", WS_TABSTOP, 0, 216, 200, 65, 25, font);
    // LBS_NOINTEGRALHEIGHT keeps the list at 161 pixels instead of shrinking it to whole rows.
    Control(form3, L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
            WS_EX_CLIENTEDGE, 0, 32, 281, 161, font);
    // For a drop-down list, the height of 200 takes in the opened list.
    Control(form3, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, 0, 80, 8, 201, 200, font);
    Control(form3, L"STATIC", L"保存場所", 0, 0, 8, 8, 64, 16, font);

    ::ShowWindow(form1, showCommand);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::DestroyWindow(form3);
    ::DestroyWindow(form2);
    ::DeleteObject(font);
    return 0;
}
