#include "toolkit/PageLayout.h"

#include <private/qtextengine_p.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <climits>

namespace {

// Shorter paragraphs are laid out whole at once, as Qt does: that costs well under a millisecond.
constexpr int kLongParagraph = 4096;

// An idle slice, short enough that a key pressed meanwhile waits no longer than this.
constexpr qint64 kSliceNanoseconds = 3'000'000;

}  // namespace

// Sits on the paragraph laid out in part while that paragraph exists: the document deletes it
// with the paragraph, so the layout never touches a paragraph that is gone.
class PageLayout::OpenMark : public QTextBlockUserData {
  public:
    explicit OpenMark(PageLayout* owner) : owner_(owner) {}
    ~OpenMark() override {
        if (owner_ != nullptr && owner_->openMark_ == this) {
            owner_->openMark_ = nullptr;
            owner_->open_ = QTextBlock();
        }
    }
    QPointer<PageLayout> owner_;
};

PageLayout::PageLayout(QTextDocument* document, QPlainTextEdit* view)
    : QPlainTextDocumentLayout(document), view_(view), blockCount_(document->blockCount()) {
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &PageLayout::LayOutSlice);
}

PageLayout::~PageLayout() {
    if (openMark_ != nullptr)
        openMark_->owner_ = nullptr;
}

bool PageLayout::LayingOut() const {
    return openMark_ != nullptr;
}

// Whatever else touched the paragraph's layout since (Qt clearing it for a new width, an input
// method's text, laying it out whole) ends the work on it: Qt has it in hand then.
bool PageLayout::OpenIsIntact() const {
    if (openMark_ == nullptr || open_.userData() != openMark_)
        return false;
    const QTextLayout* layout = open_.layout();
    const QTextEngine* engine = layout->engine();
    return engine->layoutData != nullptr &&
           engine->layoutData->layoutState == QTextEngine::InLayout &&
           layout->lineCount() == openLines_;
}

// The width Qt lays every paragraph out at: the view's, as the view sets it on the layout, less
// the margins; -1 while the view does not show, when Qt's layout is left to do the work.
qreal PageLayout::LineWidth() const {
    if (!view_->isVisible())
        return -1;
    const QTextDocument* text = document();
    qreal width = view_->viewport()->width();
    if (width <= 0)
        width = qreal(INT_MAX);
    width -= 2 * text->documentMargin();
    if (text->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetrics(text->defaultFont()).horizontalAdvance(QChar(0x21B5));
    return width;
}

void PageLayout::Open(const QTextBlock& block, qreal lineWidth) {
    if (block != open_)
        Forget();
    QTextLayout* layout = block.layout();
    layout->setTextOption(document()->defaultTextOption());
    // The shaped text stays while the layout is open and after, so that slices and painting
    // do not shape the paragraph anew.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    if (openMark_ == nullptr) {
        openMark_ = new OpenMark(this);
        const_cast<QTextBlock&>(block).setUserData(openMark_);
    }
    open_ = block;
    openLines_ = 0;
    openEnd_ = 0;
    openWidth_ = lineWidth;
    openHeight_ = 0;
}

// Takes over the rows that the edit at `edit` cannot have changed, as Qt would make them again:
// Qt's choice of where a row ends looks at the text up to the first break chance after the row
// (and a few characters around a break chance decide whether it is one), all of it before the
// edit and unchanged. Text with right-to-left parts is laid out afresh: its directions, and
// with them its glyphs, may depend on text after the edit.
void PageLayout::KeepRowsBefore(const QList<QScriptLine>& rows, int edit) {
    constexpr int kBreakContext = 8;
    const QTextEngine* engine = open_.layout()->engine();
    if (rows.size() < 2 || edit <= kBreakContext || engine->layoutData == nullptr ||
        engine->layoutData->hasBidi)
        return;
    const QCharAttributes* attributes = engine->attributes();
    if (attributes == nullptr)
        return;
    const int length = int(engine->layoutData->string.size());
    const int limit = std::min(edit, length) - kBreakContext;
    int kept = 0;
    int chance = 0;
    for (int i = 0; i + 1 < rows.size(); ++i) {
        const QScriptLine& row = rows.at(i);
        const int end = row.from + row.length + row.trailingSpaces;
        if (row.length < 0 || end >= limit)
            break;
        chance = std::max(chance, end + 1);
        while (chance < limit && !attributes[chance].lineBreak)
            ++chance;
        if (chance >= limit)
            break;
        kept = i + 1;
    }
    if (kept == 0)
        return;
    open_.layout()->engine()->lines = rows.mid(0, kept);
    const QScriptLine& last = rows.at(kept - 1);
    openLines_ = kept;
    openEnd_ = last.from + last.length + last.trailingSpaces;
    openHeight_ = rows.at(kept).y.toReal();
}

