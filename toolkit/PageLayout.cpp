#include "toolkit/PageLayout.h"

#include <private/qabstracttextdocumentlayout_p.h>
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

// The slices after an edit begin once the edited rows have been painted, so that the text just
// typed shows without waiting for a slice, and not between keys that come quicker than this.
constexpr int kFirstSliceDelayMs = 20;

// The width QPlainTextDocumentLayout gives each line of a paragraph in this font when the
// document is this wide: the margins, and room for the separator mark when it is shown, taken off.
qreal AvailableWidth(const QTextDocument* text, qreal documentWidth, const QFont& font) {
    if (documentWidth <= 0)
        documentWidth = qreal(INT_MAX);
    documentWidth -= 2 * text->documentMargin();
    if (text->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        documentWidth -= QFontMetrics(font).horizontalAdvance(QChar(0x21B5));
    return documentWidth;
}

// Qt's measure of a laid-out paragraph's width, for the widest one.
qreal WidthOfBlock(const QTextLayout* layout) {
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        width = qMax(layout->lineAt(i).naturalTextWidth() + 8, width);
    return width;
}

}  // namespace

// The fields of Qt's QPlainTextDocumentLayoutPrivate (qplaintextedit.cpp, unchanged since
// Qt 4.4), whose bookkeeping a paragraph laid out here has to keep as Qt's own layoutBlock
// keeps it. The constructor checks that they are where they are expected.
struct PageLayout::Fields : QAbstractTextDocumentLayoutPrivate {
    qreal width;
    qreal maximumWidth;
    int maximumWidthBlockNumber;
    int blockCount;
    void* mainViewPrivate;
    bool blockUpdate;
    bool blockDocumentSizeChanged;
    int cursorWidth;
    int textLayoutFlags;
};

// A long word as Qt's first pass through a row goes over it: where the pass stops, and the
// heights it leaves on the row, which the row keeps when it is then broken anywhere.
struct PageLayout::Word {
    // Heights as Qt combines them; top is leading + ascent.
    struct Heights {
        QFixed ascent, descent, top;
        void Add(const Heights& other) {
            ascent = qMax(ascent, other.ascent);
            descent = qMax(descent, other.descent);
            top = qMax(top, other.top);
        }
    };

    // Advances are summed as QFixed values are, in 64ths of a pixel, here without overflow.
    // Qt's pass stops where a word's advance from the row's start reaches this.
    static constexpr qint64 kLimit = qint64(QFIXED_MAX) * 64;

    int start = 0;
    int stop = -1;           // where the pass ends the word; rows before it are in it
    bool known = false;      // false: the pass meets something not followed here
    bool separator = false;  // the word runs into a line separator
    int firstItem = 0;
    QList<Heights> itemHeights;     // each item of the word
    QList<Heights> fromItem;        // from each item to the stop
    QList<qint64> advanceFromItem;  // from each item's start (the first: the word's) to the stop
    qint64 lastCluster = 0;         // the advance of the word's last cluster
    Heights after;                  // heights the pass takes in after the stop
    int passed = 0;                 // a place in the word, at first its start,
    qint64 advance = 0;             // and the advance from there to the stop

    // The heights Qt's pass leaves on a row that starts in the item, `rest` before the stop.
    Heights Seed(int item, qint64 rest) const {
        const qsizetype first = item - firstItem;
        if (rest - lastCluster < kLimit || (separator && rest < 2 * kLimit)) {
            Heights seed = fromItem[first];
            seed.Add(after);
            return seed;
        }
        // The pass stops early, in the item where the advance reaches the limit.
        Heights seed;
        for (qsizetype k = first; k < itemHeights.size(); ++k) {
            seed.Add(itemHeights[k]);
            const qint64 toItemEnd =
                rest - (k + 1 < advanceFromItem.size() ? advanceFromItem[k + 1] : 0);
            if (toItemEnd >= kLimit)
                break;
        }
        return seed;
    }
};

