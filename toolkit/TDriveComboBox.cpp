/*
 * Shows a model's drives in a combo box and reports the user's choices with a signal. ShowRows
 * copies the model's rows into item data, from which both the opened list and the closed box are
 * painted through PaintRow. Index changes by the program and by the user all arrive in
 * SelectionChanged, where the selecting_ flag tells them apart, so code here that moves the index
 * for the model must set that flag around it.
 */
#include "toolkit/TDriveComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "toolkit/Accessibility.h"
#include "toolkit/PageCodec.h"
#include "toolkit/TransparentPicture.h"

namespace {

constexpr int kPictureHeight = 11;

// What the user types to reach a drive: the last element of its mount point, "/" for the root.
QString TypingName(const QString& mountPoint) {
    // "/media/usb" gives "usb". With no slash the index is -1 and the whole text is taken; "/"
    // leaves nothing after the slash and is returned as it is.
    const qsizetype slash = mountPoint.lastIndexOf(QLatin1Char('/'));
    const QString last = mountPoint.mid(slash + 1);
    return last.isEmpty() ? mountPoint : last;
}

void PaintRow(QPainter& painter, const QRect& rect, const QPixmap& picture, const QString& text,
              bool highlighted, const QPalette& palette) {
    painter.save();
    painter.fillRect(rect, highlighted ? palette.highlight() : palette.base());
    DrawPicture(painter,
                QPoint(rect.left() + 2, rect.top() + (rect.height() - picture.height()) / 2),
                picture);
    painter.setPen(highlighted ? palette.highlightedText().color() : palette.text().color());
    // A missing picture has width 0, so its text starts at 6. With a picture 16 wide in a row from
    // 0 to 99 the text starts at 22 and is 99 - 22 + 1 = 78 wide, as QRect's right edge is its
    // last pixel.
    const int textLeft = rect.left() + picture.width() + 6;
    // No mnemonic flag, so an "&" in a label is drawn as itself.
    painter.drawText(
        QRect(textLeft, rect.top(), std::max(0, rect.right() - textLeft + 1), rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

class DriveRowDelegate : public QStyledItemDelegate {
  public:
    // The map is still empty when the box makes its delegate; held by reference, it shows the
    // pictures that ShowRows adds later.
    DriveRowDelegate(TDriveComboBox* box, const std::map<QString, QPixmap>& pictures)
        : QStyledItemDelegate(box), box_(box), pictures_(pictures) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, box_->RowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto picture = pictures_.find(index.data(TDriveComboBox::PictureRole).toString());
        const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->setFont(box_->font());
        PaintRow(*painter, option.rect, picture == pictures_.end() ? QPixmap() : picture->second,
                 index.data(TDriveComboBox::RowTextRole).toString(), highlighted, option.palette);
    }

  private:
    TDriveComboBox* box_;
    const std::map<QString, QPixmap>& pictures_;
};

}  // namespace

TDriveComboBox::TDriveComboBox(DriveList drives, QWidget* parent)
    : QComboBox(parent), model_(std::move(drives), DecodeSystemBytes) {
    setItemDelegate(new DriveRowDelegate(this, pictures_));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, &TDriveComboBox::SelectionChanged);
    InstallAccessibleControls();
}

// Works before the rows exist too: ShowModelDrive then does nothing, and ShowRows selects the
// model's drive once they are built.
void TDriveComboBox::SetDrive(const std::string& root) {
    model_.SetDrive(root);
    ShowModelDrive();
}

void TDriveComboBox::ShowModelDrive() {
    if (!model_.RowsBuilt())
        return;
    // Rows its form built before the selector was first shown.
    if (!rowsShown_) {
        ShowRows();
        return;
    }
    selecting_ = true;
    setCurrentIndex(model_.RowOfDrive());
    selecting_ = false;
}

QString TDriveComboBox::RowText(const platform::Drive& drive) {
    return ToQString(forms::DriveRowText(drive, DecodeSystemBytes));
}

// These names are the keys of pictures_. ShowRows builds the same form of name for PictureRole,
// and a row whose name is not in the map is painted without a picture.
QString TDriveComboBox::PictureName(platform::DriveKind kind) {
    return QStringLiteral(":/pictures/") +
           QString::fromLatin1(forms::PictureName(forms::DrivePicture(kind)));
}

int TDriveComboBox::RowHeight() const {
    return std::max(fontMetrics().height(), kPictureHeight);
}

QSize TDriveComboBox::sizeHint() const {
    // The frame VCL's owner-drawn drop-down lists put around a row.
    return QSize(QComboBox::sizeHint().width(), RowHeight() + 6);
}

QSize TDriveComboBox::minimumSizeHint() const {
    return QSize(QComboBox::minimumSizeHint().width(), RowHeight() + 6);
}

void TDriveComboBox::showEvent(QShowEvent* event) {
    if (!rowsShown_) {
        model_.BuildRows();
        ShowRows();
    }
    QComboBox::showEvent(event);
}

void TDriveComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so that the style draws only the box itself; PaintRow fills the
    // field afterwards.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int row = currentIndex();
    if (row < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const auto picture = pictures_.find(itemData(row, PictureRole).toString());
    PaintRow(painter, field, picture == pictures_.end() ? QPixmap() : picture->second,
             itemData(row, RowTextRole).toString(), hasFocus(), palette());
}

void TDriveComboBox::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Shortcuts with Ctrl or Alt go on to QComboBox, as does the space. Other single printing
    // characters end here, even when no drive matches.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (typed.size() == 1 && typed[0].isPrint() && !typed[0].isSpace() && !command) {
        SelectByTypedLetter(typed[0]);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TDriveComboBox::ShowRows() {
    rowsShown_ = true;
    // Read with the rows, as nothing shows them before.
    for (const auto kind :
         {platform::DriveKind::Removable, platform::DriveKind::Fixed, platform::DriveKind::CdRom,
          platform::DriveKind::RamDisk, platform::DriveKind::Network}) {
        const QString name = PictureName(kind);
        pictures_[name] = TransparentPicture(name);
    }
    // Qt makes the first item added to an empty box the current one. Without the flag that would
    // reach SelectionChanged and choose row 0 in the model before its own drive is read below.
    selecting_ = true;
    clear();
    for (const forms::DriveRow& drive : model_.Rows()) {
        const QString text = ToQString(drive.text);
        addItem(text);
        const int row = count() - 1;
        setItemData(row, text, RowTextRole);
        setItemData(
            row,
            QStringLiteral(":/pictures/") + QString::fromLatin1(forms::PictureName(drive.picture)),
            PictureRole);
        // Kept as bytes, since a path need not be valid text; it is decoded only to match typed
        // letters.
        setItemData(row, QByteArray::fromStdString(drive.root), MountPointRole);
    }
    setCurrentIndex(model_.RowOfDrive());
    selecting_ = false;
}

// The flag is tested first, so a change by the program never reaches the model's SelectRow.
void TDriveComboBox::SelectionChanged(int row) {
    if (selecting_ || !model_.SelectRow(row))
        return;
    emit Change();
}

void TDriveComboBox::SelectByTypedLetter(QChar letter) {
    const int rows = count();
    // Starts after the current row and wraps round, so typing a letter again goes to the next
    // match: with 4 rows and row 2 current it tries 3, 0, 1, 2. With none current (-1) it starts
    // at row 0, and with no rows the loop, and so the division by rows, is not entered.
    for (int step = 1; step <= rows; ++step) {
        const int row = (std::max(currentIndex(), -1) + step + rows) % rows;
        const QString name =
            TypingName(FromBytes(itemData(row, MountPointRole).toByteArray().toStdString()));
        if (name.startsWith(letter, Qt::CaseInsensitive)) {
            // selecting_ is not set here, so this counts as the user's choice and can emit Change.
            if (row != currentIndex())
                setCurrentIndex(row);
            return;
        }
    }
}
