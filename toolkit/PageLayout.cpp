#include "toolkit/PageLayout.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <optional>
#include <span>

#include "forms/TiedStretches.h"

namespace {

// Shorter paragraphs are laid out whole at once: that costs well under a millisecond.
constexpr int kLongParagraph = 4096;

// An idle slice, short enough that a key pressed meanwhile waits no longer than this.
constexpr qint64 kSliceNanoseconds = 3'000'000;

// The slices after an edit begin once the edited rows have been painted, so that the text just
// typed shows without waiting for a slice, and not between keys that come quicker than this.
constexpr int kFirstSliceDelayMs = 20;

// A row that starts with this many characters before the next break chance is a row of a long
// word: Qt breaks such a row anywhere, as no row this wide holds the word.
constexpr int kLongWord = 256;

// About the widest row Qt lays out: its widths are 26.6 fixed-point numbers.
constexpr qreal kWidestRow = 8'000'000;

// The text before a row's start that the search for break chances takes in, so that pairs of
// characters across the start are judged as in the whole text.
constexpr int kBreakContext = 8;

// How far the search for a row's first break chance looks first.
constexpr int kFirstLook = 24;

// The width every row of a paragraph in this font gets when the text area is this wide: the
// margins, and room for the separator mark when it is shown, taken off.
qreal AvailableWidth(const QTextDocument* text, qreal areaWidth, const QFont& font) {
    qreal width = areaWidth > 0 ? areaWidth : qreal(INT_MAX);
    width -= 2 * text->documentMargin();
    if (text->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetrics(font).horizontalAdvance(QChar(0x21B5));
    return width;
}

bool IsBreakableSpace(QChar c) {
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

int EndOf(const QTextLine& line) {
    return line.textStart() + line.textLength();
}

// Where the next row goes: under this one, overlapping it by its negative leading if it has one.
qreal Below(const QTextLine& line, qreal top) {
    const qreal overlap = line.leading() < 0 ? qCeil(line.leading()) : 0;
    return top + line.height() + overlap;
}

// The text a paragraph's layout holds: an input method's text being composed stands in it.
QString LaidOutText(const QTextBlock& block) {
    QString text = block.text();
    const QTextLayout* layout = block.layout();
    if (layout != nullptr && !layout->preeditAreaText().isEmpty())
        text.insert(std::clamp(layout->preeditAreaPosition(), 0, int(text.size())),
                    layout->preeditAreaText());
    return text;
}

std::u16string_view Utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// How far past its end a row's breaking may look: the break chances of a long word's first
// stretch, and what lies around them. A row that ends further than this before an edit is the
// same row after it.
constexpr int kRowLooksAhead = 4 * (kLongWord + kBreakContext);

// Whether the text may hold a right-to-left character or a direction control: the whole
// paragraph's direction and the levels of its neutral characters may then hang on any
// character of it. Any character in the blocks of such scripts counts.
bool MayHoldRightToLeft(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) ||
            (u >= 0xFE70 && u <= 0xFEFF) || (u >= 0x200E && u <= 0x200F) ||
            (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
            (u >= 0xD802 && u <= 0xD803) || (u >= 0xD83A && u <= 0xD83B))
            return true;
    }
    return false;
}

// Whether a character of a script of its own comes before `end`: characters common to all
// scripts take the script of the first such character when none comes before them.
bool ScriptBefore(QStringView text, int end) {
    for (int i = 0; i < end; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < end && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (QChar::script(c) > QChar::Script_Common)
            return true;
    }
    return false;
}

// Whether the row is as high as the font alone makes it. Qt gives every row the heights of the
// fonts of all the text shaped with the text on it (all of a run of one script, on other rows
// too), and a row laid out again keeps any greater heights it had: only rows in the font's
// heights before and after can be laid out again without the rows around them.
bool InFontsHeights(const QTextLine& line, const QFontMetricsF& font) {
    return line.ascent() == font.ascent() && line.descent() == font.descent() &&
           line.leading() == font.leading();
}

}  // namespace

// Makes a layout's rows one at a time at one width.
class PageLayout::Rows {
  public:
    Rows(QTextLayout* layout, QString text, qreal width)
        : layout_(layout),
          text_(std::move(text)),
          width_(width),
          words_(layout->textOption()),
          anywhere_(words_),
          wordsFirst_(words_.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere),
          tied_(Utf16(text_)) {
        anywhere_.setWrapMode(QTextOption::WrapAnywhere);
    }

