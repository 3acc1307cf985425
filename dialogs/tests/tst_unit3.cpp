/*
 * Runs the save-location dialog against a temporary folder tree and checks three results together:
 * the rows and folder it shows, the folder the process works in, and the exact bytes of the
 * settings file. A test usually writes settings, calls Create, calls Open and then works the
 * controls with clicks and keys. That order matters, because the dialog reads its start folder
 * while it is being constructed, so settings written later no longer affect where it starts. The
 * working folder belongs to the whole process and moves with the dialog's list, so init puts it
 * back to a known place before each test. Failures appear as message boxes, which a
 * MessageBoxCatcher collects so that their number and text can be compared.
 */
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/Unit3.h"
#include "platform/Process.h"
#include "storage/JournalStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/FolderRows.h"
#include "tests/support/qt/MessageBoxCatcher.h"
#include "tests/support/qt/TemporaryFolders.h"

namespace {

// One click only selects the row, while a double click opens its folder. The rectangle is in
// viewport coordinates, so the events go to the viewport and not to the list itself, and the row
// has to be scrolled into view for the click to land on it.
void ClickRow(TDirectoryListBox& list, const std::string& name, bool twice) {
    const QPoint centre = list.visualItemRect(list.item(RowNamed(list, name))).center();
    if (twice)
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
    else
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace

// Qt Test runs each private slot as a test, with init and cleanup around every data row; the
// helpers are plain private methods so that they are not run as tests. A failed QVERIFY inside a
// helper records the failure but returns from that helper only.
class Unit3Test : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void createsAtTheStartFolder_data();
    void createsAtTheStartFolder();
    void startFolderThatCannotBeListedIsRefusedAtStartUp();
    void rowsBuiltAtCreationAreShownAtTheFirstOpening_data();
    void rowsBuiltAtCreationAreShownAtTheFirstOpening();
    void removedWorkingFolderStillOpensTheStartFolder();
    void firstOpeningShowsTheWorkingFolderRows_data();
    void firstOpeningShowsTheWorkingFolderRows();
    void confirmWithoutAFolderWritesNothing();
    void enterAtTheFirstOpeningConfirmsTheCurrentFolder();
    void confirmWritesTheOpenedFolderNotTheClickedRow();
    void closeBoxWritesNothingAndKeepsTheState();
    void failedConfirmKeepsTheDialogOpen();
    void escapeAndStrayEnterDoNotClose();
    void switchesDrives();
    void relativeJournalFolderFollowsTheList();
    void labelNamesTheDriveSelectorAndTheFolderList();
    void confirmRefusesAFolderALineCannotCarry_data();
    void confirmRefusesAFolderALineCannotCarry();

  private:
    QString Path(const QString& relative) const { return base_ + QLatin1Char('/') + relative; }
    // UTF-8 bytes, the form in which the dialog and the platform functions give their folders, so
    // results can be compared directly.
    std::string PathBytes(const QString& relative) const { return Path(relative).toStdString(); }
    void WriteSettings(const QByteArray& content) const;  // "@" stands for the base folder
    QByteArray Settings() const;
    void Create();
    void Open();
    void StartInRemovedWorkingFolder();

    // Declared before form_, so even without cleanup the dialog would be destroyed before the
    // folders it stands in.
    std::unique_ptr<TemporaryFolders> folders_;
    QString base_;
    // Handed to the dialog by Create; a test that wants another settings file has to change it
    // before that call.
    std::string settingsPath_;
    platform::ProgramContext context_;
    std::unique_ptr<TForm3> form_;
    // Texts of the message boxes that came up during the last Create; later reports need a catcher
    // of the test's own.
    QStringList reports_;
};

// Builds a fresh tree, context and working folder, so that no test sees what an earlier one left
// behind.
void Unit3Test::init() {
    folders_ = std::make_unique<TemporaryFolders>(std::initializer_list<const char*>{
        "prog", "work", "start/one", "start/two", "tree/alpha", "tree/Beta", "tree/gamma",
        "tree/.hidden", "driveA/inner", "driveB/kept"});
    QVERIFY(folders_->IsValid());
    base_ = folders_->Base();
    settingsPath_ = PathBytes("prog/tavro.ini");
    const std::string base = base_.toStdString();
    // The drive list is made up, so the tests do not depend on the machine's mounts. The lambda
    // takes its own copy of the base path and can be called at any time.
    context_ =
        platform::ProgramContext{PathBytes("prog"), [] { return platform::LocalDateTime{}; },
                                 [base] {
                                     // The drives are nested on purpose: driveA and driveB lie
                                     // inside the first drive's mount point. A folder such as
                                     // driveA/inner is therefore under two mount points, and the
                                     // tests expect the deeper one, driveA, to be selected.
                                     return std::vector<platform::Drive>{
                                         {base, platform::DriveKind::Fixed, "Base", ""},
                                         {base + "/driveA", platform::DriveKind::Fixed, "A", ""},
                                         {base + "/driveB", platform::DriveKind::Removable, "", ""},
                                     };
                                 }};
    // Different from the program folder, so that a test can tell which of the two the dialog fell
    // back to.
    platform::ChangeWorkingFolder(PathBytes("work"));
    reports_.clear();
}

// The dialog goes first, while its folders still exist.
void Unit3Test::cleanup() {
    form_.reset();
    folders_.reset();
}

// Each "@" is replaced, so "@/start\r\n" becomes the base path followed by "/start\r\n". The file
// is opened without text translation, which keeps CR LF as given, and it is closed on return, so a
// following Create reads the full content.
void Unit3Test::WriteSettings(const QByteArray& content) const {
    QFile file(Path("prog/tavro.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(content).replace('@', base_.toUtf8()));
}

// The marker keeps a file that does not exist apart from an empty one, which lets a test prove
// that the dialog did not create it.
QByteArray Unit3Test::Settings() const {
    QFile file(Path("prog/tavro.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The catcher has to exist before the constructor runs: outside a showing the dialog reports a
// failure at once, so a start-up report comes up before the constructor returns.
void Unit3Test::Create() {
    MessageBoxCatcher catcher;
    form_ = std::make_unique<TForm3>(context_, settingsPath_, nullptr);
    reports_ = catcher.Texts();
}

// Serves for the first opening and for later ones. Waiting for activation matters because the
// focus checks and key clicks that follow depend on the window being active.
void Unit3Test::Open() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// The process stands in a folder that has been removed, as when the program is started from a
// folder deleted meanwhile.
void Unit3Test::StartInRemovedWorkingFolder() {
    // The folder is made, entered and only then removed; the process keeps standing in it although
    // it has no path any more. The last check makes sure of that state before the test builds on
    // it.
    QVERIFY(QDir(base_).mkdir("removed"));
    platform::ChangeWorkingFolder(PathBytes("removed"));
    QVERIFY(QDir(base_).rmdir("removed"));
    QVERIFY_THROWS_EXCEPTION(IoFailure, platform::WorkingFolder());
}

void Unit3Test::createsAtTheStartFolder_data() {
    // An empty optional means that no settings file is written at all, which is a different case
    // from a file whose first line is empty. An empty drive stands for the base drive.
    QTest::addColumn<std::optional<QByteArray>>("settings");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<int>("reports");

    QTest::newRow("first of several lines")
        << std::optional<QByteArray>("@/start\r\n@/tree\r\n") << "start"
        << "" << 0;
    // An empty first line leaves the list at the working folder without a report, and the second
    // line is not tried instead.
    QTest::newRow("empty first line") << std::optional<QByteArray>("\r\n@/start\r\n") << "work"
                                      << "" << 0;
    // Same folder as for the empty line, but this time with one report, since a folder was named
    // and could not be opened.
    QTest::newRow("missing start folder") << std::optional<QByteArray>("@/missing\r\n") << "work"
                                          << "" << 1;
    // Without a file the start is the program folder, not the working folder.
    QTest::newRow("no settings file") << std::optional<QByteArray>() << "prog"
                                      << "" << 0;
    // The folder comes back resolved, with no ".." left in it.
    QTest::newRow("relative start folder")
        << std::optional<QByteArray>("../start/two\r\n") << "start/two"
        << "" << 0;
    QTest::newRow("on another drive")
        << std::optional<QByteArray>("@/driveA/inner\r\n") << "driveA/inner"
        << "driveA" << 0;
}

void Unit3Test::createsAtTheStartFolder() {
    QFETCH(std::optional<QByteArray>, settings);
    QFETCH(QString, folder);
    QFETCH(QString, drive);
    QFETCH(int, reports);
    if (settings)
        WriteSettings(*settings);
    // Taken after the optional write, so it holds either the written bytes or the "<missing>"
    // marker.
    const QByteArray before = Settings();

    Create();
    QCOMPARE(reports_.size(), reports);
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), PathBytes(folder));
    // Opening a folder in the list also moves the process there.
    QCOMPARE(platform::WorkingFolder(), PathBytes(folder));
    QCOMPARE(form_->DriveComboBox1->Drive(),
             drive.isEmpty() ? base_.toStdString() : PathBytes(drive));
    QCOMPARE(Settings(), before);  // read, never created or changed
    QVERIFY(!form_->isVisible());

    // Confirming later writes the folder the list stands at.
    Open();
    form_->Button2->click();
    // The whole file is replaced by one line: "@/start\r\n@/tree\r\n" ends as the start folder
    // alone.
    QCOMPARE(Settings(), Path(folder).toUtf8() + "\r\n");
}

void Unit3Test::startFolderThatCannotBeListedIsRefusedAtStartUp() {
    // A folder that may be entered but not listed, for root too while its override is off.
    QVERIFY(QDir(base_).mkdir("locked"));
    const std::string locked = PathBytes("locked");
    // Mode 0311 has no read bit but keeps the execute bits, so the folder can be entered while
    // listing it fails.
    QCOMPARE(::chmod(locked.c_str(), 0311), 0);
    // Restores the mode when the test ends, also when a failed check returns early, so that the
    // tree can be listed and removed again.
    struct ModeBack {
        std::string path;
        ~ModeBack() { ::chmod(path.c_str(), 0755); }
    } modeBack{locked};
    WriteSettings("@/locked\r\n");
    // Has to be a named object, since the override stays off only as long as it lives.
    testsupport::WithoutPermissionOverride asAnyUser;

    Create();
    QCOMPARE(reports_, QStringList{QStringLiteral("ファイルへのアクセスが拒否されました.")});
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), PathBytes("work"));
    QCOMPARE(platform::WorkingFolder(), PathBytes("work"));
    // The refusal was reported at creation; neither opening nor confirming may repeat it, and
    // confirming writes the folder the list fell back to.
    MessageBoxCatcher catcher;
    Open();
    form_->Button2->click();
    QCOMPARE(catcher.Shown().size(), 0);
    QCOMPARE(Settings(), Path("work").toUtf8() + "\r\n");
}

void Unit3Test::rowsBuiltAtCreationAreShownAtTheFirstOpening_data() {
    QTest::addColumn<bool>("removeStartFolder");  // else a subfolder is made in it
    QTest::newRow("subfolder made meanwhile") << false;
    QTest::newRow("start folder removed meanwhile") << true;
}

// The disk is changed between Create and Open. The dialog must still show the rows it read at
// creation, without "three" in the one case and without a report in the other.
void Unit3Test::rowsBuiltAtCreationAreShownAtTheFirstOpening() {
    QFETCH(bool, removeStartFolder);
    WriteSettings("@/start\r\n");
    Create();
    QCOMPARE(reports_.size(), 0);
    if (removeStartFolder)
        QVERIFY(QDir(Path("start")).removeRecursively());
    else
        QVERIFY(QDir(base_).mkdir("start/three"));

    MessageBoxCatcher catcher;
    Open();
    const TDirectoryListBox& list = *form_->DirectoryListBox1;
    const std::vector<std::string> rows = Names(list);
    // Guards the iterator arithmetic below, which needs at least three rows.
    QVERIFY(rows.size() > 3);
    // The rows before these are the folders leading down to "start". Their number depends on where
    // the temporary tree lies, so only the tail is compared.
    QCOMPARE(std::vector<std::string>(rows.end() - 3, rows.end()),
             (std::vector<std::string>{"start", "one", "two"}));
    QCOMPARE(list.CurrentFolder(), PathBytes("start"));
    QCOMPARE(list.Rows()[static_cast<std::size_t>(list.SelectedRow())].name, std::string("start"));
    QCOMPARE(catcher.Shown().size(), 0);
}

// The start folder is absolute, so it can be opened although the process has no valid working
// folder.
void Unit3Test::removedWorkingFolderStillOpensTheStartFolder() {
    WriteSettings("@/start\r\n");
    StartInRemovedWorkingFolder();
    Create();
    QCOMPARE(reports_.size(), 0);
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), PathBytes("start"));
    QCOMPARE(platform::WorkingFolder(), PathBytes("start"));
    QCOMPARE(form_->DriveComboBox1->Drive(), base_.toStdString());
    Open();
    QVERIFY(RowNamed(*form_->DirectoryListBox1, "two") > 0);
    form_->Button2->click();
    QCOMPARE(Settings(), Path("start").toUtf8() + "\r\n");
}

