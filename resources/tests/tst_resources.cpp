#include "resources/Resources.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <set>

namespace {

// The colours include alpha, so the same red, green and blue with another opacity counts as a
// separate entry.
std::set<QRgb> ColoursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

}  // namespace

// The controls load these by name; a wrong alias, size or transparent colour shows up there
// only as a missing or misplaced picture.
class ResourcesTest : public QObject {
    Q_OBJECT

  private slots:
    // No registration call: linking the library is enough.
    void picture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (const char* name : {resources::kOpenFolderPicture, resources::kCurrentFolderPicture,
                                 resources::kClosedFolderPicture})
            QTest::newRow(name) << QString::fromLatin1(name) << QSize(16, 15);
        for (const char* name :
             {resources::kFloppyPicture, resources::kHardDiskPicture, resources::kNetworkPicture,
              resources::kCdRomPicture, resources::kRamDiskPicture})
            QTest::newRow(name) << QString::fromLatin1(name) << QSize(16, 11);
    }

    void picture() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // A missing resource or unreadable picture gives a null image and no exception, so this is
        // tested before any pixel is read.
        const QImage image(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), size);
        const std::set<QRgb> colours = ColoursOf(image);
        // A single colour would mean a blank picture; the upper limit holds the pictures to a
        // sixteen-colour palette.
        QVERIFY2(colours.size() > 1 && colours.size() <= 16,
                 qPrintable(QString::number(colours.size())));
        // The bottom-left pixel gives the transparent colour: pure, opaque blue.
        QCOMPARE(image.pixel(0, size.height() - 1), qRgba(0, 0, 255, 255));
        // Even the background is opaque in the file. Transparency comes from the key colour alone,
        // so a picture with real alpha would break that scheme.
        for (QRgb colour : colours)
            QCOMPARE(qAlpha(colour), 255);
    }

    void currentFolderIsTheOpenFolderInGrey() {
        const QImage open(resources::kOpenFolderPicture);
        const QImage current(resources::kCurrentFolderPicture);
        // The sizes must agree first, because the loops take their bounds from one image and read
        // both.
        QCOMPARE(current.size(), open.size());
        for (int y = 0; y < open.height(); ++y)
            for (int x = 0; x < open.width(); ++x) {
                const QRgb o = open.pixel(x, y), c = current.pixel(x, y);
                const bool background = o == qRgb(0, 0, 255);
                // The comparison works both ways: a pixel is blue in one picture exactly when it
                // is blue in the other, so the outlines are identical. Everywhere else equal red,
                // green and blue values make a grey.
                QCOMPARE(c == qRgb(0, 0, 255), background);
                if (!background)
                    QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
            }
    }

    void mainIcon() {
        const QImage image(resources::kProgramIcon);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(32, 32));
        std::set<QRgb> opaque;
        // Unlike the small pictures, the icon uses real alpha, but only fully clear or fully
        // opaque. Clear pixels are kept out of the count, so they do not use up one of the sixteen
        // colours.
        for (QRgb colour : ColoursOf(image)) {
            QVERIFY(qAlpha(colour) == 0 || qAlpha(colour) == 255);
            if (qAlpha(colour) == 255)
                opaque.insert(colour);
        }
        QVERIFY2(opaque.size() <= 16, qPrintable(QString::number(opaque.size())));
        QVERIFY(opaque.count(qRgb(255, 0, 0)));  // the red name across the foot

        const QIcon icon(resources::kProgramIcon);
        // QIcon does not enlarge a picture beyond its own size, so getting 32 by 32 back shows
        // that a drawing that large is present.
        QCOMPARE(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
    }

    void desktopIconSizes_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    // The installed theme icons: at 32 pixels the program's own picture, pixel for pixel; at
    // every other size the same notepad drawn again, not the picture enlarged: edges drawn soft
    // (an enlarged picture is opaque or clear only, in blocks), the same shape (scaled down to
    // 32 pixels it covers what the picture covers), and where it is big enough, the red name.
    void desktopIconSizes() {
        QFETCH(int, size);
        const QImage drawing =
            QImage(resources::kProgramIcon).convertToFormat(QImage::Format_ARGB32);
        const QImage icon = QImage(QStringLiteral(TAVRO_HICOLOR_DIR "/%1x%1/tavro.png").arg(size))
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size));
        if (size == 32) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    QCOMPARE(icon.pixel(x, y), drawing.pixel(x, y));
            return;
        }
        int soft = 0, red = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                soft += qAlpha(pixel) > 0 && qAlpha(pixel) < 255;
                red += qAlpha(pixel) == 255 && qRed(pixel) > 200 && qGreen(pixel) < 60 &&
                       qBlue(pixel) < 60;
            }
        QVERIFY2(soft > 0, "no soft edge: an enlarged picture");
        if (size > 32)
            QVERIFY2(red >= size * size / 200, qPrintable(QString::number(red)));

        const QImage small = icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int agree = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                agree += (qAlpha(small.pixel(x, y)) >= 128) == (qAlpha(drawing.pixel(x, y)) == 255);
        QVERIFY2(agree >= 32 * 32 * 9 / 10, qPrintable(QString::number(agree)));
    }
};

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
