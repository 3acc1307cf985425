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
#include <cwchar>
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

// Under wine the window manager acts on the program's windows later than wine itself, and
// what the driver sends (SendInput keys, posted commands) does not wait for it: wine applies a
// late report from the X server to whatever state the program is in by then. So the driver
// asks wine_program.sh, with a line "REQUEST: TITLE", to answer once the window manager has
// done what a user would wait for; the answer ("yes", or what the script saw) is a file in the
// folder named by TAVRO_TEST_ANSWERS. Without the script the answer is "yes" at once.
std::string WindowManagerDone(const char* request, const std::wstring& title) {
    static int asked = 0;
    wchar_t folder[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"TAVRO_TEST_ANSWERS", folder, MAX_PATH) == 0)
        return "yes";
    ++asked;
    std::printf("%s: %s\n", request, Utf8(title).c_str());
    std::fflush(stdout);
    const std::wstring path = std::wstring(folder) + L"\\answer-" + std::to_wstring(asked);
    WaitFor([&] { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; });
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    char text[512] = {};
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ::ReadFile(file, text, sizeof text - 1, &got, nullptr);
        ::CloseHandle(file);
    }
    std::string answer(text, got);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer.empty() ? "no answer" : answer;
}

// A window just shown is active inside wine at once; its X focus comes when the window manager
// hands it over, and the X server then reports the loss of it to the window that had it. Keys
// from SendInput can overtake that report (a key typed after the hand-over comes through the X
// server behind it): a key that closes the window before wine reads it leaves wine reading a
// loss of the X focus by the window activated again meanwhile, and the desktop becomes the
// foreground with no window of the program active. So this waits for the hand-over; openbox
// may also keep the X focus where it was (then no report is on its way), which is only noted.
void AwaitWindowManagerFocus(const std::wstring& title) {
    const std::string answer = WindowManagerDone("focus", title);
    if (answer != "yes")
        std::printf("note: openbox kept the X focus from %s; %s\n", Shown(title).c_str(),
                    answer.c_str());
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
    AwaitWindowManagerFocus(title);
    return found;
}

std::wstring Text(HWND window) {
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, 10000, &copied);
    text.resize(copied);
    return text;
}

// The rows an EDIT control displays: where each row starts and how long it is, in the text.
// (Wine hands EM_GETLINE's text between processes cut short; the offsets come whole.)
std::vector<std::wstring> Rows(HWND edit) {
    const std::wstring text = Text(edit);
    const auto count = static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    std::vector<std::wstring> rows;
    for (int row = 0; row < count; ++row) {
        const auto start = static_cast<size_t>(::SendMessageW(edit, EM_LINEINDEX, row, 0));
        const auto length = static_cast<size_t>(::SendMessageW(edit, EM_LINELENGTH, start, 0));
        rows.push_back(start <= text.size() ? text.substr(start, length) : L"(beyond the text)");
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
        if (form1 == nullptr || !::IsWindowVisible(form1)) {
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

// Which window of the program is enabled, active, focused and in the foreground, for a failure.
std::string ActivationSeen(HWND form1, HWND form2) {
    auto name = [&](HWND window) -> std::string {
        if (window == nullptr)
            return "none";
        if (window == form1)
            return "the main window";
        if (window == form2)
            return "the dialog";
        char id[32];
        std::snprintf(id, sizeof id, "%p", static_cast<void*>(window));
        return Utf8(ClassOf(window)) + " " + id;
    };
    return std::string("main window ") + (::IsWindowEnabled(form1) ? "enabled" : "disabled") +
           ", active " + name(ActiveOf(form1)) + ", focus " +
           name(FocusOf(form1) ? ::GetAncestor(FocusOf(form1), GA_ROOT) : nullptr) +
           ", foreground " + name(::GetForegroundWindow());
}

bool OwnedByTaskbarWindow(HWND form) {
    HWND owner = ::GetWindow(form, GW_OWNER);
    return owner != nullptr && Text(owner) == L"Tavro" && (ExStyle(form) & WS_EX_APPWINDOW) == 0;
}

// ---------------------------------------------------------------------------------------------
// Files of the journal, as the program's folder C:\Tavro holds them.

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

void Remove(const std::wstring& path) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
}

std::string CodePage932(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(932, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(932, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string Escaped(const std::string& bytes) {
    std::string text;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

void CheckBytes(const std::string& actual, const std::string& expected, const std::string& what) {
    Check(actual == expected, what + " = \"" + Escaped(expected) + "\"",
          "\"" + Escaped(actual) + "\"");
}

std::wstring Folder(const std::wstring& program) {
    return program.substr(0, program.find_last_of(L'\\'));
}

std::wstring TodayStamp() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t stamp[16];
    std::swprintf(stamp, 16, L"%02d%02d%02d", now.wYear % 100, now.wMonth, now.wDay);
    return stamp;
}

std::wstring Greeting() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return L"今日は" + std::to_wstring(now.wMonth) + L"月" + std::to_wstring(now.wDay) +
           L"日です。";
}

// The program's failure box, once it shows: a dialog titled "Tavro" of the program's process.
HWND AwaitFailureBox(const Program& tavro) {
    HWND box = nullptr;
    WaitFor([&] {
        box = nullptr;
        for (HWND w = ::FindWindowW(L"#32770", L"Tavro"); w != nullptr;
             w = ::FindWindowExW(nullptr, w, L"#32770", L"Tavro")) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(w, &process);
            if (process == tavro.process.dwProcessId && ::IsWindowVisible(w))
                box = w;
        }
        return box != nullptr;
    });
    return box;
}

struct BoxContents {
    std::wstring text;
    bool errorIcon = false;
    std::vector<std::wstring> buttons;
};

BoxContents ReadBox(HWND box) {
    BoxContents contents;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring kind = ClassOf(child);
        if (kind == L"Button") {
            contents.buttons.push_back(Text(child));
        } else if (kind == L"Static") {
            if ((Style(child) & SS_TYPEMASK) == SS_ICON)
                contents.errorIcon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else if (!Text(child).empty())
                contents.text = Text(child);
        }
    }
    return contents;
}

// Checks the failure box of a Save and dismisses it; the main window is enabled and active
// afterwards.
void CheckFailureBox(const Program& tavro, const std::wstring& text) {
    HWND box = AwaitFailureBox(tavro);
    Check(box != nullptr, "a failure box titled \"Tavro\" shows");
    if (box == nullptr)
        return;
    AwaitWindowManagerFocus(L"Tavro");
    const BoxContents contents = ReadBox(box);
    CheckEqual(contents.text, text, "its text");
    Check(contents.errorIcon, "with an icon");
    Check(contents.buttons.size() == 1, "and one button");
    Check(!::IsWindowEnabled(tavro.form1), "the main window takes no input meanwhile");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    Check(WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }), "OK closes it");
    Check(WaitFor([&] {
              return ::IsWindowEnabled(tavro.form1) && ActiveOf(tavro.form1) == tavro.form1;
          }),
          "the main window is enabled and active again");
}