void Unit3Test::firstOpeningShowsTheWorkingFolderRows_data() {
    QTest::addColumn<bool>("listable");
    QTest::newRow("listed") << true;
    QTest::newRow("cannot be listed") << false;
}

// The start folder cannot be opened, so the list stands at the working folder, whose rows
// nothing has read before the dialog is first shown.
void Unit3Test::firstOpeningShowsTheWorkingFolderRows() {
    QFETCH(bool, listable);
    QVERIFY(QDir(base_).mkpath("work/sub"));
    const std::string work = PathBytes("work");
    // Entered, but for root too while its override is off, not listed.
    if (!listable)
        QCOMPARE(::chmod(work.c_str(), 0311), 0);
    struct ModeBack {
        std::string path;
        ~ModeBack() { ::chmod(path.c_str(), 0755); }
    } modeBack{work};
    testsupport::WithoutPermissionOverride asAnyUser;
    WriteSettings("@/missing\r\n");
    Create();
    // This report is for the missing start folder; it is collected by Create and does not count
    // among those caught at the opening.
    QCOMPARE(reports_.size(), 1);
    // Unlike a start folder that opened, the fallback has put no rows in the widget yet, so the
    // rows checked below come from the showing.
    QCOMPARE(form_->DirectoryListBox1->count(), 0);

    MessageBoxCatcher catcher;
    form_->show();  // the report may take the activation
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const TDirectoryListBox& list = *form_->DirectoryListBox1;
    // The rows on the screen, not the list's model, which reads them whenever asked.
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << list.item(i)->text();
    QVERIFY(shown.size() > 2);
    // If listing fails, the path rows down to "work" are still shown and only the subfolder is
    // absent.
    QCOMPARE(shown.mid(shown.indexOf("work")),
             listable ? QStringList({"work", "sub"}) : QStringList({"work"}));
    QCOMPARE(list.currentRow(), static_cast<int>(shown.indexOf("work")));
    // Retried because a failure during the showing is queued and reported only when the event loop
    // runs again, which may be after the window is exposed.
    QTRY_COMPARE(catcher.Texts(),
                 listable ? QStringList()
                          : QStringList{QStringLiteral("ファイルへのアクセスが拒否されました.")});
    QVERIFY(form_->isVisible());
}

