/*
 * Runs a TDirectoryListBox over a small tree of real folders and checks its rows, indents, pixels,
 * opening, sorting and accessibility. Every test gets a fresh tree, list and form from init, and
 * cleanup takes them down in reverse order. A row asked for by mouse or keyboard goes from the
 * list's OpenRowAsked signal to the form, which opens it and reports a failure, while a failing
 * OpenFolder called by a test throws straight into it. Opening a folder also moves the working
 * folder of the whole process, so tests share that state and start by setting the folder they
 * need.
 */
#include <sys/stat.h>

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "forms/SaveLocationForm.h"
#include "platform/IoFailure.h"
#include "platform/Process.h"
#include "tests/support/qt/FolderRows.h"
#include "tests/support/qt/MessageBoxCatcher.h"
#include "tests/support/qt/TemporaryFolders.h"
#include "toolkit/FailureReport.h"
#include "toolkit/TDirectoryListBox.h"
#include "toolkit/TransparentPicture.h"

namespace {

// A fixed drive list holding just the root, given to the list, the drive selector and the form
// alike, so the drives of the machine running the tests play no part in the results.
std::vector<platform::Drive> RootOnly() {
    return {platform::Drive{"/", platform::DriveKind::Fixed, {}, {}}};
}

// The point is in viewport coordinates, as visualItemRect gives them, so mouse events using it
// must be sent to list.viewport() and not to the list itself.
QPoint RowCentre(const TDirectoryListBox& list, int row) {
    return list.visualItemRect(list.item(row)).center();
}

// The list as the save-location dialog drives it: a row the user asks for is opened by
// forms::SaveLocationForm, which reports its failures as the program does.
class FormOfTheList : public forms::SaveLocationView {
  public:
    explicit FormOfTheList(TDirectoryListBox& list)
        : list_(list),
          drives_(
              RootOnly,
              [](std::string_view bytes) {
                  // The length is passed along because a string_view need not end in a NUL.
                  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdU16String();
              }),
          form_(*this, platform::ProgramContext{"", {}, RootOnly}, "", list.Model(), drives_) {
        // The list is also the context object, so the connection lasts as long as the list does
        // and not as long as this form. The lambda uses this form, so no row may be asked for once
        // the form is gone.
        QObject::connect(&list, &TDirectoryListBox::OpenRowAsked, &list,
                         [this](int row) { form_.OpenRow(row); });
    }

    // The leading :: selects the free function. Without it the name would find this member again
    // and the call would recurse without end.
    void ReportFailure(const IoFailure& failure) override { ::ReportFailure(failure); }
    // The form was given list.Model() to work on, so after a change the list only has to show the
    // rows of its own model again.
    void ShowFolderRows() override { list_.ShowModelRows(); }
    void ShowDrive() override {}
    void CloseDialog() override {}

  private:
    TDirectoryListBox& list_;
    // Must stay declared before form_: members are initialised in order of declaration, and form_
    // takes drives_ in its constructor.
    forms::DriveSelector drives_;
    forms::SaveLocationForm form_;
};

}  // namespace

// Qt Test runs init and cleanup around each test function, and for a data-driven one around each
// row of its table. Tests may therefore add or remove folders freely without affecting the next
// one.
class TDirectoryListBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void buildsPathAndSubfolderRows();
    void indentsBelowTheRoot();
    void drawsPicturesAtTheIndentAndTextAfterThem();
    void opensFolders_data();
    void opensFolders();
    void failedOpenKeepsFolderRowsAndWorkingFolder();
    void doubleClickAndEnterOpenWhileClickAndArrowsSelect();
    void rereadsRowsOnlyWhenTheFolderChanges();
    void firstDisplayBuildsRowsOfTheWorkingFolder();
    void folderOpenedWhileHiddenIsReadAtOnce();
    void sortsNamesWithoutRegardToCase();
    void showsNamesUnitForUnit_data();
    void showsNamesUnitForUnit();
    void accessibleRowsTellTheirKindAndOpenWhenPressed();

  private:
    // Builds an absolute path in UTF-8 without resolving anything: ".." or a trailing slash in the
    // argument stays in the result, which some tests rely on to spell a folder differently.
    std::string Path(const QString& relative) const {
        return (base_ + QLatin1Char('/') + relative).toStdString();
    }

    std::unique_ptr<TemporaryFolders> folders_;
    QString base_;  // canonical, as the system reports folders
    std::unique_ptr<TDirectoryListBox> list_;
    std::unique_ptr<FormOfTheList> form_;
};

