#include "app/Unit1.h"

#include <string_view>
#include <vector>

#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "storage/JournalStore.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageCodec.h"
#include "toolkit/ProgramIcon.h"

TForm1* Form1 = nullptr;

std::string SettingsPath;
std::string JournalFolder;
std::string OpenedDayPath;
std::string SavedDayPath;

namespace {

CalendarDate DateOf(const platform::LocalDateTime& moment) {
    return CalendarDate{moment.year, moment.month, moment.day};
}

}  // namespace

TForm1::TForm1(const platform::ProgramContext& context)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      context_(context),
      pageCodec_(&PageCodec::System()) {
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
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    FormCreate();
}

void TForm1::Exit1Click() {
    // No prompt: text not saved is lost.
    close();
}

void TForm1::FormCreate() {
    // A long page's bytes, lines and text pass through buffers of many sizes here; what the
    // text area keeps of them then takes no more memory than it uses.
    platform::MapLargeBlocksAlone();
    Guarded([this] {
        setWindowTitle(QStringLiteral("Tavro for Windows98 - ") +
                       QString::fromStdU16String(platform::ShortDate(context_.now())));
        const platform::LocalDateTime now = context_.now();
        const QString greeting = QStringLiteral("今日は%1月%2日です。").arg(now.month).arg(now.day);
        SettingsPath = SettingsFilePath(context_.programFolder);
        JournalFolder = ReadJournalFolder(SettingsPath, context_.programFolder);
        OpenedDayPath = DayFilePath(JournalFolder, MakeDayStamp(DateOf(now)));
        TMemo::AppendBatch batch(Memo1);
        // The page's code page is chosen from all of its lines, so they are shown once the
        // file has been read; the lines read before a failure are shown all the same. They
        // are kept in one buffer, which goes back to the system whole once they are shown.
        std::string bytes;
        std::vector<std::size_t> ends;
        const auto show = [&] {
            std::vector<std::string_view> lines;
            lines.reserve(ends.size());
            std::size_t start = 0;
            for (const std::size_t end : ends) {
                lines.emplace_back(bytes.data() + start, end - start);
                start = end;
            }
            pageCodec_ = &PageCodecFor(lines, PageCodec::System());
            // A byte gives at most one character, and each line a break.
            batch.Expect(qsizetype(bytes.size() + lines.size()));
            for (const std::string_view line : lines)
                Memo1->AppendLine(pageCodec_->Decode(line));
        };
        bool found = false;
        try {
            found = LoadDayFile(OpenedDayPath, [&](std::string_view line) {
                bytes += line;
                ends.push_back(bytes.size());
            });
        } catch (...) {
            show();
            throw;
        }
        show();
        if (!found)
            Memo1->AppendLine(greeting);
    });
}

void TForm1::About1Click() {
    Form2->exec();
    activateWindow();
}

void TForm1::Button1Click() {
    Guarded([this] {
        // The page goes under the date of this moment, even when it was opened the day before.
        const platform::LocalDateTime now = context_.now();
        JournalFolder = ReadJournalFolder(SettingsPath, context_.programFolder);
        SavedDayPath = DayFilePath(JournalFolder, MakeDayStamp(DateOf(now)));
        // Rows go to the file as they are encoded: a long page is never held as a list.
        SaveDayFileFrom(SavedDayPath, [this](const LineConsumer& write) {
            WritePageLines(
                *pageCodec_, [this](const TMemo::RowConsumer& row) { Memo1->ForEachLine(row); },
                write);
        });
    });
}

void TForm1::N1Click() {
    Form3->exec();
    activateWindow();
}
