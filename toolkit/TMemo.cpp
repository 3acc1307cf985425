#include "toolkit/TMemo.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextDocumentLayout>
#include <QRawFont>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "inputmethod/InputMethod.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageLayout.h"

namespace {

// Qt's own ensureBlockLayout lays a long word out in time that grows with its square.
void EnsureLaidOut(const QPlainTextDocumentLayout* layout, const QTextBlock& block) {
    if (const auto* pages = qobject_cast<const PageLayout*>(layout))
        pages->EnsureLayout(block);
    else
        layout->ensureBlockLayout(block);
}

bool HoldsNoData(const QMimeData* source) {
    return source == nullptr || source->formats().isEmpty();
}

// Qt analyses a paragraph this long in well under a millisecond.
constexpr int kLongParagraph = 4096;

// How far past the caret's rectangle the pictures reach: further than a blink repaints (Qt
// adds 4 or 5 pixels beside it and 1 above and below).
constexpr int kAroundCaret = 8;

}  // namespace

// A blink of the caret repaints the caret's rectangle, and Qt paints any part of a paragraph by
// analysing all of its text again: a paragraph's layout keeps no analysis once it is laid out,
// unless its cache is enabled, which would keep the shaping of every row of a long paragraph.
// So where a long paragraph shows around the caret, the caret's surroundings are kept as Qt
// paints them, with the caret and without it, and a paint that falls inside them while nothing
// else has changed is painted from them. Anything else that may change what is painted drops
// them.
class TMemo::CaretPictures {
  public:
    explicit CaretPictures(TMemo* memo) : memo_(memo) {
        const auto drop = [this] { Drop(); };
        own_.push_back(QObject::connect(memo, &QPlainTextEdit::cursorPositionChanged, drop));
        own_.push_back(QObject::connect(memo, &QPlainTextEdit::selectionChanged, drop));
    }
    ~CaretPictures() {
        for (const QMetaObject::Connection& connection : own_)
            QObject::disconnect(connection);
        Follow(nullptr);
    }
    CaretPictures(const CaretPictures&) = delete;
    CaretPictures& operator=(const CaretPictures&) = delete;

    // Paints the event from the pictures; false leaves it to Qt.
    bool Paint(const QPaintEvent* event);
    void Drop() {
        held_ = false;
        ++drops_;
        off_ = on_ = QPixmap();
    }
    bool Held() const { return held_; }

  private:
    // What the pictures show: a paint in any other state is Qt's.
    struct State {
        const QTextDocument* text = nullptr;
        int paragraph = -1;
        int position = -1;
        int anchor = -1;
        int rows = 0;
        int documentRows = 0;
        QPoint scrolled;
        QPointF offset;
        QSize size;
        qreal ratio = 0;
        qint64 palette = 0;
        qint64 viewportPalette = 0;
        int flags = 0;
        int caretWidth = 0;
        int extraSelections = 0;
        bool focus = false;
        bool active = false;
        bool enabled = false;
        bool readOnly = false;
        bool operator==(const State&) const = default;
    };

    State Now() const;
    // Whether the caret's paint is one to take pictures of: a caret in the text and not
    // inside text being composed nor drawn as a block over a character, nor a drag's drop
    // mark elsewhere, at a whole scale.
    bool Pictured(const QAbstractTextDocumentLayout::PaintContext& context) const;
    QRect Around() const;
    std::vector<QTextBlock> LongParagraphsAround(const QRect& around) const;
    void KeepAnalyses(const std::vector<QTextBlock>& paragraphs);
    void LetAnalysesGo();
    void Take();
    void Follow(QTextDocument* text);

    TMemo* memo_;
    bool held_ = false;
    bool taking_ = false;
    bool pending_ = false;  // pictures are to be taken once Qt has painted
    int drops_ = 0;
    int dropsWhenAsked_ = 0;
    State state_;
    QRect around_;  // where the pictures go in the viewport
    QPixmap off_;
    QPixmap on_;
    // Paragraphs whose analysis is kept from Qt's paint until the pictures are taken, with
    // whether they kept it before.
    struct Kept {
        int position;
        int length;
        bool cached;
    };
    std::vector<Kept> kept_;
    const QTextDocument* followed_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;  // to the text followed
    std::vector<QMetaObject::Connection> own_;          // to the box
};

