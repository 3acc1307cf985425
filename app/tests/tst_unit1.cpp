/*
 * Runs the real program object over a temporary folder and a clock that the test sets, then checks
 * the files written, the text shown and the failure boxes. For each test init makes fresh folders,
 * Start builds and shows the windows, and cleanup destroys them and checks that the global
 * pointers and path strings are empty again. As those globals are shared, one program has to end
 * before the next begins. The tests that need a read-only folder or a full disk start this
 * executable again inside a mount namespace, where a partner function does the checking.
 */
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "platform/Clock.h"
#include "tests/support/qt/MessageBoxCatcher.h"
#include "tests/support/qt/ShiftJisPages.h"
#include "tests/support/qt/Skip.h"

// Makes the page type known to Qt's meta-type system, through which a data column hands it to
// QFETCH.
Q_DECLARE_METATYPE(testsupport::ShiftJisPage)

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a marker instead of an empty array, so a page that was
    // never written is not mistaken for an empty one, and the marker shows in the failure message.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed check here leaves just this helper: the test is marked as failed, but its caller
    // runs on. The file is closed when the helper returns, so the program started next reads the
    // whole content.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Text committed into the widget as an input method commits it.
void Commit(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Matches the date that init gives the clock; a test that sets another date has to expect another
// greeting.
const QString kGreeting = QStringLiteral("今日は12月18日です。");

}  // namespace

// Whole runs of the main window over a program folder and a clock of the test's own.
class Unit1Test : public QObject {
    Q_OBJECT
  private:
    // Has to be read before init changes the working folder. In a child started by
    // RunInsideMountNamespace it is the parent test's temporary folder, which holds the mounts.
    QString startFolder_;  // the working folder the test was started in
    std::unique_ptr<QTemporaryDir> root_;
    QString programFolder_;
    // The program asks for the time through a lambda that reads this field, so assigning it in the
    // middle of a run moves the program's clock.
    platform::LocalDateTime clock_;
    std::unique_ptr<TavroProgram> program_;
    std::unique_ptr<MessageBoxCatcher> boxes_;  // answers every failure box, so none blocks

    platform::ProgramContext Context() {
        // The folder is copied when the context is made, so a test that wants another
        // programFolder_ has to set it before the program is built. The clock lambda keeps a
        // pointer to this test object.
        return platform::ProgramContext{
            programFolder_.toStdString(), [this] { return clock_; },
            [] { return std::vector<platform::Drive>{platform::Drive{"/"}}; }};
    }

    // Start-up up to the main window shown and active.
    void Start() {
        // Call Stop before a second Start. The new program is built before the assignment releases
        // the old one, and the two would share Form1 and the path strings.
        program_ = std::make_unique<TavroProgram>(Context());
        program_->ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    // Destroys the program without its message loop having run, so what the end of a run does to
    // the files can be checked afterwards.
    void Stop() { program_.reset(); }

    // Runs one test function of this program again inside a mount namespace of its own (with
    // a user namespace when not root), after the shell commands in setup have run there in the
    // test's folder. Mounts stop root as well as anyone else.
    void RunInsideMountNamespace(const QString& setup, const QString& function) {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            TAVRO_SKIP("unshare (util-linux) is not installed");
        QProcess child;
        child.setWorkingDirectory(root_->path());
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Mounting needs root's rights. A user without them gets a user namespace in which he is
        // mapped to root; root itself needs none.
        const QStringList userNamespace =
            geteuid() == 0 ? QStringList() : QStringList({QStringLiteral("--map-root-user")});
        // With sh -c the first argument after the script becomes $0, so the executable's path
        // reaches the shell without being pasted into the script, whatever characters it holds.
        // exec replaces the shell, which makes the exit code the test program's own. The
        // function's name is its argument and selects the one test to run.
        child.start(unshare,
                    userNamespace +
                        QStringList({"--mount", "sh", "-c", setup + " && exec \"$0\" " + function,
                                     QCoreApplication::applicationFilePath()}));
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        // These prefixes come from the tools' own error messages. A system that forbids namespaces
        // or mounts thus skips the test instead of failing it.
        if (output.contains("mount:") || output.contains("unshare:"))
            TAVRO_SKIP(qPrintable("no mount namespace possible here: " + output.trimmed()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // Exit code 0 is not enough, because a child that skipped its function ends with 0 too.
        // The PASS line proves that the checks ran.
        QVERIFY2(output.contains(("PASS   : Unit1Test::" + function + "()").toUtf8()),
                 output.constData());
    }

    bool InsideMountNamespace(const char* function) const {
        // The partner functions are slots like the others, so an ordinary run of the whole test
        // program calls them as well. Their name on the command line is what tells the child's run
        // from that one.
        return QCoreApplication::arguments().contains(QLatin1String(function));
    }

    QString ProgramFile(const QString& name) const { return programFolder_ + '/' + name; }
    QString Settings() const { return ProgramFile(QStringLiteral("tavro.ini")); }

  private slots:
    void initTestCase() { startFolder_ = QDir::currentPath(); }

    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        programFolder_ = root_->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programFolder_));
        // The working folder is the process's own, somewhere else than the program folder.
        QVERIFY(QDir().mkpath(root_->filePath(QStringLiteral("work"))));
        // With the working folder apart from the program folder, a file written under a relative
        // name would land in the wrong place and be missed by the checks.
        QVERIFY(QDir::setCurrent(root_->filePath(QStringLiteral("work"))));
        clock_ = platform::LocalDateTime{2026, 12, 18, 9, 30, 0};
        boxes_ = std::make_unique<MessageBoxCatcher>();
    }

