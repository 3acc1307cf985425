/*
 * Shows a folder model's rows in a Qt list and turns Enter and left double clicks into a signal
 * asking for a row to be opened. Calls that open a folder or switch drives change the model first;
 * ShowModelRows then refills the items if the model's row version has moved on. Asking for the
 * rows or the selection first builds those still pending. Painting goes to the model by row
 * number, so items and model rows must stay in step.
 */
#include "toolkit/TDirectoryListBox.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <optional>

#include "platform/IoFailure.h"
#include "resources/Resources.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/PageCodec.h"
#include "toolkit/TransparentPicture.h"

namespace {

class FolderRowDelegate : public QStyledItemDelegate {
  public:
    explicit FolderRowDelegate(TDirectoryListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Taller rows where the font's line is taller, so that no name is cut at its foot.
        return QSize(1, std::max(TDirectoryListBox::kRowHeight, list_->fontMetrics().height()));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const QRect rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(rect, selected ? option.palette.highlight() : option.palette.base());
        const int indent = list_->RowIndent(row);
        const QPixmap& picture = list_->RowPicture(row);
        DrawPicture(
            *painter,
            QPoint(rect.left() + indent, rect.top() + (rect.height() - picture.height()) / 2),
            picture);
        painter->setFont(option.font);
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        // The text starts 4 pixels after the picture: in a row at left 0, with indent 8 and a
        // picture 16 wide, at 28. In a list too narrow for that the width stops at 0 instead of
        // going negative.
        const QRect text(rect.left() + indent + picture.width() + 4, rect.top(),
                         std::max(0, rect.right() - (rect.left() + indent + picture.width() + 4)),
                         rect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          list_->RowText(row));
        painter->restore();
    }

  private:
    TDirectoryListBox* list_;
};

}  // namespace

TDirectoryListBox::TDirectoryListBox(DriveList drives, QWidget* parent)
    : QListWidget(parent), model_(std::move(drives), DecodeSystemBytes) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt then measures one row for all, which holds because the delegate's hint ignores the index.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not own its delegate; the list, as its parent, deletes it.
    setItemDelegate(new FolderRowDelegate(this));
    InstallAccessibleControls();
}

// Fills no items, unlike the calls below: they come with the next ShowModelRows, such as the one
// in BuildPendingRows.
void TDirectoryListBox::StandAtWorkingFolder() {
    model_.StandAtWorkingFolder();
}

void TDirectoryListBox::OpenFolder(const std::string& text) {
    model_.OpenFolder(text);
    ShowModelRows();
}

void TDirectoryListBox::OpenRow(int row) {
    model_.OpenRow(row);
    ShowModelRows();
}

void TDirectoryListBox::SwitchToDrive(const std::string& root) {
    model_.SwitchToDrive(root);
    ShowModelRows();
}

const std::vector<FolderRow>& TDirectoryListBox::Rows() const {
    const_cast<TDirectoryListBox*>(this)->BuildPendingRows();
    return model_.Rows();
}

// Gives -1 when nothing is selected; in single selection mode the first selected item is the only
// one.
int TDirectoryListBox::SelectedRow() const {
    const_cast<TDirectoryListBox*>(this)->BuildPendingRows();
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

const QPixmap& TDirectoryListBox::RowPicture(int row) const {
    // Read when first drawn: the list is made at start-up, hidden.
    if (closedFolder_.isNull()) {
        openFolder_ = TransparentPicture(QString::fromLatin1(resources::kOpenFolderPicture));
        currentFolder_ = TransparentPicture(QString::fromLatin1(resources::kCurrentFolderPicture));
        closedFolder_ = TransparentPicture(QString::fromLatin1(resources::kClosedFolderPicture));
    }
    switch (model_.RowPicture(row)) {
        case forms::Picture::OpenFolder:
            return openFolder_;
        case forms::Picture::CurrentFolder:
            return currentFolder_;
        default:
            break;
    }
    return closedFolder_;
}

QString TDirectoryListBox::RowText(int row) const {
    return ToQString(model_.RowText(row));
}

// The rows are shown even when a failure came back. The queued call holds its own copy of the
// failure, as the local one is gone when it runs, and with the list as its context it is dropped
// if the list is destroyed first.
void TDirectoryListBox::BuildPendingRows() {
    const std::optional<IoFailure> failure = model_.BuildPendingRows();
    ShowModelRows();
    // Reported once the window is up, not from inside its showing.
    if (failure)
        QMetaObject::invokeMethod(
            this, [failure = *failure] { ReportFailure(failure); }, Qt::QueuedConnection);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const int row = SelectedRow(); row >= 0)
            emit OpenRowAsked(row);
        // Taken even with no row selected, so that Enter does not go on to the parent.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit OpenRowAsked(index.row());
    event->accept();
}

// An unchanged version returns early and so keeps the user's selection and scroll position, which
// a refill replaces with the model's current row.
void TDirectoryListBox::ShowModelRows() {
    if (model_.RowsVersion() == shownVersion_)
        return;
    shownVersion_ = model_.RowsVersion();
    const std::vector<FolderRow>& rows = model_.Rows();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        texts.append(RowText(static_cast<int>(i)));
    clear();
    addItems(texts);  // one insertion, not one per row
    // When negative, nothing is selected and there is no item to scroll to.
    const int current = model_.CurrentRow();
    setCurrentRow(current);
    if (current >= 0)
        scrollToItem(item(current));
}