// Presses Save and returns once the program has handled the click (or shows the failure box it
// led to): a read of the page while the program replaces it would make the Save fail, as any
// other program holding the page open does.
void Save(HWND form1) {
    ::SendNotifyMessageW(::GetDlgItem(form1, 102), BM_CLICK, 0, 0);
    // Messages sent from one thread are handled in turn, so this one after the click.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(form1, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
}

// No failure box came up within a while, and the file has the bytes.
bool AwaitBytes(const std::wstring& path, const std::string& bytes) {
    return WaitFor([&] { return ReadBytes(path) == bytes; });
}

// First start: tavro.ini made beside the program naming its folder, the greeting, and a Save
// that writes it in Shift-JIS with CR LF.
void FirstStart(const std::wstring& program, const std::wstring&) {
    const std::wstring folder = Folder(program);
    const std::wstring settings = folder + L"\\tavro.ini";
    const std::wstring page = folder + L"\\" + TodayStamp() + L".txt";
    Remove(settings);
    Remove(page);
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    HWND memo = ::GetDlgItem(form1, 101);
    CheckBytes(ReadBytes(settings), CodePage932(folder) + "\r\n",
               "tavro.ini names the program's folder");
    wchar_t dateText[64] = {};
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, dateText, 64);
    CheckEqual(Text(form1), L"Tavro for Windows98 - " + std::wstring(dateText),
               "the caption with today's short date");
    CheckEqual(Rows(memo), std::vector<std::wstring>{Greeting(), L""},
               "the greeting and an empty row after it");
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    Check(start == Greeting().size() + 2 && end == start, "the caret on the empty row");
    Save(form1);
    const bool saved = AwaitBytes(page, CodePage932(Greeting()) + "\r\n");
    Check(saved, "Save writes the greeting in Shift-JIS, ended by CR LF", Escaped(ReadBytes(page)));
    // Enter in the text area breaks the line and presses no button. (The click gave Button1
    // the focus.)
    Keys({VK_SHIFT, VK_TAB});
    Check(WaitFor([&] { return FocusOf(form1) == memo; }), "Shift+Tab back into Memo1");
    Keys({VK_RETURN});
    Check(WaitFor([&] { return Rows(memo).size() == 3; }), "Enter in Memo1 adds a row");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CheckBytes(ReadBytes(page), CodePage932(Greeting()) + "\r\n", "and saves nothing");
    tavro.Close();
}

// Today's page in the program's own folder, which a tavro.ini beside the program then names.
std::wstring TodaysPageBesideProgram(const std::wstring& program) {
    const std::wstring folder = Folder(program);
    WriteBytes(folder + L"\\tavro.ini", CodePage932(folder) + "\r\n");
    return folder + L"\\" + TodayStamp() + L".txt";
}