void Unit3Test::confirmWithoutAFolderWritesNothing() {
    // Neither the working folder nor the start folder can be opened: the list has no folder.
    WriteSettings("@/missing\r\n");
    StartInRemovedWorkingFolder();
    Create();
    QCOMPARE(reports_.size(), 1);
    // An empty string is how the list says that it has no folder.
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), std::string());
    Open();
    MessageBoxCatcher catcher;
    form_->Button2->click();
    QCOMPARE(catcher.Texts(), QStringList{QStringLiteral("不正なファイル名です.")});
    QVERIFY(form_->isVisible());
    QCOMPARE(Settings(), base_.toUtf8() + "/missing\r\n");

    // Picking a drive gives the list a folder again.
    form_->DriveComboBox1->setFocus();
    QTest::keyClick(form_->DriveComboBox1, Qt::Key_Down);
    // Read from the selector instead of assumed, since the test does not depend on which drive the
    // key reaches.
    const std::string drive = form_->DriveComboBox1->Drive();
    QVERIFY(!drive.empty());
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), drive);
    form_->Button2->click();
    QCOMPARE(Settings(), QByteArray::fromStdString(drive) + "\r\n");
}

void Unit3Test::enterAtTheFirstOpeningConfirmsTheCurrentFolder() {
    // The folder is written as the system reports it: no trailing "/", one line.
    WriteSettings("@/start/\r\n@/tree\r\n");
    Create();
    bool focusOnButton2 = false;
    // exec blocks until the dialog closes, so the steps are queued beforehand and run inside its
    // event loop.
    QTimer::singleShot(0, form_.get(), [&] {
        if (!QTest::qWaitForWindowActive(form_.get()))
            return;
        focusOnButton2 = QApplication::focusWidget() == form_->Button2;
        // The dialog itself swallows Return and has no default button, so the confirmation can
        // only come from the focused button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // Ends exec with a result other than Accepted, so a dialog that stays open fails the next
    // check.
    QTimer::singleShot(10000, form_.get(), [&] { form_->done(-1); });  // never hang
    QCOMPARE(form_->exec(), int(QDialog::Accepted));
    QVERIFY(focusOnButton2);
    QCOMPARE(Settings(), Path("start").toUtf8() + "\r\n");
    QVERIFY(!form_->isVisible());
}

void Unit3Test::confirmWritesTheOpenedFolderNotTheClickedRow() {
    WriteSettings("@/tree\r\n");
    Create();
    Open();
    ClickRow(*form_->DirectoryListBox1, "Beta", false);
    QCOMPARE(form_->DirectoryListBox1->SelectedRow(), RowNamed(*form_->DirectoryListBox1, "Beta"));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(Settings(), Path("tree").toUtf8() + "\r\n");
    QVERIFY(!form_->isVisible());
}

void Unit3Test::closeBoxWritesNothingAndKeepsTheState() {
    WriteSettings("@/tree\r\n");
    Create();
    Open();
    ClickRow(*form_->DirectoryListBox1, "alpha", true);
    // Moves the selection without opening anything, so the selected row and the list's folder
    // differ; both have to survive the closing.
    QTest::keyClick(form_->DirectoryListBox1, Qt::Key_Up);  // select a path row only
    const int selected = form_->DirectoryListBox1->SelectedRow();
    const std::vector<std::string> rows = Names(*form_->DirectoryListBox1);
    QCOMPARE(QApplication::focusWidget(), form_->DirectoryListBox1);

    // Moved away so that the position check after reopening shows that the dialog returns to its
    // designed place.
    form_->move(400, 300);
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    QCOMPARE(Settings(), Path("tree").toUtf8() + "\r\n");

    Open();
    QCOMPARE(form_->pos(), QPoint(192, 120));
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), PathBytes("tree/alpha"));
    QCOMPARE(Names(*form_->DirectoryListBox1), rows);
    QCOMPARE(form_->DirectoryListBox1->SelectedRow(), selected);
    QCOMPARE(form_->DriveComboBox1->Drive(), base_.toStdString());
    QCOMPARE(QApplication::focusWidget(), form_->DirectoryListBox1);
    form_->Button2->click();
    QCOMPARE(Settings(), Path("tree/alpha").toUtf8() + "\r\n");
}

