#include <QMainWindow>
#include <QTest>

#include "tests/support/qt/MessageBoxCatcher.h"
#include "toolkit/FailureReport.h"

class FailureReportTest : public QObject {
    Q_OBJECT
  private slots:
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
};

QTEST_MAIN(FailureReportTest)
#include "tst_failurereport.moc"
