// Big pages: what a Save, a keystroke and an idle minute cost in Tavro (start-up and resident
// size are measured by qtbench_startup). Every figure comes from a fresh process, and every
// reference runs in a process of its own, without Tavro's code or settings in it.
//   - Save: Tavro's Save of today's page, right after the window shows and again once the
//     program has been idle, beside a bare writer of the same bytes that does the same syncs
//     (open, write, fsync, close, rename, fsync of the folder), on tmpfs and on disk.
//   - Typing: one key press with the caret at the top of the page (and at the end of a long
//     paragraph), sent to the real text area: how long until it is handled, and the CPU it
//     costs until the program is quiet again (the idle layout slices that follow included),
//     beside Qt's least for the paragraph in a bare Qt process.
//   - Idle: the program's CPU time over a stretch with the page open, the caret blinking (at
//     the end of the page, and inside a long paragraph) and no input, and the resident size
//     at its end.
//   - Start-up of a page that is one long word: from creating the program to the window shown
//     with its text painted, the rows that the view shows laid out.
// Prints medians with the least and most of the rounds in brackets, and per-round ratios.
//
//   qtbench_page [rounds] [--100mb] [--idle-seconds N] [--idle-only] [--save-only]
//                [--typing-only]
//                                       (uses the offscreen platform when there is no display)

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "Figures.h"
#include "Pages.h"
#include "app/Startup.h"
#include "app/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::DayPageName, bench::MakeProgramFolder, bench::Median, bench::OneWord,
    bench::ShortLines;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One paragraph of Japanese prose with a space after each sentence (or of English words).
QByteArray OneParagraph(qsizetype size, bool words = false) {
    const QByteArray sentence =
        words ? QByteArrayLiteral("Today I wrote down what happened at the market. ")
              : QStringLiteral("今日の出来事を書いておく。 ").toUtf8();
    QByteArray page;
    while (page.size() < size)
        page += sentence;
    return page + "\r\n";
}

double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop, sleeping while it has nothing to do, for this long.
void RunLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until a tenth of a second has gone by in which the process used less than
// a millisecond of CPU (at most a minute); returns the CPU used until that quiet tenth began.
double RunUntilQuiet() {
    double used = 0;
    for (int i = 0; i < 600; ++i) {
        const double before = CpuMilliseconds();
        RunLoopFor(100);
        const double chunk = CpuMilliseconds() - before;
        if (chunk < 1)
            break;
        used += chunk;
    }
    return used;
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

void PrintRounds(double first, const std::vector<double>& later) {
    std::printf("%.3f", first);
    for (const double time : later)
        std::printf(" %.3f", time);
    std::printf("\n");
}

// Child: the first Save right after the window shows, then later Saves once idle.
int ChildSave(const char* folder) {
    ShowTavro(folder);
    auto start = Clock::now();
    Form1->Button1Click();
    const double first = MillisecondsSince(start);
    RunUntilQuiet();
    std::vector<double> later;
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        Form1->Button1Click();
        later.push_back(MillisecondsSince(start));
    }
    PrintRounds(first, later);
    return 0;
}

// Child, no Qt: the least a Save must do with the same syncs as Tavro's, on the bytes of the
// page it finds: written beside it, synced, renamed over it, and the folder synced.
int ChildBareSave(const char* folder) {
    const std::string target = std::string(folder) + '/' + DayPageName().toStdString();
    QFile page(QString::fromStdString(target));
    if (!page.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = page.readAll();
    page.close();
    const std::string temporary = target + ".new";
    const auto save = [&] {
        const auto start = Clock::now();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            ::fsync(fd) != 0 || ::close(fd) != 0 ||
            ::rename(temporary.c_str(), target.c_str()) != 0)
            std::exit(1);
        const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0)
            std::exit(1);
        return MillisecondsSince(start);
    };
    const double first = save();
    std::vector<double> later;
    for (int i = 0; i < 5; ++i)
        later.push_back(save());
    PrintRounds(first, later);
    return 0;
}

