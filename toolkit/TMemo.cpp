#include "toolkit/TMemo.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "platform/InputMethod.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageLayout.h"

TMemo::TMemo(ScrollBars scrollBars, QWidget* parent) : QPlainTextEdit(parent) {
    // Typing into a long paragraph lays out only the rows in sight at once.
    auto* text = new QTextDocument(this);
    text->setDocumentLayout(new PageLayout(text, this));
    text->setDefaultFont(font());
    setDocument(text);

    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrollBars == ScrollBars::Vertical ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);

    // The selection is drawn in the inactive colours while the box lacks the focus: make
    // them plain text on the background so that it disappears.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                     colours.brush(QPalette::Inactive, QPalette::Base));
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     colours.brush(QPalette::Inactive, QPalette::Text));
    setPalette(colours);

    // Reading the rows lays out every paragraph, which is the whole cost of a first Save of
    // a long page: do that ahead, while the program is idle.
    layoutAhead_.setSingleShot(true);
    layoutAhead_.setInterval(0);
    connect(&layoutAhead_, &QTimer::timeout, this, &TMemo::LayOutAhead);
    connect(document(), &QTextDocument::contentsChanged, this, &TMemo::ScheduleLayOutAhead);
}

void TMemo::Place(const QRect& designed) {
    const QRect scaled = Scaled(designed);
    setGeometry(scaled);
    setFixedSize(scaled.size());
}

void TMemo::AppendLine(const QString& line) {
    if (batching_) {
        pending_ += line;
        pending_ += QChar::LineFeed;
        return;
    }
    pending_ = line + QChar::LineFeed;
    FinishAppending();
}

void TMemo::FinishAppending() {
    // The initial text is not something the user can undo: keep no undo record of it at all.
    QTextDocument* text = document();
    const bool undo = text->isUndoRedoEnabled();
    text->setUndoRedoEnabled(false);
    QTextCursor end(text);
    end.movePosition(QTextCursor::End);
    // Breaks inside the lines (a lone LF shown as one) become paragraph breaks here.
    end.insertText(pending_);
    QString().swap(pending_);
    text->setUndoRedoEnabled(undo);
    setTextCursor(end);
}

TMemo::AppendBatch::AppendBatch(TMemo* memo) : memo_(memo) {
    memo_->batching_ = true;
}

void TMemo::AppendBatch::Expect(qsizetype characters) {
    memo_->pending_.reserve(memo_->pending_.size() + characters);
}

TMemo::AppendBatch::~AppendBatch() {
    memo_->batching_ = false;
    memo_->FinishAppending();
}

void TMemo::ForEachRow(const RowConsumer& consume, bool leaveOutEmptyLastRow) const {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    if (auto* pages = qobject_cast<PageLayout*>(layout))
        pages->FinishLayout();
    // One copy of the whole text, cut by the paragraphs' lengths: asking each paragraph for
    // its text looks its position up again every time.
    const QString all = document()->toRawText();
    qsizetype start = 0;
    QString withoutBreaks;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        int count = lines == nullptr ? 0 : lines->lineCount();
        // Paragraphs not laid out ahead yet are laid out now.
        if (count == 0 && layout != nullptr) {
            layout->ensureBlockLayout(block);
            count = lines->lineCount();
        }
        count = std::max(count, 1);
        const int length = block.length();
        const QStringView text = QStringView(all).mid(start, length - 1);
        start += length;
        for (int i = 0; i < count; ++i) {
            const QStringView row =
                count == 1 ? text
                           : text.mid(lines->lineAt(i).textStart(), lines->lineAt(i).textLength());
            if (leaveOutEmptyLastRow && row.isEmpty() && i == count - 1 && !block.next().isValid())
                break;
            // A row ended by a soft break holds that break; it is no text of the row.
            if (row.contains(QChar::LineSeparator)) {
                withoutBreaks = row.toString().remove(QChar::LineSeparator);
                consume(withoutBreaks);
            } else {
                consume(row);
            }
        }
    }
}

void TMemo::ForEachDisplayedRow(const RowConsumer& consume) const {
    ForEachRow(consume, false);
}

QStringList TMemo::DisplayedRows() const {
    QStringList rows;
    ForEachDisplayedRow([&rows](QStringView row) { rows << row.toString(); });
    return rows;
}

void TMemo::ForEachLine(const RowConsumer& consume) const {
    ForEachRow(consume, true);
}

QStringList TMemo::Lines() const {
    QStringList lines;
    ForEachLine([&lines](QStringView line) { lines << line.toString(); });
    return lines;
}

void TMemo::LayOutAhead() {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    if (layout == nullptr || layoutAheadNext_ < 0)
        return;
    // Short slices, so that a key press waits a few milliseconds at most.
    QElapsedTimer slice;
    slice.start();
    QTextBlock block = document()->findBlockByNumber(layoutAheadNext_);
    while (block.isValid() && !slice.hasExpired(4)) {
        for (int i = 0; i < 64 && block.isValid(); ++i, block = block.next()) {
            if (block.layout()->lineCount() == 0) {
                layout->ensureBlockLayout(block);
                layoutAheadWorked_ = true;
            }
        }
    }
    if (block.isValid()) {
        layoutAheadNext_ = block.blockNumber();
    } else if (layoutAheadWorked_) {
        // The text area may have dropped layouts behind us meanwhile (a width change lays
        // everything out afresh): only a pass that found nothing to do ends the work.
        layoutAheadNext_ = 0;
        layoutAheadWorked_ = false;
    } else {
        layoutAheadNext_ = -1;
        return;
    }
    layoutAhead_.start();
}

void TMemo::ScheduleLayOutAhead() {
    if (layoutAheadNext_ < 0) {
        layoutAheadNext_ = 0;
        layoutAheadWorked_ = false;
    } else {
        layoutAheadWorked_ = true;  // a pass under way may have passed the change already
    }
    if (isVisible())
        layoutAhead_.start();
}

void TMemo::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (layoutAheadNext_ >= 0)
        layoutAhead_.start();
}

void TMemo::SetImeMode(ImeMode mode) {
    imeMode_ = mode;
    if (mode == ImeMode::Hira)
        platform::HoldKeysAtFocus();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Keys typed before the switch has landed wait for it, so that they are converted too.
    if (imeMode_ == ImeMode::Hira)
        platform::OpenNativeFullWidthInput(/*holdKeys=*/true);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !isReadOnly() && (event->modifiers() & Qt::ShiftModifier)) {
        // Qt makes Shift+Enter a soft break inside the paragraph; here every Enter is a
        // line break of the text.
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