void TDirectoryListBoxTest::init() {
    // The names are chosen for the tests: Beta sorts differently with and without regard to case,
    // .hidden must not be listed, and "why?" contains a wildcard character although it is a real
    // folder.
    folders_ = std::make_unique<TemporaryFolders>(std::initializer_list<const char*>{
        "tree/alpha/deep", "tree/Beta", "tree/gamma", "tree/.hidden", "odd/why?"});
    QVERIFY(folders_->IsValid());
    base_ = folders_->Base();
    // Opening for writing is enough to create the file, which stays empty. It must not appear
    // among the rows, and one case of opensFolders opens it by path.
    QFile notes(base_ + "/tree/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    list_ = std::make_unique<TDirectoryListBox>(RootOnly, nullptr);
    // The height decides how many rows the drawing test can compare, and the width how much of
    // each row's text is in view there.
    list_->resize(281, 161);
    form_ = std::make_unique<FormOfTheList>(*list_);
}

void TDirectoryListBoxTest::cleanup() {
    // The form refers to the list and its model, so it goes before the list. The folders go last,
    // after everything that was showing them.
    form_.reset();
    list_.reset();
    folders_.reset();
}

void TDirectoryListBoxTest::buildsPathAndSubfolderRows() {
    list_->OpenFolder(Path("tree"));

    // "/" and the names down to the base, then tree as the current row; no hidden folder and
    // no file; Beta between alpha and gamma whatever the case.
    std::vector<std::string> expected = {"/"};
    // The base begins with a slash, so a plain split would give an empty first name. The root is
    // already in the expected rows as "/".
    for (const QString& name : base_.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        expected.push_back(name.toStdString());
    expected.push_back("tree");
    // Taken before the subfolders are appended, so it is the index of tree, the last name of the
    // path.
    const int current = static_cast<int>(expected.size()) - 1;
    for (const char* name : {"alpha", "Beta", "gamma"})
        expected.push_back(name);
    QCOMPARE(Names(*list_), expected);

    const std::string folder = Path("tree");
    // For a base of /tmp/x the folder /tmp/x/tree has 3 separators and its row is number 3. That
    // row is indented 4 * 3 + 2 = 14 and the subfolders 4 * (3 + 1) + 2 = 18.
    const int separators = static_cast<int>(std::count(folder.begin(), folder.end(), '/'));
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
        const FolderRow& row = list_->Rows()[static_cast<std::size_t>(i)];
        const FolderRowKind kind = i < current    ? FolderRowKind::Path
                                   : i == current ? FolderRowKind::Current
                                                  : FolderRowKind::Subfolder;
        QCOMPARE(row.kind, kind);
        QCOMPARE(list_->RowIndent(i), i <= current ? 4 * i + 2 : 4 * (separators + 1) + 2);
        QCOMPARE(list_->RowText(i), QString::fromStdString(row.name));
    }
    // Subfolders stand 4 pixels right of the current row.
    QCOMPARE(list_->RowIndent(current + 1), list_->RowIndent(current) + 4);
    QCOMPARE(list_->SelectedRow(), current);
}

void TDirectoryListBoxTest::indentsBelowTheRoot() {
    list_->OpenFolder("/");
    QCOMPARE(list_->CurrentFolder(), std::string("/"));
    // Needs at least one visible folder directly under the root of the machine.
    QVERIFY(list_->Rows().size() > 1);
    QCOMPARE(list_->Rows()[0].kind, FolderRowKind::Current);
    QCOMPARE(list_->RowIndent(0), 2);
    QCOMPARE(list_->Rows()[1].kind, FolderRowKind::Subfolder);
    // The subfolder indent counts the slashes in the path, and "/" has one although its row is
    // number 0: 4 * (1 + 1) + 2 = 10. Below the root the step from the current row is 4 instead of
    // 8.
    QCOMPARE(list_->RowIndent(1), 10);  // 8 pixels right of the root
}

void TDirectoryListBoxTest::drawsPicturesAtTheIndentAndTextAfterThem() {
    list_->OpenFolder(Path("tree"));
    list_->show();
    QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
    // Both images are brought to the same format so that they compare pixel by pixel. Widget
    // coordinates are used as image coordinates below, which holds for a device pixel ratio of 1.
    const QImage shot = list_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPixmap open = TransparentPicture(":/pictures/OPENFOLDER");
    const QPixmap current = TransparentPicture(":/pictures/CURRENTFOLDER");
    const QPixmap closed = TransparentPicture(":/pictures/CLOSEDFOLDER");
    QCOMPARE(open.size(), QSize(16, 15));

    // The division drops a row cut off at the bottom edge, whose picture could not be compared
    // whole.
    const int rows = std::min<int>(static_cast<int>(list_->Rows().size()),
                                   list_->viewport()->height() / TDirectoryListBox::kRowHeight);
    for (int i = 0; i < rows; ++i) {
        const QRect rect = list_->visualItemRect(list_->item(i));
        QCOMPARE(rect.height(), TDirectoryListBox::kRowHeight);
        // Read from each row at its far right, beyond indent, picture and text, so that the
        // selected row is compared with its own background colour.
        const QColor background = shot.pixelColor(shot.width() - 1, rect.top());
        const FolderRowKind kind = list_->Rows()[static_cast<std::size_t>(i)].kind;
        const QPixmap& picture = kind == FolderRowKind::Path      ? open
                                 : kind == FolderRowKind::Current ? current
                                                                  : closed;
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(background);
        // The painter is a temporary and ends with this statement, so the image is finished before
        // it is compared.
        QPainter(&expected).drawPixmap(0, 0, picture);
        const int indent = list_->RowIndent(i);
        // (16 - 15) / 2 is 0 in integer arithmetic, so the 15 pixel high picture begins on the top
        // line of the row.
        const QImage drawn = shot.copy(indent, rect.top() + (16 - 15) / 2, 16, 15);
        QVERIFY2(drawn == expected, qPrintable(QStringLiteral("picture of row %1").arg(i)));
        // The transparent corner shows the row's background.
        QCOMPARE(drawn.pixelColor(0, 14), background);

        // Nothing between the picture and the text; the text begins 4 pixels after it.
        bool gapClear = true;
        // With an indent of 14 the picture takes columns 14 to 29, the gap 30 to 33, and text is
        // looked for in 34 to 53. One differing pixel is enough, as a letter may leave its first
        // column blank.
        bool textDrawn = false;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = indent + 16; x < indent + 20; ++x)
                gapClear = gapClear && shot.pixelColor(x, y) == background;
            for (int x = indent + 20; x < std::min(shot.width(), indent + 40); ++x)
                textDrawn = textDrawn || shot.pixelColor(x, y) != background;
        }
        QVERIFY2(gapClear, qPrintable(QStringLiteral("gap of row %1").arg(i)));
        QVERIFY2(textDrawn, qPrintable(QStringLiteral("text of row %1").arg(i)));
    }
}

