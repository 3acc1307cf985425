#include "toolkit/MemoAccessible.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "forms/PageCodec.h"
#include "toolkit/PageLayout.h"

MemoAccessible::MemoAccessible(QPlainTextEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QString MemoAccessible::Spoken(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The second half of a character beyond U+FFFF may lie in the marks' range (👍, D83D
        // DC4D): after a first half it is no mark.
        const bool mark = IsMark(u) && !(i > 0 && text[i - 1].isHighSurrogate());
        if (mark || u == 0)
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MemoAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return Spoken(Edit()->toPlainText());
    return QAccessibleWidget::text(kind);
}

QAccessible::State MemoAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Edit()->isReadOnly();
    state.readOnly = Edit()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QTextCursor MemoAccessible::CursorAt(int start, int end) const {
    QTextCursor cursor(Edit()->document());
    const int last = characterCount();
    cursor.setPosition(std::clamp(start, 0, last));
    if (end >= 0)
        cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    return cursor;
}

void MemoAccessible::selection(int index, int* start, int* end) const {
    const QTextCursor cursor = Edit()->textCursor();
    if (index != 0 || !cursor.hasSelection()) {
        *start = *end = 0;
        return;
    }
    *start = cursor.selectionStart();
    *end = cursor.selectionEnd();
}

int MemoAccessible::selectionCount() const {
    return Edit()->textCursor().hasSelection() ? 1 : 0;
}

void MemoAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void MemoAccessible::removeSelection(int index) {
    if (index != 0)
        return;
    QTextCursor cursor = Edit()->textCursor();
    cursor.clearSelection();
    Edit()->setTextCursor(cursor);
}

void MemoAccessible::setSelection(int index, int start, int end) {
    if (index == 0)
        Edit()->setTextCursor(CursorAt(start, end));
}

int MemoAccessible::cursorPosition() const {
    return Edit()->textCursor().position();
}

void MemoAccessible::setCursorPosition(int position) {
    Edit()->setTextCursor(CursorAt(position));
}

QString MemoAccessible::text(int start, int end) const {
    // Only the asked part: a page may be long, and is asked for in pieces. With the unit before
    // it, which tells whether the first is a mark or the second half of a character.
    QTextCursor cursor = CursorAt(start, end);
    const int before = cursor.hasSelection() && cursor.selectionStart() > 0 ? 1 : 0;
    if (before > 0)
        cursor = CursorAt(cursor.selectionStart() - 1, cursor.selectionEnd());
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return Spoken(text).mid(before);
}

int MemoAccessible::characterCount() const {
    return Edit()->document()->characterCount() - 1;  // the last block's end
}

QRect MemoAccessible::characterRect(int offset) const {
    // A long paragraph's rows past the view may not be made yet.
    if (auto* pages = qobject_cast<PageLayout*>(Edit()->document()->documentLayout()))
        pages->LayOutUpTo(std::clamp(offset, 0, characterCount()));
    QRect rect = Edit()->cursorRect(CursorAt(offset));
    const QChar next = Edit()->document()->characterAt(offset);
    rect.setWidth(std::max(1, Edit()->fontMetrics().horizontalAdvance(next)));
    return QRect(Edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = Edit()->viewport()->mapFromGlobal(point);
    if (!Edit()->viewport()->rect().contains(local))
        return -1;
    return Edit()->cursorForPosition(local).position();
}

void MemoAccessible::scrollToSubstring(int start, int end) {
    Edit()->setTextCursor(CursorAt(end));
    Edit()->setTextCursor(CursorAt(start));
    Edit()->ensureCursorVisible();
}

// Each piece is found in its own paragraph: no row, word, sentence or character reaches past a
// line feed, and a long page is not read whole for each question.
std::pair<int, int> MemoAccessible::Around(QAccessible::TextBoundaryType boundary,
                                           int offset) const {
    switch (boundary) {
        case QAccessible::LineBoundary:
            return RowAround(offset);
        case QAccessible::ParagraphBoundary:
            return ParagraphAround(offset);
        case QAccessible::NoBoundary:
            return {0, characterCount()};
        default:
            return SegmentAround(boundary, offset);
    }
}

// The paragraph with its line feed; the last one has none.
std::pair<int, int> MemoAccessible::ParagraphAround(int offset) const {
    const QTextBlock block = Edit()->document()->findBlock(offset);
    const int start = block.position();
    return {start, start + block.length() - (block.next().isValid() ? 0 : 1)};
}

std::pair<int, int> MemoAccessible::RowAround(int offset) const {
    QTextDocument* document = Edit()->document();
    const QTextBlock block = document->findBlock(offset);
    const std::pair<int, int> paragraph = ParagraphAround(offset);
    // A long paragraph's rows past the view may not be made yet: they are made up to this one.
    if (auto* pages = qobject_cast<PageLayout*>(document->documentLayout())) {
        pages->LayOutUpTo(offset);
        pages->EnsureLayout(block);
    } else if (auto* plain = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout())) {
        plain->ensureBlockLayout(block);
    }
    const QTextLayout* layout = block.layout();
    const int rows = layout == nullptr ? 0 : layout->lineCount();
    // A paragraph that nothing lays out reads as one row.
    if (rows == 0)
        return paragraph;
    // Text being composed in the input method stands in the rows, not in the text.
    const int composedAt = layout->preeditAreaPosition();
    const int composing = int(layout->preeditAreaText().size());
    const auto inRows = [&](int position) {
        return composing > 0 && position >= composedAt ? position + composing : position;
    };
    const auto inText = [&](int position) {
        return composing == 0 || position <= composedAt
                   ? position
                   : std::max(composedAt, position - composing);
    };
    const int at = inRows(offset - block.position());
    // The last row that starts at or before the offset.
    int low = 0;
    int high = rows - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->lineAt(middle).textStart() <= at)
            low = middle;
        else
            high = middle - 1;
    }
    const QTextLine line = layout->lineAt(low);
    const int start = line.textStart();
    const int end = start + line.textLength();
    const int textEnd = inRows(block.length() - 1);
    // Past the rows made (LayOutUpTo makes them; this is the fallback if it could not): the
    // rest of the paragraph reads as one row.
    if (at >= end && end < textEnd)
        return {block.position() + inText(end), paragraph.second};
    // The last row holds the paragraph's end: its line feed, or the end of the text.
    return {block.position() + inText(start),
            end >= textEnd ? paragraph.second : block.position() + inText(end)};
}