// Child: key presses at the top of the page (or at the end of its first paragraph), each until
// the text area has handled it, then until the program is quiet again. The caret does not
// blink here: what a blink costs is the idle figure's.
// A wide key types あ, as an input method hands it over, instead of a.
int ChildTyping(const char* folder, bool atEnd, bool wide) {
    QApplication::setCursorFlashTime(0);
    ShowTavro(folder);
    RunUntilQuiet();
    Form1->Memo1->setFocus();
    QTextCursor caret(Form1->Memo1->document());
    if (atEnd)
        caret.movePosition(QTextCursor::EndOfBlock);
    Form1->Memo1->setTextCursor(caret);
    RunUntilQuiet();
    std::vector<double> times, cpu;
    for (int i = 0; i < 15; ++i) {
        const double cpuBefore = CpuMilliseconds();
        const auto start = Clock::now();
        if (wide)
            QTest::sendKeyEvent(QTest::Click, Form1->Memo1, Qt::Key_unknown, QStringLiteral("あ"),
                                Qt::NoModifier);
        else
            QTest::keyClick(Form1->Memo1, Qt::Key_A);
        QCoreApplication::processEvents();
        times.push_back(MillisecondsSince(start));
        RunUntilQuiet();
        // The quiet tenth's own CPU is left out by RunUntilQuiet; this is the rest.
        cpu.push_back(CpuMilliseconds() - cpuBefore);
    }
    const QTextDocument* text = Form1->Memo1->document();
    const qreal width = Form1->Memo1->viewport()->width() - 2 * text->documentMargin();
    const QTextOption option = text->defaultTextOption();
    std::printf("%.3f %.3f %.3f\n", Median(times), *std::max_element(times.begin(), times.end()),
                Median(cpu));
    std::printf("%.3f %d %d\n", width, int(option.wrapMode()), int(option.flags()));
    std::printf("%s\n", qPrintable(text->defaultFont().toString()));
    return 0;
}

// Child, bare Qt in a process of its own: the least Qt does after any change to a paragraph,
// whatever lays it out: a layout of the paragraph's text, in the same font, text options and
// width, cut into runs of one script and given its break chances, and its first row made.
int ChildLeast(const char* folder, const char* layoutLine, const char* fontName) {
    QFile page(QString::fromUtf8(folder) + '/' + DayPageName());
    if (!page.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = page.readAll();
    bytes.truncate(bytes.indexOf("\r\n") < 0 ? bytes.size() : bytes.indexOf("\r\n"));
    const QString paragraph = QString::fromUtf8(bytes);
    double width = 0;
    int wrap = 0, flags = 0;
    if (std::sscanf(layoutLine, "%lf %d %d", &width, &wrap, &flags) != 3)
        return 1;
    QFont font;
    if (!font.fromString(QString::fromUtf8(fontName)))
        return 1;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(wrap));
    option.setFlags(QTextOption::Flags(flags));
    std::vector<double> least;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine().setLineWidth(width);
        layout.endLayout();
        least.push_back(MillisecondsSince(start));
    }
    std::printf("%.3f\n", Median(least));
    return 0;
}

