#include "toolkit/PageLayout.h"

#include <private/qtextengine_p.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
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

// Gives the paragraph's lines to the document, which counts the rows for the scroll range.
void PageLayout::CountLines(int documentLinesBefore, bool announceNow) {
    open_.setLineCount(open_.isVisible() ? openLines_ : 0);
    if (document()->lineCount() == documentLinesBefore)
        return;
    if (announceNow)
        emit documentSizeChanged(documentSize());
    else
        // Asked from inside the view's own reckoning, which must not be entered again.
        QMetaObject::invokeMethod(
            this, [this] { emit documentSizeChanged(documentSize()); }, Qt::QueuedConnection);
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
    CountLines(before, true);
    Forget();
}

void PageLayout::KeepCaretAndViewLaidOut(bool announceNow) {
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
    CountLines(before, announceNow);
    if (complete)
        Forget();
}

QRectF PageLayout::blockBoundingRect(const QTextBlock& block) const {
    if (openMark_ != nullptr && block == open_)
        const_cast<PageLayout*>(this)->KeepCaretAndViewLaidOut(false);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PageLayout::LayOutSlice() {
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int before = document()->lineCount();
    const bool complete = LayOut(INT_MAX, -1, kSliceNanoseconds);
    CountLines(before, true);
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
    Open(first, width);
    const int start = first.position();
    const int caret = view_->textCursor().position() - start;
    const int rows = RowsShown();
    const int viewBottom = view_->verticalScrollBar()->value() - first.firstLineNumber() + rows;
    const int position = caret >= 0 && caret < first.length() ? caret : from - start;
    const bool complete = LayOut(std::max(viewBottom, 0), position, 0);
    CountLines(documentLinesBefore, true);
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