// A paragraph wider than the text area is saved as the rows it shows; an unchanged Shift-JIS
// page comes back byte for byte.
void RowsAndBytes(const std::wstring& program, const std::wstring&) {
    const std::wstring folder = Folder(program);
    const std::wstring page = TodaysPageBesideProgram(program);
    // Every kind of line: kanji, kana, half-width katakana, a 5C second byte (表), symbols,
    // an empty line, and a row of spaces.
    const std::string original = CodePage932(L"日記の表示テスト、ｶﾀｶﾅも。") + "\r\n" +
                                 CodePage932(L"表ソ能十予 ＼～∥") + "\r\n\r\n   \r\nabc\r\n";
    WriteBytes(page, original);
    {
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        CheckEqual(static_cast<int>(Rows(memo).size()), 6,
                   "the page's five lines and an empty row");
        // Changed on disk meanwhile, so that only the Save can bring the bytes back.
        WriteBytes(page, "changed meanwhile\r\n");
        Save(form1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool same = AwaitBytes(page, original);
        Check(same, "saved unchanged, the page is the same bytes", Escaped(ReadBytes(page)));

        // A long paragraph typed at the end: the area wraps it.
        std::wstring paragraph;
        for (int i = 0; i < 12; ++i)
            paragraph += L"あいうえおかきくけこ、さしすせそ。ABC def ";
        const auto length = static_cast<WPARAM>(Text(memo).size());
        ::SendMessageW(memo, EM_SETSEL, length, length);
        ::SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(paragraph.c_str()));
        std::vector<std::wstring> rows = Rows(memo);
        Check(rows.size() > 7, "the paragraph is shown as several rows", Shown(rows));
        std::string expected;
        for (const std::wstring& row : rows)
            expected += CodePage932(row) + "\r\n";
        Save(form1);
        const bool saved = AwaitBytes(page, expected);
        Check(saved, "Save writes one line per displayed row", Escaped(ReadBytes(page)));
        tavro.Close();
    }
    // A page written in UTF-8 (on Linux, in a journal folder shared with it) opens readable on
    // this code-page-932 system, an unchanged Save gives it back byte for byte, and what is typed
    // into it goes in UTF-8 too.
    const std::string utf8 =
        "\xE6\x97\xA5\xE8\xA8\x98 UTF-8 \xE3\x81\xA7\xE3\x81\x99\r\n"
        "\xE2\x91\xA0\xE2\x85\xA1\r\n";
    WriteBytes(page, utf8);
    {
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        CheckEqual(
            Rows(memo),
            std::vector<std::wstring>{L"\u65E5\u8A18 UTF-8 \u3067\u3059", L"\u2460\u2161", L""},
            "a UTF-8 page: its two lines, readable");
        WriteBytes(page, "changed meanwhile\r\n");
        Save(form1);
        const bool same = AwaitBytes(page, utf8);
        Check(same, "saved unchanged, its bytes come back", Escaped(ReadBytes(page)));
        const auto length = static_cast<WPARAM>(Text(memo).size());
        ::SendMessageW(memo, EM_SETSEL, length, length);
        ::SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\u5BD2\u3044"));
        Save(form1);
        const bool typed = AwaitBytes(page, utf8 + "\xE5\xAF\x92\xE3\x81\x84\r\n");
        Check(typed, "a line typed into it is saved in UTF-8", Escaped(ReadBytes(page)));
        tavro.Close();
    }
    // A NUL ends an EDIT control's text: the lines after it are shown all the same, and an
    // unchanged Save gives back every byte (without that, the page after the NUL was lost).
    const std::wstring nul(L"\u4E00\u884C\u76EE\0\u3067\u3059\r\n\u4E8C\u884C\u76EE\r\n", 13);
    const std::string pagesWithNul[] = {
        CodePage932(nul),
        "\xFF\xFE" + std::string(reinterpret_cast<const char*>(nul.data()), nul.size() * 2),
    };
    for (const std::string& withNul : pagesWithNul) {
        WriteBytes(page, withNul);
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        const std::wstring shown = Text(::GetDlgItem(form1, 101));
        Check(shown.find(L"\u3067\u3059\r\n\u4E8C\u884C\u76EE") != std::wstring::npos,
              "a page with a NUL: the text after it is shown", Shown(shown));
        WriteBytes(page, "changed meanwhile\r\n");
        Save(form1);
        const bool same = AwaitBytes(page, withNul);
        Check(same, "a page with a NUL saved unchanged, byte for byte", Escaped(ReadBytes(page)));
        tavro.Close();
    }
    // In a UTF-16 page a NUL is two marks: a run of them wider than a row is broken by the
    // control, and a Save must end no line between the two bytes of a unit (that left a byte
    // in each line, so that the text after it read as other characters).
    {
        std::wstring line = L"before ";
        line.append(100, L'\0');
        line += L" after\r\n";
        const std::string original =
            "\xFF\xFE" + std::string(reinterpret_cast<const char*>(line.data()), line.size() * 2);
        WriteBytes(page, original);
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        WriteBytes(page, "changed meanwhile\r\n");
        Save(form1);
        WaitFor([&] { return ReadBytes(page) != "changed meanwhile\r\n"; });
        // The units of the page but its line ends.
        const auto units = [](const std::string& bytes) {
            std::wstring text;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const auto unit =
                    static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
                if (unit != L'\r' && unit != L'\n')
                    text += unit;
            }
            return bytes.size() % 2 == 0 ? text : std::wstring(L"(odd)");
        };
        const std::string saved = ReadBytes(page);
        Check(saved != original, "the line of NULs wraps into rows", Escaped(saved));
        Check(units(saved) == units(original),
              "a UTF-16 page with a run of NULs saved unchanged but for CR LF between units",
              Escaped(saved));
        tavro.Close();
    }
    Remove(page);
}

// A page in bytes, with the places where one of its characters ends (in its own encoding).
struct EncodedPage {
    std::string bytes;
    std::vector<bool> ends{true};  // ends[i]: a character of the page ends before bytes[i]