// Qt Test calls this before init, when base_ is not yet that of the test to come. The table
// therefore holds paths relative to the base, or "@" where the text needs an absolute path, and
// opensFolders fills in the base.
void TDirectoryListBoxTest::opensFolders_data() {
    QTest::addColumn<QString>("start");     // under the base
    QTest::addColumn<QString>("rowName");   // the row to open, or empty
    QTest::addColumn<QString>("text");      // else the text to open
    QTest::addColumn<QString>("expected");  // under the base; "/" for the root

    QTest::newRow("subfolder row") << "tree"
                                   << "Beta"
                                   << ""
                                   << "tree/Beta";
    QTest::newRow("path row") << "tree/alpha/deep"
                              << "tree"
                              << ""
                              << "tree";
    QTest::newRow("row 0") << "tree"
                           << "/"
                           << ""
                           << "/";
    QTest::newRow("current row") << "tree"
                                 << "tree"
                                 << ""
                                 << "tree";
    // With both columns empty the test calls OpenFolder with an empty string, which must leave the
    // list where it is.
    QTest::newRow("empty text") << "tree"
                                << ""
                                << ""
                                << "tree";
    // Relative texts start from the folder opened first, which is by then also the working folder.
    QTest::newRow("relative") << "tree"
                              << ""
                              << "alpha/deep"
                              << "tree/alpha/deep";
    QTest::newRow("parent") << "tree/alpha"
                            << ""
                            << ".."
                            << "tree";
    // The expected path has no slash at its end, so the list must drop the one in the text.
    QTest::newRow("trailing slash") << "odd"
                                    << ""
                                    << "@/tree/gamma/"
                                    << "tree/gamma";
    // A path to a file opens the folder that contains it.
    QTest::newRow("file") << "odd"
                          << ""
                          << "@/tree/notes.txt"
                          << "tree";
    // No folder has this name, so the last part counts as a pattern and the folder before it is
    // opened. The next case has a wildcard character too, but there the folder exists and is
    // itself opened.
    QTest::newRow("wildcard") << "odd"
                              << ""
                              << "@/tree/*.txt"
                              << "tree";
    QTest::newRow("folder named with ?") << "tree"
                                         << ""
                                         << "@/odd/why?"
                                         << "odd/why?";
}