// A character, word or sentence as Qt's text boundaries cut the text of its paragraph, with
// its line feed. The end of the text is in the last word and the last sentence, and holds no
// character.
std::pair<int, int> MemoAccessible::SegmentAround(QAccessible::TextBoundaryType boundary,
                                                  int offset) const {
    const int count = characterCount();
    if (offset >= count) {
        if (boundary == QAccessible::CharBoundary || count == 0)
            return {count, count};
        offset = count - 1;
    }
    const QTextBlock block = Edit()->document()->findBlock(offset);
    QString paragraph = Spoken(block.text());
    if (block.next().isValid())
        paragraph += u'\n';
    const QTextBoundaryFinder::BoundaryType kind =
        boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, paragraph);
    const int at = offset - block.position();
    finder.setPosition(at + 1);
    const int start = int(std::max<qsizetype>(finder.toPreviousBoundary(), 0));
    finder.setPosition(at);
    const qsizetype next = finder.toNextBoundary();
    const int end = next < 0 ? int(paragraph.size()) : int(next);
    return {block.position() + start, block.position() + end};
}

QString MemoAccessible::Piece(std::pair<int, int> piece, int* start, int* end) const {
    *start = piece.first;
    *end = piece.second;
    return text(piece.first, piece.second);
}

namespace {

QString Nothing(int* start, int* end) {
    *start = *end = -1;
    return QString();
}

}  // namespace

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                     int* end) const {
    if (offset < 0 || offset > characterCount())
        return Nothing(start, end);
    return Piece(Around(boundary, offset), start, end);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                         int* start, int* end) const {
    if (offset < 0 || offset > characterCount())
        return Nothing(start, end);
    const std::pair<int, int> at = Around(boundary, offset);
    if (at.first <= 0)
        return Nothing(start, end);
    return Piece(Around(boundary, at.first - 1), start, end);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                        int* start, int* end) const {
    if (offset < 0 || offset > characterCount())
        return Nothing(start, end);
    const std::pair<int, int> at = Around(boundary, offset);
    const std::pair<int, int> next = Around(boundary, at.second);
    // The end of the text is a row of its own, and a paragraph, after a last line feed.
    const bool emptyCounts =
        boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
    if (next.first <= at.first || (next.first == next.second && !emptyCounts))
        return Nothing(start, end);
    return Piece(next, start, end);
}

QString MemoAccessible::attributes(int offset, int* start, int* end) const {
    *start = offset;
    *end = offset;
    return QString();
}

void MemoAccessible::deleteText(int start, int end) {
    QTextCursor cursor = CursorAt(start, end);
    cursor.removeSelectedText();
}

void MemoAccessible::insertText(int offset, const QString& text) {
    QTextCursor cursor = CursorAt(offset);
    cursor.insertText(text);
}

void MemoAccessible::replaceText(int start, int end, const QString& text) {
    QTextCursor cursor = CursorAt(start, end);
    cursor.insertText(text);
}
