/*
 * Loads the compiled-in pictures and icon by name and checks size, palette and transparency pixel
 * by pixel, then compares the installed theme icons with the built-in drawing. Qt Test calls each
 * function ending in _data first and runs its namesake once per row. ColoursOf reduces an image to
 * its distinct colours, which most of the palette checks build on.
 */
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

    // The installed theme icons are the 32-pixel drawing scaled by nearest neighbour: the
    // drawing's own colours, fully opaque or fully clear, and at whole multiples each pixel a
    // sharp square.
    void desktopIconSizes() {
        QFETCH(int, size);
        // Both images are brought to the same format, so that pixel values compare equal however
        // each file stores its colours.
        const QImage drawing =
            QImage(resources::kProgramIcon).convertToFormat(QImage::Format_ARGB32);
        // The macro is joined to the literal, so it must itself be a string literal. Both %1 marks
        // take the same number: 48 gives "/48x48/tavro.png".
        const QImage icon = QImage(QStringLiteral(TAVRO_HICOLOR_DIR "/%1x%1/tavro.png").arg(size))
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size));
        const std::set<QRgb> own = ColoursOf(drawing);
        for (QRgb colour : ColoursOf(icon))
            QVERIFY2(own.count(colour), qPrintable(QString::number(colour, 16)));
        // Only whole multiples map back exactly. At 64 the factor is 2, so pixel (5, 3) must equal
        // (2, 1) of the drawing. Sizes 16, 24 and 48 leave a remainder, and for them only size and
        // colours are checked.
        if (size % 32 == 0) {
            const int factor = size / 32;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    QCOMPARE(icon.pixel(x, y), drawing.pixel(x / factor, y / factor));
        }
    }
};

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