void TDirectoryListBoxTest::opensFolders() {
    QFETCH(QString, start);
    QFETCH(QString, rowName);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    list_->OpenFolder(Path(start));
    if (!rowName.isEmpty()) {
        // Row 0 is a valid answer, being the root; a name that is not listed gives -1.
        const int row = RowNamed(*list_, rowName.toStdString());
        QVERIFY(row >= 0);
        list_->OpenRow(row);
    } else {
        list_->OpenFolder(QString(text).replace(QLatin1Char('@'), base_).toStdString());
    }
    // The root cannot go through Path, which would put it below the base.
    const std::string folder = expected == "/" ? "/" : Path(expected);
    QCOMPARE(list_->CurrentFolder(), folder);
    QCOMPARE(platform::WorkingFolder(), folder);
    const int current = list_->SelectedRow();
    QVERIFY(current >= 0);
    QCOMPARE(list_->Rows()[static_cast<std::size_t>(current)].kind, FolderRowKind::Current);
}

void TDirectoryListBoxTest::failedOpenKeepsFolderRowsAndWorkingFolder() {
    list_->OpenFolder(Path("tree"));
    const std::vector<std::string> rows = Names(*list_);
    // Called directly, the failure arrives here as an exception. The double click further down
    // takes the way through the form, which turns the same kind of failure into a message box.
    QVERIFY_THROWS_EXCEPTION(IoFailure, list_->OpenFolder(Path("missing")));
    QCOMPARE(list_->CurrentFolder(), Path("tree"));
    QCOMPARE(Names(*list_), rows);
    QCOMPARE(platform::WorkingFolder(), Path("tree"));

    // A row whose folder went away meanwhile: one report, and the list stays.
    list_->show();
    QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
    // rmdir removes only empty folders, so it has to be one without subfolders; alpha would not
    // do.
    QVERIFY(QDir(base_).rmdir("tree/gamma"));
    // Set up before the double click, because the report appears while the click is still being
    // handled.
    MessageBoxCatcher catcher;
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       RowCentre(*list_, RowNamed(*list_, "gamma")));
    QCOMPARE(catcher.Shown().size(), 1);
    QCOMPARE(list_->CurrentFolder(), Path("tree"));
    // The saved names still include gamma: a failed open does not reread the current folder
    // either.
    QCOMPARE(Names(*list_), rows);
    QCOMPARE(platform::WorkingFolder(), Path("tree"));
}

