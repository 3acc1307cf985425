#include "toolkit/MemoAccessible.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "forms/PageCodec.h"
#include "toolkit/PageLayout.h"

MemoAccessible::MemoAccessible(QPlainTextEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QString MemoAccessible::Spoken(QString text) {
    for (QChar& c : text)
        if (IsMark(c.unicode()) || c.unicode() == 0)
            c = QChar::ReplacementCharacter;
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
    // Only the asked part: a page may be long, and is asked for in pieces.
    QString text = CursorAt(start, end).selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return Spoken(text);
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