TMemo::CaretPictures::State TMemo::CaretPictures::Now() const {
    const QWidget* viewport = memo_->viewport();
    const QTextCursor caret = memo_->textCursor();
    const QTextBlock paragraph = caret.block();
    State state;
    state.text = memo_->document();
    state.paragraph = paragraph.position();
    state.position = caret.position();
    state.anchor = caret.anchor();
    state.rows = paragraph.layout()->lineCount();
    state.documentRows = state.text->lineCount();
    state.scrolled =
        QPoint(memo_->horizontalScrollBar()->value(), memo_->verticalScrollBar()->value());
    state.offset = memo_->contentOffset();
    state.size = viewport->size();
    state.ratio = viewport->devicePixelRatioF();
    state.palette = memo_->palette().cacheKey();
    state.viewportPalette = viewport->palette().cacheKey();
    state.flags = int(memo_->textInteractionFlags());
    state.caretWidth = memo_->cursorWidth();
    state.extraSelections = int(memo_->extraSelections().size());
    state.focus = memo_->hasFocus();
    state.active = memo_->isActiveWindow();
    state.enabled = memo_->isEnabled();
    state.readOnly = memo_->isReadOnly();
    return state;
}

bool TMemo::CaretPictures::Pictured(
    const QAbstractTextDocumentLayout::PaintContext& context) const {
    const QTextBlock paragraph = memo_->textCursor().block();
    // At a fractional scale a picture would not land on whole device pixels.
    const qreal ratio = memo_->viewport()->devicePixelRatioF();
    // A drag over the text shows where it would drop instead of the caret.
    const int shown = context.cursorPosition;
    return (shown == -1 || shown == memo_->textCursor().position()) && !memo_->overwriteMode() &&
           paragraph.isValid() && paragraph.layout()->preeditAreaText().isEmpty() &&
           ratio == std::trunc(ratio);
}

// The caret's rectangle and what a blink repaints around it, in the viewport.
QRect TMemo::CaretPictures::Around() const {
    return memo_->cursorRect()
        .adjusted(-kAroundCaret, -kAroundCaret, kAroundCaret, kAroundCaret)
        .intersected(memo_->viewport()->rect());
}

// The long paragraphs that Qt paints part of there (the caret may stand in a short paragraph
// after one).
std::vector<QTextBlock> TMemo::CaretPictures::LongParagraphsAround(const QRect& around) const {
    std::vector<QTextBlock> paragraphs;
    const QPointF offset = memo_->contentOffset();
    for (QTextBlock block = memo_->firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rows = memo_->blockBoundingGeometry(block).translated(offset);
        if (rows.top() > around.bottom() + 1)
            break;
        if (rows.bottom() + 1 >= around.top() && block.length() >= kLongParagraph)
            paragraphs.push_back(block);
    }
    return paragraphs;
}

bool TMemo::CaretPictures::Paint(const QPaintEvent* event) {
    if (taking_)
        return false;
    const QAbstractTextDocumentLayout::PaintContext context = memo_->getPaintContext();
    if (!Pictured(context)) {
        if (held_)
            Drop();
        return false;
    }
    if (held_ && !(Now() == state_))
        Drop();
    if (held_) {
        if (!around_.contains(event->region().boundingRect()))
            return false;
        QPainter painter(memo_->viewport());
        painter.drawPixmap(around_.topLeft(), context.cursorPosition >= 0 ? on_ : off_);
        return true;
    }
    // A paint of the caret's surroundings (a blink, or more): Qt paints it, keeping what it
    // analyses of the long paragraphs there, and the pictures are taken from that right after.
    if (pending_ || !memo_->hasFocus())
        return false;
    const QRect around = Around();
    const QRegion region = event->region();
    if (around.isEmpty() ||
        !(around.contains(region.boundingRect()) || (QRegion(around) - region).isEmpty()))
        return false;
    std::vector<QTextBlock> paragraphs = LongParagraphsAround(around);
    if (paragraphs.empty())
        return false;
    paragraphs.push_back(memo_->textCursor().block());
    KeepAnalyses(paragraphs);
    pending_ = true;
    dropsWhenAsked_ = drops_;
    QTimer::singleShot(0, memo_, [this] { Take(); });
    return false;
}

