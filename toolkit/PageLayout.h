#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QTextLayout;

// The text area's layout, on Qt's public text layout classes. Every paragraph's rows are made
// here, one QTextLine at a time:
//  - a row is the row Qt's own line breaking makes at the width (QTextLine::setLineWidth), except
//  - a row that starts in a long stretch without a break chance is broken anywhere at once
//    (Qt, wrapping at word boundaries, measures the rest of such a word for every row it makes,
//    which takes time that grows with the square of the word), and
//  - no row ends inside a stretch of undecodable text (see forms/TiedStretches.h): a Save
//    writes each row as a line, and the bytes behind such text may be one character.
// Qt lays a paragraph out whole on every change, which makes each keystroke in a long paragraph
// cost as much as the paragraph. Here an edit in the last row of a long paragraph keeps the rows
// before it; an edit elsewhere in one lays out only the rows up to the caret and the view, and a
// page past them; the rest follows in short slices while the program is idle.
class PageLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
  public:
    PageLayout(QTextDocument* document, QPlainTextEdit* view);
    ~PageLayout() override;

    // Lays the paragraph out, with the rows made here, unless it is laid out already.
    // (QPlainTextDocumentLayout::ensureBlockLayout, which is not virtual, would use Qt's rows.)
    void EnsureLayout(const QTextBlock& block) const;

    // Creates all rows of a layout between beginLayout and endLayout, each of the given width,
    // as the text area makes them.
    static void BreakIntoRows(QTextLayout* layout, qreal width);

    // Lays out the rest of a paragraph laid out in part; whatever reads all rows (a Save)
    // calls this first.
    void FinishLayout();
    // Makes the rows up to the one that holds the document position, for whatever asks where a
    // character is outside the view and the caret's rows (assistive technology).
    void LayOutUpTo(int position);
    // A paragraph is laid out only in part, and the rest is being laid out while idle (not
    // when the rest of its rows are known to be those from before its last edit: they are laid
    // out when the view, the caret or FinishLayout needs them). The one-paragraph form: this
    // one is laid out in part either way (its layout is open meanwhile).
    bool LayingOut() const;
    bool LayingOut(const QTextBlock& block) const;

    // Qt asks for the paragraph's rectangle before it looks up the caret's row (and will not
    // survive a row that is missing): the paragraph laid out in part grows to the caret first.
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // As wide as the area (a row of undecodable text with no place where a character surely ends
    // is cut off at its edge: the area does not scroll sideways), as high as the rows counted
    // so far.
    QSizeF documentSize() const override;

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

  private:
    class OpenMark;
    class Rows;

    qreal AreaWidth() const;
    qreal LineWidth() const;
    void LayOutWhole(const QTextBlock& block, bool announce);
    bool LayOutTail(const QTextBlock& block, int at, int removed, int added);
    void AnnounceSize();

    bool OpenIsIntact() const;
    void Open(const QTextBlock& block, qreal lineWidth);
    bool LayOut(int lines, int position, qint64 budgetNanoseconds, bool toEnd);
    void StopReusing(bool wrong);
    int ReusedRows() const;
    std::vector<int> RowStarts(const QTextBlock& block, int oldLength) const;
    void KeepCaretAndViewLaidOut();
    void LayOutSlice();
    void Forget();
    void CountLines(int documentLinesBefore);
    int RowsShown() const;

    QPlainTextEdit* view_;
    int blockCount_;
    bool announcing_ = false;
    bool announcementQueued_ = false;

    // The paragraph laid out in part: its layout stays open (Qt keeps the shaped text while
    // it is) and each slice adds rows after the last.
    QTextBlock open_;
    OpenMark* openMark_ = nullptr;
    int openLines_ = 0;
    int openEnd_ = 0;  // where the text of the last row made ends
    qreal openHeight_ = 0;
    QTimer slices_;
    std::unique_ptr<Rows> rows_;  // makes the open paragraph's rows
    // The starts of its rows before the edit, and from which of them on the rows still to be
    // made are those (-1: not known yet), moved by shift_; sought from reuseAfter_ on.
    std::vector<int> before_;
    int reuseFrom_ = -1;
    int shift_ = 0;
    int reuseAfter_ = 0;
};
