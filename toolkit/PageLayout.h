#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <memory>

class QPlainTextEdit;
class QTextLayout;
struct QScriptLine;

// The text area's layout. Qt lays a paragraph out whole on every change, which makes each
// keystroke in a long paragraph cost as much as the paragraph. Here an edit inside one long
// paragraph lays out only the rows up to the caret and the view, and a page past the caret; the
// rest follows in short slices while the program is idle. The rows are Qt's own: the same
// QTextLayout filled line by line as QPlainTextDocumentLayout fills it, only not all at once.
//
// Long paragraphs are also broken into rows in time that grows with their length. Qt 6.4,
// wrapping at word boundaries or anywhere, scans the rest of an unbreakable word for every row
// it makes, only to break that row anywhere; a page that was one long word took minutes. Each
// row is still made by Qt's own line breaking, so it is exactly Qt's row.
class PageLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
  public:
    PageLayout(QTextDocument* document, QPlainTextEdit* view);
    ~PageLayout() override;

    // QPlainTextDocumentLayout::ensureBlockLayout, which is not virtual: call this instead.
    void EnsureLayout(const QTextBlock& block) const;

    // Whether long paragraphs that Qt would lay out whole are laid out here; false when this Qt
    // keeps its layout's bookkeeping otherwise than expected, and then Qt lays them out.
    bool LaysOutLongParagraphs() const { return fields_ != nullptr; }

    // Creates all rows of a layout between beginLayout and endLayout, each of the given width:
    // the rows Qt makes when every row is given that width with QTextLine::setLineWidth.
    static void BreakIntoRows(QTextLayout* layout, qreal width);

    // Lays out the rest of a paragraph laid out in part; whatever reads all rows (a Save)
    // calls this first.
    void FinishLayout();
    // A paragraph is laid out only in part.
    bool LayingOut() const;

    // Qt asks for the paragraph's rectangle before it looks up the caret's row (and will not
    // survive a row that is missing): the paragraph laid out in part grows to the caret first.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

  private:
    class OpenMark;
    struct Word;  // a long word as Qt's line breaking goes over it
    class FirstPass;
    class RowBreaker;
    struct Fields;

    bool IsLong(const QTextBlock& block) const;
    void LayOutWhole(const QTextBlock& block);

    bool OpenIsIntact() const;
    qreal LineWidth() const;
    void Open(const QTextBlock& block, qreal lineWidth);
    void KeepRowsBefore(const QList<QScriptLine>& rows, int edit);
    bool LayOut(int lines, int position, qint64 budgetNanoseconds);
    void KeepCaretAndViewLaidOut();
    void LayOutSlice();
    void Forget();
    void CountLines(int documentLinesBefore);
    int RowsShown() const;

    QPlainTextEdit* view_;
    int blockCount_;

    // The paragraph laid out in part: its layout stays open (Qt keeps the shaped text while
    // it is, since the layout caches it) and each slice adds lines after the last.
    QTextBlock open_;
    OpenMark* openMark_ = nullptr;
    int openLines_ = 0;
    int openEnd_ = 0;  // where the text of the last line made ends
    qreal openWidth_ = 0;
    qreal openHeight_ = 0;
    QTimer slices_;
    bool announcing_ = false;
    std::unique_ptr<RowBreaker> breaker_;  // makes the open paragraph's rows

    Fields* fields_ = nullptr;  // Qt's bookkeeping, where it was found as expected
};