void TMemo::CaretPictures::KeepAnalyses(const std::vector<QTextBlock>& paragraphs) {
    for (const QTextBlock& paragraph : paragraphs) {
        QTextLayout* layout = paragraph.layout();
        kept_.push_back({paragraph.position(), paragraph.length(), layout->cacheEnabled()});
        layout->setCacheEnabled(true);
    }
}

void TMemo::CaretPictures::LetAnalysesGo() {
    // The paragraphs may have changed or gone since: each is looked up again. One being laid
    // out in part keeps its cache (the layout asked for it, and its layout is open). The
    // caret's own keeps its analysis until Qt next paints it: Qt's blink places the caret by
    // it (QTextLine::cursorToX analyses the whole paragraph and keeps that until a paint).
    const QTextDocument* text = memo_->document();
    const auto* pages = qobject_cast<const PageLayout*>(text->documentLayout());
    const QTextBlock caret = memo_->textCursor().block();
    // A layout without its cache lets its analysis go at the end of a paint: of nothing, here.
    QImage nowhere(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&nowhere);
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        const QTextBlock paragraph = text->findBlock(it->position);
        if (it->cached || !paragraph.isValid() || paragraph.position() != it->position ||
            paragraph.length() != it->length || (pages != nullptr && pages->LayingOut(paragraph)))
            continue;
        QTextLayout* layout = paragraph.layout();
        layout->setCacheEnabled(false);
        if (paragraph != caret)
            layout->draw(&painter, QPointF(), {}, QRectF(0, -1e9, 1, 1));
    }
    kept_.clear();
}

void TMemo::CaretPictures::Take() {
    pending_ = false;
    // Nothing changed since Qt's paint (a blink may have come): the pictures are taken.
    if (drops_ == dropsWhenAsked_ && memo_->isVisible()) {
        const QAbstractTextDocumentLayout::PaintContext context = memo_->getPaintContext();
        const QRect around = Around();
        if (Pictured(context) && !around.isEmpty()) {
            QWidget* viewport = memo_->viewport();
            Follow(memo_->document());
            const qreal ratio = viewport->devicePixelRatioF();
            QPixmap now(around.size() * ratio);
            now.setDevicePixelRatio(ratio);
            taking_ = true;
            viewport->render(&now, QPoint(), QRegion(around));
            taking_ = false;
            // Qt draws the caret by inverting what is under it, when the text can be edited or
            // selected by keys: the same drawing over the picture gives the other one.
            QPixmap other = now;
            if (!memo_->isReadOnly() ||
                (memo_->textInteractionFlags() & Qt::TextSelectableByKeyboard)) {
                const QTextCursor caret = memo_->textCursor();
                const QTextBlock paragraph = caret.block();
                QPainter painter(&other);
                painter.translate(-around.topLeft());
                painter.setPen(context.palette.text().color());
                paragraph.layout()->drawCursor(&painter,
                                               memo_->blockBoundingGeometry(paragraph)
                                                   .translated(memo_->contentOffset())
                                                   .topLeft(),
                                               caret.position() - paragraph.position(),
                                               memo_->cursorWidth());
            }
            if (drops_ == dropsWhenAsked_) {
                const bool shown = context.cursorPosition >= 0;
                on_ = shown ? now : other;
                off_ = shown ? other : now;
                around_ = around;
                state_ = Now();
                held_ = true;
            }
        }
    }
    LetAnalysesGo();
}

