#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "toolkit/TMemo.h"

namespace {

enum class Path { CtrlV, ShiftInsert, MenuPaste, Drop };

// What the clipboard or the drag holds: no data at all (an empty clipboard on X11), or text.
std::unique_ptr<QMimeData> Data(const QString* text) {
    auto data = std::make_unique<QMimeData>();
    if (text != nullptr)
        data->setText(*text);
    return data;
}

// A drag of data from elsewhere dropped on the box's text; true if the box took it.
bool Drop(TMemo* memo, const QMimeData* data) {
    QWidget* target = memo->viewport();
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// The context menu's 貼り付け: the menu is built while the clipboard holds text, and its owner
// leaves the clipboard empty before the user picks the item.
void MenuPaste(TMemo* memo, const QString* text) {
    const QString offered = QStringLiteral("menu");
    QGuiApplication::clipboard()->setMimeData(Data(&offered).release());
    std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
    QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
    QVERIFY(paste != nullptr);
    QVERIFY(paste->isEnabled());
    QGuiApplication::clipboard()->setMimeData(Data(text).release());
    paste->trigger();
}

}  // namespace

class TMemoPasteTest : public QObject {
    Q_OBJECT
  private slots:
    void pastes_data();
    void pastes();
};

void TMemoPasteTest::pastes_data() {
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("expected");
    const struct {
        const char* name;
        Path path;
    } paths[] = {{"Ctrl+V", Path::CtrlV},
                 {"Shift+Insert", Path::ShiftInsert},
                 {"menu paste", Path::MenuPaste},
                 {"drop", Path::Drop}};
    for (const auto& path : paths) {
        QTest::addRow("%s, no data", path.name) << path.path << true << QStringLiteral("今日");
        // The guard must not refuse real text.
        QTest::addRow("%s, text", path.name) << path.path << false << QStringLiteral("今日abc");
    }
}

// Each way into the box inserts nothing from data of no format, and inserts text as before.
void TMemoPasteTest::pastes() {
    QFETCH(Path, path);
    QFETCH(bool, empty);
    QFETCH(QString, expected);
    const QString text = QStringLiteral("abc");
    const QString* offered = empty ? nullptr : &text;

    QWidget top;
    auto* memo = new TMemo(TMemo::ScrollBars::None, &top);
    memo->Place(QRect(0, 0, 200, 100));
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    memo->setFocus();
    memo->setPlainText(QStringLiteral("今日"));
    memo->moveCursor(QTextCursor::End);

    switch (path) {
        case Path::CtrlV:
        case Path::ShiftInsert:
            QGuiApplication::clipboard()->setMimeData(Data(offered).release());
            if (path == Path::CtrlV)
                QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            else
                QTest::keyClick(memo, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Path::MenuPaste:
            MenuPaste(memo, offered);
            break;
        case Path::Drop: {
            // A drop lands at the point dropped on: put the text there at the end instead.
            memo->setPlainText(QString());
            const auto data = Data(offered);
            QCOMPARE(Drop(memo, data.get()), !empty);
            memo->moveCursor(QTextCursor::Start);
            memo->insertPlainText(QStringLiteral("今日"));
            break;
        }
    }
    QCOMPARE(memo->toPlainText(), expected);
}

QTEST_MAIN(TMemoPasteTest)
#include "tst_tmemo_paste.moc"
