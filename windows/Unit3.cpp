#include "Unit3.h"

#include <algorithm>

#include "Application.h"
#include "ControlIds.h"
#include "FormLook.h"
#include "WideText.h"

TForm3* Form3 = nullptr;

namespace {

const FormWindow::Design kDesign{
    L"TForm3",
    // A fixed single border with the icon, the window menu and the close box only.
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
    0,
    {192, 120},
    {285, 229},
    true,
};

constexpr int kFolderRowHeight = 16;
constexpr int kDriveDropDownRows = 8;

// Fills the row's background, the selection colour for the selected row, and sets the text
// colours to match.
void FillRow(const DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
}

}  // namespace

// The window's side of the dialog: its two lists drawn from the forms layer's rows.
class TForm3::View : public forms::SaveLocationView {
  public:
    explicit View(TForm3& form) : form_(form) {}

    void ReportFailure(const IoFailure& failure) override { Application.ReportFailure(failure); }
    void ShowFolderRows() override { form_.ShowFolderRows(); }
    void ShowDrive() override { form_.ShowDrive(); }
    void CloseDialog() override { form_.Close(); }

  private:
    TForm3& form_;
};

namespace {

// Folder names, labels and remote names come in the system's code page.
std::u16string DecodeSystemText(std::string_view bytes) {
    return Utf16FromWide(WideFromCodePage(bytes));
}

}  // namespace

TForm3::TForm3(const platform::ProgramContext& context, const std::string& settingsPath)
    : FormWindow(kDesign),
      folders_(context.drives, &DecodeSystemText),
      drives_(context.drives, &DecodeSystemText),
      view_(std::make_unique<View>(*this)),
      form_(std::make_unique<forms::SaveLocationForm>(*view_, context, settingsPath, folders_,
                                                      drives_)) {}

TForm3::~TForm3() = default;

void TForm3::OnCreate() {
    const FormLook& look = TheFormLook();
    pictures_ = std::make_unique<Pictures>(Application.Instance());
    labelFont_ = look.OwnFont(16);
    // Creation order is the tab order: Button2, DirectoryListBox1, DriveComboBox1.
    Button2 = CreateControl(L"BUTTON", L"決定", WS_TABSTOP | BS_PUSHBUTTON, 0, kForm3Button2,
                            RECT{216, 200, 216 + 65, 200 + 25});
    DirectoryListBox1 =
        CreateControl(L"LISTBOX", L"",
                      WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                          LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
                      WS_EX_CLIENTEDGE, kForm3DirectoryListBox1, RECT{0, 32, 281, 32 + 161});
    // The drop-down list's height is that of the closed box and of its opened list together.
    const int dropDown = DriveRowHeight() * (kDriveDropDownRows + 1) + 8;
    DriveComboBox1 = CreateControl(
        L"COMBOBOX", L"",
        WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0,
        kForm3DriveComboBox1, RECT{80, 8, 80 + 201, 8 + dropDown});
    Label1 = CreateControl(L"STATIC", L"保存場所", SS_LEFT | SS_NOPREFIX, 0, kForm3Label1,
                           RECT{8, 8, 8 + 64, 8 + 16}, labelFont_.get());
    FitToCaption(Label1);
    FormCreate();
}

// The designed box, made as wide and as tall as the caption where that is larger, so that a
// font whose characters are wider than the designed one's does not cut it.
void TForm3::FitToCaption(HWND label) const {
    const WindowDc screen(nullptr);
    const Selection selected(screen.get(), labelFont_.get());
    const std::wstring caption = L"保存場所";
    SIZE text{};
    ::GetTextExtentPoint32W(screen.get(), caption.c_str(), static_cast<int>(caption.size()), &text);
    RECT place{};
    ::GetWindowRect(label, &place);
    const LONG width = std::max(place.right - place.left, text.cx);
    const LONG height = std::max(place.bottom - place.top, text.cy);
    ::SetWindowPos(label, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm3::DriveRowHeight() const {
    // The larger of a line of the dialog's font and the drive pictures' 11 pixels.
    const WindowDc screen(nullptr);
    const Selection selected(screen.get(), TheFormLook().Font());
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen.get(), &metrics);
    return std::max<int>(metrics.tmHeight, 11);
}

bool TForm3::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlID == kForm3DirectoryListBox1) {
        item.itemHeight = static_cast<UINT>(TheFormLook().Scaled(kFolderRowHeight));
        return true;
    }
    if (item.CtlID == kForm3DriveComboBox1) {
        item.itemHeight = static_cast<UINT>(DriveRowHeight());
        return true;
    }
    return false;
}

bool TForm3::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID == kForm3DirectoryListBox1) {
        DrawFolderRow(item);
        return true;
    }
    if (item.CtlID == kForm3DriveComboBox1) {
        DrawDriveRow(item);
        return true;
    }
    return false;
}