// Every change of the text or of its rows drops the pictures.
void TMemo::CaretPictures::Follow(QTextDocument* text) {
    if (followed_ == text)
        return;
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    followed_ = text;
    if (text == nullptr)
        return;
    const auto drop = [this] { Drop(); };
    connections_.push_back(QObject::connect(text, &QTextDocument::contentsChange, memo_, drop));
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    connections_.push_back(
        QObject::connect(layout, &QAbstractTextDocumentLayout::update, memo_, drop));
    connections_.push_back(
        QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock, memo_, drop));
    connections_.push_back(
        QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, memo_, drop));
}

// Qt breaks a paragraph only where the advances of its glyphs so far, with the ink of the last
// one that hangs past its advance, exceed the line's width. A paragraph whose characters'
// advances in the box's own font, each rounded up and given room for kerning, add up to less
// than the width is therefore one row, and needs no layout to be read. Characters whose glyph or
// advance may come out otherwise inside a paragraph are not measured, and their paragraphs are
// laid out: marks, controls and tabs, format and break characters, surrogates, scripts shaped in
// context, and characters that the font lacks and Qt takes from another one.
class TMemo::RowWidths {
  public:
    RowWidths(const QFont& font, bool designMetrics)
        : font_(font),
          designMetrics_(designMetrics),
          raw_(QRawFont::fromFont(font)),
          metrics_(font) {
        // Kerning in the Japanese fonts Debian has (IPAPGothic, VL PGothic, Noto Sans CJK JP)
        // widened short runs by up to 0.3 pixels a character over their rounded-up advances at
        // 9 to 16 pixels: allow a sixteenth of the size, 0.75 pixels at 12.
        kerning_ = std::max(raw_.pixelSize(), qreal(1)) / 16;
    }

    bool IsFor(const QFont& font, bool designMetrics) const {
        return designMetrics == designMetrics_ && font == font_;
    }
    bool IsUsable() const { return advances_ && raw_.isValid(); }

    // What FitsInOneRow compares with, for lines this wide.
    static qint64 Limit(qreal lineWidth) {
        // Room for the rounding of Qt's fixed-point widths and of the hinted ink.
        return std::min(qint64(std::floor((lineWidth - 3) * kUnit)), qint64(kNotMeasurable / 2));
    }

    // True when the text is certainly shown as one row of lines whose Limit is limit.
    bool FitsInOneRow(QStringView text, qint64 limit) {
        const qint32* const advances = advances_.get();
        qint64 sum = 0;
        for (const QChar c : text) {
            qint32 advance = advances[c.unicode()];
            if (advance == kUnmeasured) [[unlikely]]
                advance = Measure(c);
            sum += advance;
            if (sum > limit)
                return false;
        }
        // The ink of the last glyph may reach past its advance; any glyph's may be the last.
        return sum + overhang_ <= limit;
    }

    // The same for the paragraph at the start of text, in the same pass that finds its end (a
    // paragraph separator, never measurable, or the end of text): its length when it is
    // certainly one row; otherwise -1 - n, where the first n units hold no separator.
    Q_NEVER_INLINE qsizetype OneRowParagraph(QStringView text, qint64 limit) {
        const qint32* const advances = advances_.get();
        const char16_t* const begin = text.utf16();
        const char16_t* const end = begin + text.size();
        const char16_t* p = begin;
        // The room left on the row; the characters that fit go by in one compare each, as an
        // unmeasured one's 0 becomes the largest number there.
        qint64 room = limit;
        if (room < 0)
            return -1;
        for (;;) {
            // Two at a time: both measured (no 0 among them) and both in the room.
            for (; end - p >= 2; p += 2) {
                const qint32 a = advances[p[0]];
                const qint32 b = advances[p[1]];
                if (qint32(quint32(a - 1) | quint32(b - 1)) < 0 || qint64(a) + b > room)
                    break;
                room -= qint64(a) + b;
            }
            while (p != end && quint64(quint32(advances[*p] - 1)) < quint64(room))
                room -= advances[*p++];
            if (p == end)
                return room >= overhang_ ? text.size() : -1 - text.size();
            if (advances[*p] == kUnmeasured) [[unlikely]] {
                if (const qint32 advance = Measure(QChar(*p)); advance <= room) {
                    room -= advance;
                    ++p;
                    continue;
                }
            }
            if (*p == QChar::ParagraphSeparator && room >= overhang_)
                return p - begin;
            return -1 - (p - begin);
        }
    }