// Qt's first pass, step by step: clusters, items and the places it may stop at.
class PageLayout::FirstPass {
  public:
    FirstPass(QTextEngine* engine, qreal width)
        : engine_(engine),
          string_(engine->layoutData->string),
          length_(int(string_.size())),
          width_(QFixed::fromReal(qBound(0.0, width, qreal(QFIXED_MAX))).value()) {}

    // Qt's three tests of where a word ends.
    bool Breakable(int p) const {
        return engine_->attributes()[p].whiteSpace &&
               string_.at(p).decompositionTag() != QChar::NoBreak;
    }
    bool Stops(int p) const {
        return p >= length_ || Breakable(p) || engine_->attributes()[p].lineBreak;
    }

    const QScriptItem& Item(int k) const {
        if (engine_->layoutData->items[k].num_glyphs == 0)
            engine_->shape(k);
        return engine_->layoutData->items[k];
    }
    int ItemEnd(int k) const {
        return k + 1 < engine_->layoutData->items.size()
                   ? engine_->layoutData->items[k + 1].position
                   : length_;
    }
    static Word::Heights HeightsOf(const QScriptItem& item) {
        return {item.ascent, item.descent, item.leading + item.ascent};
    }

    // The end of the cluster at p in item k, and its advance.
    int NextCluster(int k, int p, qint64* advance = nullptr) const {
        const QScriptItem& item = Item(k);
        const unsigned short* clusters = engine_->logClusters(&item);
        const int end = ItemEnd(k);
        const int glyph = clusters[p - item.position];
        int next = p + 1;
        while (next < end && clusters[next - item.position] == glyph)
            ++next;
        if (advance != nullptr) {
            const QGlyphLayout glyphs = engine_->shapedGlyphs(&item);
            int g = glyph;
            do {
                if (!glyphs.attributes[g].dontPrint)
                    *advance += glyphs.advances[g].value();
                ++g;
            } while (g < item.num_glyphs && !glyphs.attributes[g].clusterStart);
        }
        return next;
    }

    Word Scan(int from) const {
        Word word;
        word.start = from;
        word.passed = from;
        int k = engine_->findItem(from);
        word.firstItem = k;
        int p = from;
        for (;;) {
            const QScriptItem& item = Item(k);
            if (item.analysis.flags >= QScriptAnalysis::SpaceTabOrObject)
                return word;
            word.itemHeights.append(HeightsOf(item));
            word.advanceFromItem.append(0);
            if (item.analysis.flags == QScriptAnalysis::LineOrParagraphSeparator) {
                // The separator ends the pass and its row, heights and all.
                word.stop = p;
                word.separator = true;
                break;
            }
            const int end = ItemEnd(k);
            bool stopped = false;
            while (p < end && !stopped) {
                qint64 cluster = 0;
                p = NextCluster(k, p, &cluster);
                word.advanceFromItem.last() += cluster;
                word.lastCluster = cluster;
                stopped = Stops(p);
            }
            if (stopped) {
                word.stop = p;
                if (!Follow(p, &word.after))
                    return word;
                break;
            }
            ++k;
        }
        word.fromItem = word.itemHeights;
        for (qsizetype i = word.fromItem.size() - 1; i > 0; --i) {
            word.fromItem[i - 1].Add(word.fromItem[i]);
            word.advanceFromItem[i - 1] += word.advanceFromItem[i];
        }
        word.advance = word.advanceFromItem.first();
        word.known = true;
        return word;
    }

    // The advance of the clusters from `from` to `to`, both starts of clusters; false when
    // `to` lies inside a cluster.
    bool Advance(int from, int to, qint64* advance) const {
        int k = engine_->findItem(from);
        while (from < to) {
            if (from >= ItemEnd(k))
                ++k;
            from = NextCluster(k, from, advance);
        }
        return from == to;
    }

    qint64 Width() const { return width_; }

