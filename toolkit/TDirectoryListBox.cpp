#include "toolkit/TDirectoryListBox.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>

#include "platform/IoFailure.h"
#include "platform/Process.h"
#include "resources/Resources.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/PageCodec.h"
#include "toolkit/TransparentPicture.h"

namespace {

// "/" first, then one row per folder name; the last one is the current row.
std::vector<FolderRow> PathRows(const std::string& folder) {
    std::vector<FolderRow> rows;
    if (folder.empty())
        return rows;
    rows.push_back({"/", FolderRowKind::Path});
    std::size_t start = 1;
    while (start < folder.size()) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        if (end > start)
            rows.push_back({folder.substr(start, end - start), FolderRowKind::Path});
        start = end + 1;
    }
    rows.back().kind = FolderRowKind::Current;
    return rows;
}

int CurrentRowOf(const std::vector<FolderRow>& rows) {
    const auto current = std::find_if(rows.begin(), rows.end(), [](const FolderRow& row) {
        return row.kind == FolderRowKind::Current;
    });
    return current == rows.end() ? -1 : static_cast<int>(current - rows.begin());
}

bool IsAtOrUnder(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return path.starts_with('/');
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string ParentOf(const std::string& path, std::size_t slash) {
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
    : QListWidget(parent), drives_(std::move(drives)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new FolderRowDelegate(this));
    InstallAccessibleControls();
}

void TDirectoryListBox::StandAtWorkingFolder() {
    try {
        current_ = platform::WorkingFolder();
    } catch (const IoFailure&) {
        // Nothing to stand at; opening the start folder next does not need it, and
        // confirming without a folder is refused.
        current_.clear();
        return;
    }
    caseFlags_ = platform::VolumeCaseFlags(current_);
    // The working folder the program starts in is its drive's current folder.
    driveFolders_[DriveOf(current_)] = current_;
}

void TDirectoryListBox::OpenFolder(const std::string& text) {
    if (text.empty() || NamesCurrentFolder(text))
        return;
    std::string folder = text;
    const std::size_t slash = folder.find_last_of('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // Only a folder is opened: a file's name, or a wildcard pattern, stands for its folder.
    // Unlike on systems where they cannot occur, "*" and "?" may be part of a folder's name.
    const bool wildcard = last.find_first_of("*?") != std::string::npos;
    if (!last.empty() && (platform::NamesExistingFile(folder) ||
                          (wildcard && !platform::NamesExistingFolder(folder))))
        folder = ParentOf(folder, slash);
    ChangeFolderTo(folder);
}

void TDirectoryListBox::OpenRow(int row) {
    BuildPendingRows();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const FolderRow& chosen = rows_[static_cast<std::size_t>(row)];
    switch (chosen.kind) {
        case FolderRowKind::Current:
            return;
        case FolderRowKind::Subfolder:
            OpenFolder(current_ == "/" ? "/" + chosen.name : current_ + "/" + chosen.name);
            return;
        case FolderRowKind::Path: {
            std::string folder = "/";
            for (int i = 1; i <= row; ++i) {
                if (i > 1)
                    folder += '/';
                folder += rows_[static_cast<std::size_t>(i)].name;
            }
            OpenFolder(folder);
            return;
        }
    }
}

std::string TDirectoryListBox::CurrentDrive() const {
    return DriveOf(current_);
}

void TDirectoryListBox::SwitchToDrive(const std::string& mountPoint) {
    const auto kept = driveFolders_.find(mountPoint);
    OpenFolder(kept == driveFolders_.end() ? mountPoint : kept->second);
}

const std::vector<FolderRow>& TDirectoryListBox::Rows() const {
    const_cast<TDirectoryListBox*>(this)->BuildPendingRows();
    return rows_;
}

int TDirectoryListBox::SelectedRow() const {
    const_cast<TDirectoryListBox*>(this)->BuildPendingRows();
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

int TDirectoryListBox::RowIndent(int row) const {
    if (rows_[static_cast<std::size_t>(row)].kind != FolderRowKind::Subfolder)
        return 4 * row + 2;
    const auto separators = std::count(current_.begin(), current_.end(), '/');
    return 4 * (static_cast<int>(separators) + 1) + 2;
}

const QPixmap& TDirectoryListBox::RowPicture(int row) const {
    // Read when first drawn: the list is made at start-up, hidden.
    if (closedFolder_.isNull()) {
        openFolder_ = TransparentPicture(QString::fromLatin1(resources::kOpenFolderPicture));
        currentFolder_ = TransparentPicture(QString::fromLatin1(resources::kCurrentFolderPicture));
        closedFolder_ = TransparentPicture(QString::fromLatin1(resources::kClosedFolderPicture));
    }
    switch (rows_[static_cast<std::size_t>(row)].kind) {
        case FolderRowKind::Path:
            return openFolder_;
        case FolderRowKind::Current:
            return currentFolder_;
        case FolderRowKind::Subfolder:
            break;
    }
    return closedFolder_;
}

QString TDirectoryListBox::RowText(int row) const {
    return FromBytes(rows_[static_cast<std::size_t>(row)].name);
}

void TDirectoryListBox::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    BuildPendingRows();
}

void TDirectoryListBox::BuildPendingRows() {
    if (rowsBuilt_ || current_.empty())
        return;
    std::vector<FolderRow> rows = PathRows(current_);
    std::optional<IoFailure> failure;
    try {
        std::vector<FolderRow> subfolders = SubfolderRows(current_);
        rows.insert(rows.end(), subfolders.begin(), subfolders.end());
    } catch (const IoFailure& listing) {
        failure = listing;
    }
    ShowRows(std::move(rows));
    // Reported once the window is up, not from inside its showing.
    if (failure)
        QMetaObject::invokeMethod(
            this, [failure = *failure] { ReportFailure(failure); }, Qt::QueuedConnection);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenRowReporting(SelectedRow());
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
        OpenRowReporting(index.row());
    event->accept();
}

void TDirectoryListBox::OpenRowReporting(int row) {
    Guarded([this, row] { OpenRow(row); });
}

void TDirectoryListBox::ChangeFolderTo(const std::string& folder) {
    platform::ChangeWorkingFolder(folder);
    try {
        const std::string reported = platform::WorkingFolder();
        if (reported != current_) {
            // Read now, also while hidden (the dialog opens its start folder at start-up), so
            // that a folder that cannot be listed is refused then and nothing reads it again.
            const platform::CaseFlags caseFlags = platform::VolumeCaseFlags(reported);
            std::vector<FolderRow> rows = PathRows(reported);
            std::vector<FolderRow> subfolders = SubfolderRows(reported);
            rows.insert(rows.end(), std::make_move_iterator(subfolders.begin()),
                        std::make_move_iterator(subfolders.end()));
            current_ = reported;
            caseFlags_ = caseFlags;
            ShowRows(std::move(rows));
        }
    } catch (const IoFailure&) {
        // The working folder stays the list's folder. Should going back fail too, the first
        // failure is the one the user is told about.
        if (!current_.empty()) {
            try {
                platform::ChangeWorkingFolder(current_);
            } catch (const IoFailure&) {
            }
        }
        throw;
    }
    driveFolders_[DriveOf(current_)] = current_;
}

std::vector<FolderRow> TDirectoryListBox::SubfolderRows(const std::string& folder) const {
    std::vector<std::string> names = platform::VisibleSubfolders(folder);
    std::vector<FolderRow> rows;
    rows.reserve(names.size());
    for (std::string& name : names)
        rows.push_back({std::move(name), FolderRowKind::Subfolder});
    return rows;
}

void TDirectoryListBox::ShowRows(std::vector<FolderRow> rows) {
    rows_ = std::move(rows);
    rowsBuilt_ = true;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        texts.append(RowText(static_cast<int>(i)));
    clear();
    addItems(texts);  // one insertion, not one per row
    const int current = CurrentRowOf(rows_);
    setCurrentRow(current);
    if (current >= 0)
        scrollToItem(item(current));
}

std::string TDirectoryListBox::DriveOf(const std::string& folder) const {
    std::string best;
    if (!drives_)
        return best;
    for (const platform::Drive& drive : drives_()) {
        if (IsAtOrUnder(folder, drive.root) && drive.root.size() > best.size())
            best = drive.root;
    }
    return best;
}

bool TDirectoryListBox::NamesCurrentFolder(const std::string& text) const {
    if (caseFlags_.caseSensitive)
        return text == current_;
    return platform::SameNameIgnoringCase(text, current_);
}
