#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "toolkit/TButton.h"

// A window with a line edit and two buttons, as a main window or as a dialog, since Qt
// treats Enter differently in the two.
struct Window {
    explicit Window(bool dialog) {
        if (dialog) {
            top = new QDialog;
            body = top;
        } else {
            auto* main = new QMainWindow;
            body = new QWidget(main);
            main->setCentralWidget(body);
            top = main;
        }
        auto* layout = new QVBoxLayout(body);
        edit = new QLineEdit(body);
        first = new TButton(QStringLiteral("保存"), body);
        second = new TButton(QStringLiteral("閉じる"), body);
        layout->addWidget(edit);
        layout->addWidget(first);
        layout->addWidget(second);
        top->show();
        top->activateWindow();
    }
    ~Window() { delete top; }
    QWidget* top;
    QWidget* body;
    QLineEdit* edit;
    TButton* first;
    TButton* second;
};

class TButtonTest : public QObject {
    Q_OBJECT
  private slots:
    void keys_data() {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("main window") << false;
        QTest::newRow("dialog") << true;
    }

    void keys() {
        QFETCH(bool, dialog);
        Window window(dialog);
        QVERIFY(QTest::qWaitForWindowActive(window.top));
        QSignalSpy firstClicks(window.first, &QPushButton::clicked);
        QSignalSpy secondClicks(window.second, &QPushButton::clicked);

        // From another control, Enter and Return press nothing (the window owns Escape).
        window.edit->setFocus();
        QTest::keyClick(window.edit, Qt::Key_Return);
        QTest::keyClick(window.edit, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(firstClicks.count() + secondClicks.count(), 0);
        QVERIFY(window.top->isVisible());
        QVERIFY(!window.first->isDefault() && !window.second->isDefault());

        // On the focused button, Return, Enter and Space press it once each.
        window.first->setFocus();
        QTest::keyClick(window.first, Qt::Key_Return);
        QTest::keyClick(window.first, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(window.first, Qt::Key_Space);
        QCOMPARE(firstClicks.count(), 3);
        QCOMPARE(secondClicks.count(), 0);
        QVERIFY(window.top->isVisible());

        // Arrow keys move the focus on and back without pressing.
        QTest::keyClick(window.first, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), window.second);
        QTest::keyClick(window.second, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), window.first);
        QTest::keyClick(window.first, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), window.second);
        QTest::keyClick(window.second, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), window.first);
        QCOMPARE(firstClicks.count(), 3);
        QCOMPARE(secondClicks.count(), 0);
    }

    // Pressed through assistive technology the button clicks, except while a modal window
    // blocks its window, where its mouse and keys do nothing either.
    void accessiblePressClicksUnlessAModalWindowBlocks() {
        Window window(false);
        QVERIFY(QTest::qWaitForWindowActive(window.top));
        window.first->setText(QStringLiteral("保存(&S)"));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.first);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("保存(S)"));
        QAccessibleActionInterface* actions = button->actionInterface();
        QVERIFY(actions != nullptr);
        QSignalSpy clicks(window.first, &QPushButton::clicked);
        {
            QDialog modal;
            modal.setWindowModality(Qt::ApplicationModal);
            modal.show();
            QVERIFY(QTest::qWaitForWindowExposed(&modal));
            actions->doAction(QAccessibleActionInterface::pressAction());
            actions->doAction(QAccessibleActionInterface::setFocusAction());
            QTest::qWait(300);
            QCOMPARE(clicks.count(), 0);
            QVERIFY(!window.first->hasFocus() && window.top->focusWidget() != window.first);
        }
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(clicks.count(), 1);
    }
};

QTEST_MAIN(TButtonTest)
#include "tst_tbutton.moc"