void Unit3Test::failedConfirmKeepsTheDialogOpen() {
    // The settings file's folder is gone, so it cannot be written.
    settingsPath_ = PathBytes("gone/tavro.ini");
    Create();
    Open();
    const std::string folder = form_->DirectoryListBox1->CurrentFolder();
    MessageBoxCatcher catcher;
    form_->Button2->click();
    QCOMPARE(catcher.Shown().size(), 1);
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), folder);
    // The failed write must not create the absent folder either.
    QVERIFY(!QFile::exists(Path("gone")));
}

void Unit3Test::escapeAndStrayEnterDoNotClose() {
    WriteSettings("@/tree\r\n");
    Create();
    Open();
    // Tab order: Button2, the folder list, the drive selector.
    QCOMPARE(QApplication::focusWidget(), form_->Button2);
    // Escape is tried on each of the three controls in turn, since a control could handle the key
    // before it reaches the dialog.
    QTest::keyClick(form_->Button2, Qt::Key_Escape);
    QTest::keyClick(form_->Button2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->DirectoryListBox1);
    QTest::keyClick(form_->DirectoryListBox1, Qt::Key_Escape);
    QTest::keyClick(form_->DirectoryListBox1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->DriveComboBox1);
    QTest::keyClick(form_->DriveComboBox1, Qt::Key_Escape);
    QTest::keyClick(form_->DriveComboBox1, Qt::Key_Return);  // no default button
    QVERIFY(form_->isVisible());
    QCOMPARE(Settings(), Path("tree").toUtf8() + "\r\n");
    QCOMPARE(form_->DirectoryListBox1->CurrentFolder(), PathBytes("tree"));
}