    void cleanup() {
        // The program goes first, since its end is what clears the pointers and strings checked
        // next.
        program_.reset();
        QVERIFY(Form1 == nullptr && Form2 == nullptr && Form3 == nullptr);
        QVERIFY(SettingsPath.empty() && JournalFolder.empty() && OpenedDayPath.empty() &&
                SavedDayPath.empty());
        // Leaves the work folder before root_ deletes it, so that the process does not stand in a
        // folder that is gone. The box catcher is released last and so still covers the program's
        // end.
        QDir::setCurrent(QDir::tempPath());
        root_.reset();
        boxes_.reset();
    }

    void firstStart() {
        Start();
        QVERIFY(boxes_->Shown().isEmpty());
        // The first start creates the settings file, with the program folder as its one line.
        QCOMPARE(ReadBytes(Settings()), programFolder_.toUtf8() + "\r\n");
        QCOMPARE(Form1->Memo1->toPlainText(), kGreeting + '\n');
        // The greeting has 12 characters and its break is one more, so the cursor stands at 13, on
        // the empty row below, ready for typing.
        QCOMPARE(Form1->Memo1->textCursor().position(), kGreeting.size() + 1);
        QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
        QVERIFY(!Form1->Memo1->textCursor().hasSelection());
        // The user's short date as the system formats it (its own tests check the formats).
        const QString date = QString::fromStdU16String(platform::ShortDate({2026, 12, 18}));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Tavro for Windows98 - ") + date);
        // The plain C locale's short date is glibc's numeric %x (tst_unit1_c_locale runs so).
        if (qEnvironmentVariable("LC_ALL") == QLatin1String("C"))
            QCOMPARE(Form1->windowTitle(), QStringLiteral("Tavro for Windows98 - 12/18/26"));
        // The page's file name is made of two digits each for year, month and day: 18 December
        // 2026 gives 261218.
        QCOMPARE(QString::fromStdString(OpenedDayPath), ProgramFile("261218.txt"));
        QCOMPARE(QString::fromStdString(JournalFolder), programFolder_);
        // Nothing but the settings file is written, not even at the end.
        Stop();
        QCOMPARE(QDir(programFolder_).entryList(QDir::Files), QStringList({"tavro.ini"}));
    }

    void dialogsAreCreatedHiddenAndBelongToTheMainWindow() {
        Start();
        QVERIFY(Form2 != nullptr && Form3 != nullptr);
        QVERIFY(!Form2->isVisible() && !Form3->isVisible());
        QCOMPARE(Form2->parentWidget(), Form1);
        QCOMPARE(Form3->parentWidget(), Form1);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Tavro"));
        // Compares the title given to the window system with the widget's own, which shows that
        // nothing was appended to it on the way.
        QCOMPARE(Form1->windowHandle()->title(), Form1->windowTitle());
    }