  private:
    // What the pass takes in after a first word too wide for the row: nothing, unless a
    // separator comes before the next place where the pass finds the row full.
    bool Follow(int q, Word::Heights* after) const {
        Word::Heights visited;
        qint64 spaces = 0;
        qint64 word = 0;  // the advance of the word after the spaces
        int k = q < length_ ? engine_->findItem(q) : 0;
        while (q < length_) {
            const QScriptItem& item = Item(k);
            visited.Add(HeightsOf(item));
            const auto flags = item.analysis.flags;
            if (flags == QScriptAnalysis::LineOrParagraphSeparator) {
                *after = visited;
                return true;
            }
            if (flags == QScriptAnalysis::Tab)
                return true;
            if (flags >= QScriptAnalysis::SpaceTabOrObject)
                return false;
            const int end = ItemEnd(k);
            if (Breakable(q)) {
                while (q < end && Breakable(q))
                    q = NextCluster(k, q, &spaces);
                if (spaces > width_)
                    return true;
            } else {
                do {
                    q = NextCluster(k, q, &word);
                    if (Stops(q) || word >= Word::kLimit)
                        return true;
                } while (q < end);
            }
            if (q == end)
                ++k;
        }
        return true;
    }

    QTextEngine* engine_;
    const QString& string_;
    int length_;
    qint64 width_;
};

// Makes a layout's rows one at a time, as Qt does under WrapAtWordBoundaryOrAnywhere. Qt
// lays each row out word by word, and when the row's first word alone does not fit, lays it
// out again breaking anywhere; that first pass runs to the end of the word, however long. A
// row whose first word is wider than the row is laid out anywhere here directly, with the
// heights the first pass would have left on it, and every other row is given to Qt as it is:
// either way the row is made by Qt's own line breaking.
class PageLayout::RowBreaker {
  public:
    RowBreaker(QTextLayout* layout, qreal width)
        : layout_(layout),
          engine_(layout->engine()),
          width_(width),
          words_(layout->textOption()),
          anywhere_(words_),
          ours_(words_.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere &&
                engine_->attributes() != nullptr),
          pass_(engine_, width) {
        anywhere_.setWrapMode(QTextOption::WrapAnywhere);
    }

    // The next row, laid out and at its place in the text, but not placed on the page; an
    // invalid line after the last.
    QTextLine Next() {
        QTextLine line = layout_->createLine();
        if (!line.isValid())
            return line;
        line.setLeadingIncluded(true);
        if (ours_ && BrokenAnywhere(line.textStart())) {
            QScriptLine& row = engine_->lines[line.lineNumber()];
            const Word::Heights seed = word_.Seed(engine_->findItem(row.from), word_.advance);
            row.ascent = seed.ascent;
            row.descent = seed.descent;
            row.leading = seed.top - seed.ascent;
            layout_->setTextOption(anywhere_);
            line.setLineWidth(width_);
            layout_->setTextOption(words_);
        } else {
            line.setLineWidth(width_);
        }
        return line;
    }

  private:
    // Whether Qt breaks the row that starts here anywhere: its first word is wider than the
    // row (then Qt's pass finds the row too wide, whatever right bearing it adds; a word too
    // wide for a QFixed it cuts short, still wider than the row).
    bool BrokenAnywhere(int from) {
        const QString& string = engine_->layoutData->string;
        // A row that starts with a space, a tab or a separator takes Qt's other paths.
        if (from >= string.size() || pass_.Breakable(from) ||
            pass_.Item(engine_->findItem(from)).analysis.flags != QScriptAnalysis::None)
            return false;
        if (from < word_.start || from >= word_.stop)
            word_ = pass_.Scan(from);
        if (!word_.known)
            return false;
        qint64 passed = 0;
        if (!pass_.Advance(word_.passed, from, &passed))
            return false;
        word_.passed = from;
        word_.advance -= passed;
        return word_.advance > pass_.Width();
    }

    QTextLayout* layout_;
    QTextEngine* engine_;
    qreal width_;
    QTextOption words_;
    QTextOption anywhere_;
    bool ours_;
    FirstPass pass_;
    Word word_;
};