void TDirectoryListBoxTest::doubleClickAndEnterOpenWhileClickAndArrowsSelect() {
    list_->OpenFolder(Path("tree"));
    list_->show();
    // Waits for the window to be active and not merely exposed, since the list gets keyboard focus
    // only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(list_.get()));
    list_->setFocus();

    const int alpha = RowNamed(*list_, "alpha");
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, RowCentre(*list_, alpha));
    QCOMPARE(list_->SelectedRow(), alpha);
    QTest::keyClick(list_.get(), Qt::Key_Down);
    // The row after alpha is Beta, which the Return key opens next.
    QCOMPARE(list_->SelectedRow(), alpha + 1);
    QCOMPARE(list_->CurrentFolder(), Path("tree"));

    QTest::keyClick(list_.get(), Qt::Key_Return);
    QCOMPARE(list_->CurrentFolder(), Path("tree/Beta"));

    // Looked up again because opening Beta replaced the rows; tree is now a path row above the
    // current one.
    const int tree = RowNamed(*list_, "tree");
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, RowCentre(*list_, tree));
    QCOMPARE(list_->CurrentFolder(), Path("tree"));
    QCOMPARE(platform::WorkingFolder(), Path("tree"));
}

void TDirectoryListBoxTest::rereadsRowsOnlyWhenTheFolderChanges() {
    list_->OpenFolder(Path("tree"));
    list_->show();
    QVERIFY(QDir(base_).mkdir("tree/delta"));
    list_->hide();
    list_->show();
    // The same folder under other spellings changes nothing either.
    list_->OpenFolder(Path("tree"));
    // "." is the working folder, which opening tree has set to tree.
    list_->OpenFolder(".");
    list_->OpenFolder(Path("tree/alpha/.."));
    list_->OpenRow(RowNamed(*list_, "tree"));
    QCOMPARE(RowNamed(*list_, "delta"), -1);

    // Going to another folder and back is what makes the list read tree again and find delta.
    list_->OpenFolder(Path("tree/alpha"));
    list_->OpenFolder(Path("tree"));
    QVERIFY(RowNamed(*list_, "delta") > 0);
}

void TDirectoryListBoxTest::firstDisplayBuildsRowsOfTheWorkingFolder() {
    platform::ChangeWorkingFolder(Path("tree/alpha"));
    // Unlike OpenFolder, this takes over the folder without reading it; the rows wait for the
    // first show.
    list_->StandAtWorkingFolder();
    QCOMPARE(list_->CurrentFolder(), Path("tree/alpha"));
    // Nothing has read the folder yet, so a subfolder made now is listed at the first display.
    QVERIFY(QDir(base_).mkdir("tree/alpha/late"));
    list_->show();
    QVERIFY(RowNamed(*list_, "deep") > 0);
    QVERIFY(RowNamed(*list_, "late") > 0);
    QCOMPARE(list_->Rows()[static_cast<std::size_t>(list_->SelectedRow())].name,
             std::string("alpha"));
}

void TDirectoryListBoxTest::folderOpenedWhileHiddenIsReadAtOnce() {
    // The dialog opens its start folder at start-up, hidden: its rows are read then.
    list_->OpenFolder(Path("tree"));
    QCOMPARE(list_->CurrentFolder(), Path("tree"));
    QVERIFY(QDir(base_).mkdir("tree/late"));
    list_->show();
    // Absent because the rows were read before the folder was made, and the first show does not
    // read them again.
    QCOMPARE(RowNamed(*list_, "late"), -1);
    QCOMPARE(list_->Rows()[static_cast<std::size_t>(list_->SelectedRow())].name,
             std::string("tree"));
}