    // The next row, laid out but not placed; an invalid line after the last.
    QTextLine Next() {
        QTextLine line = layout_->createLine();
        if (line.isValid())
            Lay(line);
        return line;
    }

    // Lays a row out (again) from where it starts.
    void Lay(QTextLine& line) {
        line.setLeadingIncluded(true);
        const int start = line.textStart();
        if (wordsFirst_ && StartsLongWord(start)) {
            BrokenAnywhere(line, width_);
            // The word fitted after all (characters of no width): the row Qt makes of it.
            if (EndOf(line) >= breakChance_)
                line.setLineWidth(width_);
        } else {
            line.setLineWidth(width_);
        }
        if (!tied_.Empty())
            if (const auto* stretch = tied_.Around(EndOf(line))) {
                int end = stretch->first > start ? stretch->first
                                                 : EndInside(*stretch, start, EndOf(line));
                EndAt(line, end);
                // No width ends the row there (Qt keeps what lies about it together, or lets a
                // space after it hang): the next place where a character surely ends, up to the
                // stretch's end, and past it at the last.
                while (!MayEnd(EndOf(line)) && end < stretch->second) {
                    end = EndInside(*stretch, end, end);
                    EndAt(line, end);
                }
                for (qreal wide = width_; !MayEnd(EndOf(line)) && wide < kWidestRow;) {
                    wide = std::min(wide * 2, kWidestRow);
                    BrokenAnywhere(line, wide);
                }
            }
    }

  private:
    // Whether a row may end at the position: outside undecodable text, or where a character
    // surely ends inside it.
    bool MayEnd(int position) const {
        const auto* stretch = tied_.Around(position);
        return stretch == nullptr ||
               std::ranges::binary_search(tied_.EndsInside(*stretch, position), position);
    }

    // Where a row that starts at start inside a stretch wider than the row ends: the last place
    // where a character surely ends that fits before fits, else the nearest one after it (the row
    // is then wider, but no character is cut), else the stretch's end.
    int EndInside(const std::pair<int, int>& stretch, int start, int fits) const {
        const std::span<const int> ends = tied_.EndsInside(stretch, std::max(start, fits));
        const auto after = std::upper_bound(ends.begin(), ends.end(), fits);
        if (after != ends.begin() && *(after - 1) > start)
            return *(after - 1);
        const auto next = std::upper_bound(ends.begin(), ends.end(), start);
        return next != ends.end() ? *next : stretch.second;
    }

    void BrokenAnywhere(QTextLine& line, qreal width) {
        layout_->setTextOption(anywhere_);
        line.setLineWidth(width);
        layout_->setTextOption(words_);
    }

    // Whether the text from start holds no break chance for kLongWord characters; breakChance_
    // is then the first one after start (exact_) or a place before it.
    bool StartsLongWord(int start) {
        const int length = int(text_.size());
        if (start >= length)
            return false;
        if (start < scannedFrom_ || start >= breakChance_ ||
            (!exact_ && breakChance_ - start <= kLongWord)) {
            // Look a little way first: most rows start near a break chance. (Every row asks,
            // and the finder analyses all the text it is given.)
            scannedFrom_ = start;
            for (int window = kFirstLook + kBreakContext;;
                 window = std::max(window * 4, kLongWord + kBreakContext)) {
                const int from = std::max(0, start - kBreakContext);
                const int to = int(std::min<qint64>(length, qint64(start) + window));
                QTextBoundaryFinder chances(QTextBoundaryFinder::Line, text_.constData() + from,
                                            to - from);
                chances.setPosition(start - from);
                qsizetype next = chances.toNextBoundary();
                // Qt's rows also break after any space that is not a no-break one, where the
                // rules of line breaking may see no chance (between runs of digits, say).
                for (int p = start + 1; p < (next >= 0 ? from + next : to); ++p)
                    if (IsBreakableSpace(text_.at(p))) {
                        next = p - from;
                        break;
                    }
                if (to == length || (next >= 0 && from + next < to)) {
                    breakChance_ = next >= 0 ? int(from + next) : length;
                    exact_ = true;
                    break;
                }
                // Nothing up to the window's end, whose edge tells nothing: what comes before
                // it is one word.
                breakChance_ = to - kBreakContext;
                exact_ = false;
                if (breakChance_ - start > kLongWord)
                    break;
            }
        }
        return breakChance_ - start > kLongWord;
    }

