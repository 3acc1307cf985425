// Time from process start to the main window shown with today's page: Tavro beside a bare Qt
// program that shows the same widgets (menu bar, 480 x 300 text box, button) with the same
// page and creates, hidden, the same two dialogs as Tavro's start-up (an About box with a
// button and sixteen lines of text; a save-location dialog with a label, a button, the start
// folder's subfolders in a list and a combo box); the bare program with Qt's Japanese
// translation loaded as Tavro loads it (what the translator costs); Tavro again with 10,000
// other day files in its journal folder, and with 10,000 subfolders in it (the journal folder is
// also the save-location dialog's start folder, whose rows are built at start-up); and Tavro on
// a page of 100 KB in Shift-JIS beside the same page in UTF-8 (the charset detector runs only on
// the first). Then pages of one long line (ASCII without spaces, one word), 1 MB and 10 MB:
// Qt's own layout takes time that grows with the square of the line's length, so the bare
// program runs the 1 MB page once and the 10 MB page not at all. Runs each as a fresh process,
// interleaved, and prints medians and ratios.
//
//   qtbench_startup [rounds]      (uses the offscreen platform when there is no display)

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "Figures.h"
#include "Pages.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "inputmethod/SessionBus.h"
#include "tests/support/PageFiles.h"
#include "toolkit/FormLook.h"
#include "toolkit/FormStyle.h"
#include "toolkit/PageCodec.h"
#include "toolkit/ProgramIcon.h"

namespace {

using bench::OneWord, bench::ShortLines, bench::WriteFile;

// Reports on stdout once the widget has been painted for the first time, then ends the loop:
// "shown", or, for a memory figure, the resident size in KiB one second later.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* widget, bool memory) : memory_(memory) { widget->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(memory_ ? 1000 : 0, qApp, [this] {
                if (memory_)
                    std::printf("%ld\n", bench::ResidentKilobytes());
                else
                    std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

  private:
    bool memory_;
    bool seen_ = false;
};

int RunTavro(int argc, char** argv, const char* folder, bool memory) {
    QApplication application(argc, argv);
    platform::ProgramContext context = SystemContext();
    context.programFolder = folder;
    TavroProgram program(context);
    FirstPaint paint(Form1->Memo1->viewport(), memory);
    program.ShowMainWindow();
    return QApplication::exec();
}

int RunBare(int argc, char** argv, const char* folder, bool translated, bool memory) {
    QApplication application(argc, argv);
    // What Tavro's start-up sets up before its windows, done the same way: the session bus
    // found on the display, the window icon, the forms' font and style.
    inputmethod::ConnectAnnouncedSessionBus();
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setFont(FormFont());
    UseFormStyle();
    const std::unique_ptr<QTranslator> translation = translated ? InstallQtTranslation() : nullptr;
    QMainWindow window;
    for (const char* menu : {"ファイル(&F)", "編集(&E)", "ヘルプ(&H)"})
        window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("item"));
    auto* client = new QWidget(&window);
    window.setCentralWidget(client);
    auto* text = new QPlainTextEdit(client);
    text->setGeometry(0, 0, 480, 300);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* button = new QPushButton(QStringLiteral("保存"), client);
    button->setGeometry(360, 312, 121, 41);
    window.setFixedSize(485, 366 + window.menuBar()->sizeHint().height());
    window.move(322, 168);
    QFile page(QDir(folder).filePath(bench::DayPageName()));
    if (page.open(QIODevice::ReadOnly))
        text->setPlainText(QString::fromUtf8(page.readAll()).replace(QStringLiteral("\r\n"), "\n"));

    QDialog about(&window);
    auto* close = new QPushButton(QStringLiteral("閉じる"), &about);
    close->setGeometry(216, 136, 81, 33);
    auto* version = new QPlainTextEdit(&about);
    version->setGeometry(8, 0, 289, 129);
    QString lines;
    for (int i = 0; i < 16; ++i)
        lines += QStringLiteral("バージョン情報の%1行目\n").arg(i + 1);
    version->setPlainText(lines);
    about.setFixedSize(300, 174);

    QDialog location(&window);
    auto* label = new QLabel(QStringLiteral("保存場所"), &location);
    label->setGeometry(8, 8, 64, 16);
    auto* confirm = new QPushButton(QStringLiteral("決定"), &location);
    confirm->setGeometry(216, 200, 65, 25);
    auto* folders = new QListWidget(&location);
    folders->setGeometry(0, 32, 281, 161);
    // The start folder is the one the settings file names, as for Tavro.
    QFile settings(QDir(folder).filePath(QStringLiteral("tavro.ini")));
    QString start = QString::fromUtf8(folder);
    if (settings.open(QIODevice::ReadOnly))
        start = QString::fromUtf8(settings.readLine()).trimmed();
    QDir::setCurrent(start);
    folders->addItems(QDir(start).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    auto* drives = new QComboBox(&location);
    drives->setGeometry(80, 8, 201, drives->sizeHint().height());
    drives->addItem(QStringLiteral("/"));
    location.setFixedSize(285, 229);

    FirstPaint paint(text->viewport(), memory);
    window.show();
    return QApplication::exec();
}

