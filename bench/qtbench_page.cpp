// Big pages: what a Save and a keystroke cost in Tavro (loading and memory are measured by
// qtbench_startup).
//   - Save: Tavro's Save of today's page, right after the window shows and again once the
//     program has been idle, beside a bare writer of the same bytes (open, write, fsync, close,
//     rename).
//   - Typing: one key press with the caret at the top of the page (and at the end of a long
//     paragraph), sent to the real text area.
//   - Start-up of a page that is one long word: from creating the program to the window shown
//     with its text painted, the rows that the view shows laid out.
// Every figure comes from a fresh process; prints medians. With --100mb, also the Save of a
// 100 MB page of short lines (about 15 s a round), which holds the window for as long as it
// takes: the figure is how long the window is frozen, beside the bare writer's time.
//
//   qtbench_page [rounds] [--100mb]     (uses the offscreen platform when there is no display)

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "app/Startup.h"
#include "app/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString TodayName() {
    return QDate::currentDate().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".txt");
}

QByteArray ShortLines(qsizetype size) {
    QByteArray page;
    for (int i = 1; page.size() < size; ++i)
        page += QStringLiteral("%1行目: 今日の出来事を書いておく。\r\n").arg(i).toUtf8();
    return page;
}

// One paragraph of Japanese prose with a space after each sentence.
QByteArray OneParagraph(qsizetype size) {
    const QByteArray sentence = QStringLiteral("今日の出来事を書いておく。 ").toUtf8();
    QByteArray page;
    while (page.size() < size)
        page += sentence;
    return page + "\r\n";
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A program folder whose settings name itself, holding today's page.
QString MakeProgramFolder(const QTemporaryDir& root, const QString& name, const QByteArray& page) {
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    WriteFile(folder + QStringLiteral("/tavro.ini"), folder.toUtf8() + "\r\n");
    WriteFile(folder + '/' + TodayName(), page);
    return folder;
}

// The least a Save must do: the page's bytes written beside it, synced and renamed over it.
double ReferenceSave(const QString& folder, const QByteArray& bytes) {
    const std::string target = (folder + '/' + TodayName()).toStdString();
    const std::string temporary = target + ".new";
    const auto start = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        std::exit(1);
    return MillisecondsSince(start);
}

// Lets the event loop run until it has had nothing to do for a while.
void SettleIdle() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 50) {
        if (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            quiet.restart();
    }
}

void ShowTavro(const char* folder) {
    platform::ProgramContext context = SystemContext();
    context.programFolder = folder;
    static TavroProgram* program = nullptr;
    program = new TavroProgram(context);
    program->ShowMainWindow();
    if (!QTest::qWaitForWindowExposed(Form1))
        std::exit(1);
}

// Child: the first Save right after the window shows, then later Saves once idle.
int ChildSave(const char* folder) {
    ShowTavro(folder);
    std::vector<double> later;
    auto start = Clock::now();
    Form1->Button1Click();
    const double first = MillisecondsSince(start);
    SettleIdle();
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        Form1->Button1Click();
        later.push_back(MillisecondsSince(start));
    }
    std::printf("%.3f %.3f\n", first, Median(later));
    return 0;
}

// Child: key presses at the top of the page (or at the end of its first paragraph), each until
// the text area has handled it.
int ChildTyping(const char* folder, bool atEnd) {
    ShowTavro(folder);
    SettleIdle();
    Form1->Memo1->setFocus();
    QTextCursor caret(Form1->Memo1->document());
    if (atEnd)
        caret.movePosition(QTextCursor::EndOfBlock);
    Form1->Memo1->setTextCursor(caret);
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        QTest::keyClick(Form1->Memo1, Qt::Key_A);
        QCoreApplication::processEvents();
        times.push_back(MillisecondsSince(start));
    }
    // The least Qt does after any change to a paragraph, whatever lays it out: a layout of the
    // paragraph's text, in the same font and at the same width, cut into runs of one script
    // and given its break chances, and its first row made.
    const QTextDocument* text = Form1->Memo1->document();
    const QString paragraph = text->firstBlock().text();
    const qreal width = Form1->Memo1->viewport()->width() - 2 * text->documentMargin();
    std::vector<double> least;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        QTextLayout layout(paragraph, text->defaultFont());
        layout.setTextOption(text->defaultTextOption());
        layout.beginLayout();
        layout.createLine().setLineWidth(width);
        layout.endLayout();
        least.push_back(MillisecondsSince(start));
    }
    std::printf("%.3f %.3f %.3f\n", Median(times), *std::max_element(times.begin(), times.end()),
                Median(least));
    return 0;
}

// Child: the program made and shown, then the event loop run until it has painted the page.
int ChildStartup(const char* folder) {
    const auto start = Clock::now();
    ShowTavro(folder);
    Form1->Memo1->viewport()->repaint();
    std::printf("%.3f\n", MillisecondsSince(start));
    return 0;
}