// Child: the page open, the text area focused in the active window, no input: the share of
// one core the process uses over the stretch, whether the caret blinks at all, and the
// resident size at the end.
// With `middle`, the caret stands in the middle of the first paragraph, in view.
int ChildIdle(const char* folder, int seconds, bool middle) {
    ShowTavro(folder);
    Form1->activateWindow();
    const bool active = QTest::qWaitForWindowActive(Form1);
    Form1->Memo1->setFocus();
    if (middle) {
        QTextCursor caret = Form1->Memo1->textCursor();
        caret.setPosition(Form1->Memo1->document()->firstBlock().length() / 2);
        Form1->Memo1->setTextCursor(caret);
        Form1->Memo1->ensureCursorVisible();
    }
    RunUntilQuiet();
    const double before = CpuMilliseconds();
    const auto start = Clock::now();
    RunLoopFor(seconds * 1000);
    const double share = (CpuMilliseconds() - before) / MillisecondsSince(start) * 100;
    std::printf("%.4f %d %d %ld\n", share, active ? 1 : 0, QApplication::cursorFlashTime(),
                bench::ResidentKilobytes());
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

// The lines a child printed.
QList<QByteArray> ChildLines(const std::string& self, const std::vector<std::string>& args) {
    return QByteArray::fromStdString(bench::RunChild(self, args).output).split('\n');
}

// Runs this program again with the arguments and returns the numbers it printed first.
std::vector<double> ChildNumbers(const std::string& self, const std::vector<std::string>& args) {
    std::vector<double> numbers;
    for (const QByteArray& word : ChildLines(self, args).first().simplified().split(' '))
        if (!word.isEmpty())
            numbers.push_back(word.toDouble());
    return numbers;
}

struct Page {
    const char* label;
    QByteArray bytes;
};

// A child's first Save and the median of its later ones.
std::pair<double, double> FirstAndLater(const std::vector<double>& rounds) {
    return {rounds.at(0), Median(std::vector<double>(rounds.begin() + 1, rounds.end()))};
}

void SaveTable(const std::string& self, const QString& base, const std::vector<Page>& pages,
               int rounds, bool onDisk) {
    QTemporaryDir root(base + QStringLiteral("/qtbench_page-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        std::exit(1);
    }
    std::printf("Save, short lines, in %s (%s): ms, Tavro beside the bare writer with the same "
                "syncs\n",
                qPrintable(base), bench::FileSystemOf(base.toStdString()).c_str());
    std::printf("  %-7s %-26s %-26s %-26s %-26s %-20s %-20s%s\n", "page", "Tavro first",
                "bare first", "Tavro later", "bare later", "ratio first", "ratio later",
                onDisk ? "  goal: later <= 1.5 x bare + 1 ms" : "");
    for (const Page& page : pages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("save"), page.bytes);
        std::vector<double> tavroFirst, tavroLater, bareFirst, bareLater;
        const int pageRounds = page.bytes.size() > 50000000 ? std::min(rounds, 3) : rounds;
        for (int i = 0; i < pageRounds; ++i) {
            const auto [tf, tl] = FirstAndLater(ChildNumbers(self, {"--save", folder.toStdString()}));
            const auto [bf, bl] =
                FirstAndLater(ChildNumbers(self, {"--bare-save", folder.toStdString()}));
            tavroFirst.push_back(tf);
            tavroLater.push_back(tl);
            bareFirst.push_back(bf);
            bareLater.push_back(bl);
        }
        using bench::Shown, bench::SpreadOf, bench::RatiosOf;
        const int decimals = page.bytes.size() < 2000000 ? 2 : 1;
        std::printf("  %-7s %-26s %-26s %-26s %-26s %-20s %-20s", page.label,
                    Shown(SpreadOf(tavroFirst), decimals).c_str(),
                    Shown(SpreadOf(bareFirst), decimals).c_str(),
                    Shown(SpreadOf(tavroLater), decimals).c_str(),
                    Shown(SpreadOf(bareLater), decimals).c_str(),
                    Shown(RatiosOf(tavroFirst, bareFirst), 2).c_str(),
                    Shown(RatiosOf(tavroLater, bareLater), 2).c_str());
        if (onDisk) {
            const double limit = 1.5 * Median(bareLater) + 1;
            std::printf("  %.1f ms: %s", limit, Median(tavroLater) <= limit ? "met" : "not met");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// Key presses in pages of short lines and in long paragraphs, at the top (a, or あ as an input
// method hands it over) and at the end of a paragraph.
void TypingTable(const std::string& self, const QTemporaryDir& root, int rounds) {
    std::printf(
        "Typing, one key press: ms until handled (median, worst), CPU ms a key until "
        "quiet; Qt's least for the paragraph in a bare Qt process; ratio of medians\n");
    struct TypingPage {
        Page page;
        const char* where;
    };
    const std::vector<TypingPage> typingPages{
        {{"1 MB of short lines", ShortLines(1000000)}, "--typing"},
        {{"100 KB paragraph", OneParagraph(100000)}, "--typing"},
        {{"1 MB paragraph", OneParagraph(1000000)}, "--typing"},
        {{"10 MB paragraph", OneParagraph(10000000)}, "--typing"},
        {{"1 MB paragraph, at end", OneParagraph(1000000)}, "--typing-at-end"},
        {{"100 KB paragraph, あ", OneParagraph(100000)}, "--typing-wide"},
        {{"1 MB paragraph, あ", OneParagraph(1000000)}, "--typing-wide"},
        {{"1 MB words paragraph", OneParagraph(1000000, true)}, "--typing"}};
    for (const auto& [page, where] : typingPages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("typing"), page.bytes);
        std::vector<double> median, worst, cpu, least;
        const bool paragraph = page.bytes.size() > 50000 && page.bytes.count('\n') == 1;
        for (int i = 0; i < rounds; ++i) {
            const QList<QByteArray> lines = ChildLines(self, {where, folder.toStdString()});
            std::vector<double> tavro;
            for (const QByteArray& word : lines.value(0).simplified().split(' '))
                tavro.push_back(word.toDouble());
            median.push_back(tavro.at(0));
            worst.push_back(tavro.at(1));
            cpu.push_back(tavro.at(2));
            if (paragraph)
                least.push_back(
                    ChildNumbers(self, {"--least", folder.toStdString(),
                                        lines.value(1).toStdString(), lines.value(2).toStdString()})
                        .at(0));
        }
        using bench::Shown, bench::SpreadOf;
        std::printf("  %-22s key %s ms, worst %s ms, CPU %s ms", page.label,
                    Shown(SpreadOf(median), 2).c_str(), Shown(SpreadOf(worst), 2).c_str(),
                    Shown(SpreadOf(cpu), 2).c_str());
        // A short line's least is too small to compare with.
        if (paragraph)
            std::printf("; least %s ms, ratio %s", Shown(SpreadOf(least), 2).c_str(),
                        Shown(bench::RatiosOf(median, least), 2).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The idle figures: each page open for the stretch, in rounds of its own process.
void IdleTable(const std::string& self, const QTemporaryDir& root, int rounds, int idleSeconds) {
    std::printf("Idle, %d s with the page open, the text area focused, no input: %% of one core\n",
                idleSeconds);
    struct IdlePage {
        Page page;
        bool middle;  // the caret in the middle of the first paragraph, not at the end
    };
    const std::vector<IdlePage> idlePages{
        {{"small page", ShortLines(1000)}, false},
        {{"10 MB of short lines", ShortLines(10000000)}, false},
        {{"1 MB paragraph", OneParagraph(1000000)}, false},
        {{"10 MB paragraph", OneParagraph(10000000)}, false},
        {{"1 MB par., caret inside", OneParagraph(1000000)}, true},
        {{"10 MB par., caret inside", OneParagraph(10000000)}, true}};
    for (const auto& [page, middle] : idlePages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("idle"), page.bytes);
        // Rounds of half a minute each: two of each page, at most.
        std::vector<double> shares, resident;
        int active = 1, flash = 0;
        std::vector<std::string> args{"--idle", folder.toStdString(), std::to_string(idleSeconds)};
        if (middle)
            args.push_back("--middle");
        for (int i = 0; i < std::min(rounds, 2); ++i) {
            const std::vector<double> idle = ChildNumbers(self, args);
            shares.push_back(idle.at(0));
            active = std::min(active, int(idle.at(1)));
            flash = int(idle.at(2));
            resident.push_back(idle.at(3) / 1024);
        }
        std::printf("  %-22s %s %%%s (caret blink every %d ms), resident at the end %s MiB\n",
                    page.label, bench::Shown(bench::SpreadOf(shares), 3).c_str(),
                    active ? "" : ", window NOT active: the caret did not blink", flash / 2,
                    bench::Shown(bench::SpreadOf(resident), 1).c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 3 && std::strcmp(argv[1], "--bare-save") == 0)
        return ChildBareSave(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--least") == 0) {
        QApplication application(argc, argv);
        return ChildLeast(argv[2], argv[3], argv[4]);
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--idle") == 0) {
        QApplication application(argc, argv);
        return ChildIdle(argv[2], std::atoi(argv[3]), argc == 5);
    }
    if (argc == 3 &&
        (std::strcmp(argv[1], "--save") == 0 || std::strcmp(argv[1], "--typing") == 0 ||
         std::strcmp(argv[1], "--typing-at-end") == 0 ||
         std::strcmp(argv[1], "--typing-wide") == 0 || std::strcmp(argv[1], "--startup") == 0)) {
        QApplication application(argc, argv);
        if (std::strcmp(argv[1], "--save") == 0)
            return ChildSave(argv[2]);
        if (std::strcmp(argv[1], "--startup") == 0)
            return ChildStartup(argv[2]);
        return ChildTyping(argv[2], std::strcmp(argv[1], "--typing-at-end") == 0,
                           std::strcmp(argv[1], "--typing-wide") == 0);
    }
    int rounds = 5;
    int idleSeconds = 30;
    bool hundredMegabytes = false;
    bool idleOnly = false;
    bool saveOnly = false;
    bool typingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--100mb") == 0)
            hundredMegabytes = true;
        else if (std::strcmp(argv[i], "--idle-only") == 0)
            idleOnly = true;
        else if (std::strcmp(argv[i], "--save-only") == 0)
            saveOnly = true;
        else if (std::strcmp(argv[i], "--typing-only") == 0)
            typingOnly = true;
        else if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc)
            idleSeconds = std::max(1, std::atoi(argv[++i]));
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    const std::string self = QFile::decodeName(argv[0]).toStdString();

    bench::PrintMachine();
    std::printf("%d rounds; each figure: median [least-most] of the rounds\n", rounds);
    if (typingOnly) {
        const QTemporaryDir root;
        TypingTable(self, root, rounds);
        bench::PrintLoadAtEnd();
        return 0;
    }
    if (idleOnly) {
        const QTemporaryDir root;
        IdleTable(self, root, rounds, idleSeconds);
        bench::PrintLoadAtEnd();
        return 0;
    }
    std::vector<Page> savePages{{"1 KB", ShortLines(1000)},
                                {"100 KB", ShortLines(100000)},
                                {"1 MB", ShortLines(1000000)},
                                {"10 MB", ShortLines(10000000)}};
    if (hundredMegabytes)
        savePages.push_back({"100 MB", ShortLines(100000000)});
    if (QDir(QStringLiteral("/dev/shm")).exists())
        SaveTable(self, QStringLiteral("/dev/shm"), savePages, rounds, false);
    SaveTable(self, QDir::tempPath(), savePages, rounds, true);
    if (saveOnly) {
        bench::PrintLoadAtEnd();
        return 0;
    }

    QTemporaryDir root;
    TypingTable(self, root, rounds);

    IdleTable(self, root, rounds, idleSeconds);

    std::printf("Start-up to the page painted: ms\n");
    const std::vector<Page> wordPages{{"one 1 MB word", OneWord(1000000)}};
    for (const Page& page : wordPages) {
        const QString folder = MakeProgramFolder(root, QStringLiteral("startup"), page.bytes);
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i)
            times.push_back(ChildNumbers(self, {"--startup", folder.toStdString()})[0]);
        std::printf("  %-22s %s ms\n", page.label, bench::Shown(bench::SpreadOf(times)).c_str());
    }
    bench::PrintLoadAtEnd();
    return 0;
}