// Picture at the indent, centred vertically; text at indent + picture width + 4, at the top.
void TForm3::DrawFolderRow(const DRAWITEMSTRUCT& item) const {
    FillRow(item);
    if (item.itemID >= folderRows_.size())
        return;
    const PictureRow& row = folderRows_[item.itemID];
    const SIZE picture = pictures_->Size(row.picture);
    const int rowHeight = item.rcItem.bottom - item.rcItem.top;
    const int left = item.rcItem.left + row.indent;
    pictures_->Draw(item.hDC, row.picture, left, item.rcItem.top + (rowHeight - picture.cy) / 2);
    RECT text = item.rcItem;
    text.left = left + picture.cx + 4;
    ::DrawTextW(item.hDC, row.text.c_str(), static_cast<int>(row.text.size()), &text,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

// Picture 2 pixels from the left, centred vertically; text at picture width + 6, centred on
// one line, "&" shown as itself.
void TForm3::DrawDriveRow(const DRAWITEMSTRUCT& item) const {
    FillRow(item);
    if (item.itemID >= driveRows_.size())
        return;
    const PictureRow& row = driveRows_[item.itemID];
    const SIZE picture = pictures_->Size(row.picture);
    const int rowHeight = item.rcItem.bottom - item.rcItem.top;
    pictures_->Draw(item.hDC, row.picture, item.rcItem.left + 2,
                    item.rcItem.top + (rowHeight - picture.cy) / 2);
    RECT text = item.rcItem;
    text.left += picture.cx + 6;
    ::DrawTextW(item.hDC, row.text.c_str(), static_cast<int>(row.text.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_COMBOBOXEDIT) == 0)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

// Each row's indent and picture ride in its item data (low word: indent, high word: picture),
// where a program that reads the list can find them too.
void TForm3::ShowFolderRows() {
    if (folders_.RowsBuilt() && shownRowsVersion_ == folders_.RowsVersion() && !folderRows_.empty())
        return;
    shownRowsVersion_ = folders_.RowsVersion();
    folderRows_.clear();
    for (int row = 0; row < static_cast<int>(folders_.Rows().size()); ++row)
        folderRows_.push_back(PictureRow{WideFromUtf16(folders_.RowText(row)),
                                         folders_.RowPicture(row), folders_.RowIndent(row)});
    ::SendMessageW(DirectoryListBox1, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(DirectoryListBox1, LB_RESETCONTENT, 0, 0);
    for (const PictureRow& row : folderRows_) {
        const auto index = ::SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(row.text.c_str()));
        ::SendMessageW(DirectoryListBox1, LB_SETITEMDATA, static_cast<WPARAM>(index),
                       MAKELPARAM(row.indent, static_cast<int>(row.picture)));
    }
    ::SendMessageW(DirectoryListBox1, LB_SETCURSEL, static_cast<WPARAM>(folders_.CurrentRow()), 0);
    ::SendMessageW(DirectoryListBox1, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(DirectoryListBox1, nullptr, TRUE);
}

// Selects the drive's row, telling nobody: CB_SETCURSEL sends no CBN_SELCHANGE.
void TForm3::ShowDrive() {
    if (driveRows_.size() != drives_.Rows().size()) {
        driveRows_.clear();
        ::SendMessageW(DriveComboBox1, CB_RESETCONTENT, 0, 0);
        for (const forms::DriveRow& drive : drives_.Rows()) {
            driveRows_.push_back(PictureRow{WideFromUtf16(drive.text), drive.picture, 0});
            const auto index =
                ::SendMessageW(DriveComboBox1, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(driveRows_.back().text.c_str()));
            ::SendMessageW(DriveComboBox1, CB_SETITEMDATA, static_cast<WPARAM>(index),
                           MAKELPARAM(0, static_cast<int>(drive.picture)));
        }
    }
    ::SendMessageW(DriveComboBox1, CB_SETCURSEL, static_cast<WPARAM>(drives_.RowOfDrive()), 0);
}

void TForm3::OnCommand(int id, int notification, HWND) {
    switch (id) {
        case kForm3Button2:
            if (notification == BN_CLICKED)
                Button2Click();
            break;
        case kForm3DriveComboBox1:
            if (notification == CBN_SELCHANGE)
                DriveComboBox1Change();
            break;
        case kForm3DirectoryListBox1:
            if (notification == LBN_DBLCLK) {
                const auto row =
                    static_cast<int>(::SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0));
                OpenFolderRow(row);
            }
            break;
        default:
            break;
    }
}

LRESULT TForm3::OnListBoxKey(HWND listBox, int key) {
    if (listBox != DirectoryListBox1 || key != VK_RETURN)
        return -1;
    OpenFolderRow(static_cast<int>(::SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0)));
    return -2;
}

void TForm3::OnShowing() {
    form_->Showing();
}

void TForm3::OpenFolderRow(int row) {
    if (row >= 0)
        form_->OpenRow(row);
}

void TForm3::FormCreate() {
    form_->Create();
}

void TForm3::DriveComboBox1Change() {
    form_->DriveChanged(static_cast<int>(::SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0)));
    ::InvalidateRect(DirectoryListBox1, nullptr, TRUE);
}

void TForm3::Button2Click() {
    form_->Confirm();
}