// A page of one line of the given size, one word of ASCII letters.
QByteArray OneWord(qsizetype size) {
    QByteArray line;
    line.reserve(size + 2);
    for (qsizetype i = 0; i < size; ++i)
        line += char('a' + i % 26);
    return line + "\r\n";
}

// Runs this program again with the arguments and returns the numbers it printed.
std::vector<double> ChildNumbers(const std::string& self, const std::vector<std::string>& args) {
    std::vector<double> numbers;
    for (const QByteArray& word :
         QByteArray::fromStdString(bench::RunChild(self, args).output).simplified().split(' '))
        if (!word.isEmpty())
            numbers.push_back(word.toDouble());
    return numbers;
}

struct Page {
    const char* label;
    QByteArray bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 3 &&
        (std::strcmp(argv[1], "--save") == 0 || std::strcmp(argv[1], "--typing") == 0 ||
         std::strcmp(argv[1], "--typing-at-end") == 0 || std::strcmp(argv[1], "--startup") == 0)) {
        QApplication application(argc, argv);
        if (std::strcmp(argv[1], "--save") == 0)
            return ChildSave(argv[2]);
        if (std::strcmp(argv[1], "--startup") == 0)
            return ChildStartup(argv[2]);
        return ChildTyping(argv[2], std::strcmp(argv[1], "--typing-at-end") == 0);
    }
    int rounds = 5;
    bool hundredMegabytes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--100mb") == 0)
            hundredMegabytes = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    const std::string self = QFile::decodeName(argv[0]).toStdString();
    QTemporaryDir root;

    std::printf("platform %s, %d rounds, medians\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default",
                rounds);
    std::printf("Save, short lines        first   later   reference   ratio first / later\n");
    std::vector<Page> savePages{{"1 KB", ShortLines(1000)},
                                {"100 KB", ShortLines(100000)},
                                {"1 MB", ShortLines(1000000)},
                                {"10 MB", ShortLines(10000000)}};
    if (hundredMegabytes)
        savePages.push_back({"100 MB", ShortLines(100000000)});
    for (const Page& page : savePages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("save"), page.bytes);
        std::vector<double> first, later, reference;
        const int pageRounds = page.bytes.size() > 50000000 ? std::min(rounds, 3) : rounds;
        for (int i = 0; i < pageRounds; ++i) {
            const std::vector<double> tavro = ChildNumbers(self, {"--save", folder.toStdString()});
            first.push_back(tavro[0]);
            later.push_back(tavro[1]);
            reference.push_back(ReferenceSave(folder, page.bytes));
        }
        const double f = Median(first), l = Median(later), r = Median(reference);
        std::printf("  %-8s %12.1f ms %5.1f ms %6.1f ms    %5.2fx / %5.2fx\n", page.label, f, l, r,
                    f / r, l / r);
    }

    std::printf(
        "Typing, one key press      median   worst   Qt's least for the paragraph   ratio\n");
    struct TypingPage {
        Page page;
        const char* where;
    };
    const std::vector<TypingPage> typingPages{
        {{"1 MB of short lines", ShortLines(1000000)}, "--typing"},
        {{"100 KB paragraph", OneParagraph(100000)}, "--typing"},
        {{"1 MB paragraph", OneParagraph(1000000)}, "--typing"},
        {{"10 MB paragraph", OneParagraph(10000000)}, "--typing"},
        {{"1 MB paragraph, at end", OneParagraph(1000000)}, "--typing-at-end"}};
    for (const auto& [page, where] : typingPages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("typing"), page.bytes);
        std::vector<double> median, worst, least;
        for (int i = 0; i < rounds; ++i) {
            const std::vector<double> tavro = ChildNumbers(self, {where, folder.toStdString()});
            median.push_back(tavro[0]);
            worst.push_back(tavro[1]);
            least.push_back(tavro[2]);
        }
        std::printf("  %-22s %6.2f ms %6.2f ms", page.label, Median(median),
                    *std::max_element(worst.begin(), worst.end()));
        // A short line's least is too small to compare with.
        if (page.bytes.size() > 50000 && page.bytes.count('\n') == 1)
            std::printf("   %6.2f ms   %5.2fx", Median(least), Median(median) / Median(least));
        std::printf("\n");
    }

    std::printf("Start-up to the page painted       median\n");
    const std::vector<Page> wordPages{{"one 1 MB word", OneWord(1000000)}};
    for (const Page& page : wordPages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("startup"), page.bytes);
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i)
            times.push_back(ChildNumbers(self, {"--startup", folder.toStdString()})[0]);
        std::printf("  %-22s %9.1f ms\n", page.label, Median(times));
    }

    return 0;
}
