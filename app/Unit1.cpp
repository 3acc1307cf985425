/*
 * Builds the main window's controls and connects them to forms::MainForm, which holds the
 * program's behaviour. Control goes both ways: a slot forwards to MainForm, and MainForm acts on
 * the caption, the text area and the dialogs through the nested View. Form2 and Form3 are created
 * after this window and reached through globals, so the View's two dialog methods need start-up to
 * have got that far.
 */
#include "app/Unit1.h"

#include <string_view>
#include <vector>

#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageCodec.h"
#include "toolkit/ProgramIcon.h"

TForm1* Form1 = nullptr;

// The references below name members of this one object, so a path changed through Paths is seen at
// once through its own name, and the reverse. Paths has to be defined before them.
forms::ProgramPaths Paths;
std::string& SettingsPath = Paths.settingsPath;
std::string& JournalFolder = Paths.journalFolder;
std::string& OpenedDayPath = Paths.openedDayPath;
std::string& SavedDayPath = Paths.savedDayPath;

// The window's side of the main form: the text area, the caption, the dialogs.
class TForm1::View : public forms::MainFormView {
  public:
    explicit View(TForm1& form) : form_(form) {}

    // The leading :: picks the free function; without it the method would call itself without end.
    void ReportFailure(const IoFailure& failure) override { ::ReportFailure(failure); }

    void SetCaption(std::u16string_view caption) override {
        form_.setWindowTitle(ToQString(caption));
    }
    void AppendLine(std::u16string_view line) override { form_.Memo1->AppendLine(ToQString(line)); }
    void AppendPageLines(std::size_t expected, const PageLines& lines) override {
        // Lives until the method returns, so that the lines are appended inside the batch.
        TMemo::AppendBatch batch(form_.Memo1);
        batch.Expect(qsizetype(expected));
        lines([this](std::u16string_view line) { form_.Memo1->AppendLine(ToQString(line)); });
    }
    void ForEachPageRow(const DayPage::RowSink& row) override {
        form_.Memo1->ForEachLine([&row](QStringView text) { row(Units(text)); });
    }
    void ShowSaveLocationDialog() override {
        // Returns once the dialog has closed; only then is the main window made active again.
        Form3->exec();
        form_.activateWindow();
    }
    void ShowAboutDialog() override {
        Form2->exec();
        form_.activateWindow();
    }
    void CloseMainWindow() override { form_.close(); }

  private:
    TForm1& form_;
};

// CustomizeWindowHint turns off the default title bar buttons, so that just the listed ones
// appear: there is no maximize button. MainForm holds on to the View, which is therefore built
// before it and destroyed after it.
TForm1::TForm1(const platform::ProgramContext& context)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      view_(std::make_unique<View>(*this)),
      form_(std::make_unique<forms::MainForm>(*view_, context, Paths)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tavro for Windows98 - "));
    setWindowIcon(ProgramIcon());

    auto* client = new QWidget(this);
    setCentralWidget(client);
    Memo1 = new TMemo(TMemo::ScrollBars::None, client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Only today's page switches the input method to hiragana.
    Memo1->SetImeMode(TMemo::ImeMode::Hira);
    Memo1->setAccessibleName(QStringLiteral("今日のページ"));
    Memo1->setAccessibleDescription(
        QStringLiteral("今日の日記の本文です。保存ボタンで今日の日付のファイルに書き込みます。"));
    Button1 = new TButton(QStringLiteral("保存"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    setTabOrder(Memo1, Button1);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    Exit1 = File1->addAction(QStringLiteral("終了(&Q)"));
    Edit1 = MainMenu1->addMenu(QStringLiteral("編集(&E)"));
    N1 = Edit1->addAction(QStringLiteral("保存場所(&S)"));
    Help1 = MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)"));
    About1 = Help1->addAction(QStringLiteral("バージョン情報(&A)"));

    ApplyFormLook(this, QSize(485, 366), QPoint(322, 168));
    Memo1->Place(QRect(0, 0, 480, 300));
    Button1->setGeometry(Scaled(QRect(360, 312, 121, 41)));

    // Queued, so that a menu command chosen through assistive technology answers the request
    // at once instead of when the dialog it opens has closed; a command of the main window
    // while a modal window blocks it does nothing.
    const auto command = [this](QAction* item, void (TForm1::*handler)()) {
        connect(
            item, &QAction::triggered, this,
            [this, handler] {
                if (!BlockedByModalWindow(this))
                    (this->*handler)();
            },
            Qt::QueuedConnection);
    };
    command(Exit1, &TForm1::Exit1Click);
    command(N1, &TForm1::N1Click);
    command(About1, &TForm1::About1Click);
    // Connected directly, unlike the menu commands: pressing the button opens no dialog of this
    // window's own.
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    // Comes last because MainForm fills the caption and the page through the View, which needs
    // Memo1 to exist.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::Exit1Click() {
    form_->Exit();
}

void TForm1::FormCreate() {
    form_->Create();
}

void TForm1::About1Click() {
    form_->ShowAbout();
}

void TForm1::Button1Click() {
    form_->Save();
}

void TForm1::N1Click() {
    form_->ChooseSaveLocation();
}