  private:
    // Widths in 64ths of a pixel, as Qt's own fixed-point widths, each rounded up.
    static constexpr int kUnit = 64;
    static constexpr qint32 kUnmeasured = 0;  // every measured advance holds the kerning room
    static constexpr qint32 kNotMeasurable = std::numeric_limits<qint32>::max();

    static bool Measurable(QChar c) {
        switch (c.category()) {
            case QChar::Letter_Uppercase:
            case QChar::Letter_Lowercase:
            case QChar::Letter_Titlecase:
            case QChar::Letter_Modifier:
            case QChar::Letter_Other:
            case QChar::Number_DecimalDigit:
            case QChar::Number_Letter:
            case QChar::Number_Other:
            case QChar::Punctuation_Connector:
            case QChar::Punctuation_Dash:
            case QChar::Punctuation_Open:
            case QChar::Punctuation_Close:
            case QChar::Punctuation_InitialQuote:
            case QChar::Punctuation_FinalQuote:
            case QChar::Punctuation_Other:
            case QChar::Symbol_Math:
            case QChar::Symbol_Currency:
            case QChar::Symbol_Modifier:
            case QChar::Symbol_Other:
            case QChar::Separator_Space:
                break;
            default:
                return false;
        }
        if (c == QChar::ObjectReplacementCharacter)
            return false;
        switch (c.script()) {
            case QChar::Script_Common:
            case QChar::Script_Latin:
            case QChar::Script_Greek:
            case QChar::Script_Cyrillic:
            case QChar::Script_Han:
            case QChar::Script_Hiragana:
            case QChar::Script_Katakana:
                return true;
            default:
                return false;
        }
    }

    Q_DECL_COLD_FUNCTION qint32 Measure(QChar character) {
        qint32& width = advances_.get()[character.unicode()];
        width = kNotMeasurable;
        quint32 glyph = 0;
        int glyphs = 1;
        if (!Measurable(character) || !raw_.glyphIndexesForChars(&character, 1, &glyph, &glyphs) ||
            glyphs != 1 || glyph == 0)
            return width;
        QPointF advance;
        if (!raw_.advancesForGlyphIndexes(
                &glyph, &advance, 1,
                designMetrics_ ? QRawFont::UseDesignMetrics : QRawFont::SeparateAdvances))
            return width;
        const auto units = [](qreal pixels) { return qint32(std::ceil(pixels * kUnit)); };
        // The bearing as Qt's line breaking takes it, from the same font engine.
        overhang_ = std::max(overhang_, units(-metrics_.rightBearing(character)));
        width = units(std::ceil(advance.x()) + kerning_);
        return width;
    }

    QFont font_;
    bool designMetrics_;
    QRawFont raw_;
    QFontMetricsF metrics_;
    qreal kerning_ = 0;
    // Advances by UTF-16 code unit. Zeroed by calloc, which maps the table afresh, so only the
    // parts a page's characters fall in take memory.
    struct Free {
        void operator()(qint32* table) const { std::free(table); }
    };
    std::unique_ptr<qint32, Free> advances_{
        static_cast<qint32*>(std::calloc(0x10000, sizeof(qint32)))};
    qint32 overhang_ = 0;  // the most that a measured glyph's ink reaches past its advance
};

TMemo::TMemo(ScrollBars scrollBars, QWidget* parent)
    : QPlainTextEdit(parent), caretPictures_(std::make_unique<CaretPictures>(this)) {
    // Before any interface of it is made: assistive technology reads its marks as U+FFFD.
    InstallAccessibleControls();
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
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { ScheduleLayOutAhead(position, added); });
}

TMemo::~TMemo() = default;