void Unit3Test::switchesDrives() {
    WriteSettings("@/start\r\n");
    Create();
    Open();
    TDirectoryListBox& list = *form_->DirectoryListBox1;
    TDriveComboBox& selector = *form_->DriveComboBox1;
    QCOMPARE(selector.count(), 3);
    QCOMPARE(selector.currentIndex(), 0);
    MessageBoxCatcher catcher;
    // The list and the process must agree after each step; comparing only one would miss a switch
    // that moved them apart.
    const auto at = [&](const QString& folder) {
        return list.CurrentFolder() == PathBytes(folder) &&
               platform::WorkingFolder() == PathBytes(folder);
    };

    // The drive the list is on already: nothing changes.
    const std::vector<std::string> rows = Names(list);
    // Calls the handler with the index unchanged, as when the user picks the same drive again.
    form_->DriveComboBox1Change();
    QVERIFY(at("start"));
    QCOMPARE(Names(list), rows);

    selector.setFocus();
    QTest::keyClick(&selector, Qt::Key_Down);  // never visited: its mount point
    QVERIFY(at("driveA"));
    list.OpenRow(RowNamed(list, "inner"));
    QTest::keyClick(&selector, Qt::Key_Up);  // each drive keeps its folder
    QVERIFY(at("start"));
    QTest::keyClick(&selector, Qt::Key_Down);
    QVERIFY(at("driveA/inner"));
    QTest::keyClick(&selector, Qt::Key_Down);
    QVERIFY(at("driveB"));
    list.OpenRow(RowNamed(list, "kept"));
    QVERIFY(at("driveB/kept"));
    QTest::keyClick(&selector, Qt::Key_Up);
    QVERIFY(at("driveA/inner"));
    QCOMPARE(catcher.Shown().size(), 0);

    // The folder kept for driveB went away: one report, the list stays, the selector shows
    // the drive the user picked, and confirming writes the list's folder.
    QVERIFY(QDir(base_).rmdir("driveB/kept"));
    const std::vector<std::string> inner = Names(list);
    QTest::keyClick(&selector, Qt::Key_Down);
    // The same catcher was still empty a few steps earlier, so this one report belongs to the
    // failed switch.
    QCOMPARE(catcher.Shown().size(), 1);
    QVERIFY(at("driveA/inner"));
    QCOMPARE(Names(list), inner);
    QCOMPARE(selector.Drive(), PathBytes("driveB"));
    QCOMPARE(selector.currentIndex(), 2);
    form_->Button2->click();
    QCOMPARE(Settings(), Path("driveA/inner").toUtf8() + "\r\n");
}

