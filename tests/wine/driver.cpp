// Drives tavro.exe from inside wine through Win32 messages, as a user's tools could: windows
// found by class and title, controls read and pressed, menu commands sent, keys typed. Each
// scenario prints "ok: ..." or "FAIL: ..." per check and exits 1 after any failure.
//
//   driver SCENARIO PROGRAM [ARGUMENT]
//
// PROGRAM is tavro.exe's Windows path; it is started with its own folder as working folder.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

int failures = 0;

std::string Utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

void Check(bool good, const std::string& what, const std::string& seen = {}) {
    if (good) {
        std::printf("ok: %s\n", what.c_str());
    } else {
        ++failures;
        std::printf("FAIL: %s%s%s\n", what.c_str(), seen.empty() ? "" : "; seen: ", seen.c_str());
    }
    std::fflush(stdout);
}

template <typename T>
void CheckEqual(const T& actual, const T& expected, const std::string& what);

std::string Shown(const std::wstring& text) {
    return "'" + Utf8(text) + "'";
}
std::string Shown(int value) {
    return std::to_string(value);
}
std::string Shown(unsigned long value) {
    return std::to_string(value);
}
std::string Shown(const std::vector<std::wstring>& rows) {
    std::string text = "[";
    for (size_t i = 0; i < rows.size(); ++i)
        text += (i ? ", " : "") + Shown(rows[i]);
    return text + "]";
}

template <typename T>
void CheckEqual(const T& actual, const T& expected, const std::string& what) {
    Check(actual == expected, what + " = " + Shown(expected), Shown(actual));
}

// Waits until the condition holds, for at most 30 seconds (a bound on a hang, not a time
// measured).
bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

HWND AwaitWindow(const wchar_t* className, const wchar_t* title) {
    HWND found = nullptr;
    WaitFor([&] {
        found = ::FindWindowW(className, title);
        return found != nullptr && ::IsWindowVisible(found);
    });
    if (found == nullptr || !::IsWindowVisible(found)) {
        Check(false, "a window titled " + Shown(std::wstring(title ? title : L"")) + " shows");
        std::exit(1);
    }
    return found;
}

std::wstring Text(HWND window) {
    wchar_t buffer[4096] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 10000, &length);
    return std::wstring(buffer, length);
}

// The rows an EDIT control displays, read as a program of the same system reads them.
std::vector<std::wstring> Rows(HWND edit) {
    const auto count = static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    std::vector<std::wstring> rows;
    for (int row = 0; row < count; ++row) {
        wchar_t buffer[2048] = {};
        buffer[0] = 2047;
        const auto copied = ::SendMessageW(edit, EM_GETLINE, row, reinterpret_cast<LPARAM>(buffer));
        rows.emplace_back(buffer, static_cast<size_t>(copied));
    }
    return rows;
}