bool TMemo::HoldsCaretPictures() const {
    return caretPictures_->Held();
}

void TMemo::paintEvent(QPaintEvent* event) {
    if (!caretPictures_->Paint(event))
        QPlainTextEdit::paintEvent(event);
}

void TMemo::scrollContentsBy(int dx, int dy) {
    caretPictures_->Drop();
    QPlainTextEdit::scrollContentsBy(dx, dy);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    caretPictures_->Drop();
    QPlainTextEdit::inputMethodEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    caretPictures_->Drop();
    QPlainTextEdit::focusOutEvent(event);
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
    // Placing the caret lays out the paragraphs up to it, which a hidden box does at a width
    // it will not keep. A caret that stood at the end has moved on with the text: it is brought
    // into view when the box shows.
    const QTextCursor caret = textCursor();
    if (!isVisible() && caret.position() == end.position() && !caret.hasSelection())
        caretIntoViewOnShow_ = true;
    else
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

TMemo::RowWidths* TMemo::CurrentRowWidths() const {
    const QTextDocument* text = document();
    const QTextOption option = text->defaultTextOption();
    const QFont font = text->defaultFont();
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0 ||
        font.capitalization() != QFont::MixedCase)
        return nullptr;
    // Text in a format of its own may have another font.
    for (const QTextFormat& format : text->allFormats())
        if (format.isCharFormat() && !format.properties().isEmpty())
            return nullptr;
    if (!rowWidths_ || !rowWidths_->IsFor(font, option.useDesignMetrics()))
        rowWidths_ = std::make_unique<RowWidths>(font, option.useDesignMetrics());
    return rowWidths_->IsUsable() ? rowWidths_.get() : nullptr;
}

namespace {

// The width the text area's layout gives every line: that of the first paragraph's first line,
// which is laid out again whenever the width changes.
qreal LineWidth(const QPlainTextDocumentLayout* layout) {
    const QTextBlock first = layout->document()->firstBlock();
    EnsureLaidOut(layout, first);
    const QTextLayout* lines = first.layout();
    return lines->lineCount() > 0 ? lines->lineAt(0).width() : 0;
}

}  // namespace