    void Add(const std::string& character) {
        bytes += character;
        ends.resize(bytes.size() + 1, false);
        ends.back() = true;
    }
    // Each character of the text in the code page, one at a time.
    void Add(UINT codePage, std::wstring_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const int units = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF ? 2 : 1;
            char buffer[8];
            const int length = ::WideCharToMultiByte(codePage, 0, text.data() + i, units, buffer,
                                                     sizeof buffer, nullptr, nullptr);
            wchar_t back[4];
            const int read =
                length > 0 ? ::MultiByteToWideChar(codePage, 0, buffer, length, back, 4) : 0;
            if (read != units || std::wmemcmp(back, text.data() + i, units) != 0) {
                Check(false, "code page " + std::to_string(codePage) + " holds the fixture's " +
                                 Shown(std::wstring(text.substr(i, units))));
                continue;
            }
            Add(std::string(buffer, static_cast<size_t>(length)));
            i += static_cast<size_t>(units - 1);
        }
    }
};

// Whether saved is the page with only CR LF added, each where a character ends; counts them.
bool OnlyRowBreaksAdded(const EncodedPage& page, const std::string& saved, int& added,
                        std::string& where) {
    added = 0;
    size_t j = 0;
    for (size_t i = 0; i < saved.size();) {
        if (j < page.bytes.size() && saved[i] == page.bytes[j]) {
            ++i;
            ++j;
        } else if (saved.compare(i, 2, "\r\n") == 0 && page.ends[j]) {
            i += 2;
            ++added;
        } else {
            where = "at byte " + std::to_string(j) + " of the page: \"" +
                    Escaped(page.bytes.substr(j > 8 ? j - 8 : 0, 16)) + "\" saved as \"" +
                    Escaped(saved.substr(i > 8 ? i - 8 : 0, 16)) + "\"";
            return false;
        }
    }
    if (j != page.bytes.size()) {
        where = "the page cut short at byte " + std::to_string(j);
        return false;
    }
    return true;
}

// Whether the text holds marks (lone surrogates U+DC80 to U+DCFF, one per byte that reads as
// nothing).
bool HasMarks(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 0xDC80 && text[i] <= 0xDCFF &&
            !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF))
            return true;
    return false;
}

bool MostlyMarks(const std::wstring& text) {
    size_t marks = 0;
    size_t beyondAscii = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        beyondAscii += text[i] >= 0x80;
        marks += HasMarks(text.substr(i, 1)) &&
                 !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    }
    return marks * 2 > beyondAscii;
}

// Pages read in no encoding the program knows, shown (in part) as marks, with lines longer
// than a row: an unchanged Save adds only CR LF, and each where a character of the page ends
// in its own encoding.
void UnrecognisedPages(const std::wstring& program, const std::wstring&) {
    const std::wstring page = TodaysPageBesideProgram(program);
    struct Case {
        const char* name;
        UINT codePage;
        std::vector<std::wstring> lines;
        std::string stray;  // put at the end of each line, or every so many characters
        size_t strayEvery = 0;
    };
    // Phrases that a row can hold whole, parted by ASCII.
    const std::wstring chinese =
        L"今天早上下雨, 我走到车站坐火车. 中午在附近的店吃面, 回家的路上买了杂志. "
        L"晚上早点睡觉, 明天希望是晴天. 周末想去海边看看, 也想见见老朋友. ";
    const std::wstring japaneseProse =
        L"今日は朝から雨が降っていたので駅まで歩いて電車に乗った。会社の机で日記を書く。"
        L"昼は近くの店で麺を食べて、帰りに本屋へ寄って雑誌を買った。夜は早く寝る。";
    const std::wstring japanese =
        L"今日は朝から雨が降っていた, 駅まで歩いて電車に乗った. 会社の机で日記を書く; "
        L"昼は近くの店で麺を食べた, 帰りに本屋へ寄って雑誌を買った. 夜は早く寝る; "
        L"明日は晴れるといい, 週末は海を見に行きたい. ";
    const std::wstring traditional =
        L"今天早上下雨, 我走到車站坐火車. 中午在附近的店吃麵, 回家的路上買了雜誌. "
        L"晚上早點睡覺, 明天希望是晴天. 週末想去海邊看看, 也想見見老朋友. ";
    const std::vector<Case> cases = {
        // Once read in code page 932 as half-width katakana, and saved with CR LF inside
        // characters; now shown as marks.
        {"Big5", 950, {traditional + traditional, traditional}, ""},
        // No ASCII in its lines: stretches wider than a row, broken where a character surely
        // ends. (With a stray byte every eight characters, too many to be taken for EUC-JP.)
        {"EUC-JP with no ASCII", 20932, {japaneseProse + japaneseProse, japaneseProse}, "\xFF", 8},
        {"GBK and GB18030", 936, {chinese + chinese, L"短", chinese}, ""},
        // A lead byte before the line end: a character cut short.
        {"Shift-JIS with a stray byte in every line", 932, {japanese + japanese, japanese}, "\x81"},
    };
    for (const Case& fixture : cases) {
        const std::string name = fixture.name;
        EncodedPage original;
        for (const std::wstring& line : fixture.lines) {
            const size_t every = fixture.strayEvery ? fixture.strayEvery : line.size();
            for (size_t i = 0; i < line.size(); i += every) {
                original.Add(fixture.codePage, std::wstring_view(line).substr(i, every));
                if (!fixture.stray.empty())
                    original.Add(fixture.stray);
            }
            original.Add("\r");
            original.Add("\n");
        }
        if (fixture.codePage == 936) {
            // GB18030's four-byte characters (U+0080 to U+0089), digits as their second and
            // fourth bytes, between the GBK phrases.
            for (int line = 0; line < 2; ++line) {
                for (int i = 0; i < 60; ++i) {
                    original.Add(std::string("\x81\x30\x81") + char('0' + i % 10));
                    if (i % 8 == 7)
                        original.Add(fixture.codePage, L"\u6C34, ");
                }
                original.Add("\r");
                original.Add("\n");
            }
        }
        WriteBytes(page, original.bytes);
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        const size_t rows = Rows(memo).size();
        const std::wstring shown = Text(memo);
        Check(HasMarks(shown), name + ": bytes that read as nothing are shown as marks");
        if (fixture.strayEvery)
            Check(MostlyMarks(shown), name + ": read in no encoding, most of it is marks");
        Check(rows > fixture.lines.size() + 3, name + ": its lines wrap into rows",
              std::to_string(rows) + " rows");
        const std::string meanwhile = "changed meanwhile\r\n";
        WriteBytes(page, meanwhile);
        Save(form1);
        WaitFor([&] { return ReadBytes(page) != meanwhile; });
        const std::string saved = ReadBytes(page);
        int added = 0;
        std::string where;
        const bool whole = OnlyRowBreaksAdded(original, saved, added, where);
        Check(whole, name + ": saved unchanged, only CR LF added, each where a character ends",
              where);
        if (whole)
            Check(added > 0, name + ": the Save added the row breaks", "none");
        tavro.Close();
    }
    Remove(page);
}

