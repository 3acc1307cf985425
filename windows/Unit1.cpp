#include "Unit1.h"

#include <algorithm>

#include "Application.h"
#include "ControlIds.h"
#include "InputMode.h"
#include "Memo.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WideText.h"

TForm1* Form1 = nullptr;
forms::ProgramPaths Paths;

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

// The control's text ends at a NUL, which would leave the rest of the page out of the next Save:
// a NUL is shown as the mark of its byte 00 instead (in a UTF-16 page, the marks of its two
// bytes, which a Save writes back as they are). Only a NUL gives that mark in a page of bytes,
// where a Save turns it back into the NUL, so that the page reads back as the text it shows.
std::wstring NulsAsMarks(std::wstring text, bool utf16) {
    const std::wstring marks(utf16 ? 2 : 1, wchar_t(kMarkBase));
    for (std::size_t at = text.find(L'\0'); at != std::wstring::npos;
         at = text.find(L'\0', at + marks.size()))
        text.replace(at, 1, marks);
    return text;
}

std::wstring MarksAsNuls(std::wstring row, bool utf16) {
    if (!utf16)
        std::replace(row.begin(), row.end(), wchar_t(kMarkBase), L'\0');
    return row;
}

}  // namespace

// The window's side of the main form: the text area, the caption, the dialogs.
class TForm1::View : public forms::MainFormView {
  public:
    explicit View(TForm1& form) : form_(form) {}

    void ReportFailure(const IoFailure& failure) override { Application.ReportFailure(failure); }
    void SetCaption(std::u16string_view caption) override {
        ::SetWindowTextW(form_.Handle(), WideFromUtf16(caption).c_str());
    }
    void AppendLine(std::u16string_view line) override {
        AppendLines(form_.Memo1, {WideFromUtf16(line)});
    }
    // The whole page goes into the control at once.
    void AppendPageLines(std::size_t expected, const PageLines& lines) override {
        std::vector<std::wstring> page;
        page.reserve(expected / 16 + 1);
        // The page's encoding is known once its lines come.
        const DayPage& day = form_.form_->Page();
        lines([&page, &day](std::u16string_view line) {
            page.push_back(NulsAsMarks(WideFromUtf16(line), day.ByteOrderMark()));
        });
        AppendLines(form_.Memo1, page);
    }
    void ForEachPageRow(const DayPage::RowSink& row) override {
        const bool utf16 = form_.form_->Page().ByteOrderMark();
        std::vector<std::wstring> lines = SavedLines(form_.Memo1, utf16);
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        for (std::wstring& text : lines)
            row(Utf16FromWide(MarksAsNuls(std::move(text), utf16)));
    }
    void ShowSaveLocationDialog() override { Application.ShowModal(*Form3); }
    void ShowAboutDialog() override { Application.ShowModal(*Form2); }
    void CloseMainWindow() override { form_.Close(); }

  private:
    TForm1& form_;
};

TForm1::TForm1(const platform::ProgramContext& context)
    : FormWindow(kDesign),
      context_(context),
      view_(std::make_unique<View>(*this)),
      form_(std::make_unique<forms::MainForm>(*view_, context_, Paths)) {}

TForm1::~TForm1() = default;

void TForm1::OnCreate() {
    CreateMenus();
    // Word wrap: no horizontal scrolling; no scroll bars; the text scrolls to keep the caret
    // in view. Creation order is the tab order.
    Memo1 = CreateControl(L"EDIT", L"",
                          WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_LEFT,
                          WS_EX_CLIENTEDGE, kForm1Memo1, RECT{0, 0, 480, 300});
    ::SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    // A Save writes each displayed row as a line: no row may end inside a character.
    KeepCharactersWhole(Memo1);
    Button1 = CreateControl(L"BUTTON", L"保存", WS_TABSTOP | BS_PUSHBUTTON, 0, kForm1Button1,
                            RECT{360, 312, 360 + 121, 312 + 41});
    FormCreate();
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
                Button1Click();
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

void TForm1::FormCreate() {
    form_->Create();
}

void TForm1::Button1Click() {
    form_->Save();
}

void TForm1::Exit1Click() {
    form_->Exit();
}

void TForm1::N1Click() {
    form_->ChooseSaveLocation();
}

void TForm1::About1Click() {
    form_->ShowAbout();
}