void TMemo::ForEachRow(const RowConsumer& consume, bool leaveOutEmptyLastRow) const {
    const QTextDocument* text = document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(text->documentLayout());
    if (auto* pages = qobject_cast<PageLayout*>(layout))
        pages->FinishLayout();
    RowWidths* widths = layout == nullptr ? nullptr : CurrentRowWidths();
    const qint64 limit = layout == nullptr ? 0 : RowWidths::Limit(LineWidth(layout));
    // Text being composed in the input method is shown inside its paragraph.
    qsizetype composing = -1;
    if (const QTextBlock caret = textCursor().block();
        caret.layout() != nullptr && !caret.layout()->preeditAreaText().isEmpty())
        composing = caret.position();
    // One copy of the whole text, cut at the paragraph separators: the paragraphs that are
    // one row are read from it without looking up their blocks. Qt copies the text in one walk
    // of its fragments; reading it block by block (QTextBlock::text, a block's fragments, a
    // cursor's selection in pieces) looks every fragment up again, and took seven times as long
    // for a 10 MB page of short lines.
    const QString all = text->toRawText();
    const QStringView rest(all);
    QString withoutBreaks;
    for (qsizetype start = 0;;) {
        // The paragraph's end and whether it is one row, in one pass where the widths are known.
        qsizetype end = -1;
        qsizetype scanned = 0;
        if (widths != nullptr && start != composing) {
            end = widths->OneRowParagraph(rest.sliced(start), limit);
            if (end < 0)
                scanned = -1 - end;
        }
        const bool oneRow = end >= 0;
        if (oneRow)
            end += start;
        else
            end = rest.indexOf(QChar::ParagraphSeparator, start + scanned);
        const bool last = end < 0 || end == rest.size();
        if (end < 0)
            end = rest.size();
        const QStringView paragraph = rest.mid(start, end - start);
        if (oneRow) {
            if (!(leaveOutEmptyLastRow && last && paragraph.isEmpty()))
                consume(paragraph);
        } else {
            const QTextBlock block = text->findBlock(int(start));
            const QTextLayout* lines = block.layout();
            int count = lines == nullptr ? 0 : lines->lineCount();
            // Paragraphs not laid out ahead yet are laid out now.
            if (count == 0 && layout != nullptr) {
                EnsureLaidOut(layout, block);
                count = lines->lineCount();
            }
            count = std::max(count, 1);
            for (int i = 0; i < count; ++i) {
                const QStringView row = count == 1 ? paragraph
                                                   : paragraph.mid(lines->lineAt(i).textStart(),
                                                                   lines->lineAt(i).textLength());
                if (leaveOutEmptyLastRow && row.isEmpty() && i == count - 1 && last)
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
        if (last)
            break;
        start = end + 1;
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
    if (layout == nullptr || layoutAheadFrom_ < 0)
        return;
    // Short slices, so that a key press waits a few milliseconds at most.
    QElapsedTimer slice;
    slice.start();
    RowWidths* widths = CurrentRowWidths();
    const qint64 limit = RowWidths::Limit(LineWidth(layout));
    QTextBlock block = document()->findBlock(layoutAheadFrom_);
    const auto pending = [this, &block] {
        return block.isValid() && block.position() <= layoutAheadTo_;
    };
    while (pending() && !slice.hasExpired(4)) {
        for (int i = 0; i < 64 && pending(); ++i, block = block.next()) {
            // A paragraph that is certainly one row needs no layout to be read.
            if (widths != nullptr && widths->FitsInOneRow(block.text(), limit))
                continue;
            if (block.layout()->lineCount() == 0)
                EnsureLaidOut(layout, block);
        }
    }
    if (!pending()) {
        layoutAheadFrom_ = -1;
        return;
    }
    layoutAheadFrom_ = block.position();
    layoutAhead_.start();
}

void TMemo::ScheduleLayOutAhead(int position, int length) {
    if (layoutAheadFrom_ < 0) {
        layoutAheadFrom_ = position;
        layoutAheadTo_ = int(std::min<qint64>(INT_MAX, qint64(position) + length));
    } else {
        // Whatever was still to come after the change has moved by at most its length.
        layoutAheadFrom_ = std::min(layoutAheadFrom_, position);
        layoutAheadTo_ =
            int(std::min<qint64>(INT_MAX, qint64(std::max(layoutAheadTo_, position)) + length));
    }
    if (isVisible())
        layoutAhead_.start();
}

void TMemo::changeEvent(QEvent* event) {
    caretPictures_->Drop();
    QPlainTextEdit::changeEvent(event);
    // Every paragraph is laid out afresh in another font.
    if (event->type() == QEvent::FontChange)
        ScheduleLayOutAhead(0, INT_MAX);
}

void TMemo::resizeEvent(QResizeEvent* event) {
    caretPictures_->Drop();
    QPlainTextEdit::resizeEvent(event);
    // A new width drops every paragraph's layout.
    if (event->oldSize().width() != event->size().width())
        ScheduleLayOutAhead(0, INT_MAX);
}

void TMemo::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (caretIntoViewOnShow_) {
        caretIntoViewOnShow_ = false;
        ensureCursorVisible();
    }
    if (layoutAheadFrom_ >= 0)
        layoutAhead_.start();
}

void TMemo::SetImeMode(ImeMode mode) {
    imeMode_ = mode;
    if (mode == ImeMode::Hira)
        inputmethod::HoldKeysAtFocus();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    caretPictures_->Drop();
    QPlainTextEdit::focusInEvent(event);
    // Keys typed before the switch has landed wait for it, so that they are converted too.
    if (imeMode_ == ImeMode::Hira)
        inputmethod::OpenNativeFullWidthInput(/*holdKeys=*/true);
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

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
    return !HoldsNoData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (!HoldsNoData(source))
        QPlainTextEdit::insertFromMimeData(source);
}