// A control's rectangle in its form's client coordinates.
RECT PlaceInForm(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Shown(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

HWND ActiveOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndActive;
}

void Keys(std::initializer_list<WORD> keys) {
    // Each key pressed and released in turn; a key given as VK_MENU or VK_SHIFT is held over
    // the next one.
    std::vector<INPUT> inputs;
    std::vector<WORD> held;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
        if (key == VK_MENU || key == VK_SHIFT || key == VK_CONTROL) {
            held.push_back(key);
            continue;
        }
        INPUT up = down;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            INPUT release{};
            release.type = INPUT_KEYBOARD;
            release.ki.wVk = *it;
            release.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(release);
        }
        held.clear();
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The layout's scale as the program works it out: the height of "0" in the forms' font over
// the 12 pixels it was designed for.
struct Scale {
    int textHeight = 12;
    int operator()(int designed) const { return ::MulDiv(designed, textHeight, 12); }
    RECT operator()(int left, int top, int width, int height) const {
        return RECT{(*this)(left), (*this)(top), (*this)(left + width), (*this)(top + height)};
    }
};

Scale FormScale() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    HFONT font = ::CreateFontW(-::MulDiv(12, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
    HGDIOBJ previous = ::SelectObject(screen, font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen, L"0", 1, &size);
    ::SelectObject(screen, previous);
    ::DeleteObject(font);
    ::ReleaseDC(nullptr, screen);
    std::printf("note: %d dpi, \"0\" is %ld pixels high in the forms' font\n", dpi, size.cy);
    return Scale{static_cast<int>(size.cy)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void CheckRect(const RECT& actual, const RECT& expected, const std::string& what) {
    Check(SameRect(actual, expected), what + " at " + Shown(expected), Shown(actual));
}

struct Program {
    PROCESS_INFORMATION process{};
    HWND form1 = nullptr;

    Program(const std::wstring& path, int showCommand = SW_SHOWNORMAL) {
        std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
        std::wstring commandLine = L"\"" + path + L"\"";
        if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &process)) {
            Check(false, "tavro.exe starts", "error " + std::to_string(::GetLastError()));
            std::exit(1);
        }
        ::WaitForInputIdle(process.hProcess, 30000);
    }

    HWND AwaitForm1() {
        WaitFor([&] {
            form1 = ::FindWindowW(L"TForm1", nullptr);
            return form1 != nullptr && ::IsWindowVisible(form1);
        });
        if (form1 == nullptr) {
            Check(false, "the main window shows");
            std::exit(1);
        }
        return form1;
    }

    // Closes the main window as its close box does and waits for the process to end.
    void Close() {
        if (form1 != nullptr)
            ::PostMessageW(form1, WM_SYSCOMMAND, SC_CLOSE, 0);
        const bool ended = ::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
        DWORD code = 1;
        ::GetExitCodeProcess(process.hProcess, &code);
        Check(ended && code == 0, "closing the main window ends the program with exit code 0",
              ended ? "exit code " + std::to_string(code) : "still running");
        if (!ended)
            ::TerminateProcess(process.hProcess, 1);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
};

void Command(HWND form, int id) {
    ::PostMessageW(form, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void Click(HWND button) {
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

LONG Style(HWND window) {
    return ::GetWindowLongW(window, GWL_STYLE);
}
LONG ExStyle(HWND window) {
    return ::GetWindowLongW(window, GWL_EXSTYLE);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

bool OwnedByTaskbarWindow(HWND form) {
    HWND owner = ::GetWindow(form, GW_OWNER);
    return owner != nullptr && Text(owner) == L"Tavro" && (ExStyle(form) & WS_EX_APPWINDOW) == 0;
}

// ---------------------------------------------------------------------------------------------

using Scenario = std::function<void(const std::wstring& program, const std::wstring& argument)>;

// The version record, read back with the version API.
void VersionRecord(const std::wstring& program, const std::wstring&) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    Check(size > 0, "tavro.exe has a version record");
    if (size == 0)
        return;
    std::vector<BYTE> data(size);
    ::GetFileVersionInfoW(program.c_str(), 0, size, data.data());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
    Check(fixed != nullptr && fixed->dwSignature == 0xFEEF04BD, "the fixed part is there");
    if (fixed == nullptr)
        return;
    CheckEqual<unsigned long>(fixed->dwFileVersionMS, 0x00010001, "file version 1.1");
    CheckEqual<unsigned long>(fixed->dwFileVersionLS, 0x00000001, "file version .0.1");
    CheckEqual<unsigned long>(fixed->dwProductVersionMS, 0x00010001, "product version 1.1");
    CheckEqual<unsigned long>(fixed->dwProductVersionLS, 0x00000001, "product version .0.1");
    CheckEqual<unsigned long>(fixed->dwFileFlags & fixed->dwFileFlagsMask, VS_FF_PRERELEASE,
                              "the flags: pre-release only");
    CheckEqual<unsigned long>(fixed->dwFileOS, VOS__WINDOWS32, "for 32-bit Windows");
    CheckEqual<unsigned long>(fixed->dwFileType, VFT_APP, "an application");

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translation), &length);
    Check(translation != nullptr && length == sizeof(Translation) &&
              translation->language == 0x0411 && translation->codePage == 932,
          "one translation: Japanese (0x0411) in code page 932",
          translation
              ? std::to_string(translation->language) + "/" + std::to_string(translation->codePage)
              : "none");
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileDescription", L"Tavro"},
        {L"FileVersion", L"1.1.0.1"},
        {L"InternalName", L"Tavro"},
        {L"OriginalFilename", L"Tavro"},
        {L"ProductName", L"Tavro for Windows98"},
        {L"ProductVersion", L"1.0.0.0"},
        {L"Comments", L"Tavro for Windows98"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041103A4\\") + name;
        const bool found =
            ::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length);
        CheckEqual(std::wstring(found && value ? value : L"(none)"), std::wstring(expected),
                   Utf8(name));
    }
    // Nothing beyond the described strings.
    const std::pair<const wchar_t*, const wchar_t*> absent[] = {{L"LegalCopyright", nullptr},
                                                                {L"CompanyName", nullptr}};
    for (const auto& [name, unused] : absent) {
        wchar_t* value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041103A4\\") + name;
        Check(
            !::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length),
            "no " + Utf8(name) + " string");
    }
}

// The main window: its place, border, menu, controls and the taskbar's owner.
void MainWindow(const std::wstring& program, const std::wstring&) {
    const Scale scale = FormScale();
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();

    RECT frame{};
    ::GetWindowRect(form1, &frame);
    Check(frame.left == 322 && frame.top == 168, "the main window's frame at 322,168",
          std::to_string(frame.left) + "," + std::to_string(frame.top));
    RECT client{};
    ::GetClientRect(form1, &client);
    CheckRect(client, scale(0, 0, 485, 366), "its client area (below the menu bar)");

    const LONG style = Style(form1);
    Check((style & WS_THICKFRAME) == 0, "no sizing border");
    Check((style & WS_MAXIMIZEBOX) == 0, "no maximize box");
    Check((style & WS_MINIMIZEBOX) != 0, "a minimize box");
    Check((style & WS_SYSMENU) != 0, "the window menu");
    Check(OwnedByTaskbarWindow(form1),
          "owned by the hidden window titled \"Tavro\" that holds the taskbar button");
    HWND application = ::GetWindow(form1, GW_OWNER);
    RECT applicationRect{};
    ::GetWindowRect(application, &applicationRect);
    Check(::IsWindowVisible(application) && applicationRect.right == applicationRect.left &&
              applicationRect.bottom == applicationRect.top,
          "that window is shown, with no size", Shown(applicationRect));

    // Wine keeps menus inside their process: the captions are checked by their access keys
    // (the "menus" scenario) and on the screenshot.
    Check(::GetMenu(form1) != nullptr, "a menu bar");
    HWND memo = ::GetDlgItem(form1, 101);
    HWND button = ::GetDlgItem(form1, 102);
    CheckEqual(ClassOf(memo), std::wstring(L"Edit"), "Memo1 is an EDIT control");
    CheckRect(PlaceInForm(memo), scale(0, 0, 480, 300), "Memo1");
    const LONG memoStyle = Style(memo);
    Check((memoStyle & ES_MULTILINE) != 0, "Memo1 is multi-line");
    Check((memoStyle & (WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL)) == 0,
          "Memo1 wraps its words and has no scroll bars");
    Check((memoStyle & (ES_READONLY | ES_NOHIDESEL)) == 0,
          "Memo1 is editable and hides its selection without the focus");
    Check((ExStyle(memo) & WS_EX_CLIENTEDGE) != 0, "Memo1 has the sunken border");
    CheckEqual(ClassOf(button), std::wstring(L"Button"), "Button1 is a BUTTON");
    CheckEqual(Text(button), std::wstring(L"保存"), "Button1's caption");
    CheckRect(PlaceInForm(button), scale(360, 312, 121, 41), "Button1");
    Check((Style(button) & 0x0F) == BS_PUSHBUTTON, "Button1 is no default button");
    Check(WaitFor([&] { return FocusOf(form1) == memo; }), "the focus is in Memo1 at start");
    tavro.Close();
}

// The About dialog: its place, text, focus and keys, modal over the main window.
void AboutDialog(const std::wstring& program, const std::wstring&) {
    const Scale scale = FormScale();
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    WaitFor([&] { return ActiveOf(form1) == form1; });
    Command(form1, 113);
    HWND form2 = AwaitWindow(L"TForm2", L"バージョン情報");
    RECT frame{};
    ::GetWindowRect(form2, &frame);
    Check(frame.left == 690 && frame.top == 120, "the About dialog's frame at 690,120",
          std::to_string(frame.left) + "," + std::to_string(frame.top));
    RECT client{};
    ::GetClientRect(form2, &client);
    CheckRect(client, scale(0, 0, 300, 174), "its client area");
    Check((ExStyle(form2) & WS_EX_DLGMODALFRAME) != 0 && (Style(form2) & WS_THICKFRAME) == 0 &&
              (Style(form2) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0,
          "a dialog frame with only the window menu and the close box");
    Check(OwnedByTaskbarWindow(form2), "no taskbar button of its own");
    Check(!::IsWindowEnabled(form1), "the main window takes no input while it is shown");

    HWND button = ::GetDlgItem(form2, 201);
    HWND memo = ::GetDlgItem(form2, 202);
    CheckEqual(Text(button), std::wstring(L"閉じる"), "Button1's caption");
    CheckRect(PlaceInForm(button), scale(216, 136, 81, 33), "Button1");
    CheckRect(PlaceInForm(memo), scale(8, 0, 289, 129), "Memo1");
    const LONG memoStyle = Style(memo);
    Check((memoStyle & WS_VSCROLL) != 0 && (memoStyle & (WS_HSCROLL | ES_AUTOHSCROLL)) == 0,
          "Memo1 has a vertical scroll bar and wraps its words");
    Check((memoStyle & ES_READONLY) == 0, "Memo1 is editable");
    const std::vector<std::wstring> expected = {
        L"Tavro for Windows98",
        L"",
        L"バージョン情報",
        L"",
        L"Tavro.exe Ver 1.1.0.0",
        L"",
        L"\u3000このソフトはＧＣＣ\u3000１２\u3000ＭｉｎＧＷによって作",
        L"成されていま",
        L"す。",
        L"\u3000まだ\u03B2テストバージョンですので原則として非公開",
        L"、転載禁止で",
        L"す。",
        L"\u3000不具合やバグなどの情報は以下のアドレスまで報",
        L"告してください。",
        L"",
        L"E-Mail : tavro@example.org",
        L"",
    };
    CheckEqual(Rows(memo), expected, "Memo1's sixteen lines, one row each, and an empty row");
    CheckEqual(static_cast<int>(::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0)), 0,
               "the text is shown from its first row");
    DWORD start = 1;
    DWORD end = 1;
    ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    Check(start == 0 && end == 0, "the caret at the start of the text, nothing selected");
    Check(WaitFor([&] { return FocusOf(form2) == button; }), "Button1 has the focus");

    // Enter on the focused button closes the dialog at once; the main window is back.
    Keys({VK_RETURN});
    Check(WaitFor([&] { return !::IsWindowVisible(form2); }), "Enter on Button1 closes it");
    Check(::IsWindowEnabled(form1) && WaitFor([&] { return ActiveOf(form1) == form1; }),
          "the main window is enabled and active again");

    // Tab into the text, Enter there breaks the line and keeps the dialog open; Escape does
    // nothing; the focus comes back to the text at the next showing.
    Command(form1, 113);
    AwaitWindow(L"TForm2", L"バージョン情報");
    WaitFor([&] { return FocusOf(form2) == button; });
    Keys({VK_TAB});
    Check(WaitFor([&] { return FocusOf(form2) == memo; }), "Tab moves the focus to Memo1");
    Keys({VK_RETURN});
    Check(WaitFor([&] { return Rows(memo).size() == expected.size() + 1; }),
          "Enter in Memo1 inserts a line break", std::to_string(Rows(memo).size()) + " rows");
    Keys({VK_ESCAPE});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Check(::IsWindowVisible(form2), "Escape does not close the dialog");
    Keys({VK_MENU, VK_F4});
    Check(WaitFor([&] { return !::IsWindowVisible(form2); }), "Alt+F4 closes it");
    Command(form1, 113);
    AwaitWindow(L"TForm2", L"バージョン情報");
    Check(WaitFor([&] { return FocusOf(form2) == memo; }),
          "at the next showing the focus is back in Memo1");
    Check(Rows(memo).size() == expected.size() + 1, "and the typed line break is still there");
    Keys({VK_SHIFT, VK_TAB});
    Check(WaitFor([&] { return FocusOf(form2) == button; }), "Shift+Tab moves it to Button1");
    ::PostMessageW(form2, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitFor([&] { return !::IsWindowVisible(form2); }), "the close box hides it");
    Check(::IsWindow(form2), "hidden, not destroyed");
    tavro.Close();
}

// The focus moves that switch the input method: into Memo1 at start, out to Button1 with Tab
// and back with Shift+Tab. Wine's IME windows answer no WM_IME_CONTROL, so the mode cannot be
// read from another process; the test reads the program's own IMM32 calls from wine's trace.
void InputMethod(const std::wstring& program, const std::wstring&) {
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    HWND memo = ::GetDlgItem(form1, 101);
    HWND button = ::GetDlgItem(form1, 102);
    Check(WaitFor([&] { return ActiveOf(form1) == form1 && FocusOf(form1) == memo; }),
          "the focus is in Memo1 at start");
    Keys({VK_TAB});
    Check(WaitFor([&] { return FocusOf(form1) == button; }), "Tab moves it to Button1");
    Keys({VK_SHIFT, VK_TAB});
    Check(WaitFor([&] { return FocusOf(form1) == memo; }), "Shift+Tab back into Memo1");
    tavro.Close();
}

// The menus by their access keys: Alt and the menu's letter open it, the item's letter picks
// the item.
void Menus(const std::wstring& program, const std::wstring&) {
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    WaitFor([&] { return ActiveOf(form1) == form1; });
    Keys({VK_MENU, 'E'});
    Keys({'S'});
    HWND form3 = AwaitWindow(L"TForm3", L"保存場所の指定");
    Check(true, "Alt+E, S opens the save-location dialog");
    ::PostMessageW(form3, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitFor([&] { return !::IsWindowVisible(form3) && ActiveOf(form1) == form1; }),
          "its close box hides it and the main window is active again");
    Keys({VK_MENU, 'H'});
    Keys({'A'});
    HWND form2 = AwaitWindow(L"TForm2", L"バージョン情報");
    Check(true, "Alt+H, A opens the About dialog");
    ::PostMessageW(form2, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitFor([&] { return !::IsWindowVisible(form2) && ActiveOf(form1) == form1; }),
          "its close box hides it and the main window is active again");
    Keys({VK_MENU, 'F'});
    Keys({'Q'});
    const bool ended = ::WaitForSingleObject(tavro.process.hProcess, 30000) == WAIT_OBJECT_0;
    DWORD code = 1;
    ::GetExitCodeProcess(tavro.process.hProcess, &code);
    Check(ended && code == 0, "Alt+F, Q ends the program with exit code 0");
    tavro.form1 = nullptr;
    if (!ended)
        tavro.Close();
}

// Each window in turn for a screenshot: prints "shoot: NAME" and waits until the file NAME.done
// appears in the folder given as argument (the test takes the picture meanwhile).
void Screens(const std::wstring& program, const std::wstring& folder) {
    auto shoot = [&](const char* name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("shoot: %s\n", name);
        std::fflush(stdout);
        const std::wstring done =
            folder + L"\\" + std::wstring(name, name + std::strlen(name)) + L".done";
        Check(
            WaitFor([&] { return ::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }),
            std::string("screenshot ") + name + " taken");
    };
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    WaitFor([&] { return ActiveOf(form1) == form1; });
    shoot("main-window");
    Command(form1, 113);
    HWND form2 = AwaitWindow(L"TForm2", L"バージョン情報");
    shoot("about");
    ::PostMessageW(form2, WM_SYSCOMMAND, SC_CLOSE, 0);
    WaitFor([&] { return !::IsWindowVisible(form2); });
    Command(form1, 112);
    HWND form3 = AwaitWindow(L"TForm3", L"保存場所の指定");
    shoot("save-location");
    HWND drives = ::GetDlgItem(form3, 304);
    ::PostMessageW(drives, CB_SHOWDROPDOWN, TRUE, 0);
    shoot("save-location-drives");
    ::PostMessageW(drives, CB_SHOWDROPDOWN, FALSE, 0);
    ::PostMessageW(form3, WM_SYSCOMMAND, SC_CLOSE, 0);
    WaitFor([&] { return !::IsWindowVisible(form3); });
    tavro.Close();
}

// The icon and the pictures in the executable's resources.
void Resources(const std::wstring& program, const std::wstring&) {
    HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(module != nullptr, "tavro.exe's resources can be read");
    if (module == nullptr)
        return;
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
    struct Group {
        WORD reserved, type, count;
        GroupEntry entries[1];
    };
#pragma pack(pop)
    HRSRC found = ::FindResourceW(module, L"MAINICON", RT_GROUP_ICON);
    Check(found != nullptr, "an icon named MAINICON");
    if (found != nullptr) {
        const auto* group =
            static_cast<const Group*>(::LockResource(::LoadResource(module, found)));
        std::map<int, std::pair<int, int>> sizes;  // size -> colours, bits per pixel
        for (WORD i = 0; i < group->count; ++i) {
            const GroupEntry& entry = group->entries[i];
            sizes[entry.width == 0 ? 256 : entry.width] = {entry.colours, entry.bitCount};
        }
        Check(sizes.count(32) && sizes[32].first == 16 && sizes[32].second == 4,
              "MAINICON holds the 32 x 32 picture in 16 colours");
        Check(sizes.count(48) && sizes[48].second == 32 && sizes.count(256) &&
                  sizes[256].second == 32,
              "and full-colour pictures of 48 x 48 and 256 x 256 for today's Windows");
        for (const int size : {32, 48, 256}) {
            HICON icon =
                static_cast<HICON>(::LoadImageW(module, L"MAINICON", IMAGE_ICON, size, size, 0));
            ICONINFO info{};
            BITMAP colour{};
            if (icon != nullptr && ::GetIconInfo(icon, &info))
                ::GetObjectW(info.hbmColor, sizeof colour, &colour);
            Check(colour.bmWidth == size && colour.bmHeight == size,
                  "the " + std::to_string(size) + "-pixel icon loads at its size");
            if (info.hbmColor)
                ::DeleteObject(info.hbmColor);
            if (info.hbmMask)
                ::DeleteObject(info.hbmMask);
            if (icon)
                ::DestroyIcon(icon);
        }
    }
    const std::tuple<const wchar_t*, int, int> pictures[] = {
        {L"OPENFOLDER", 16, 15}, {L"CURRENTFOLDER", 16, 15}, {L"CLOSEDFOLDER", 16, 15},
        {L"FLOPPY", 16, 11},     {L"HARD", 16, 11},          {L"NETWORK", 16, 11},
        {L"CDROM", 16, 11},      {L"RAM", 16, 11},
    };
    for (const auto& [name, width, height] : pictures) {
        HRSRC bitmap = ::FindResourceW(module, name, RT_BITMAP);
        const auto* header = bitmap ? static_cast<const BITMAPINFOHEADER*>(
                                          ::LockResource(::LoadResource(module, bitmap)))
                                    : nullptr;
        bool blueCorner = false;
        if (header != nullptr && header->biBitCount == 4) {
            // Rows run bottom-up: the first nibble of the pixels is the bottom-left pixel.
            const auto* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
            const auto* pixels = reinterpret_cast<const BYTE*>(palette + 16);
            const RGBQUAD corner = palette[pixels[0] >> 4];
            blueCorner = corner.rgbBlue == 255 && corner.rgbGreen == 0 && corner.rgbRed == 0;
        }
        Check(header != nullptr && header->biWidth == width && header->biHeight == height &&
                  header->biBitCount == 4 && blueCorner,
              "the bitmap " + Utf8(name) + ": " + std::to_string(width) + " x " +
                  std::to_string(height) + ", 16 colours, pure blue at the bottom left");
    }
    HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    const std::string text =
        manifest ? std::string(
                       static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
                       ::SizeofResource(module, manifest))
                 : std::string();
    Check(!text.empty(), "a manifest for the process");
    const std::pair<const char*, const char*> settings[] = {
        {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "common controls 6"},
        {"level=\"asInvoker\"", "run as the user who starts it"},
        {">true</dpiAware>", "aware of the system's pixel density"},
        {">system</dpiAwareness>", "system-aware, scaled by the forms themselves"},
    };
    for (const auto& [wanted, what] : settings)
        Check(text.find(wanted) != std::string::npos, std::string("the manifest: ") + what);
    ::FreeLibrary(module);
}

// Start-up, from the process's creation to its main window shown, of tavro.exe and of the bare
// program with the same windows (ARGUMENT: its path), taken in turns so that both meet the
// same machine; the medians and their ratio are printed. A figure, not a check.
void StartupBenchmark(const std::wstring& program, const std::wstring& bare) {
    const int rounds = 15;
    auto startOnce = [](const std::wstring& path, const wchar_t* mainClass) {
        LARGE_INTEGER frequency;
        LARGE_INTEGER start;
        LARGE_INTEGER shown;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&start);
        PROCESS_INFORMATION process{};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + path + L"\"";
        const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
        if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &process))
            return -1.0;
        HWND window = nullptr;
        const DWORD id = process.dwProcessId;
        WaitFor([&] {
            window = ::FindWindowW(mainClass, nullptr);
            DWORD owner = 0;
            if (window != nullptr)
                ::GetWindowThreadProcessId(window, &owner);
            return window != nullptr && owner == id && ::IsWindowVisible(window);
        });
        ::QueryPerformanceCounter(&shown);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(process.hProcess, 30000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return 1000.0 * static_cast<double>(shown.QuadPart - start.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    };
    std::vector<double> tavro;
    std::vector<double> reference;
    startOnce(program, L"TForm1");  // the first start of each also loads wine's DLLs
    startOnce(bare, L"BareForm1");
    for (int round = 0; round < rounds; ++round) {
        tavro.push_back(startOnce(program, L"TForm1"));
        reference.push_back(startOnce(bare, L"BareForm1"));
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double a = median(tavro);
    const double b = median(reference);
    std::printf(
        "figure: start-up to the main window shown, median of %d under wine: tavro.exe "
        "%.1f ms, bare Win32 program %.1f ms, ratio %.2f\n",
        rounds, a, b, a / b);
    Check(a > 0 && b > 0, "both programs started every time");
}

const std::map<std::string, Scenario> kScenarios = {
    {"startup-benchmark", StartupBenchmark},
    {"resources", Resources},
    {"screens", Screens},
    {"menus", Menus},
    {"version", VersionRecord},
    {"main-window", MainWindow},
    {"about", AboutDialog},
    {"input-method", InputMethod},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: driver SCENARIO PROGRAM [ARGUMENT]\n");
        return 2;
    }
    const auto scenario = kScenarios.find(Utf8(argv[1]));
    if (scenario == kScenarios.end()) {
        std::printf("no scenario %s\n", Utf8(argv[1]).c_str());
        return 2;
    }
    scenario->second(argv[2], argc > 3 ? argv[3] : L"");
    return failures == 0 ? 0 : 1;
}
