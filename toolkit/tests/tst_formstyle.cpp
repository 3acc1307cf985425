#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTest>

#include "toolkit/FormStyle.h"

namespace {

// Whether an image-format plugin has been loaded into this process.
bool ImagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage Picture(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage();
}

}  // namespace

class FormStyleTest : public QObject {
    Q_OBJECT
  private slots:
    // First: nothing in this process may have read a picture through Qt's guessing reader yet.
    void menuBarLoadsNoImagePlugin() {
        QVERIFY(!ImagePluginLoaded());
        UseFormStyle();
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        window.menuBar()->adjustSize();
        QVERIFY(!ImagePluginLoaded());
        // What the menu bar would have cost with the style's icon made at once, which also
        // shows that the look above sees a plugin being loaded.
        const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
        QVERIFY(style != nullptr);
        style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(ImagePluginLoaded());
    }

    // Once drawn, the overflow button's icon is the style's own, at every size it has.
    void overflowIconIsTheStylesOwn() {
        const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
        QVERIFY(style != nullptr);
        const QIcon deferred =
            style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr);
        const QIcon own = style->baseStyle()->standardIcon(
            QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr);
        QVERIFY(!own.isNull());
        QVERIFY(!deferred.isNull());
        QCOMPARE(deferred.availableSizes(), own.availableSizes());
        for (const int size : {8, 12, 16, 32, 64})
            QCOMPARE(Picture(deferred, size), Picture(own, size));
    }
};

QTEST_MAIN(FormStyleTest)
#include "tst_formstyle.moc"