void PageLayout::BreakIntoRows(QTextLayout* layout, qreal width) {
    RowBreaker rows(layout, width);
    while (rows.Next().isValid()) {
    }
}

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
    auto* fields =
        static_cast<Fields*>(static_cast<QAbstractTextDocumentLayoutPrivate*>(d_ptr.data()));
    const int cursor = cursorWidth();
    setCursorWidth(cursor + 7);
    const bool expected = fields->cursorWidth == cursor + 7 && fields->width == 0 &&
                          fields->maximumWidth == 0 && fields->maximumWidthBlockNumber == 0 &&
                          fields->blockCount == 1 && fields->mainViewPrivate == nullptr &&
                          !fields->blockUpdate && !fields->blockDocumentSizeChanged &&
                          fields->textLayoutFlags == 0;
    setCursorWidth(cursor);
    if (expected)
        fields_ = fields;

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
    return AvailableWidth(document(), view_->viewport()->width(), document()->defaultFont());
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
    breaker_ = std::make_unique<RowBreaker>(layout, lineWidth);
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
        QTextLine line = breaker_->Next();
        if (!line.isValid()) {
            layout->endLayout();
            return true;
        }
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
    breaker_.reset();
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
    // And a page past the view: a page down scrolls no further than the rows there are.
    const int lines = std::max(viewBottom + rows, 0);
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
    else if (IsLong(block) && block.layout()->lineCount() == 0)
        const_cast<PageLayout*>(this)->LayOutWhole(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PageLayout::EnsureLayout(const QTextBlock& block) const {
    if (IsLong(block) && block.layout()->lineCount() == 0 && block != open_)
        const_cast<PageLayout*>(this)->LayOutWhole(block);
    else
        ensureBlockLayout(block);
}

bool PageLayout::IsLong(const QTextBlock& block) const {
    // The widths are checked too: should they not be where expected, Qt lays out from then on.
    if (fields_ != nullptr &&
        frameBoundingRect(nullptr).width() != qMax(fields_->width, fields_->maximumWidth))
        const_cast<PageLayout*>(this)->fields_ = nullptr;
    return fields_ != nullptr && block.isValid() && block.length() >= kLongParagraph;
}

// Qt's layoutBlock, the one that lays a paragraph out whole, with the rows made here.
void PageLayout::LayOutWhole(const QTextBlock& block) {
    QTextDocument* text = document();
    const qreal margin = text->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(text->defaultTextOption());
    layout->beginLayout();
    RowBreaker rows(layout, AvailableWidth(text, fields_->width, block.charFormat().font()));
    qreal height = 0;
    qreal blockMaximumWidth = 0;
    for (QTextLine line = rows.Next(); line.isValid(); line = rows.Next()) {
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
        blockMaximumWidth = qMax(blockMaximumWidth, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();

    const int previousLineCount = text->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    bool sizeChanged = previousLineCount != text->lineCount();
    if (blockMaximumWidth > fields_->maximumWidth) {
        fields_->maximumWidth = blockMaximumWidth;
        fields_->maximumWidthBlockNumber = block.blockNumber();
        sizeChanged = true;
    } else if (block.blockNumber() == fields_->maximumWidthBlockNumber &&
               blockMaximumWidth < fields_->maximumWidth) {
        // The widest paragraph got narrower: find the widest one again.
        fields_->maximumWidth = 0;
        QTextBlock widest;
        for (QTextBlock b = text->firstBlock(); b.isValid(); b = b.next()) {
            const qreal width = WidthOfBlock(b.layout());
            if (width > fields_->maximumWidth) {
                fields_->maximumWidth = width;
                widest = b;
            }
        }
        if (widest.isValid()) {
            fields_->maximumWidthBlockNumber = widest.blockNumber();
            sizeChanged = true;
        }
    }
    if (sizeChanged && !fields_->blockDocumentSizeChanged)
        emit documentSizeChanged(documentSize());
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
        slices_.start(0);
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
        slices_.start(kFirstSliceDelayMs);
    if (complete && linesAfter == linesBefore)
        emit updateBlock(first);
    else
        emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}
