#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "dialogs/Unit2.h"
#include "toolkit/FormLook.h"

class Unit2Test : public QObject {
    Q_OBJECT
  private:
    QMainWindow* owner_ = nullptr;
    TForm2* dialog_ = nullptr;

    // Shows the dialog modally as the About command does, runs the steps while it is up, and
    // returns once it has closed; fails when the steps leave it open.
    bool RunWhileShown(const std::function<void()>& steps) {
        bool closed = false;
        QTimer::singleShot(0, dialog_, [&] {
            // The window is active before the widgets hear of it.
            if (QTest::qWaitFor([this] { return QApplication::activeWindow() == dialog_; }))
                steps();
            if (dialog_->isVisible()) {
                dialog_->Button1Click();  // end the modal showing anyway
                return;
            }
            closed = true;
        });
        dialog_->exec();
        return closed;
    }

    // The designed place, pulled left where the dialog would leave the offscreen screen (800
    // pixels wide).
    QPoint DesignedPlace() const {
        const QRect screen = dialog_->screen()->geometry();
        return QPoint(std::min(690, screen.right() + 1 - dialog_->frameGeometry().width()), 120);
    }

  private slots:
    void init() {
        owner_ = new QMainWindow;
        owner_->setFont(FormFont());
        owner_->show();
        QVERIFY(QTest::qWaitForWindowActive(owner_));
        dialog_ = new TForm2(owner_);
    }

    void cleanup() {
        delete owner_;  // takes the dialog with it
        owner_ = nullptr;
        dialog_ = nullptr;
    }

    void window() {
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(dialog_->size(), Scaled(QSize(300, 174)));
        QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
        // The controls are there by the first showing.
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        QCOMPARE(dialog_->size(), Scaled(QSize(300, 174)));
        QCOMPARE(dialog_->Button1->geometry(), Scaled(QRect(216, 136, 81, 33)));
        QCOMPARE(dialog_->Memo1->geometry(), Scaled(QRect(8, 0, 289, 129)));
        QCOMPARE(dialog_->Button1->text(), QStringLiteral("閉じる"));
        QVERIFY(!(dialog_->windowFlags() & Qt::WindowMinMaxButtonsHint));
    }

    // Sixteen lines, each a row of its own (nothing wraps, nothing is joined), and the empty
    // seventeenth row after them.
    void textRows() {
        const QStringList expected = {
            "Tavro for Windows98",
            "",
            "バージョン情報",
            "",
            "Tavro.exe Ver 1.1.0.0",
            "",
            QStringLiteral("\u3000このソフトはＱｔ\u3000６．４\u3000Ｗｉｄｇｅｔｓによって作"),
            "成されていま",
            "す。",
            QStringLiteral("\u3000まだ\u03B2テストバージョンですので原則として非公開"),
            "、転載禁止で",
            "す。",
            QStringLiteral("\u3000不具合やバグなどの情報は以下のアドレスまで報"),
            "告してください。",
            "",
            "E-Mail : tavro@example.org",
            "",
        };
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        QCOMPARE(dialog_->Memo1->DisplayedRows(), expected);
        QCOMPARE(dialog_->Memo1->document()->blockCount(), 17);
    }

    void firstShowing() {
        int position = -1;
        int scroll = -1;
        QWidget* focus = nullptr;
        QPoint place;
        bool blocked = false;
        QVERIFY(RunWhileShown([&] {
            focus = QApplication::focusWidget();
            position = dialog_->Memo1->textCursor().position();
            scroll = dialog_->Memo1->verticalScrollBar()->value();
            place = dialog_->pos();
            blocked = QApplication::activeModalWidget() == dialog_ &&
                      dialog_->windowModality() == Qt::ApplicationModal;
            dialog_->Button1Click();
        }));
        QCOMPARE(focus, dialog_->Button1);
        QCOMPARE(position, 0);
        QCOMPARE(scroll, 0);
        QCOMPARE(place, DesignedPlace());
        QVERIFY(blocked);
        QVERIFY(!dialog_->isVisible());
        QVERIFY(dialog_->Memo1->verticalScrollBar()->isVisible() ||
                dialog_->Memo1->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
    }

    // Enter and Space on the focused button close the dialog; Escape never does, and Enter in
    // the text box is a line break.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void keys() {
        QFETCH(int, key);
        dialog_->EnsureControls();
        const QString before = dialog_->Memo1->toPlainText();
        bool stayedOpen = false;
        QWidget* afterTab = nullptr;
        QWidget* afterBacktab = nullptr;
        QWidget* afterRight = nullptr;
        QVERIFY(RunWhileShown([&] {
            QTest::keyClick(dialog_->Button1, Qt::Key_Escape);
            QTest::keyClick(dialog_->Button1, Qt::Key_Tab);
            afterTab = QApplication::focusWidget();
            QTest::keyClick(dialog_->Memo1, Qt::Key_Escape);
            QTest::keyClick(dialog_->Memo1, Qt::Key_Return);
            QTest::keyClick(dialog_->Memo1, Qt::Key_Enter, Qt::KeypadModifier);
            stayedOpen = dialog_->isVisible();
            QTest::keyClick(dialog_->Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
            afterBacktab = QApplication::focusWidget();
            QTest::keyClick(dialog_->Button1, Qt::Key_Right);
            afterRight = QApplication::focusWidget();
            QTest::keyClick(dialog_->Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::keyClick(dialog_->Button1, Qt::Key(key));
        }));
        QVERIFY(stayedOpen);
        QCOMPARE(afterTab, dialog_->Memo1);
        QCOMPARE(afterBacktab, dialog_->Button1);
        QCOMPARE(afterRight, dialog_->Memo1);
        QCOMPARE(dialog_->Memo1->toPlainText(), "\n\n" + before);
    }

    // Closed by the close box: hidden, not destroyed; edits, caret, scroll position and the
    // focus are all there at the next showing, which opens at the designed place again.
    void editsLastForTheRun() {
        QPointer<TForm2> alive = dialog_;
        int scroll = -1;
        QVERIFY(RunWhileShown([&] {
            dialog_->Memo1->setFocus();
            dialog_->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog_->Memo1, QStringLiteral("typed"));
            scroll = dialog_->Memo1->verticalScrollBar()->value();
            dialog_->move(10, 10);
            dialog_->close();
        }));
        QVERIFY(alive);
        QVERIFY(scroll > 0);  // the end of the text is below the first ten rows
        QWidget* focus = nullptr;
        int scrollAgain = -1;
        QPoint place;
        QVERIFY(RunWhileShown([&] {
            focus = QApplication::focusWidget();
            scrollAgain = dialog_->Memo1->verticalScrollBar()->value();
            place = dialog_->pos();
            dialog_->close();
        }));
        QCOMPARE(focus, dialog_->Memo1);
        QCOMPARE(scrollAgain, scroll);
        QCOMPARE(place, DesignedPlace());
        QVERIFY(dialog_->Memo1->toPlainText().endsWith(QStringLiteral("tavro@example.org\ntyped")));
        QCOMPARE(dialog_->Memo1->textCursor().position(),
                 static_cast<int>(dialog_->Memo1->toPlainText().size()));
    }
};

QTEST_MAIN(Unit2Test)
#include "tst_unit2.moc"