// Stretches of marks with no place where a character surely ends, wider than a row: the control
// breaks them where it must, and an unchanged Save still writes each one back whole on its line,
// as the Qt program keeps it on one row (fails without the joining of such rows: CR LF inside).
void UnsureStretches(const std::wstring& program, const std::wstring&) {
    const std::wstring page = TodaysPageBesideProgram(program);
    // D8 to DF: in a UTF-16 page the first byte of a surrogate, which no row may end beside.
    std::string surrogates;
    for (int i = 0; i < 400; ++i)
        surrogates += static_cast<char>(0xD8 + i % 8);
    // Shift-JIS reads B0 alone and then pairs E5 C8, GBK and EUC pairs B0 E5 and C8 E5: no
    // character ends at the same place in both.
    std::string twoWays = "\xB0";
    for (int i = 0; i < 200; ++i)
        twoWays += "\xE5\xC8";
    twoWays += "\xC5";
    EncodedPage original;
    for (const std::string& stretch : {surrogates, twoWays}) {
        original.Add(stretch);
        original.Add("\r\n");
    }
    const size_t whole = original.bytes.size();
    // Then ASCII words after such a stretch: they wrap as ever.
    original.Add(twoWays);
    for (const char c : std::string_view(" and then a few words of ASCII, long enough to wrap "
                                         "into rows of their own at the spaces between them."))
        original.Add(std::string(1, c));
    original.Add("\r\n");
    WriteBytes(page, original.bytes);
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    HWND memo = ::GetDlgItem(form1, 101);
    const std::vector<std::wstring> rows = Rows(memo);
    Check(MostlyMarks(Text(memo)), "read as marks");
    Check(rows.size() > 8, "the stretches are broken into rows", std::to_string(rows.size()));
    WriteBytes(page, "changed meanwhile\r\n");
    Save(form1);
    WaitFor([&] { return ReadBytes(page) != "changed meanwhile\r\n"; });
    const std::string saved = ReadBytes(page);
    size_t same = 0;
    while (same < whole && same < saved.size() && saved[same] == original.bytes[same])
        ++same;
    Check(same == whole, "saved unchanged, each stretch comes back whole on its line",
          "from byte " + std::to_string(same) + " saved as \"" +
              Escaped(saved.substr(same > 8 ? same - 8 : 0, 16)) + "\"");
    int added = 0;
    std::string where;
    const bool kept = OnlyRowBreaksAdded(original, saved, added, where);
    Check(kept, "the page saved with CR LF added only among the ASCII words", where);
    if (kept)
        Check(added > 0, "the ASCII words wrap into rows", "no CR LF added");
    tavro.Close();
    Remove(page);
}

