#include <algorithm>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QRawFont>
#include <QScreen>
#include <QTest>

#include "toolkit/FormLook.h"

class FormLookTest : public QObject {
    Q_OBJECT
  private slots:
    // The form font must come out as a Japanese proportional gothic, not DejaVu Sans with a
    // fixed-width Japanese fallback.
    void fontIsJapaneseProportionalGothic() {
        const QFont font = FormFont();
        QCOMPARE(font.pixelSize(), 12);
        const QString family = QFontInfo(font).family();
        QVERIFY2(!family.contains(QStringLiteral("DejaVu")), qPrintable(family));
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
        QVERIFY2(raw.supportsCharacter(QChar(u'あ')) && raw.supportsCharacter(QChar(u'漢')),
                 qPrintable(raw.familyName()));
        // Only installed families are asked for, so the first is the one used, and a family
        // this system lacks is never looked up.
        QVERIFY(!font.families().isEmpty());
        for (const QString& asked : font.families())
            QVERIFY2(QFontDatabase::families().contains(asked, Qt::CaseInsensitive),
                     qPrintable(asked));
        QCOMPARE(family, font.families().front());
        const QFontMetrics metrics(font);
        // Proportional: kana and full-width letters are not all one width.
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("ｉｉｉｉ")) <
                metrics.horizontalAdvance(QStringLiteral("ＷＷＷＷ")));
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("iiii")) <
                metrics.horizontalAdvance(QStringLiteral("WWWW")));
    }

    void scaling() {
        const struct {
            int designed;
            int textHeight;
            int scaled;
        } cases[] = {
            {485, 12, 485}, {0, 13, 0},     {1, 13, 1},     {5, 13, 5},   {6, 13, 7},
            {7, 13, 8},     {12, 13, 13},   {121, 15, 151}, {2, 15, 3},   {366, 16, 488},
            {485, 14, 566}, {300, 18, 450}, {-6, 13, -7},   {-5, 13, -5}, {10, 11, 9},
        };
        for (const auto& c : cases)
            QVERIFY2(ScaledPixels(c.designed, c.textHeight) == c.scaled,
                     qPrintable(QStringLiteral("%1 at %2").arg(c.designed).arg(c.textHeight)));
        // The forms use the form font's own height.
        const int height = QFontMetrics(FormFont()).height();
        for (int v : {0, 7, 121, 485})
            QCOMPARE(Scaled(v), ScaledPixels(v, height));
        // Edges are scaled, so a control that ends where another begins still does.
        const QRect left = Scaled(QRect(8, 0, 289, 129));
        const QRect right = Scaled(QRect(297, 0, 3, 129));
        QCOMPARE(left.right() + 1, right.left());
        QCOMPARE(left.bottom() + 1, Scaled(129));
    }

    void mainWindowClientIsBelowTheMenuBar() {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        window.setCentralWidget(new QWidget(&window));
        ApplyFormLook(&window, QSize(485, 366), QPoint(322, 168));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.centralWidget()->size(), Scaled(QSize(485, 366)));
        QCOMPARE(window.centralWidget()->y(), window.menuBar()->height());
        QCOMPARE(window.height(), window.menuBar()->height() + Scaled(366));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // Pulled left as far as needed to stay on the (offscreen, 800 pixels wide) screen.
        const QRect screen = window.screen()->geometry();
        QCOMPARE(window.pos(),
                 QPoint(std::min(322, screen.right() + 1 - window.frameGeometry().width()), 168));
        QCOMPARE(window.font().pixelSize(), 12);
    }

    void framePositionOnAnotherMonitor_data() {
        QTest::addColumn<QPoint>("designed");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("active");
        QTest::addColumn<QPoint>("expected");
        const QSize about(330, 220);
        QTest::newRow("same monitor")
            << QPoint(690, 120) << about << QRect(0, 0, 1920, 1080) << QPoint(690, 120);
        QTest::newRow("right of it")
            << QPoint(690, 120) << about << QRect(1920, 0, 1920, 1080) << QPoint(2610, 120);
        QTest::newRow("narrow: pulled left")
            << QPoint(690, 120) << about << QRect(1920, 0, 800, 600) << QPoint(2390, 120);
        QTest::newRow("above and left")
            << QPoint(690, 120) << about << QRect(-1280, -1024, 1280, 1024) << QPoint(-590, -904);
        QTest::newRow("low: pulled up") << QPoint(192, 120) << QSize(300, 260)
                                        << QRect(0, 1080, 1024, 300) << QPoint(192, 1120);
        QTest::newRow("larger than the monitor")
            << QPoint(690, 120) << about << QRect(3840, 0, 200, 100) << QPoint(3840, 0);
    }

    // The distance from the monitor's top-left corner is kept; the window stays on the monitor.
    void framePositionOnAnotherMonitor() {
        QFETCH(QPoint, designed);
        QFETCH(QSize, frame);
        QFETCH(QRect, active);
        QFETCH(QPoint, expected);
        QCOMPARE(FramePositionOnMonitor(designed, frame, QRect(0, 0, 1920, 1080), active),
                 expected);
    }

    // With one monitor (offscreen has one, 800 x 800) a dialog opens at its designed place,
    // pulled left and up only as far as it must to stay on the screen.
    void openingPositionOnOneMonitor() {
        QWidget main;
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QWidget dialog;
        dialog.setFixedSize(300, 200);
        QCOMPARE(OpeningFramePosition(&dialog, QPoint(192, 120)), QPoint(192, 120));
        QCOMPARE(OpeningFramePosition(&dialog, QPoint(690, 700)), QPoint(500, 600));
    }
};

QTEST_MAIN(FormLookTest)
#include "tst_formlook.moc"