// Adds lines until there are at least `lines` and as many as the view shows past the line that
// holds `position` (-1: none; a page down from there finds its row), or until the budget is
// spent (0: none). Lines are made as QPlainTextDocumentLayout makes them. True when the
// paragraph is laid out to its end.
bool PageLayout::LayOut(int lines, int position, qint64 budgetNanoseconds) {
    QTextLayout* layout = open_.layout();
    const qreal margin = document()->documentMargin();
    QElapsedTimer clock;
    clock.start();
    while (openLines_ < lines || (position >= 0 && openEnd_ <= position)) {
        if (budgetNanoseconds > 0 && (openLines_ & 15) == 15 &&
            clock.nsecsElapsed() > budgetNanoseconds)
            return false;
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            layout->endLayout();
            return true;
        }
        line.setLeadingIncluded(true);
        line.setLineWidth(openWidth_);
        line.setPosition(QPointF(margin, openHeight_));
        openHeight_ += line.height();
        if (line.leading() < 0)
            openHeight_ += qCeil(line.leading());
        ++openLines_;
        openEnd_ = line.textStart() + line.textLength();
        if (position >= 0 && openEnd_ > position) {
            lines = std::max(lines, openLines_ + RowsShown());
            position = -1;
        }
    }
    return false;
}

int PageLayout::RowsShown() const {
    const int rowHeight = std::max(1, QFontMetrics(document()->defaultFont()).lineSpacing());
    return view_->viewport()->height() / rowHeight + 1;
}

// Gives the paragraph's lines to the document, which counts the rows for the scroll range, and
// tells the view at once: it may be about to scroll to a row just made.
void PageLayout::CountLines(int documentLinesBefore) {
    open_.setLineCount(open_.isVisible() ? openLines_ : 0);
    if (document()->lineCount() == documentLinesBefore)
        return;
    if (!announcing_) {
        const QScopedValueRollback<bool> announcing(announcing_, true);
        emit documentSizeChanged(documentSize());
    } else {
        // The view asked for rows while it took in the last count: it takes in this one next.
        QMetaObject::invokeMethod(
            this, [this] { emit documentSizeChanged(documentSize()); }, Qt::QueuedConnection);
    }
}

void PageLayout::Forget() {
    if (openMark_ != nullptr) {
        OpenMark* mark = openMark_;
        openMark_ = nullptr;
        mark->owner_ = nullptr;
        open_.setUserData(nullptr);  // deletes the mark
    }
    open_ = QTextBlock();
    openLines_ = 0;
    slices_.stop();
}

void PageLayout::FinishLayout() {
    if (!LayingOut())
        return;
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int before = document()->lineCount();
    LayOut(INT_MAX, -1, 0);
    CountLines(before);
    Forget();
}

void PageLayout::KeepCaretAndViewLaidOut() {
    if (!OpenIsIntact())
        return;
    const int start = open_.position();
    const int caret = view_->textCursor().position() - start;
    const int rows = RowsShown();
    // The scroll bar counts rows from the top of the page.
    const int viewBottom = view_->verticalScrollBar()->value() - open_.firstLineNumber() + rows;
    const int lines = std::max(viewBottom, 0);
    const int position = caret >= 0 && caret < open_.length() ? caret : -1;
    if (lines <= openLines_ && (position < 0 || openEnd_ > position))
        return;
    const int before = document()->lineCount();
    const bool complete = LayOut(lines, position, 0);
    CountLines(before);
    if (complete)
        Forget();
}

QRectF PageLayout::blockBoundingRect(const QTextBlock& block) const {
    if (openMark_ != nullptr && block == open_)
        const_cast<PageLayout*>(this)->KeepCaretAndViewLaidOut();
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PageLayout::LayOutSlice() {
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int before = document()->lineCount();
    const bool complete = LayOut(INT_MAX, -1, kSliceNanoseconds);
    CountLines(before);
    if (complete)
        Forget();
    else
        slices_.start();
}

void PageLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* text = document();
    const int blocks = text->blockCount();
    // The paragraphs the change spans, found as Qt's own layout finds them.
    const QTextBlock first = text->findBlock(from);
    const QTextBlock last = text->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    const qreal width = LineWidth();
    const bool withinOneLongParagraph = first == last && blocks == blockCount_ && first.isValid() &&
                                        first.isVisible() && first.length() >= kLongParagraph &&
                                        width > 0;
    if (!withinOneLongParagraph) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        blockCount_ = blocks;
        if (LayingOut() && !OpenIsIntact())
            Forget();
        return;
    }
    // One paragraph at a time: another one laid out in part is finished first.
    if (LayingOut() && first != open_)
        FinishLayout();

    const int linesBefore = first.lineCount();
    const int documentLinesBefore = text->lineCount();
    // The rows before the edit are still there (Qt drops the shaped text, not the rows); rows
    // that hold an input method's text count its characters too, and are not taken over.
    QList<QScriptLine> rowsBefore;
    if (first.layout()->preeditAreaText().isEmpty())
        rowsBefore = first.layout()->engine()->lines;
    Open(first, width);
    const int start = first.position();
    KeepRowsBefore(rowsBefore, from - start);
    const int caret = view_->textCursor().position() - start;
    const int rows = RowsShown();
    const int viewBottom = view_->verticalScrollBar()->value() - first.firstLineNumber() + rows;
    const int position = caret >= 0 && caret < first.length() ? caret : from - start;
    const bool complete = LayOut(std::max(viewBottom, 0), position, 0);
    CountLines(documentLinesBefore);
    const int linesAfter = openLines_;
    if (complete)
        Forget();
    else
        slices_.start();
    if (complete && linesAfter == linesBefore)
        emit updateBlock(first);
    else
        emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}