    // Lays the line out again to end at end, broken anywhere: at the width the text up to there
    // takes. Widths are searched because a glyph's ink may reach past its advance.
    void EndAt(QTextLine& line, int end) {
        const int start = line.textStart();
        const int before = EndOf(line);
        if (before == end)
            return;
        // A width at which the row reaches end, and the row's own measure of the text up to it.
        qreal wide = width_;
        while (EndOf(line) < end && wide < kWidestRow) {
            wide = std::min(wide * 4, kWidestRow);
            BrokenAnywhere(line, wide);
        }
        // A stretch wider than any row Qt makes (some 650,000 marks at 12 pixels) is broken
        // where Qt's widest row ends.
        if (EndOf(line) < end)
            return;
        qreal narrow = 0;
        const qreal upTo = line.cursorToX(end) - line.cursorToX(start);
        std::optional<qreal> found;
        for (const qreal width : {upTo + 0.25, upTo + 0.75, upTo}) {
            BrokenAnywhere(line, width);
            if (EndOf(line) == end) {
                found = width;
                break;
            }
            (EndOf(line) < end ? narrow : wide) = width;
        }
        for (int step = 0; !found && step < 40 && wide - narrow > 1.0 / 64; ++step) {
            const qreal width = (narrow + wide) / 2;
            BrokenAnywhere(line, width);
            if (EndOf(line) == end)
                found = width;
            else
                (EndOf(line) < end ? narrow : wide) = width;
        }
        // No width ends the row there (the place lies inside what Qt keeps together): the
        // nearest row on the same side of the stretch.
        if (!found)
            BrokenAnywhere(line, end < before && narrow > 0 ? narrow : wide);
    }

    QTextLayout* layout_;
    QString text_;
    qreal width_;
    QTextOption words_;
    QTextOption anywhere_;
    bool wordsFirst_;
    forms::TiedStretches tied_;
    int scannedFrom_ = -1;
    int breakChance_ = 0;
    bool exact_ = false;
};

void PageLayout::BreakIntoRows(QTextLayout* layout, qreal width) {
    Rows rows(layout, layout->text(), width);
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
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &PageLayout::LayOutSlice);
}

PageLayout::~PageLayout() {
    if (openMark_ != nullptr)
        openMark_->owner_ = nullptr;
}

bool PageLayout::LayingOut() const {
    return openMark_ != nullptr && reuseFrom_ < 0;
}

bool PageLayout::LayingOut(const QTextBlock& block) const {
    return openMark_ != nullptr && block == open_;
}

QSizeF PageLayout::documentSize() const {
    return QSizeF(std::max<qreal>(AreaWidth(), 0), document()->lineCount());
}

// The width the view gives the text: its viewport's, which it sets on the layout too.
qreal PageLayout::AreaWidth() const {
    return view_->viewport()->width();
}

// The width every row is laid out at.
qreal PageLayout::LineWidth() const {
    return AvailableWidth(document(), AreaWidth(), document()->defaultFont());
}