// Where Ctrl+Right stops in the text area, from its start, for as many presses as it takes
// to reach the end (or 400).
std::vector<DWORD> WordStops(HWND memo) {
    ::SendMessageW(memo, EM_SETSEL, 0, 0);
    const auto end = static_cast<DWORD>(Text(memo).size());
    std::vector<DWORD> stops;
    for (int press = 0; press < 400; ++press) {
        Keys({VK_CONTROL, VK_RIGHT});
        DWORD caret = 0;
        ::SendMessageW(memo, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
        stops.push_back(caret);
        if (caret >= end)
            break;
    }
    return stops;
}

// Memo1's word-break procedure: ordinary Japanese text wraps, and Ctrl+Right moves, as with the
// control's own; a stretch of marks is one word for Ctrl+Right.
void RowBreaks(const std::wstring& program, const std::wstring&) {
    const std::wstring page = TodaysPageBesideProgram(program);
    std::wstring paragraph;
    for (int i = 0; i < 4; ++i)
        paragraph +=
            L"今日は朝から雨が降っていたので、駅まで歩いて電車に乗った。"
            L"会社の机で日記を書く（ＡＢＣ）。Windows 98 の「メモ帳」ﾃﾞ ｶﾀｶﾅ も、"
            L"ちょっと書いてみる…… ";
    WriteBytes(page, CodePage932(paragraph) + "\r\n" + CodePage932(L"短い行") + "\r\n");
    {
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        Check(WaitFor([&] { return FocusOf(form1) == memo; }), "Memo1 has the focus");
        const LRESULT procedure = ::SendMessageW(memo, EM_GETWORDBREAKPROC, 0, 0);
        Check(procedure != 0, "Memo1 has a word-break procedure of the program's");
        const std::vector<std::wstring> rows = Rows(memo);
        Check(rows.size() > 6, "the paragraph wraps into rows", Shown(rows));
        const std::vector<DWORD> stops = WordStops(memo);
        // The control's own rule, for comparison (a null procedure), then the program's again.
        ::SendMessageW(memo, EM_SETWORDBREAKPROC, 0, 0);
        CheckEqual(Rows(memo), rows, "the control's own rule makes the same rows");
        const std::vector<DWORD> ownStops = WordStops(memo);
        Check(stops == ownStops, "Ctrl+Right stops where it stops by the control's own rule",
              std::to_string(stops.size()) + " stops against " + std::to_string(ownStops.size()));
        ::SendMessageW(memo, EM_SETWORDBREAKPROC, 0, procedure);
        CheckEqual(Rows(memo), rows, "the program's procedure again, the same rows");
        tavro.Close();
    }
    // Phrases of GBK and GB18030, read as marks: Ctrl+Right stops only where one of their
    // characters ends (at a phrase's end, or inside a stretch that begins a row, where the row
    // may end).
    EncodedPage chinese;
    for (int i = 0; i < 6; ++i) {
        chinese.Add(936, L"今天早上下雨, 我走到车站坐火车. ");
        for (const char* character : {"\x81\x30\x81\x30", "\x81\x30\x81\x31"})
            chinese.Add(character);
        chinese.Add(" ");
    }
    chinese.Add("\r");
    chinese.Add("\n");
    WriteBytes(page, chinese.bytes);
    {
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        Check(WaitFor([&] { return FocusOf(form1) == memo; }), "Memo1 has the focus");
        const std::wstring text = Text(memo);
        Check(MostlyMarks(text), "a GBK page: read as marks");
        // Where each unit of the text starts in the page's bytes: a mark is its byte, any other
        // character its UTF-8.
        std::vector<size_t> offsets{0};
        for (size_t i = 0; i < text.size(); ++i) {
            const wchar_t c = text[i];
            const bool mark = HasMarks(text.substr(i, 1));
            offsets.push_back(offsets.back() + (mark || c < 0x80            ? 1
                                                : c < 0x800                 ? 2
                                                : c >= 0xD800 && c < 0xE000 ? 2
                                                                            : 3));
        }
        const std::vector<DWORD> stops = WordStops(memo);
        std::string inside;
        for (DWORD stop : stops)
            if (stop < offsets.size() &&
                !(offsets[stop] < chinese.ends.size() && chinese.ends[offsets[stop]]))
                inside += " " + std::to_string(stop);
        Check(stops.size() > 10 && inside.empty(),
              "Ctrl+Right stops only where a character of the page ends",
              std::to_string(stops.size()) + " stops, inside at" + inside);
        tavro.Close();
    }
    Remove(page);
}

// Failures: a read-only page (code 5, the page unchanged) and a journal folder that does not
// exist (code 3, nothing created).
void Failures(const std::wstring& program, const std::wstring&) {
    const std::wstring folder = Folder(program);
    const std::wstring settings = folder + L"\\tavro.ini";
    const std::wstring page = folder + L"\\" + TodayStamp() + L".txt";
    WriteBytes(settings, CodePage932(folder) + "\r\n");
    const std::string old = CodePage932(L"古いページ") + "\r\n";
    WriteBytes(page, old);
    ::SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        Program tavro(program);
        HWND form1 = tavro.AwaitForm1();
        Save(form1);
        CheckFailureBox(tavro, L"ファイルへのアクセスが拒否されました.");
        CheckBytes(ReadBytes(page), old, "the read-only page keeps its bytes");
        tavro.Close();
    }
    Remove(page);

    const std::wstring missing = L"C:\\Nowhere\\Journal";
    WriteBytes(settings, CodePage932(missing) + "\r\n");
    {
        // The save-location dialog, made at start-up, cannot open that folder: one box, while
        // no window is shown yet. The main window shows once it is dismissed.
        Program tavro(program);
        HWND box = AwaitFailureBox(tavro);
        Check(box != nullptr, "a failure box at start-up");
        CheckEqual(box ? ReadBox(box).text : std::wstring(), std::wstring(L"不正なファイル名です."),
                   "its text");
        HWND hidden = ::FindWindowW(L"TForm1", nullptr);
        Check(hidden != nullptr && !::IsWindowVisible(hidden), "the main window is not shown yet");
        if (box != nullptr)
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        HWND form1 = tavro.AwaitForm1();
        HWND memo = ::GetDlgItem(form1, 101);
        CheckEqual(Rows(memo), std::vector<std::wstring>{Greeting(), L""}, "the greeting");
        Save(form1);
        CheckFailureBox(tavro, L"不正なファイル名です.");
        Check(::GetFileAttributesW(L"C:\\Nowhere") == INVALID_FILE_ATTRIBUTES,
              "no folder is created");
        tavro.Close();
    }
    Remove(settings);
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
          "the main window is enabled and active again", ActivationSeen(form1, form2));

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
    Keys({VK_DOWN});
    Check(WaitFor([&] { return FocusOf(form2) == memo; }),
          "on the button, an arrow key moves to the next control");
    Keys({VK_SHIFT, VK_TAB});
    WaitFor([&] { return FocusOf(form2) == button; });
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
    // A Save onto a read-only page: the failure box.
    const std::wstring page = Folder(program) + L"\\" + TodayStamp() + L".txt";
    WriteBytes(page, "");
    ::SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_READONLY);
    Save(form1);
    HWND box = AwaitFailureBox(tavro);
    shoot("failure");
    if (box != nullptr)
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return box == nullptr || !::IsWindow(box); });
    Remove(page);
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