QByteArray ShortPage() {
    QByteArray page;
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("%1行目: 今日の出来事を書いておく。\r\n").arg(i + 1).toUtf8();
    return page;
}

// Diary prose in the encoding, in lines of up to 70 characters, with a byte-order mark for
// UTF-16: as many lines as make size bytes in Shift-JIS (ﾊﾝｶｸ and ① only where every encoding
// asked for holds them), so that the pages of one size hold the same text.
QByteArray LongPage(const char* encoding, qsizetype size = 100 * 1024, bool allHold = false) {
    PageCodec& codec = testsupport::DayFileCodec(encoding);
    const QString text =
        allHold ? QStringLiteral(
                      "朝から雨。駅までの道でカタカナの看板が新しくなっていた。喫茶店で"
                      "日記と手紙を書き、昼は友達と映画を見て、夜は早めに寝る。")
                : QStringLiteral(
                      "朝から雨。駅までの道でカタカナの看板が新しくなっていた。ﾊﾝｶｸのﾒﾆ"
                      "ｭｰの喫茶店で①日記②手紙を書き、昼は友達と映画を見て、夜は早めに"
                      "寝る。");
    QByteArray page = codec.IsUtf16() ? QByteArray("\xFF\xFE") : QByteArray();
    const QByteArray lineEnd = QByteArray::fromStdString(codec.Encode(u"\r\n"));
    for (qsizetype i = 0, shiftJis = 0; shiftJis < size; ++i) {
        const QString line = text.mid(i % 7, 40 + i % 31);
        shiftJis += qsizetype(PageCodec::ShiftJis().Encode(Units(line)).size()) + 2;
        page += QByteArray::fromStdString(codec.Encode(Units(line))) + lineEnd;
    }
    DayPage read;
    read.Read(std::string_view(page.constData(), size_t(page.size())), [](std::u16string_view) {});
    if (read.Codec().Name() != codec.Name()) {
        std::fprintf(stderr, "the %s page would not be read as %s\n", encoding, encoding);
        std::exit(1);
    }
    return page;
}

// A program folder whose settings name itself, with today's page, `others` older pages and
// `subfolders` folders.
QString MakeProgramFolder(const QTemporaryDir& root, const QString& name, int others,
                          const QByteArray& page = ShortPage(), int subfolders = 0) {
    const QString folder = bench::MakeProgramFolder(root, name, page);
    QDate day = QDate::currentDate();
    for (int i = 0; i < others; ++i) {
        day = day.addDays(-1);
        WriteFile(folder + '/' + bench::DayPageName(day), page);
    }
    for (int i = 0; i < subfolders; ++i) {
        // Mixed case, so that sorting has to fold it.
        const QString sub = QStringLiteral("%1 Folder %2").arg(i % 2 ? "Year" : "year").arg(i);
        if (!QDir(folder).mkdir(sub)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(sub));
            std::exit(1);
        }
    }
    return folder;
}

