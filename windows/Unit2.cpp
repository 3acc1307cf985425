#include "Unit2.h"

#include "ControlIds.h"

TForm2* Form2 = nullptr;

namespace {

const FormWindow::Design kDesign{
    L"TForm2",
    // A dialog frame: the window menu and the close box, no icon.
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
    WS_EX_DLGMODALFRAME,
    {690, 120},
    {300, 174},
    false,
};

// Broken inside words on purpose: every line is one row of the box.
const wchar_t kAboutText[] =
    L"Tavro for Windows98\r\n"
    L"\r\n"
    L"バージョン情報\r\n"
    L"\r\n"
    L"Tavro.exe Ver 1.1.0.0\r\n"
    L"\r\n"
    L"\u3000このソフトはＧＣＣ\u3000１２\u3000ＭｉｎＧＷによって作\r\n"
    L"成されていま\r\n"
    L"す。\r\n"
    L"\u3000まだ\u03B2テストバージョンですので原則として非公開\r\n"
    L"、転載禁止で\r\n"
    L"す。\r\n"
    L"\u3000不具合やバグなどの情報は以下のアドレスまで報\r\n"
    L"告してください。\r\n"
    L"\r\n"
    L"E-Mail : tavro@example.org\r\n";

}  // namespace

TForm2::TForm2() : FormWindow(kDesign) {}

void TForm2::OnCreate() {
    // Creation order is the tab order: Button1, then Memo1.
    Button1 = CreateControl(L"BUTTON", L"閉じる", WS_TABSTOP | BS_PUSHBUTTON, 0, kForm2Button1,
                            RECT{216, 136, 216 + 81, 136 + 33});
    Memo1 = CreateControl(L"EDIT", L"",
                          WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                          WS_EX_CLIENTEDGE, kForm2Memo1, RECT{8, 0, 8 + 289, 129});
    ::SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(Memo1, kAboutText);
    ::SendMessageW(Memo1, EM_SETSEL, 0, 0);
}

void TForm2::OnCommand(int id, int notification, HWND) {
    if (id == kForm2Button1 && notification == BN_CLICKED)
        Button1Click();
}

void TForm2::Button1Click() {
    Close();
}