// Shows that a relative journal folder is resolved from wherever the list last moved the process:
// "journal" with the list at tree/gamma puts the day file in tree/gamma/journal.
void Unit3Test::relativeJournalFolderFollowsTheList() {
    WriteSettings("@/tree\r\n");
    Create();
    Open();
    ClickRow(*form_->DirectoryListBox1, "gamma", true);
    QVERIFY(form_->close());  // not confirmed: the working folder follows all the same
    QVERIFY(QDir(base_).mkdir("tree/gamma/journal"));
    WriteSettings("journal\r\n");
    SaveDayFile(DayFilePath(ReadJournalFolder(settingsPath_, PathBytes("prog")), "991231"),
                {"page"});
    QVERIFY(QFile::exists(Path("tree/gamma/journal/991231.txt")));
}

// 保存場所 is the label of both controls for a screen reader, and the drive selector's buddy.
void Unit3Test::labelNamesTheDriveSelectorAndTheFolderList() {
    Create();
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form_->Label1);
    QStringList labelled;
    for (const auto& [control, relation] : label->relations(QAccessible::Labelled))
        labelled << control->text(QAccessible::Name);
    // Sorted because the order in which the relations are returned is not part of the check.
    labelled.sort();
    QCOMPARE(labelled, QStringList({"ドライブ", "フォルダー一覧"}));
    // A QLabel can have only one buddy, so the folder list's relation to the label has to come
    // from elsewhere.
    QCOMPARE(form_->Label1->buddy(), form_->DriveComboBox1);
    for (QWidget* control : {static_cast<QWidget*>(form_->DriveComboBox1),
                             static_cast<QWidget*>(form_->DirectoryListBox1)}) {
        const auto labels =
            QAccessible::queryAccessibleInterface(control)->relations(QAccessible::Label);
        // Exactly one, so that the drive selector is not given the label twice, once as buddy and
        // once through the added relation.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), form_->Label1);
    }
}

