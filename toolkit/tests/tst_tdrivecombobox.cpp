/*
 * Puts a TDriveComboBox on screen and checks its rows, change signals, painted pixels and
 * accessibility interface against fixed expectations. QtTest runs init() before every test
 * function and data row, so a fresh box reads its drives through a lambda that returns drives_ and
 * counts the call in reads_. The box asks for them when its rows are built, so a test may replace
 * drives_ after init() but must do so before show() or Model().BuildRows(). The pixel tests call
 * the list's delegate directly through RenderRow() and take the row's corner pixel as the
 * background colour.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QtTest>
#include <memory>
#include <set>
#include <vector>

#include "toolkit/TDriveComboBox.h"
#include "toolkit/TransparentPicture.h"

using platform::Drive;
using platform::DriveKind;

Q_DECLARE_METATYPE(platform::DriveKind)

namespace {

// Renders one row of the opened list as the selector's delegate draws it, on a device with
// the given pixel ratio.
QImage RenderRow(TDriveComboBox& box, int row, int width, qreal ratio = 1) {
    // The buffer is sized in device pixels: width 200 at ratio 1.5 gives 300 columns. Once the
    // ratio is set on the image, the painter works in logical units, so option.rect below stays
    // 200 wide.
    QImage image(qRound(width * ratio), qRound(box.RowHeight() * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(box.view());
    option.rect = QRect(0, 0, width, box.RowHeight());
    // A highlight under the row would change the corner pixel that callers take as the plain
    // background.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    QPainter painter(&image);
    // The views paint their rows with smooth pixmap scaling on.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The index comes from the box's own model, so the rows must be built before this is called.
    box.view()->itemDelegate()->paint(&painter, option, box.model()->index(row, 0));
    return image;
}

// Scans columns from the right and returns the first one holding a pixel that differs from the
// background, in device pixels, or -1 for a blank image. The comparison is exact, so the
// background should be sampled from the same rendering.
int RightmostInk(const QImage& image, QColor background) {
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != background)
                return x;
        }
    }
    return -1;
}

}  // namespace

class TDriveComboBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup() { box_.reset(); }

    void rowTextsAndPictures_data();
    void rowTextsAndPictures();
    void buildsRowsOnceAtTheFirstShowing();
    void showsRowsItsFormBuiltBeforeTheFirstShowing();
    void emitsChangeForEveryUserSelectionOnly();
    void drawsPictureAndTextWhereTheyBelong();
    void picturesStaySharpAtHighDensity_data();
    void picturesStaySharpAtHighDensity();
    void accessibleNameIsNotTheChosenDrive();

  private:
    // What the box gets at its next read. The lambda returns a copy, so a later change here does
    // not reach rows already built.
    std::vector<Drive> drives_;
    // Counts the box's reads of the drive list: 0 before the rows are built, and still 1 after
    // further showings.
    int reads_ = 0;
    // Declared last so that it is destroyed first: its lambda uses drives_ and reads_ through
    // this.
    std::unique_ptr<TDriveComboBox> box_;
};

void TDriveComboBoxTest::init() {
    // Tests rely on this order by index: /home is row 1, /media/usb row 2 and /mnt/nfs row 3.
    drives_ = {
        {"/", DriveKind::Fixed, "System", ""},
        {"/home", DriveKind::Fixed, "", ""},
        {"/media/usb", DriveKind::Removable, "STICK", ""},
        {"/mnt/nfs", DriveKind::Network, "", "Server:/Export"},
    };
    reads_ = 0;
    box_ = std::make_unique<TDriveComboBox>(
        [this] {
            ++reads_;
            return drives_;
        },
        nullptr);
    box_->resize(201, box_->sizeHint().height());
}

void TDriveComboBoxTest::rowTextsAndPictures_data() {
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture");

    // A fixed drive shows its path and then its label in lower case between brackets, which stay
    // when the label is empty.
    QTest::newRow("fixed") << Drive{"/", DriveKind::Fixed, "System", ""} << "/ [system]"
                           << ":/pictures/HARD";
    QTest::newRow("fixed without label") << Drive{"/home", DriveKind::Fixed, "", ""} << "/home []"
                                         << ":/pictures/HARD";
    QTest::newRow("mount point keeps its case")
        << Drive{"/mnt/Big Disk", DriveKind::Fixed, "日本DATA", ""} << "/mnt/Big Disk [日本data]"
        << ":/pictures/HARD";
    QTest::newRow("removable, label not shown")
        << Drive{"/media/usb", DriveKind::Removable, "STICK", ""} << "/media/usb"
        << ":/pictures/FLOPPY";
    QTest::newRow("cd") << Drive{"/media/cdrom", DriveKind::CdRom, "Holiday CD", ""}
                        << "/media/cdrom [holiday cd]"
                        << ":/pictures/CDROM";
    QTest::newRow("ram") << Drive{"/mnt/ram", DriveKind::RamDisk, "", ""} << "/mnt/ram []"
                         << ":/pictures/RAM";
    // A network drive shows its source in lower case without brackets; with no source, as in the
    // last row, it falls back to the bracketed label.
    QTest::newRow("network") << Drive{"/mnt/nfs", DriveKind::Network, "", "Server:/Export"}
                             << "/mnt/nfs server:/export"
                             << ":/pictures/NETWORK";
    QTest::newRow("network without source")
        << Drive{"/mnt/web", DriveKind::Network, "Web", ""} << "/mnt/web [web]"
        << ":/pictures/NETWORK";
}

void TDriveComboBoxTest::rowTextsAndPictures() {
    QFETCH(Drive, drive);
    QFETCH(QString, text);
    QFETCH(QString, picture);
    // The box already exists but has not read its drives yet, so this single drive is what show()
    // turns into rows.
    drives_ = {drive};
    box_->show();
    QCOMPARE(box_->count(), 1);
    QCOMPARE(box_->itemData(0, TDriveComboBox::RowTextRole).toString(), text);
    QCOMPARE(box_->itemData(0, TDriveComboBox::PictureRole).toString(), picture);
}

// The save-location form builds the rows when its dialog shows, whichever comes first.
void TDriveComboBoxTest::showsRowsItsFormBuiltBeforeTheFirstShowing() {
    box_->Model().SetDrive("/mnt/nfs");
    box_->Model().BuildRows();
    // Building the model's rows does not by itself settle what this test checks; the drive set in
    // the model, /mnt/nfs, is the current row 3 after this call.
    box_->ShowModelDrive();
    QCOMPARE(box_->count(), 4);
    QCOMPARE(box_->itemData(3, TDriveComboBox::RowTextRole).toString(),
             QStringLiteral("/mnt/nfs server:/export"));
    QCOMPARE(box_->currentIndex(), 3);
    box_->show();
    QCOMPARE(box_->count(), 4);
    QCOMPARE(reads_, 1);
}

void TDriveComboBoxTest::buildsRowsOnceAtTheFirstShowing() {
    // A drive set before there are rows is remembered without reading the list, and is selected as
    // row 2 once show() builds them.
    box_->SetDrive("/media/usb");
    QCOMPARE(reads_, 0);
    QCOMPARE(box_->count(), 0);
    box_->show();
    QCOMPARE(box_->count(), 4);
    QCOMPARE(box_->currentIndex(), 2);
    QCOMPARE(box_->Drive(), std::string("/media/usb"));

    // A drive that comes later is not offered.
    drives_.push_back({"/mnt/new", DriveKind::Fixed, "", ""});
    box_->hide();
    box_->show();
    QCOMPARE(reads_, 1);
    QCOMPARE(box_->count(), 4);

    // A drive that has no row clears the selection instead of keeping the old one, and a known
    // drive can still be selected afterwards.
    box_->SetDrive("/srv/unknown");
    QCOMPARE(box_->currentIndex(), -1);
    box_->SetDrive("/home");
    QCOMPARE(box_->currentIndex(), 1);
}

void TDriveComboBoxTest::emitsChangeForEveryUserSelectionOnly() {
    box_->SetDrive("/");
    box_->show();
    QVERIFY(QTest::qWaitForWindowActive(box_.get()));
    // Attached after the first SetDrive() and show(), so the counts below start from zero at a
    // known state.
    QSignalSpy changes(box_.get(), &TDriveComboBox::Change);
    box_->SetDrive("/home");
    QCOMPARE(changes.count(), 0);

    QTest::keyClick(box_.get(), Qt::Key_Down);  // arrows: every step counts
    QCOMPARE(changes.count(), 1);
    QCOMPARE(box_->Drive(), std::string("/media/usb"));
    QTest::keyClick(box_.get(), Qt::Key_Up);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(box_->Drive(), std::string("/home"));

    // Every row's text starts with "/", so a match on the row text could not find "n"; the last
    // part of the path is what is matched.
    QTest::keyClick(box_.get(), 'n');  // typed letter: the name of /mnt/nfs
    QCOMPARE(changes.count(), 3);
    QCOMPARE(box_->Drive(), std::string("/mnt/nfs"));
    QTest::keyClick(box_.get(), 'x');  // no drive of that name
    QCOMPARE(changes.count(), 3);

    // A row picked with the mouse in the opened list.
    box_->showPopup();
    QAbstractItemView* view = box_->view();
    QTRY_VERIFY(view->isVisible());
    // The selection stands at row 3 here, so picking row 2 is a real change. The rectangle is
    // asked for after the list is visible, when its rows have their places.
    const QRect usb = view->visualRect(box_->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, usb.center());
    QTRY_COMPARE(changes.count(), 4);
    QCOMPARE(box_->Drive(), std::string("/media/usb"));
}

void TDriveComboBoxTest::picturesStaySharpAtHighDensity_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("2x") << 2.0;
}

// Scaled by nearest neighbour, never smoothed: the drawn picture has only the picture's own
// colours and the row's background, and at 2x every pixel becomes a 2 x 2 square.
void TDriveComboBoxTest::picturesStaySharpAtHighDensity() {
    QFETCH(qreal, ratio);
    drives_ = {{"/mnt/a", DriveKind::Fixed, "disk", ""}};
    box_->SetDrive("/mnt/a");
    box_->show();  // the rows are built at the first showing
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
    const QImage row = RenderRow(*box_, 0, 200, ratio);
    // The picture starts 2 logical pixels from the left, so the corner lies outside it.
    const QColor background = row.pixelColor(0, 0);
    const QImage hard = QImage(":/pictures/HARD").convertToFormat(QImage::Format_RGB32);
    // The colour of the bottom left pixel counts as transparent, wherever it occurs in the
    // picture; the row's background shows there instead.
    const QRgb transparent = hard.pixel(0, hard.height() - 1);
    std::set<QRgb> allowed = {background.rgb()};
    for (int y = 0; y < hard.height(); ++y)
        for (int x = 0; x < hard.width(); ++x)
            if (hard.pixel(x, y) != transparent)
                allowed.insert(hard.pixel(x, y));

    const int top = (box_->RowHeight() - 11) / 2;
    // With a row height of 16, top is 2. At 1.5x the area is then at (3, 3), 24 wide and 17 high,
    // since 16.5 rounds up; at 2x it is at (4, 4), 32 by 22.
    const QRect area(qRound(2 * ratio), qRound(top * ratio), qRound(16 * ratio),
                     qRound(11 * ratio));
    std::set<QRgb> drawn;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            drawn.insert(row.pixel(x, y));
    QVERIFY2(drawn.size() <= 16, qPrintable(QString::number(drawn.size())));
    // Smoothing would blend neighbouring colours into ones outside the allowed set.
    for (QRgb colour : drawn)
        QVERIFY2(allowed.count(colour), qPrintable(QColor(colour).name()));
    QCOMPARE(drawn, allowed);  // every colour of the picture is still there

    // At 1.5x source pixels cannot all cover the same number of device pixels, so the exact check
    // is made at 2x.
    if (ratio == 2.0) {
        for (int y = 0; y < hard.height(); ++y)
            for (int x = 0; x < hard.width(); ++x) {
                const QRgb expected =
                    hard.pixel(x, y) == transparent ? background.rgb() : hard.pixel(x, y);
                for (int d = 0; d < 4; ++d)
                    QCOMPARE(row.pixel(area.left() + 2 * x + d % 2, area.top() + 2 * y + d / 2),
                             expected);
            }
    }
}

void TDriveComboBoxTest::drawsPictureAndTextWhereTheyBelong() {
    // The two rows differ by the "&" alone, so if it were swallowed as a mnemonic both texts would
    // end at the same column.
    drives_ = {{"/mnt/a", DriveKind::Fixed, "x&y", ""}, {"/mnt/a", DriveKind::Fixed, "xy", ""}};
    box_->SetDrive("/mnt/a");
    box_->show();
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));

    QCOMPARE(box_->RowHeight(), std::max(box_->fontMetrics().height(), 11));
    // A font lower than the picture shows the 11 pixel minimum. The default font is set again
    // before any row is rendered.
    QFont tiny = box_->font();
    tiny.setPixelSize(6);
    box_->setFont(tiny);
    QCOMPARE(box_->RowHeight(), 11);
    box_->setFont(QFont());

    const QPixmap hard = TransparentPicture(":/pictures/HARD");
    QCOMPARE(hard.size(), QSize(16, 11));
    const QImage withAmpersand = RenderRow(*box_, 0, 300);
    const QColor background = withAmpersand.pixelColor(0, 0);
    // Filled with the row's own background first, so that the comparison also covers the picture's
    // transparent pixels.
    QImage expected(hard.size(), QImage::Format_RGB32);
    expected.fill(background);
    QPainter(&expected).drawPixmap(0, 0, hard);
    const int top = (box_->RowHeight() - 11) / 2;
    QCOMPARE(withAmpersand.copy(2, top, 16, 11), expected);
    // The picture takes columns 2 to 17; columns 18 to 21 must stay blank over the whole height,
    // which keeps the text at 22 or beyond.
    for (int x = 18; x < 22; ++x) {
        for (int y = 0; y < withAmpersand.height(); ++y)
            QCOMPARE(withAmpersand.pixelColor(x, y), background);
    }
    // The "&" is drawn, not taken for a mnemonic.
    QVERIFY(RightmostInk(withAmpersand, background) >
            RightmostInk(RenderRow(*box_, 1, 300), background));

    // The closed selector shows its drive's row in its field.
    const QImage closed = box_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStyleOptionComboBox option;
    option.initFrom(box_.get());
    const QRect field = box_->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, box_.get());
    // The closed field may have another background than the list, so the expected picture is
    // composed again on this colour.
    const QColor fieldBackground = closed.pixelColor(field.left(), field.top());
    expected.fill(fieldBackground);
    QPainter(&expected).drawPixmap(0, 0, hard);
    QCOMPARE(closed.copy(field.left() + 2, field.top() + (field.height() - 11) / 2, 16, 11),
             expected);
}

// On Linux Qt names a drop-down list by its chosen row; a screen reader would then read the
// drive twice and never what the control is for.
void TDriveComboBoxTest::accessibleNameIsNotTheChosenDrive() {
    box_->setAccessibleName(QStringLiteral("ドライブ"));
    box_->SetDrive("/home");
    box_->show();
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(box_.get());
    QCOMPARE(box->role(), QAccessible::ComboBox);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("ドライブ"));
    // The chosen row's text belongs in the value, which leaves the name to say what the control is
    // for.
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("/home []"));
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(box->child(0)->object(), box_->view());

    QAccessibleActionInterface* actions = box->actionInterface();
    QVERIFY(actions != nullptr);
    {
        // While an application modal dialog is open, the accessible action must not open the list.
        // The block's end destroys the dialog, so the same action can succeed below.
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!box_->view()->isVisible());
    }
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(box_->view()->isVisible());
    QVERIFY(box->state().expanded);
    // Closes the list before cleanup() destroys the box.
    box_->hidePopup();
}

QTEST_MAIN(TDriveComboBoxTest)
#include "tst_tdrivecombobox.moc"