void TDirectoryListBoxTest::accessibleRowsTellTheirKindAndOpenWhenPressed() {
    list_->OpenFolder(Path("tree"));
    list_->show();
    QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_.get());
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), list_->count());
    QStringList rows;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(list->indexOfChild(row), i);
        rows << row->text(QAccessible::Name) + " " + row->text(QAccessible::Description);
    }
    const QString above = QFileInfo(base_).fileName();
    QCOMPARE(rows.first(), QStringLiteral("/ 上位のフォルダー"));
    // The rows above the base depend on where the temporary folder lies, so the comparison starts
    // at the base's own row.
    QCOMPARE(rows.mid(rows.indexOf(above + " 上位のフォルダー")),
             QStringList({above + " 上位のフォルダー", "tree 現在のフォルダー",
                          "alpha サブフォルダー", "Beta サブフォルダー", "gamma サブフォルダー"}));

    // Focusing a row selects it, as a click does; pressing it opens it, as a double click does.
    const int alpha = RowNamed(*list_, "alpha");
    QAccessibleActionInterface* alphaActions = list->child(alpha)->actionInterface();
    QVERIFY(alphaActions != nullptr);
    alphaActions->doAction(QAccessibleActionInterface::setFocusAction());
    QCOMPARE(list_->SelectedRow(), alpha);
    QVERIFY(list->child(alpha)->state().selected);
    QCOMPARE(list_->CurrentFolder(), Path("tree"));

    // Nothing while a modal window blocks the list's window.
    {
        // Lives only in this block. Its destruction lifts the blocking, and the same press that
        // did nothing here opens the folder afterwards.
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        alphaActions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(list_->CurrentFolder(), Path("tree"));
    }
    alphaActions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list_->CurrentFolder(), Path("tree/alpha"));
    QCOMPARE(list->childCount(), list_->count());
    // The index still fits: alpha was the first row after tree, and as the current folder it again
    // comes directly after tree, now a path row. The row itself is asked for anew, as the rows
    // have been rebuilt.
    QCOMPARE(list->child(alpha)->text(QAccessible::Description),
             QStringLiteral("現在のフォルダー"));
}

// The order of each locale is platform's (its own tests try several); the list shows it.
void TDirectoryListBoxTest::sortsNamesWithoutRegardToCase() {
    // Made in mixed order, with names that a plain byte comparison would sort as Beta, Delta, Zeta
    // and only then the lower-case ones.
    for (const char* name : {"gamma", "Zeta", "beta2", "delta", "Beta", "Delta", "alpha"})
        QVERIFY(QDir(base_).mkpath(QStringLiteral("sort/") + QString::fromUtf8(name)));
    list_->OpenFolder(Path("sort"));
    std::vector<std::string> names = Names(*list_);
    // Removes the path rows and the current row, leaving the subfolders alone.
    names.erase(names.begin(), names.begin() + RowNamed(*list_, "sort") + 1);
    // Names that differ only in case keep their byte order.
    QCOMPARE(names, (std::vector<std::string>{"alpha", "Beta", "beta2", "Delta", "delta", "gamma",
                                              "Zeta"}));
}

void TDirectoryListBoxTest::showsNamesUnitForUnit_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Qt's own UTF-8 decoding drops a leading U+FEFF as a byte order mark; here it must stay. The
    // x can follow the escape directly only because it is not a hexadecimal digit.
    QTest::newRow("leading U+FEFF") << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
    // A leading U+FFFE can be taken for a byte order mark of swapped UTF-16, which would turn the
    // bytes of the following characters around.
    QTest::newRow("leading U+FFFE")
        << QByteArray("\xEF\xBF\xBE\xE7\x81\xAB\xE6\xB0\xB4") << QStringLiteral("\uFFFE火水");
    // A byte that cannot be decoded is shown as the unit 0xDC00 plus its value, so 0x80 becomes
    // 0xDC80.
    QTest::newRow("undecodable byte")
        << QByteArray("a\x80") << QStringLiteral("a") + QChar(char16_t(0xDC80));
}

// What the system's code page makes of a name is shown as it is, whatever its first character.
void TDirectoryListBoxTest::showsNamesUnitForUnit() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const std::string folder = Path("odd") + "/" + name.toStdString();
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);  // the bytes, not what Qt would make of them
    list_->OpenFolder(Path("odd"));
    // Searched by the bytes of the name, so finding the row does not depend on how the name is
    // displayed.
    const int row = RowNamed(*list_, name.toStdString());
    QVERIFY(row > 0);
    QCOMPARE(list_->RowText(row), shown);
    // The item's own text is checked as well as RowText, so that both carry the same units.
    QCOMPARE(list_->item(row)->text(), shown);
}

// The test class is defined in this source file, so the moc output has to be included after it;
// without that its meta-object would be undefined at link time.
QTEST_MAIN(TDirectoryListBoxTest)
#include "tst_tdirectorylistbox.moc"