void Unit3Test::confirmRefusesAFolderALineCannotCarry_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("written");
    // A CR would end the line, so the folder read back would be another. An LF, and a 0x1A
    // (always followed by the line's CR LF, so never the end-of-file mark), are carried.
    QTest::newRow("CR") << QByteArray("a\rb") << false;
    QTest::newRow("LF") << QByteArray("a\nb") << true;
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the "b" would become part of the escape.
    QTest::newRow("0x1A") << QByteArray(
                                 "a\x1A"
                                 "b")
                          << true;
    QTest::newRow("0x1A last") << QByteArray("a\x1A") << true;
}

void Unit3Test::confirmRefusesAFolderALineCannotCarry() {
    QFETCH(QByteArray, name);
    QFETCH(bool, written);
    QVERIFY(QDir(Path("tree")).mkdir(QString::fromUtf8(name)));
    WriteSettings("@/tree\r\n");
    Create();
    Open();
    TDirectoryListBox& list = *form_->DirectoryListBox1;
    ClickRow(list, name.toStdString(), true);
    const std::string folder = PathBytes("tree") + "/" + name.toStdString();
    // Opening the folder works for each name; a refusal comes only at the confirmation.
    QCOMPARE(list.CurrentFolder(), folder);
    const std::vector<std::string> rows = Names(list);
    const int selected = list.SelectedRow();

    MessageBoxCatcher catcher;
    form_->Button2->click();
    if (written) {
        QCOMPARE(catcher.Shown().size(), 0);
        QVERIFY(!form_->isVisible());
        QCOMPARE(Settings(), QByteArray::fromStdString(folder) + "\r\n");
        // Both readers must return the very folder that was written, which shows that the line
        // survives the round trip.
        QCOMPARE(ReadJournalFolder(settingsPath_, PathBytes("prog")), folder);
        QCOMPARE(ReadStartFolder(settingsPath_, PathBytes("prog")), folder);
        return;
    }
    QCOMPARE(catcher.Texts(), QStringList{QStringLiteral("I/O エラー (123)")});
    QVERIFY(form_->isVisible());
    // A refused confirmation changes nothing: the old settings line, the list's folder, rows and
    // selection, and the working folder all stay.
    QCOMPARE(Settings(), Path("tree").toUtf8() + "\r\n");
    QCOMPARE(list.CurrentFolder(), folder);
    QCOMPARE(Names(list), rows);
    QCOMPARE(list.SelectedRow(), selected);
    QCOMPARE(platform::WorkingFolder(), folder);
}

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(Unit3Test)
#include "tst_unit3.moc"
