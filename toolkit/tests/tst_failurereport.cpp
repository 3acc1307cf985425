/*
 * Checks how a failure reaches the user: the wording of its text, the message box that shows it,
 * and the wrapper that turns an exception into that box. The table-driven tests take their rows
 * from the slot of the same name ending in _data. Where a box can open, a MessageBoxCatcher is
 * created before the failure is raised, and the assertions read what it recorded once control is
 * back.
 */
#include <QMainWindow>
#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>

#include "tests/support/qt/MessageBoxCatcher.h"
#include "toolkit/FailureReport.h"

// QTest::addColumn and QFETCH carry values through QVariant, so the callable type has to be
// declared as a metatype.
Q_DECLARE_METATYPE(std::function<void()>)

class FailureReportTest : public QObject {
    Q_OBJECT
  private slots:
    // The rows pin a rule on the last byte: a full stop is added only if that byte is above 0x2E,
    // the full stop itself. So ")" (0x29) and "-" (0x2D) stay bare, while "/" (0x2F), digits,
    // letters and the bytes of Japanese characters get one.
    void text_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in a double-byte character")
            << QByteArray("ファイルが見つかりません")
            << QStringLiteral("ファイルが見つかりません.");
        QTest::newRow("generic text ends in )")
            << QByteArray("I/O エラー (28)") << QStringLiteral("I/O エラー (28)");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ends in the full stop itself") << QByteArray("a.") << QStringLiteral("a.");
        QTest::newRow("ends in a byte below .") << QByteArray("a-") << QStringLiteral("a-");
        QTest::newRow("ends in / just above .") << QByteArray("a/") << QStringLiteral("a/.");
        QTest::newRow("ends in a letter") << QByteArray("abc") << QStringLiteral("abc.");
        QTest::newRow("ends in a digit") << QByteArray("code 5") << QStringLiteral("code 5.");
    }

    void text() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QCOMPARE(FailureText(message.toStdString()), shown);
    }

    void box() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Must exist before ReportFailure is called, because the box is modal and the call returns
        // only after it closes.
        MessageBoxCatcher catcher;
        ReportFailure(IoFailure(3));
        QCOMPARE(catcher.Shown().size(), 1);
        const ShownMessageBox& seen = catcher.Shown().first();
        QCOMPARE(seen.text, QStringLiteral("不正なファイル名です."));
        QCOMPARE(seen.title, QStringLiteral("Tavro"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttonCount, 1);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QVERIFY(seen.otherWindowsBlocked);
        // Control comes back after the box; the window can be used again.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A handler's body stops at the failure, the one box reports it, and nothing leaves.
    void guarded_data() {
        QTest::addColumn<std::function<void()>>("failing");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("IoFailure")
            << std::function<void()>([] { throw IoFailure(5); })
            << QStringList{QStringLiteral("ファイルへのアクセスが拒否されました.")};
        QTest::newRow("IoFailure with the generic text")
            << std::function<void()>([] { throw IoFailure(28); })
            << QStringList{QStringLiteral("I/O エラー (28)")};
        QTest::newRow("other exception: its own text")
            << std::function<void()>([] { throw std::runtime_error("out of range"); })
            << QStringList{QStringLiteral("out of range.")};
        // The expected text is what() of the standard library in use, plus the full stop.
        QTest::newRow("out of memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                       << QStringList{QStringLiteral("std::bad_alloc.")};
        QTest::newRow("no failure") << std::function<void()>([] {}) << QStringList{};
    }

    void guarded() {
        QFETCH(std::function<void()>, failing);
        QFETCH(QStringList, shown);
        MessageBoxCatcher catcher;
        bool ranOn = false;
        Guarded([&] {
            failing();
            ranOn = true;
        });
        QCOMPARE(catcher.Texts(), shown);
        // The statement after failing() may run only in the row that expects no box.
        QCOMPARE(ranOn, shown.isEmpty());
    }
};

QTEST_MAIN(FailureReportTest)
#include "tst_failurereport.moc"