// The save-location dialog: the drives wine has, the folder rows with their indents and
// pictures, a subfolder opened with Enter, and 決定 writing the list's folder as the one line.
void SaveLocation(const std::wstring& program, const std::wstring&) {
    const std::wstring folder = Folder(program);
    const std::wstring settings = folder + L"\\tavro.ini";
    ::CreateDirectoryW((folder + L"\\Beta").c_str(), nullptr);
    ::CreateDirectoryW((folder + L"\\alpha").c_str(), nullptr);
    ::CreateDirectoryW((folder + L"\\gamma").c_str(), nullptr);
    ::CreateDirectoryW((folder + L"\\hidden").c_str(), nullptr);
    ::SetFileAttributesW((folder + L"\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(settings, CodePage932(folder) + "\r\n");
    Remove(folder + L"\\" + TodayStamp() + L".txt");
    Program tavro(program);
    HWND form1 = tavro.AwaitForm1();
    WaitFor([&] { return ActiveOf(form1) == form1; });
    Command(form1, 112);
    HWND form3 = AwaitWindow(L"TForm3", L"保存場所の指定");
    RECT frame{};
    ::GetWindowRect(form3, &frame);
    Check(frame.left == 192 && frame.top == 120, "the dialog's frame at 192,120");
    Check(!::IsWindowEnabled(form1), "the main window takes no input while it is shown");
    HWND button = ::GetDlgItem(form3, 302);
    HWND list = ::GetDlgItem(form3, 303);
    HWND drives = ::GetDlgItem(form3, 304);
    CheckEqual(Text(::GetDlgItem(form3, 301)), std::wstring(L"保存場所"), "Label1");
    {
        // Its own font, 16 pixels scaled as the layout is: the box holds the whole caption.
        const Scale scale = FormScale();
        HDC screen = ::GetDC(nullptr);
        HFONT font = ::CreateFontW(-scale(16), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
        HGDIOBJ previous = ::SelectObject(screen, font);
        SIZE caption{};
        ::GetTextExtentPoint32W(screen, L"保存場所", 4, &caption);
        ::SelectObject(screen, previous);
        ::DeleteObject(font);
        ::ReleaseDC(nullptr, screen);
        const RECT label = PlaceInForm(::GetDlgItem(form3, 301));
        Check(label.left == scale(8) && label.top == scale(8) &&
                  label.right - label.left >= std::max<LONG>(caption.cx, scale(72) - scale(8)) &&
                  label.bottom - label.top >= caption.cy,
              "Label1 at its scaled place, its box holding the whole caption", Shown(label));
    }
    CheckEqual(Text(button), std::wstring(L"決定"), "Button2");
    Check(WaitFor([&] { return FocusOf(form3) == button; }), "Button2 has the focus at first");

    // Drives: one row per drive wine has, letter order, "x: [label]" with the hard disk picture.
    const int driveCount = static_cast<int>(::SendMessageW(drives, CB_GETCOUNT, 0, 0));
    std::vector<std::wstring> driveRows;
    for (int i = 0; i < driveCount; ++i) {
        wchar_t text[256] = {};
        ::SendMessageW(drives, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        driveRows.push_back(text);
    }
    Check(driveRows.size() >= 2 && driveRows.front().rfind(L"c: [", 0) == 0,
          "the drive rows begin with c:", Shown(driveRows));
    Check(HIWORD(::SendMessageW(drives, CB_GETITEMDATA, 0, 0)) == 4, "c: has the HARD picture");
    CheckEqual(static_cast<int>(::SendMessageW(drives, CB_GETCURSEL, 0, 0)), 0,
               "the folder's drive c: is selected");

    auto listRows = [&] {
        std::vector<std::wstring> rows;
        const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    };
    auto indent = [&](int row) { return LOWORD(::SendMessageW(list, LB_GETITEMDATA, row, 0)); };
    auto picture = [&](int row) { return HIWORD(::SendMessageW(list, LB_GETITEMDATA, row, 0)); };
    // C:\Tavro: the root, the current folder, its subfolders sorted without regard to case.
    CheckEqual(listRows(),
               std::vector<std::wstring>{L"C:\\", L"Tavro", L"alpha", L"Beta", L"gamma"},
               "the folder rows, the hidden folder left out");
    Check(indent(0) == 2 && indent(1) == 6 && indent(2) == 10 && indent(4) == 10,
          "indents 2 and 6 for the path rows, 4 x (1 + 1) + 2 for the subfolders");
    Check(picture(0) == 0 && picture(1) == 1 && picture(2) == 2,
          "pictures OPENFOLDER, CURRENTFOLDER and CLOSEDFOLDER");
    CheckEqual(static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0)), 1,
               "the current row is selected");

    // A subfolder opened with Enter: its rows, and the working folder follows.
    Keys({VK_TAB});
    Check(WaitFor([&] { return FocusOf(form3) == list; }), "Tab moves to the folder list");
    Keys({VK_DOWN, VK_DOWN});
    Keys({VK_RETURN});
    Check(WaitFor([&] { return listRows().size() == 3 && listRows()[2] == L"Beta"; }),
          "Enter opens the selected subfolder Beta", Shown(listRows()));
    Check(indent(2) == 10 && picture(2) == 1, "Beta is the current row at indent 10");
    Check(::IsWindowVisible(form3), "Enter in the list does not close the dialog");

    // 決定 writes the folder the list shows, and closes the dialog.
    Click(button);
    Check(WaitFor([&] { return !::IsWindowVisible(form3); }), "決定 closes the dialog");
    CheckBytes(ReadBytes(settings), CodePage932(folder + L"\\Beta") + "\r\n",
               "tavro.ini holds the chosen folder as its one line");
    Check(WaitFor([&] { return ActiveOf(form1) == form1 && ::IsWindowEnabled(form1); }),
          "the main window is active again");
    // The next Save goes there.
    Save(form1);
    const std::wstring page = folder + L"\\Beta\\" + TodayStamp() + L".txt";
    const bool saved = AwaitBytes(page, CodePage932(Greeting()) + "\r\n");
    Check(saved, "the next Save writes the page in the chosen folder");

    // Shown again: as it was left. The drive selector's next row switches the list to that
    // drive; the close box then writes nothing.
    Command(form1, 112);
    AwaitWindow(L"TForm3", L"保存場所の指定");
    Check(listRows().size() == 3 && listRows()[2] == L"Beta",
          "at the next showing the list is at Beta");
    for (int i = 0; i < 3 && FocusOf(form3) != drives; ++i) {
        Keys({VK_TAB});
        WaitFor([&] { return FocusOf(form3) != nullptr; });
    }
    Check(FocusOf(form3) == drives, "Tab reaches the drive selector");
    Keys({VK_DOWN});
    Check(WaitFor([&] { return !listRows().empty() && listRows()[0] == L"Z:\\"; }),
          "the next drive, z:, switches the list to that drive", Shown(listRows()));
    ::PostMessageW(form3, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitFor([&] { return !::IsWindowVisible(form3); }), "the close box hides the dialog");
    CheckBytes(ReadBytes(settings), CodePage932(folder + L"\\Beta") + "\r\n", "and writes nothing");
    tavro.Close();
    Remove(page);
    WriteBytes(settings, CodePage932(folder) + "\r\n");
}

// The launcher's show state: minimized starts with the program on its taskbar button only;
// maximized opens the main window maximized.
void ShowState(const std::wstring& program, const std::wstring&) {
    {
        Program tavro(program, SW_SHOWMINNOACTIVE);
        HWND application = nullptr;
        Check(WaitFor([&] {
                  tavro.form1 = ::FindWindowW(L"TForm1", nullptr);
                  application = tavro.form1 ? ::GetWindow(tavro.form1, GW_OWNER) : nullptr;
                  return application != nullptr && ::IsIconic(application);
              }),
              "started minimized: the taskbar window is minimized");
        Check(tavro.form1 != nullptr && !::IsWindowVisible(tavro.form1),
              "and the main window hidden with it");
        // A restore sent before the window manager has iconified the window is undone when it
        // does (wine minimizes a window the manager reports iconic); a user restores it after.
        const std::string iconic = WindowManagerDone("iconic", L"Tavro");
        Check(iconic == "yes", "the window manager iconifies the taskbar window", iconic);
        ::PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
        Check(WaitFor([&] { return ::IsWindowVisible(tavro.form1) && !::IsIconic(application); }),
              "restoring the taskbar window shows the main window");
        const std::string normal = WindowManagerDone("normal", L"Tavro");
        Check(normal == "yes", "the window manager restores it", normal);
        // The main window's minimize button minimizes the whole program to that button.
        ::PostMessageW(tavro.form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        Check(WaitFor([&] { return ::IsIconic(application) && !::IsWindowVisible(tavro.form1); }),
              "minimizing the main window minimizes the program to its taskbar button");
        const std::string iconicAgain = WindowManagerDone("iconic", L"Tavro");
        Check(iconicAgain == "yes", "the window manager iconifies it", iconicAgain);
        ::PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
        Check(WaitFor([&] { return ::IsWindowVisible(tavro.form1); }), "and it comes back");
        tavro.Close();
    }
    {
        Program tavro(program, SW_SHOWMAXIMIZED);
        HWND form1 = tavro.AwaitForm1();
        Check(WaitFor([&] { return ::IsZoomed(form1) != FALSE; }), "started maximized");
        RECT place = PlaceInForm(::GetDlgItem(form1, 102));
        const Scale scale = FormScale();
        CheckRect(place, scale(360, 312, 121, 41), "Button1 keeps its place");
        tavro.Close();
    }
}

const std::map<std::string, Scenario> kScenarios = {
    {"save-location", SaveLocation},
    {"show-state", ShowState},
    {"first-start", FirstStart},
    {"rows-and-bytes", RowsAndBytes},
    {"unrecognised-pages", UnrecognisedPages},
    {"row-breaks", RowBreaks},
    {"unsure-stretches", UnsureStretches},
    {"failures", Failures},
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
    // The program's windows in the system's own pixels, whatever the density.
    ::SetProcessDPIAware();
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