    void greetingGreetsTheDay_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("greeting");
        // Month and day are written without a leading zero, unlike in the file name.
        QTest::newRow("5 January") << 1 << 5 << QStringLiteral("今日は1月5日です。");
        QTest::newRow("25 December") << 12 << 25 << QStringLiteral("今日は12月25日です。");
    }

    void greetingGreetsTheDay() {
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, greeting);
        clock_ = platform::LocalDateTime{2000, month, day, 0, 0, 0};
        Start();
        // Lines() leaves out the empty row after the last break, which toPlainText() shows as a
        // final line feed.
        QCOMPARE(Form1->Memo1->Lines(), QStringList({greeting}));
    }

    void emptyDayFileShowsNoGreeting() {
        // A file that exists but is empty counts as the day's page. The greeting is for a day
        // without a file.
        WriteBytes(ProgramFile("261218.txt"), QByteArray());
        Start();
        QCOMPARE(Form1->Memo1->toPlainText(), QString());
    }

    void dayFileIsLoadedLineByLine() {
        WriteBytes(ProgramFile("261218.txt"), "朝\r\n\r\n夜\r\n");
        Start();
        QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("朝\n\n夜\n"));
        // Five is the end of the text: two characters and three breaks. The cursor is put after a
        // loaded page just as after the greeting.
        QCOMPARE(Form1->Memo1->textCursor().position(), 5);
    }

    void savingTheGreetingPageThenRestarting() {
        Start();
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(boxes_->Shown().isEmpty());
        // The text area ends with an empty row, but the file gets one CR LF, not two: a last row
        // without text is not written.
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), kGreeting.toUtf8() + "\r\n");
        QCOMPARE(Form1->Memo1->toPlainText(), kGreeting + '\n');  // untouched by Save
        QCOMPARE(QString::fromStdString(SavedDayPath), ProgramFile("261218.txt"));
        Stop();
        Start();
        // The second start finds the saved page and shows it as it is; a greeting added again
        // would make the text longer.
        QCOMPARE(Form1->Memo1->toPlainText(), kGreeting + '\n');
    }

    void saveWritesTheDisplayedRows_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("written");
        // A break ends a row, and an empty row after the last break is not written. So "A" and "A"
        // with a break give the same file, a second break adds one empty line, and a break alone
        // gives a single empty line.
        QTest::newRow("nothing") << QString() << QByteArray();
        QTest::newRow("A") << "A" << QByteArray("A\r\n");
        QTest::newRow("A, break") << "A\n" << QByteArray("A\r\n");
        QTest::newRow("A, break, break") << "A\n\n" << QByteArray("A\r\n\r\n");
        QTest::newRow("A, break, B") << "A\nB" << QByteArray("A\r\nB\r\n");
        QTest::newRow("a break only") << "\n" << QByteArray("\r\n");
        QTest::newRow("Japanese") << QStringLiteral("日記") << QStringLiteral("日記\r\n").toUtf8();
    }

    void saveWritesTheDisplayedRows() {
        QFETCH(QString, content);
        QFETCH(QByteArray, written);
        Start();
        Form1->Memo1->setPlainText(content);
        // Calls the slot itself, so the result does not depend on focus or on the mouse.
        Form1->Button1Click();
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), written);
    }

    void wrappedParagraphIsSavedAsItsRows() {
        Start();
        // Words just over half the row wide: each row holds one word and the space after it.
        const QFontMetrics metrics(Form1->Memo1->font());
        // The word grows while one more letter stays under seven tenths of the row. With a row of
        // 480 pixels and letters of 10, the limit is 336 and the word stops at 33 letters, 330
        // pixels: one fits with its space, two need 660 and cannot share a row.
        const int rowWidth = Form1->Memo1->viewport()->width();
        QString word;
        while (metrics.horizontalAdvance(word + 'm') < rowWidth * 7 / 10)
            word += 'm';
        Form1->Memo1->clear();
        Form1->Memo1->setFocus();
        QTest::keyClicks(Form1->Memo1, word + ' ' + word + ' ' + word);
        // Still a single paragraph, so the line ends found in the file below can come only from
        // wrapping.
        QCOMPARE(Form1->Memo1->document()->blockCount(), 1);
        Form1->Button1Click();
        const QByteArray w = word.toUtf8();
        // The space at which a row wraps stays at the end of that row in the file.
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), w + " \r\n" + w + " \r\n" + w + "\r\n");
        Stop();
        Start();
        // The wrapping has become permanent: what was one paragraph is read back as a paragraph
        // for each saved row.
        QCOMPARE(Form1->Memo1->document()->blockCount(), 4);  // three lines and the empty row
    }

    void saveAfterMidnightGoesToTheNewDay() {
        clock_ = platform::LocalDateTime{2026, 12, 18, 23, 59, 59};
        WriteBytes(ProgramFile("261218.txt"), "昨日\r\n");
        Start();
        const QString caption = Form1->windowTitle();
        // Two seconds later by the clock, but in the next day. Save takes the file name from the
        // time of saving, while the caption and OpenedDayPath stay as start-up set them.
        clock_ = platform::LocalDateTime{2026, 12, 19, 0, 0, 1};
        Form1->Memo1->AppendLine(QStringLiteral("続き"));
        Form1->Button1Click();
        // The new day's file receives the whole page, including the line loaded from the day
        // before, and the old file is left as it was.
        QCOMPARE(ReadBytes(ProgramFile("261219.txt")), QStringLiteral("昨日\r\n続き\r\n").toUtf8());
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), QStringLiteral("昨日\r\n").toUtf8());
        QCOMPARE(Form1->windowTitle(), caption);
        QCOMPARE(QString::fromStdString(OpenedDayPath), ProgramFile("261218.txt"));
        QCOMPARE(QString::fromStdString(SavedDayPath), ProgramFile("261219.txt"));
    }

    void everySaveReadsTheSettingsAgain() {
        Start();
        const QString other = root_->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        // Several lines: the last one names the journal folder.
        WriteBytes(Settings(), programFolder_.toUtf8() + "\r\n" + other.toUtf8() + "\r\n");
        // The settings file was changed behind the running program's back, so the page can reach
        // the other folder only if Save reads the file again.
        Form1->Button1Click();
        QCOMPARE(ReadBytes(other + "/261218.txt"), kGreeting.toUtf8() + "\r\n");
        QVERIFY(!QFile::exists(ProgramFile("261218.txt")));
        QCOMPARE(QString::fromStdString(JournalFolder), other);

        // Deleted while running: recreated holding the program folder, and the page goes there.
        QVERIFY(QFile::remove(Settings()));
        // JournalFolder still names the other folder at this point. The page going to the program
        // folder shows that the recreated settings replace the remembered value.
        Form1->Button1Click();
        QVERIFY(boxes_->Shown().isEmpty());
        QCOMPARE(ReadBytes(Settings()), programFolder_.toUtf8() + "\r\n");
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), kGreeting.toUtf8() + "\r\n");
    }

    void missingJournalFolderThenCreated() {
        const QString missing = root_->filePath(QStringLiteral("missing"));
        // The save-location dialog opens at the first line; the last one is the journal.
        WriteBytes(Settings(), programFolder_.toUtf8() + "\r\n" + missing.toUtf8() + "\r\n");
        // A journal folder that does not exist is no failure when loading: the day simply has no
        // page yet, and the greeting appears. The failure comes with the first Save.
        Start();
        QVERIFY(boxes_->Shown().isEmpty());
        QCOMPARE(Form1->Memo1->Lines(), QStringList({kGreeting}));

        Form1->Memo1->AppendLine(QStringLiteral("二行目"));
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(boxes_->Texts(), QStringList({QStringLiteral("不正なファイル名です.")}));
        // Save does not create the missing folder. SavedDayPath is set all the same, so it names
        // the file last tried, not one that is known to exist.
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(QString::fromStdString(SavedDayPath), missing + "/261218.txt");
        // The window carries on, its text untouched, and the next Save works once the
        // folder is there.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(Form1->Memo1->Lines(), QStringList({kGreeting, QStringLiteral("二行目")}));
        QVERIFY(QDir().mkpath(missing));
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // The count still includes the box from the failed Save; staying at one means that the
        // second Save reported nothing.
        QCOMPARE(boxes_->Shown().size(), 1);
        QCOMPARE(ReadBytes(missing + "/261218.txt"),
                 QStringLiteral("今日は12月18日です。\r\n二行目\r\n").toUtf8());
    }

    void failureReportedAtStartUpBeforeAnyWindow() {
        // A folder where the settings file should be: it cannot be read or replaced.
        QVERIFY(QDir().mkpath(Settings()));
        // Built without Start, so that the box and the hidden window can be checked before
        // anything is shown. The program then moves into program_, where cleanup finds it.
        auto program = std::make_unique<TavroProgram>(Context());
        QCOMPARE(boxes_->Texts(),
                 QStringList({QStringLiteral("ファイルへのアクセスが拒否されました.")}));
        QVERIFY(!Form1->isVisible());
        QVERIFY(Form2 != nullptr && Form3 != nullptr);  // start-up went on
        program_ = std::move(program);
        program_->ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QVERIFY(Form1->windowTitle().startsWith(QStringLiteral("Tavro for Windows98 - ")));
        // The fixed part of the caption is 22 characters long, so a longer title means that the
        // date was added in spite of the failure.
        QVERIFY(Form1->windowTitle().size() > 22);
        // With the settings unreadable neither a page nor a greeting is shown, and the paths that
        // depend on them stay empty.
        QCOMPARE(Form1->Memo1->toPlainText(), QString());
        QVERIFY(JournalFolder.empty() && OpenedDayPath.empty());
        Form1->Button1Click();
        // Save meets the same obstacle again and reports it with the same text as start-up did.
        QCOMPARE(boxes_->Shown().size(), 2);
        QCOMPARE(boxes_->Shown().last().text, boxes_->Shown().first().text);
    }

    void readOnlyProgramFolder() {
        // Binding the folder onto itself turns it into a mount of its own, which can then be made
        // read-only without touching the rest of the file system. The mount is gone when the
        // child's namespace ends.
        RunInsideMountNamespace(
            "mount --bind program program && "
            "mount -o remount,bind,ro program program",
            "readOnlyProgramFolderInside");
    }

    void readOnlyProgramFolderInside() {
        if (!InsideMountNamespace("readOnlyProgramFolderInside"))
            QSKIP("runs only inside readOnlyProgramFolder's mount namespace");
        // init has made this child a temporary folder of its own, which is writable. The read-only
        // one belongs to the parent test and is found from the folder the child was started in.
        programFolder_ = startFolder_ + QStringLiteral("/program");
        QVERIFY(!QFile::exists(Settings()));
        QFile probe(ProgramFile("probe"));
        // Makes sure that the mount does its work; in a writable folder the failures expected
        // below would not come.
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the program folder is writable");

        program_ = std::make_unique<TavroProgram>(Context());
        QCOMPARE(boxes_->Texts(),
                 QStringList({QStringLiteral("ファイルへのアクセスが拒否されました.")}));
        program_->ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QVERIFY(Form1->windowTitle().startsWith(QStringLiteral("Tavro for Windows98 - ")));
        QCOMPARE(Form1->Memo1->toPlainText(), QString());
        for (int save = 0; save < 2; ++save)
            Form1->Button1Click();
        // One box from start-up and one from each of the two Saves: a failure is reported each
        // time, not just the first.
        QCOMPARE(boxes_->Shown().size(), 3);
        QCOMPARE(boxes_->Shown()[2].text, boxes_->Shown()[0].text);
        QCOMPARE(QDir(programFolder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A Save that fails part way (the journal's disk is full), then one after space was freed.
    void fullDisk() {
        // A file system of 64 KB in memory fills up after a few blocks and leaves the real disk
        // alone.
        RunInsideMountNamespace("mkdir -p journal && mount -t tmpfs -o size=64k tmpfs journal",
                                "fullDiskInside");
    }

    void fullDiskInside() {
        if (!InsideMountNamespace("fullDiskInside"))
            QSKIP("runs only inside fullDisk's mount namespace");
        const QString journal = startFolder_ + QStringLiteral("/journal");
        // The settings lie in the child's own program folder and only the journal is on the small
        // disk, so reading the settings still works once that disk is full.
        WriteBytes(Settings(), journal.toUtf8() + "\r\n");
        Start();
        Form1->Button1Click();
        QCOMPARE(ReadBytes(journal + "/261218.txt"), kGreeting.toUtf8() + "\r\n");

        QFile filler(journal + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers what it is given, so write alone may succeed on a full disk. Flushing
        // after each block brings the error out at the block that no longer fits.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        Form1->Memo1->AppendLine(QStringLiteral("書き足した行"));
        Form1->Button1Click();
        // 28 is ENOSPC on Linux, no space left on the device; the box carries the system's error
        // number.
        QCOMPARE(boxes_->Texts(), QStringList({QStringLiteral("I/O エラー (28)")}));
        // The failed Save must not cost the line that was already in the file.
        QVERIFY(ReadBytes(journal + "/261218.txt").startsWith(kGreeting.toUtf8()));

        QVERIFY(QFile::remove(journal + "/filler"));
        Form1->Button1Click();
        // No new box since the failed Save, so the text kept in the window could be written as
        // soon as there was room.
        QCOMPARE(boxes_->Shown().size(), 1);
        QCOMPARE(ReadBytes(journal + "/261218.txt"),
                 (kGreeting + "\r\n" + QStringLiteral("書き足した行") + "\r\n").toUtf8());
    }

    void keysInTheMainWindow() {
        Start();
        TMemo* memo = Form1->Memo1;
        TButton* button = Form1->Button1;
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(memo, Qt::Key_Escape);
        // One break was there from the greeting, Return and the keypad's Enter add one each, and
        // Escape adds nothing: three in all.
        QCOMPARE(memo->toPlainText(), kGreeting + "\n\n\n");
        QVERIFY(!QFile::exists(ProgramFile("261218.txt")));  // Enter pressed no button

        // Tab moves the focus on instead of typing a tab into the page.
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Escape);
        QVERIFY(!QFile::exists(ProgramFile("261218.txt")));
        QVERIFY(Form1->isVisible());
        QTest::keyClick(button, Qt::Key_Return);
        // Return presses the focused button. The file has the greeting and two empty lines; the
        // fourth row, empty and last, is not written.
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), kGreeting.toUtf8() + "\r\n\r\n\r\n");

        // The line goes into the empty last row, so x follows the two empty lines directly.
        memo->AppendLine(QStringLiteral("x"));
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")), kGreeting.toUtf8() + "\r\n\r\n\r\nx\r\n");

        // From the button an arrow key leads to the page as well, and Backtab on the page goes
        // round to the button, as there are just these two stops.
        QTest::keyClick(button, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), memo);
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), memo);
        QVERIFY(memo->toPlainText().endsWith(QStringLiteral("x\n")));  // no tab typed
    }

    void menus() {
        Start();
        QStringList captions;
        for (QAction* menu : Form1->MainMenu1->actions()) {
            captions << menu->text();
            for (QAction* item : menu->menu()->actions()) {
                captions << item->text();
                // The letters after & open the menus by keyboard, but no command has a shortcut
                // that would work without its menu.
                QVERIFY(item->shortcut().isEmpty());
            }
        }
        QCOMPARE(captions, QStringList({"ファイル(&F)", "終了(&Q)", "編集(&E)", "保存場所(&S)",
                                        "ヘルプ(&H)", "バージョン情報(&A)"}));
    }

    // Qt's own captions come from its Japanese translation, whatever the locale (the tests run
    // in C.UTF-8): the menu a right click opens on either text box.
    void textBoxContextMenusAreJapanese_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("page") << QStringLiteral("page");
        QTest::newRow("About text") << QStringLiteral("about");
    }

    void textBoxContextMenusAreJapanese() {
        QFETCH(QString, box);
        Start();
        if (box == "about") {
            // Shown with show() and not through its menu command, whose exec() would hold up the
            // test until the dialog closed.
            Form2->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form2));
        }
        TMemo* memo = box == "page" ? Form1->Memo1 : Form2->Memo1;
        // The event is sent straight to the viewport, as a right click would arrive there. The
        // menu is then open as the active popup, and the test can read it without choosing
        // anything.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                                memo->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(memo->viewport(), &click);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QStringList captions;
        for (QAction* item : menu->actions())
            if (!item->isSeparator())
                captions << item->text();
        menu->close();
        Form2->hide();
        const QString shown = captions.join(QLatin1Char('|'));
        // Looks for each caption inside the joined text, because an item's text may also carry its
        // mnemonic and its shortcut.
        for (const char* caption :
             {"元に戻す", "やり直す", "切り取り", "コピー", "貼り付け", "削除", "すべてを選択"})
            QVERIFY2(shown.contains(QString::fromUtf8(caption)), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("Undo")), qPrintable(shown));
    }

    void aboutAndSaveLocationShowModallyOverTheMainWindow() {
        Start();
        for (QAction* item : {Form1->About1, Form1->N1}) {
            QDialog* dialog = item == Form1->About1 ? static_cast<QDialog*>(Form2) : Form3;
            bool sawModal = false;
            // Set before the command is triggered, because the dialog's exec() runs its own event
            // loop, in which this timer fires. It records what it sees and closes the dialog, and
            // so lets exec() return.
            QTimer::singleShot(50, dialog, [&] {
                sawModal = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
                dialog->close();
            });
            // Returns before the dialog opens, since menu commands are queued. The event loop that
            // QTRY_VERIFY2 runs is what delivers the command.
            item->trigger();
            QTRY_VERIFY2(sawModal, qPrintable(dialog->windowTitle()));
            QVERIFY(!dialog->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(Form1));
        }
    }

    // While the About dialog is up the main window takes no input: neither its menu commands
    // nor its Save button through assistive technology do anything.
    void mainWindowCommandsDoNothingWhileADialogIsUp() {
        Start();
        QAccessibleActionInterface* save =
            QAccessible::queryAccessibleInterface(Form1->Button1)->actionInterface();
        QVERIFY(save != nullptr);
        bool tried = false;
        bool nothingHappened = false;
        QTimer::singleShot(50, Form2, [&] {
            // The three triggers are only queued here. The wait that follows delivers them while
            // the dialog is still modal; without it they would arrive after it had closed and take
            // effect.
            Form1->N1->trigger();
            Form1->About1->trigger();
            Form1->Exit1->trigger();
            save->doAction(QAccessibleActionInterface::pressAction());
            QTest::qWait(300);
            tried = true;
            // Each part answers one command: the save-location dialog did not open, the main
            // window did not close, and the About dialog is still the modal one.
            nothingHappened = !Form3->isVisible() && Form1->isVisible() &&
                              QApplication::activeModalWidget() == Form2;
            Form2->close();
        });
        Form1->About1->trigger();
        QTRY_VERIFY(tried);
        QVERIFY(nothingHappened);
        QVERIFY(!QFile::exists(ProgramFile("261218.txt")));
        QVERIFY(Form1->isVisible());

        // The same press works once the dialog is gone, which shows that the dialog was what held
        // it back before, not a button that never reacts.
        save->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(QFile::exists(ProgramFile("261218.txt")));
    }

    // A screen reader names the page and tells what it is for; only it asks for hiragana.
    void pageIsNamedAndDescribed() {
        Start();
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(Form1->Memo1);
        QCOMPARE(page->role(), QAccessible::EditableText);
        QCOMPARE(page->text(QAccessible::Name), QStringLiteral("今日のページ"));
        QVERIFY(!page->text(QAccessible::Description).isEmpty());
        QCOMPARE(Form1->Memo1->GetImeMode(), TMemo::ImeMode::Hira);
        // The About dialog has not been shown in this test, so its controls are requested before
        // its Memo1 is used.
        Form2->EnsureControls();
        QCOMPARE(Form2->Memo1->GetImeMode(), TMemo::ImeMode::DontCare);
    }

    void exitEndsTheRunWithoutWriting() {
        program_ = std::make_unique<TavroProgram>(Context());
        // Fires in the message loop that Run starts, so the window is built but not shown when
        // this is set up. The line is added to have unsaved text at the moment of leaving.
        QTimer::singleShot(0, Form1, [] {
            Form1->Memo1->AppendLine(QStringLiteral("保存しない"));
            Form1->Exit1->trigger();
        });
        QCOMPARE(program_->Run(), 0);
        // Exit neither saves nor asks: the typed line is dropped and Run still returns 0.
        QVERIFY(!QFile::exists(ProgramFile("261218.txt")));
    }

    void pagesInShiftJisOrUtf8_data() {
        QTest::addColumn<testsupport::ShiftJisPage>("page");
        for (const testsupport::ShiftJisPage& page : testsupport::ShiftJisPages())
            QTest::newRow(page.name) << page;
    }

    // What the text area shows of each page, and that a Save of it unchanged writes it back as
    // it was (its last line ended by CR LF).
    void pagesInShiftJisOrUtf8() {
        QFETCH(testsupport::ShiftJisPage, page);
        WriteBytes(ProgramFile("261218.txt"), page.bytes);
        Start();
        QCOMPARE(Form1->Memo1->toPlainText(), page.shown);
        // Empties the file between loading and saving. What is found afterwards must come from the
        // program's memory, and neither an untouched file nor a second look at the old bytes can
        // pass the test.
        WriteBytes(ProgramFile("261218.txt"), QByteArray());
        Form1->Button1Click();
        // A page may end with CR LF as two single bytes or as two 16-bit units, low byte first;
        // the explicit length 4 keeps the zero bytes in the literal. A page with neither ending
        // gains a plain CR LF: "A" would come back as "A", CR, LF.
        const bool ended =
            page.bytes.endsWith("\r\n") || page.bytes.endsWith(QByteArray("\r\0\n\0", 4));
        const QByteArray expected = ended ? page.bytes : page.bytes + "\r\n";
        QCOMPARE(ReadBytes(ProgramFile("261218.txt")).toHex(' '), expected.toHex(' '));
    }

    // Typed text goes into the page in Shift-JIS; a character Shift-JIS cannot hold makes the
    // next Save write the whole page in UTF-8, which the next start reads as UTF-8.
    void shiftJisPageKeepsItsCodePage() {
        const QString file = ProgramFile("261218.txt");
        WriteBytes(file, testsupport::kShiftJisProse);
        Start();
        Form1->Memo1->moveCursor(QTextCursor::End);
        Form1->Memo1->setFocus();
        Commit(Form1->Memo1, QStringLiteral("夜は雪ｶﾞ"));
        Form1->Button1Click();
        // Compared as hex so that a difference can be read in the message. The full-width
        // characters take two bytes each and the two half-width ones at the end take one each, B6
        // and DE.
        QCOMPARE(ReadBytes(file).toHex(' '),
                 (testsupport::kShiftJisProse + "\x96\xe9\x82\xcd\x90\xe1\xb6\xde\r\n").toHex(' '));

        // Shift-JIS has no code for this character. It is added at the end, yet the lines loaded
        // from the old file change to UTF-8 with it, so the file never mixes two encodings.
        Commit(Form1->Memo1, QString::fromUtf16(u"\U0001F600"));
        Form1->Button1Click();
        const QString text = testsupport::kProseText + QStringLiteral("記号：≒と纊\n夜は雪ｶﾞ") +
                             QString::fromUtf16(u"\U0001F600");
        // replace() changes the string it is called on, hence the copy: text is needed unchanged
        // for the comparison after the restart.
        QCOMPARE(ReadBytes(file), QString(text).replace("\n", "\r\n").toUtf8() + "\r\n");
        Stop();
        Start();
        QCOMPARE(Form1->Memo1->toPlainText(), text + '\n');
    }

    // An old Shift-JIS note, a line typed at its top, Save, restart: both lines read back; then
    // a character Shift-JIS cannot hold: the whole page in UTF-8, which reads back too.
    void typedLineSurvivesSaveAndRestart() {
        const QString file = ProgramFile("261218.txt");
        WriteBytes(file, QByteArray("\x89\x4a\x82\xcc\x82\xbf\x90\xb0\x82\xea"));  // 雨のち晴れ
        // The first pass adds a line that Shift-JIS can hold, the second a yen sign that it
        // cannot. Each pass starts from the file the one before it left, so both encodings are
        // written and read back.
        for (const QString& typed : {QStringLiteral("すこし寒い"), QStringLiteral("¥")}) {
            Start();
            // Taken before typing: this is what must still follow the new line after the restart.
            const QString shown = Form1->Memo1->toPlainText();
            Form1->Memo1->moveCursor(QTextCursor::Start);
            Form1->Memo1->setFocus();
            Commit(Form1->Memo1, typed + '\n');
            Form1->Button1Click();
            Stop();
            Start();
            QCOMPARE(Form1->Memo1->toPlainText(), typed + '\n' + shown);
            Stop();
        }
        // Each line was typed at the top, so the file lists them with the latest first. The
        // original note, which had no line end, has been given one.
        QCOMPARE(ReadBytes(file), QStringLiteral("¥\r\nすこし寒い\r\n雨のち晴れ\r\n").toUtf8());
    }

    // Every byte but CR (0x1A included), broken UTF-8 and Shift-JIS text come back as they
    // were; only a lone LF, shown as a break, comes back as CR LF, and a final run of 0x1A,
    // the end-of-file mark of old editors, is left out.
    void pageBytesSurviveLoadAndSave() {
        QByteArray page;
        QByteArray line;
        // The 255 byte values without CR make 21 lines of 12 bytes, and the last three go into a
        // line of their own below. Short lines matter: a row that wrapped would be saved as two.
        for (int b = 0; b < 256; ++b) {
            if (b == '\r')
                continue;
            line += static_cast<char>(b);
            if (line.size() == 12) {
                page += line + "\r\n";
                line.clear();
            }
        }
        page += line + "\r\n";
        // Sequences that UTF-8 forbids: a lead byte without its continuation, one cut short of
        // three bytes and one of four, an encoded surrogate, an overlong form, and two bytes that
        // never occur.
        page += "\xC3\x28 \xE2\x82 \xF0\x90\x80 \xED\xA0\x80 \xC0\xAF \xFF\xFE\r\n";
        page += "\x93\xFA\x8B\x4C\x82\xA0\x95\x5C\r\n";  // Shift-JIS 日記あ表
        page += "\xE2\x80\xA8|\xE2\x80\xA9|\xEF\xB7\x90|\xEF\xBB\xBF\r\n";  // breaks, BOM
        page += "\xEF\xBF\xBD\xED\xB2\x80\r\n";  // a real U+FFFD beside an encoded surrogate
        // Runs of 0x1A inside the page are content and must stay: one filling a line, one before
        // text, one before a line end. The literal is split because the a and f of the next word
        // would otherwise be read as more hex digits.
        page +=
            "\x1A\r\n\x1A\x1A\x1A"
            "after a run\r\nbefore a run\x1A\x1A\r\n";
        // A lone LF directly before a CR LF: it is shown as two breaks and comes back as two CR
        // LF.
        page += "end\n\r\n";
        // Just this final run counts as an end-of-file mark. It is not part of page, so the
        // expected bytes are without it.
        WriteBytes(ProgramFile("261218.txt"), page + "\x1A\x1A");
        Start();
        QVERIFY(
            Form1->Memo1->toPlainText().contains(QStringLiteral("\x1A\x1A\x1A"
                                                                "after a run")));
        QVERIFY(!Form1->Memo1->toPlainText().endsWith(u'\x1A'));
        Form1->Button1Click();
        QByteArray expected;
        for (qsizetype i = 0; i < page.size(); ++i) {
            // Puts a CR before an LF that has none, and changes nothing else. The LF among the 255
            // byte values above is covered by this too.
            if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r'))
                expected += '\r';
            expected += page[i];
        }
        const QByteArray saved = ReadBytes(ProgramFile("261218.txt"));
        QCOMPARE(saved.toHex(' '), expected.toHex(' '));
    }

    // A binary page with 0x1A bytes all through it comes back whole after an unchanged Save.
    // Its lines are short and hold no TAB, so that no row wraps; it holds no CR or lone LF.
    void binaryPageSurvivesUnchangedSave() {
        QByteArray page;
        // A fixed start value gives the same bytes in each run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 32 bits by definition.
        quint32 state = 2026;
        while (page.size() < 256 * 1024) {
            for (int i = 0; i < 8; ++i) {
                state = state * 1103515245 + 12345;
                // Takes bits 16 to 23, as the low bits of such a generator repeat after a short
                // cycle.
                char byte = char(state >> 16);
                // CR and LF would change the line structure and a TAB could make a row wrap.
                // Turning them into 0x1A also raises the number of those bytes, to about 4 in 256.
                if (byte == '\r' || byte == '\n' || byte == '\t')
                    byte = 0x1A;
                page += byte;
            }
            // Lines of 8 bytes and their CR LF add 10 at a time, so the page ends at 262150 bytes,
            // the first multiple of 10 past 256 KB.
            page += "\r\n";
        }
        // Checks the test's own data: of the 209720 generated bytes some 3300 are expected to be
        // 0x1A, spread over the page.
        QVERIFY(page.count('\x1A') > 2000);
        WriteBytes(ProgramFile("261218.txt"), page);
        Start();
        Form1->Button1Click();
        const QByteArray saved = ReadBytes(ProgramFile("261218.txt"));
        QCOMPARE(saved.size(), page.size());
        // The contents are compared as one condition, so a failure prints a sentence and not a
        // quarter of a megabyte of bytes.
        QVERIFY2(saved == page, "the saved page differs from the loaded one");
    }
};

// Creates an ordinary QApplication, so main's display check and the plugin path handling of
// TavroApplication take no part in these tests.
QTEST_MAIN(Unit1Test)
#include "tst_unit1.moc"
