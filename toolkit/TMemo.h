#pragma once

#include <QPlainTextEdit>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// The forms' multi-line text box: word wrap at its fixed width, Enter inserts a line break,
// Tab and Shift+Tab move the focus, and the selection shows only while it has the focus. With the
// input-method mode Hira each focus-in asks the input method for full-width native input. Its
// content is read as the rows the user sees, not as paragraphs.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    enum class ScrollBars { None, Vertical };
    // DontCare leaves the input method as the user has it.
    enum class ImeMode { DontCare, Hira };

    TMemo(ScrollBars scrollBars, QWidget* parent);
    ~TMemo() override;

    // Places the box at its designed rectangle (scaled) and holds it at that size.
    void Place(const QRect& designed);

    ImeMode GetImeMode() const { return imeMode_; }
    void SetImeMode(ImeMode mode);

    // Adds the line and a line break at the end; the caret goes to the end.
    void AppendLine(const QString& line);

    // While one lives, appended lines are laid out once, when it ends (also by an exception);
    // the lines appended until then stay.
    class AppendBatch {
      public:
        explicit AppendBatch(TMemo* memo);
        ~AppendBatch();
        AppendBatch(const AppendBatch&) = delete;
        AppendBatch& operator=(const AppendBatch&) = delete;

        // Room for about this many characters of lines, taken at once rather than grown.
        void Expect(qsizetype characters);

      private:
        TMemo* memo_;
    };

    // Every displayed row from top to bottom, as wrapped at the box's width, without breaks.
    // A row handed to the consumer is valid only during the call.
    using RowConsumer = std::function<void(QStringView row)>;
    void ForEachDisplayedRow(const RowConsumer& consume) const;
    QStringList DisplayedRows() const;

    // The rows as lines of the page: the displayed rows with one empty last row left out.
    void ForEachLine(const RowConsumer& consume) const;
    QStringList Lines() const;

    // Whether a blink of the caret is painted from pictures of its surroundings, taken when
    // the caret's paragraph is long; anything but a blink drops them.
    bool HoldsCaretPictures() const;

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Every paste and drop comes here. Qt 6.4 crashes inserting data of no format at all, which
    // is what an empty clipboard gives on X11: such data is refused and inserts nothing.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    class RowWidths;
    class CaretPictures;

    void ForEachRow(const RowConsumer& consume, bool leaveOutEmptyLastRow) const;
    // The widths of the box's characters when it reads as one row whatever text certainly
    // fits its width, or null when it cannot tell (then every paragraph is laid out).
    RowWidths* CurrentRowWidths() const;
    void LayOutAhead();
    // The paragraphs from position to position + length may need laying out ahead.
    void ScheduleLayOutAhead(int position, int length);

    void FinishAppending();

    ImeMode imeMode_ = ImeMode::DontCare;
    mutable std::unique_ptr<RowWidths> rowWidths_;
    std::unique_ptr<CaretPictures> caretPictures_;
    QString pending_;  // lines gathered by a batch, inserted with one edit when it ends
    bool batching_ = false;
    bool caretIntoViewOnShow_ = false;  // lines were appended while the box was hidden

    QTimer layoutAhead_;
    // The text whose paragraphs are still to be looked at, from layoutAheadFrom_ (-1: none) to
    // layoutAheadTo_, as positions in the document.
    int layoutAheadFrom_ = -1;
    int layoutAheadTo_ = 0;
};
