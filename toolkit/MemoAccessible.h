#pragma once

#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <utility>

// What assistive technology reads of a text area holding a page: the page's text, with each
// mark (a byte that is no character, drawn as a replacement mark) and each NUL as U+FFFD, one
// for one, so that offsets stay those of the text area, and no NUL cuts the text short on its
// way over AT-SPI.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
  public:
    explicit MemoAccessible(QPlainTextEdit* edit);

    // The text as assistive technology gets it.
    static QString Spoken(QString text);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;
    // A line is a displayed row, from its start to the next row's (its trailing space, and the
    // line feed that ends its paragraph, included); the end of the text is in the last row.
    // Every piece comes as text() gives it, marks as U+FFFD.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override;

    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

  private:
    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(widget()); }
    QTextCursor CursorAt(int start, int end = -1) const;
    // The piece of the boundary's kind that holds the offset, as [start, end), for offsets from
    // 0 to characterCount().
    std::pair<int, int> Around(QAccessible::TextBoundaryType boundary, int offset) const;
    std::pair<int, int> RowAround(int offset) const;
    std::pair<int, int> ParagraphAround(int offset) const;
    std::pair<int, int> SegmentAround(QAccessible::TextBoundaryType boundary, int offset) const;
    QString Piece(std::pair<int, int> piece, int* start, int* end) const;
};