// Milliseconds from spawning the child to its "shown" line.
double TimeChild(const std::string& self, const std::vector<std::string>& args) {
    const bench::ChildRun run = bench::RunChild(self, args);
    if (run.output.rfind("shown", 0) != 0) {
        std::fprintf(stderr, "child %s did not show its window\n", args[0].c_str());
        std::exit(1);
    }
    return run.millisecondsToOutput;
}

// The child's resident size in MiB one second after its window was shown.
double MemoryOfChild(const std::string& self, const std::vector<std::string>& args) {
    return std::atof(bench::RunChild(self, args).output.c_str()) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        const std::string mode = argv[1];
        if (mode == "--tavro" || mode == "--tavro-memory")
            return RunTavro(1, argv, argv[2], mode == "--tavro-memory");
        if (mode == "--bare" || mode == "--bare-memory")
            return RunBare(1, argv, argv[2], false, mode == "--bare-memory");
        if (mode == "--bare-translated")
            return RunBare(1, argv, argv[2], true, false);
        return 2;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::PrintMachine();
    QTemporaryDir root;
    const std::string none = MakeProgramFolder(root, "none", 0).toStdString();
    const std::string many = MakeProgramFolder(root, "many", 10000).toStdString();
    const std::string shiftJis =
        MakeProgramFolder(root, "shiftjis", 0, LongPage("CP932")).toStdString();
    const std::string utf8 = MakeProgramFolder(root, "utf8", 0, LongPage("UTF-8")).toStdString();
    const std::string folders =
        MakeProgramFolder(root, "folders", 0, ShortPage(), 10000).toStdString();
    const std::string oneMegabyte =
        MakeProgramFolder(root, "1mb", 0, ShortLines(1000 * 1000)).toStdString();
    const std::string tenMegabytes =
        MakeProgramFolder(root, "10mb", 0, ShortLines(10 * 1000 * 1000)).toStdString();
    const std::string oneLine1 =
        MakeProgramFolder(root, "line1mb", 0, OneWord(1000 * 1000)).toStdString();
    const std::string oneLine10 =
        MakeProgramFolder(root, "line10mb", 0, OneWord(10 * 1000 * 1000)).toStdString();
    // The same Japanese prose, 1 MB in Shift-JIS, in each encoding a page may be in.
    const char* const kEncodings[] = {"UTF-8", "CP932", "EUC-JP", "UTF-16LE"};
    std::vector<std::string> japanese;
    for (const char* encoding : kEncodings)
        japanese.push_back(MakeProgramFolder(root, QStringLiteral("ja-") + encoding, 0,
                                             LongPage(encoding, 1 << 20, true))
                               .toStdString());
    const std::string self = QFile::decodeName(argv[0]).toStdString();

    std::vector<double> bare, translated, tavro, tavroMany, tavroFolders, tavroShiftJis, tavroUtf8;
    TimeChild(self, {"--tavro", none});  // warm the caches
    TimeChild(self, {"--bare", none});
    for (int i = 0; i < rounds; ++i) {
        bare.push_back(TimeChild(self, {"--bare", none}));
        translated.push_back(TimeChild(self, {"--bare-translated", none}));
        tavro.push_back(TimeChild(self, {"--tavro", none}));
        tavroMany.push_back(TimeChild(self, {"--tavro", many}));
        tavroFolders.push_back(TimeChild(self, {"--tavro", folders}));
        tavroShiftJis.push_back(TimeChild(self, {"--tavro", shiftJis}));
        tavroUtf8.push_back(TimeChild(self, {"--tavro", utf8}));
    }
    // Big pages cost seconds a round: fewer rounds.
    const int bigRounds = std::max(3, rounds / 5);
    std::vector<double> bare1, tavro1, bare10, tavro10;
    for (int i = 0; i < bigRounds; ++i) {
        bare1.push_back(TimeChild(self, {"--bare", oneMegabyte}));
        tavro1.push_back(TimeChild(self, {"--tavro", oneMegabyte}));
        bare10.push_back(TimeChild(self, {"--bare", tenMegabytes}));
        tavro10.push_back(TimeChild(self, {"--tavro", tenMegabytes}));
    }
    std::vector<double> tavroLine1, tavroLine10;
    for (int i = 0; i < bigRounds; ++i) {
        tavroLine1.push_back(TimeChild(self, {"--tavro", oneLine1}));
        tavroLine10.push_back(TimeChild(self, {"--tavro", oneLine10}));
    }
    const double bareLine1 = TimeChild(self, {"--bare", oneLine1});
    std::vector<std::vector<double>> tavroJapanese(japanese.size());
    for (int i = 0; i < bigRounds; ++i)
        for (std::size_t k = 0; k < japanese.size(); ++k)
            tavroJapanese[k].push_back(TimeChild(self, {"--tavro", japanese[k]}));
    std::vector<double> bareSmallMemory, tavroSmallMemory, bareBigMemory, tavroBigMemory;
    for (int i = 0; i < bigRounds; ++i) {
        bareSmallMemory.push_back(MemoryOfChild(self, {"--bare-memory", none}));
        tavroSmallMemory.push_back(MemoryOfChild(self, {"--tavro-memory", none}));
        bareBigMemory.push_back(MemoryOfChild(self, {"--bare-memory", tenMegabytes}));
        tavroBigMemory.push_back(MemoryOfChild(self, {"--tavro-memory", tenMegabytes}));
    }
    using bench::RatiosOf, bench::Shown, bench::SpreadOf;
    const auto row = [](const char* label, const std::vector<double>& figure,
                        const std::vector<double>& reference, const char* against,
                        const char* unit = "ms") {
        std::printf("  %-30s %s %s", label, Shown(SpreadOf(figure)).c_str(), unit);
        if (!reference.empty())
            std::printf("   %s %s %s   ratio %s", against, Shown(SpreadOf(reference)).c_str(), unit,
                        Shown(RatiosOf(figure, reference), 2).c_str());
        std::printf("\n");
    };
    std::printf("%d rounds (%d for the big pages); from process start to the window shown, "
                "median [least-most] of the rounds, ratios round by round:\n",
                rounds, bigRounds);
    row("bare Qt", bare, {}, "");
    row("bare Qt with qtbase_ja.qm", translated, bare, "bare Qt");
    row("Tavro, no other day files", tavro, bare, "bare Qt");
    row("Tavro, 10,000 other day files", tavroMany, tavro, "no other files");
    row("Tavro, 10,000 subfolders", tavroFolders, tavro, "no other files");
    row("Tavro, 100 KB UTF-8 page", tavroUtf8, {}, "");
    row("Tavro, 100 KB Shift-JIS page", tavroShiftJis, tavroUtf8, "the UTF-8 page");
    row("Tavro, 1 MB page", tavro1, bare1, "bare Qt");
    row("Tavro, 10 MB page", tavro10, bare10, "bare Qt");
    row("Tavro, one 1 MB line", tavroLine1, {bareLine1}, "bare Qt (one run)");
    row("Tavro, one 10 MB line", tavroLine10, {}, "");
    for (std::size_t k = 0; k < japanese.size(); ++k) {
        const std::string label = std::string("1 MB Japanese page, ") + kEncodings[k];
        row(label.c_str(), tavroJapanese[k], tavroJapanese[0], "the UTF-8 page");
    }
    std::printf("resident size 1 s after the window shows:\n");
    row("small page, Tavro", tavroSmallMemory, bareSmallMemory, "bare Qt", "MiB");
    row("10 MB page, Tavro", tavroBigMemory, bareBigMemory, "bare Qt", "MiB");
    bench::PrintLoadAtEnd();
    return 0;
}
