#include "Unit1.h"

#include "Application.h"
#include "ControlIds.h"
#include "InputMode.h"
#include "Unit2.h"
#include "Unit3.h"

TForm1* Form1 = nullptr;

namespace {

const FormWindow::Design kDesign{
    L"TForm1",
    // A fixed single border; no maximize box, so the system shows it disabled.
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
    0,
    {322, 168},
    {485, 366},
    true,
};

}  // namespace

TForm1::TForm1() : FormWindow(kDesign) {}

void TForm1::OnCreate() {
    CreateMenus();
    // Word wrap: no horizontal scrolling; no scroll bars; the text scrolls to keep the caret
    // in view. Creation order is the tab order.
    Memo1 = CreateControl(L"EDIT", L"",
                          WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_LEFT,
                          WS_EX_CLIENTEDGE, kForm1Memo1, RECT{0, 0, 480, 300});
    ::SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    Button1 = CreateControl(L"BUTTON", L"保存", WS_TABSTOP | BS_PUSHBUTTON, 0, kForm1Button1,
                            RECT{360, 312, 360 + 121, 312 + 41});
    Application.Guarded([this] { FormCreate(); });
}

void TForm1::CreateMenus() {
    MainMenu1 = ::CreateMenu();
    File1 = ::CreatePopupMenu();
    Edit1 = ::CreatePopupMenu();
    Help1 = ::CreatePopupMenu();
    ::AppendMenuW(File1, MF_STRING, kForm1Exit1, L"終了(&Q)");
    ::AppendMenuW(Edit1, MF_STRING, kForm1N1, L"保存場所(&S)");
    ::AppendMenuW(Help1, MF_STRING, kForm1About1, L"バージョン情報(&A)");
    ::AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(File1), L"ファイル(&F)");
    ::AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(Edit1), L"編集(&E)");
    ::AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(Help1), L"ヘルプ(&H)");
    ::SetMenu(Handle(), MainMenu1);
}

void TForm1::OnCommand(int id, int notification, HWND) {
    switch (id) {
        case kForm1Memo1:
            if (notification == EN_SETFOCUS)
                SwitchToNativeFullWidth(Memo1);
            break;
        case kForm1Button1:
            if (notification == BN_CLICKED)
                Application.Guarded([this] { Button1Click(); });
            break;
        case kForm1Exit1:
            Exit1Click();
            break;
        case kForm1N1:
            N1Click();
            break;
        case kForm1About1:
            About1Click();
            break;
        default:
            break;
    }
}

void TForm1::FormCreate() {}

void TForm1::Button1Click() {}

void TForm1::Exit1Click() {
    Close();
}

void TForm1::N1Click() {
    Application.ShowModal(*Form3);
}

void TForm1::About1Click() {
    Application.ShowModal(*Form2);
}