// Tells the view the new number of rows. The view asks for paragraphs' rectangles while it takes
// in a count, which may lay more of them out: it takes in that count next.
void PageLayout::AnnounceSize() {
    if (announcing_) {
        if (!announcementQueued_) {
            announcementQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    announcementQueued_ = false;
                    AnnounceSize();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    const QScopedValueRollback<bool> announcing(announcing_, true);
    emit documentSizeChanged(documentSize());
}

// Whatever else touched the paragraph's layout since (a new width clears every paragraph's rows)
// ends the work on it: it is laid out afresh when it is next needed.
bool PageLayout::OpenIsIntact() const {
    return openMark_ != nullptr && open_.userData() == openMark_ && openLines_ > 0 &&
           open_.layout()->lineCount() == openLines_;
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
    rows_ = std::make_unique<Rows>(layout, LaidOutText(block), lineWidth);
    if (openMark_ == nullptr) {
        openMark_ = new OpenMark(this);
        const_cast<QTextBlock&>(block).setUserData(openMark_);
    }
    open_ = block;
    openLines_ = 0;
    openEnd_ = 0;
    openHeight_ = 0;
    before_.clear();
    reuseFrom_ = -1;
}

// Adds rows until there are at least `lines` and as many as the view shows past the row that
// holds `position` (-1: none; a page down from there finds its row), or until the budget is
// spent (0: none), or, for all rows (INT_MAX) unless toEnd, until the rest are known to be the
// rows from before the edit. True when the paragraph is laid out to its end.
bool PageLayout::LayOut(int lines, int position, qint64 budgetNanoseconds, bool toEnd) {
    QTextLayout* layout = open_.layout();
    const qreal margin = document()->documentMargin();
    QElapsedTimer clock;
    clock.start();
    while (openLines_ < lines || (position >= 0 && openEnd_ <= position)) {
        if (!toEnd && lines == INT_MAX && position < 0 && reuseFrom_ >= 0)
            return false;
        if (budgetNanoseconds > 0 && (openLines_ & 15) == 15 &&
            clock.nsecsElapsed() > budgetNanoseconds)
            return false;
        QTextLine line = rows_->Next();
        if (reuseFrom_ >= 0 && (!line.isValid() || reuseFrom_ >= int(before_.size()) ||
                                line.textStart() != before_[std::size_t(reuseFrom_)] + shift_))
            StopReusing(line.isValid() || reuseFrom_ < int(before_.size()));
        else if (reuseFrom_ >= 0)
            ++reuseFrom_;
        if (!line.isValid()) {
            layout->endLayout();
            return true;
        }
        line.setPosition(QPointF(margin, openHeight_));
        openHeight_ = Below(line, openHeight_);
        ++openLines_;
        openEnd_ = EndOf(line);
        if (reuseFrom_ < 0 && !before_.empty() && openEnd_ >= reuseAfter_) {
            // The next row starts where a row started before the edit, far enough past it
            // that nothing of the edit reaches it: from there the rows are the old ones.
            const auto old = std::lower_bound(before_.begin(), before_.end(), openEnd_ - shift_);
            if (old != before_.end() && *old == openEnd_ - shift_)
                reuseFrom_ = int(old - before_.begin());
        }
        if (position >= 0 && openEnd_ > position) {
            lines = std::max(lines, openLines_ + RowsShown());
            position = -1;
        }
    }
    return false;
}

// A row made again where the old rows were taken for known came out otherwise: the rest of the
// paragraph is laid out in slices after all (the count of rows is made again as they come).
void PageLayout::StopReusing(bool wrong) {
    before_.clear();
    reuseFrom_ = -1;
    if (wrong)
        slices_.start(0);
}

int PageLayout::ReusedRows() const {
    return reuseFrom_ >= 0 ? int(before_.size()) - reuseFrom_ : 0;
}

// The starts of the paragraph's rows, laid out or known, before the edit of its text that
// leaves it `length` characters long; none when they are not all known.
std::vector<int> PageLayout::RowStarts(const QTextBlock& block, int oldLength) const {
    std::vector<int> starts;
    const QTextLayout* layout = block.layout();
    const int made = layout->lineCount();
    if (made == 0)
        return starts;
    const bool open = block == open_ && openMark_ != nullptr;
    if (open ? made != openLines_ || reuseFrom_ < 0
             : made != block.lineCount() || EndOf(layout->lineAt(made - 1)) != oldLength)
        return starts;
    starts.reserve(std::size_t(made + (open ? ReusedRows() : 0)));
    for (int i = 0; i < made; ++i)
        starts.push_back(layout->lineAt(i).textStart());
    if (open)
        for (std::size_t i = std::size_t(reuseFrom_); i < before_.size(); ++i)
            starts.push_back(before_[i] + shift_);
    return starts;
}

int PageLayout::RowsShown() const {
    const int rowHeight = std::max(1, QFontMetrics(document()->defaultFont()).lineSpacing());
    return view_->viewport()->height() / rowHeight + 1;
}

// Gives the paragraph's rows to the document, which counts the rows for the scroll range, and
// tells the view at once: it may be about to scroll to a row just made.
void PageLayout::CountLines(int documentLinesBefore) {
    open_.setLineCount(open_.isVisible() ? openLines_ + ReusedRows() : 0);
    if (document()->lineCount() != documentLinesBefore)
        AnnounceSize();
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
    rows_.reset();
    slices_.stop();
    before_.clear();
    reuseFrom_ = -1;
}

void PageLayout::FinishLayout() {
    if (openMark_ == nullptr)
        return;
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int before = document()->lineCount();
    LayOut(INT_MAX, -1, 0, true);
    CountLines(before);
    Forget();
}

void PageLayout::LayOutUpTo(int position) {
    if (openMark_ == nullptr)
        return;
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int at = position - open_.position();
    if (at < openEnd_ || at >= open_.length())
        return;
    const int before = document()->lineCount();
    const bool complete = LayOut(0, at, 0, false);
    CountLines(before);
    if (complete)
        Forget();
}

void PageLayout::KeepCaretAndViewLaidOut() {
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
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
    const bool complete = LayOut(lines, position, 0, false);
    CountLines(before);
    if (complete)
        Forget();
}

QRectF PageLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return QRectF();
    if (openMark_ != nullptr && block == open_)
        const_cast<PageLayout*>(this)->KeepCaretAndViewLaidOut();
    if (block.layout()->lineCount() == 0)
        const_cast<PageLayout*>(this)->LayOutWhole(block, true);
    // Laid out: Qt's rectangle of the rows.
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PageLayout::EnsureLayout(const QTextBlock& block) const {
    if (block.isValid() && block.layout()->lineCount() == 0 && block != open_)
        const_cast<PageLayout*>(this)->LayOutWhole(block, true);
}

void PageLayout::LayOutWhole(const QTextBlock& block, bool announce) {
    QTextDocument* text = document();
    const qreal margin = text->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(text->defaultTextOption());
    layout->beginLayout();
    Rows rows(layout, LaidOutText(block), LineWidth());
    qreal top = 0;
    for (QTextLine line = rows.Next(); line.isValid(); line = rows.Next()) {
        line.setPosition(QPointF(margin, top));
        top = Below(line, top);
    }
    layout->endLayout();
    const int before = text->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (announce && text->lineCount() != before)
        AnnounceSize();
}

// An edit in the last row of a paragraph laid out whole keeps the rows before it: they are made
// again only as far back as they may hang on the edit, and must come out as they were (a row
// cannot be moved to start elsewhere, so a row that ends elsewhere now leaves the rows after it
// wrong, and the paragraph is laid out afresh). Qt keeps a paragraph's rows over a change of
// its text and lays a row out on the new text when it is given its width again.
bool PageLayout::LayOutTail(const QTextBlock& block, int at, int removed, int added) {
    QTextLayout* layout = block.layout();
    const int count = layout->lineCount();
    if (count == 0 || count != block.lineCount() || !layout->preeditAreaText().isEmpty())
        return false;
    const QString text = block.text();
    const int length = int(text.size());
    const QTextLine last = layout->lineAt(count - 1);
    if (EndOf(last) != length - added + removed || at < last.textStart() ||
        !ScriptBefore(text, at) || MayHoldRightToLeft(text))
        return false;
    int first = count - 1;
    while (first > 0 && EndOf(layout->lineAt(first - 1)) + kRowLooksAhead > at)
        --first;
    // The paragraph's new text analysed, which the rows are laid out on; kept, as while a
    // paragraph is laid out in part, so that painting the row does not analyse it again.
    layout->setCacheEnabled(true);
    if (!layout->isValidCursorPosition(0))
        return false;
    Rows rows(layout, text, LineWidth());
    const QFontMetricsF font(document()->defaultFont());
    const qreal margin = document()->documentMargin();
    qreal top = 0;
    if (first > 0) {
        const QTextLine before = layout->lineAt(first - 1);
        top = Below(before, before.y());
    }
    QTextLine line;
    for (int i = first; i < count; ++i) {
        line = layout->lineAt(i);
        const int end = EndOf(line);
        if (!InFontsHeights(line, font))
            return false;
        rows.Lay(line);
        if ((i < count - 1 && EndOf(line) != end) || !InFontsHeights(line, font))
            return false;
        line.setPosition(QPointF(margin, top));
        top = Below(line, top);
    }
    for (QTextLine next = rows.Next(); next.isValid(); next = rows.Next()) {
        line = next;
        if (!InFontsHeights(line, font))
            return false;
        line.setPosition(QPointF(margin, top));
        top = Below(line, top);
    }
    // An emptied last row is one Qt would not make; and every character has its row.
    if (EndOf(line) != length || (line.textStart() >= length && layout->lineCount() > 1))
        return false;
    const_cast<QTextBlock&>(block).setLineCount(layout->lineCount());
    return true;
}

void PageLayout::LayOutSlice() {
    if (!OpenIsIntact()) {
        Forget();
        return;
    }
    const int before = document()->lineCount();
    const bool complete = LayOut(INT_MAX, -1, kSliceNanoseconds, false);
    CountLines(before);
    if (complete)
        Forget();
    else if (reuseFrom_ < 0)
        slices_.start(0);
}

void PageLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* text = document();
    const int blocks = text->blockCount();
    const bool sameBlocks = blocks == blockCount_;
    blockCount_ = blocks;
    // The paragraphs the change spans.
    const QTextBlock first = text->findBlock(from);
    const QTextBlock last = text->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    const bool oneParagraph = first == last && sameBlocks && first.isValid();
    // Only a view that shows has a caret and rows in sight to lay out first.
    const bool inParts = oneParagraph && first.isVisible() && first.length() >= kLongParagraph &&
                         view_->isVisible() && AreaWidth() > 0;
    if (openMark_ != nullptr) {
        // The paragraph laid out in part has new text when the change reaches it; one paragraph
        // is laid out in part at a time, so another one is finished first.
        const int number = open_.blockNumber();
        const bool reached = number >= first.blockNumber() && number <= last.blockNumber();
        if (reached && !(inParts && first == open_)) {
            Forget();
        } else if (inParts && first != open_ && reuseFrom_ >= 0) {
            // The rest of its rows are known but not made: it is laid out when next needed.
            QTextBlock other = open_;
            Forget();
            other.clearLayout();
        } else if (inParts && first != open_) {
            FinishLayout();
        }
    }

    const int documentLinesBefore = text->lineCount();
    // The rows from before the edit, to take up again where the new ones meet them.
    std::vector<int> before;
    if (inParts)
        before = RowStarts(first, first.length() - 1 - charsAdded + charsRemoved);
    if (inParts && first != open_ &&
        LayOutTail(first, from - first.position(), charsRemoved, charsAdded)) {
        if (text->lineCount() == documentLinesBefore) {
            emit updateBlock(first);
        } else {
            AnnounceSize();
            emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
        }
        return;
    }
    if (inParts) {
        Open(first, LineWidth());
        const int start = first.position();
        before_ = std::move(before);
        shift_ = charsAdded - charsRemoved;
        reuseAfter_ = from - start + charsAdded + kRowLooksAhead;
        const int caret = view_->textCursor().position() - start;
        const int rows = RowsShown();
        const int viewBottom = view_->verticalScrollBar()->value() - first.firstLineNumber() + rows;
        const int position = caret >= 0 && caret < first.length() ? caret : from - start;
        const bool complete = LayOut(std::max(viewBottom, 0), position, 0, false);
        CountLines(documentLinesBefore);
        if (complete)
            Forget();
        else if (reuseFrom_ < 0)
            slices_.start(kFirstSliceDelayMs);
        if (complete && text->lineCount() == documentLinesBefore)
            emit updateBlock(first);
        else
            emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
        return;
    }

    // The paragraphs changed are laid out again when they are next needed, and keep their
    // count of rows until then (a change reported for more text than it touched leaves the
    // scroll range as it was); one paragraph edited in a view that shows is laid out now, so
    // that the view repaints only it when its rows stay as many.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        block.clearLayout();
        if (block.isVisible() != (block.lineCount() > 0))
            block.setLineCount(block.isVisible() ? 1 : 0);
        if (block == last)
            break;
    }
    if (oneParagraph && AreaWidth() > 0)
        LayOutWhole(first, false);
    if (!sameBlocks || text->lineCount() != documentLinesBefore)
        AnnounceSize();
    if (oneParagraph && text->lineCount() == documentLinesBefore)
        emit updateBlock(first);
    else
        emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}
