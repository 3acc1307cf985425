#include "toolkit/TMemo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/InputMethod.h"
#include "toolkit/FormLook.h"

TMemo::TMemo(ScrollBars scrollBars, QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrollBars == ScrollBars::Vertical ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    holdLimit_.setSingleShot(true);
    connect(&holdLimit_, &QTimer::timeout, this, [this] { ReleaseHeldKeys(false); });

    // The selection is drawn in the inactive colours while the box lacks the focus: make
    // them plain text on the background so that it disappears.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                     colours.brush(QPalette::Inactive, QPalette::Base));
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     colours.brush(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

void TMemo::Place(const QRect& designed) {
    const QRect scaled = Scaled(designed);
    setGeometry(scaled);
    setFixedSize(scaled.size());
}

void TMemo::AppendLine(const QString& line) {
    if (!batching_) {
        appendCursor_ = QTextCursor(document());
        appendCursor_.movePosition(QTextCursor::End);
    }
    // Breaks inside the line (a lone LF shown as one) become paragraph breaks here.
    appendCursor_.insertText(line);
    appendCursor_.insertBlock();
    if (!batching_)
        FinishAppending();
}

void TMemo::FinishAppending() {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    // The initial text is not something the user can undo.
    document()->clearUndoRedoStacks();
}

TMemo::AppendBatch::AppendBatch(TMemo* memo) : memo_(memo) {
    memo_->appendCursor_ = QTextCursor(memo_->document());
    memo_->appendCursor_.movePosition(QTextCursor::End);
    memo_->appendCursor_.beginEditBlock();
    memo_->batching_ = true;
}

TMemo::AppendBatch::~AppendBatch() {
    memo_->batching_ = false;
    memo_->appendCursor_.endEditBlock();
    memo_->FinishAppending();
}

QStringList TMemo::DisplayedRows() const {
    QStringList rows;
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Blocks outside the view may not be laid out yet.
        if (layout != nullptr)
            layout->ensureBlockLayout(block);
        const QTextLayout* lines = block.layout();
        const QString text = block.text();
        if (lines == nullptr || lines->lineCount() == 0) {
            rows << QString(text).remove(QChar::LineSeparator);
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // A row ended by a soft break holds that break; it is no text of the row.
            rows << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        }
    }
    return rows;
}

QStringList TMemo::Lines() const {
    QStringList rows = DisplayedRows();
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// A framework that switches asynchronously (fcitx5) lets the keys typed right after the focus
// came go past it as plain letters. They are held until it is on and then given to it as if
// just typed, so that the first word typed into a new window comes out in hiragana.
void TMemo::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (imeMode_ != ImeMode::Hira)
        return;
    const quint64 request = ++holdRequest_;
    holdingKeys_ = platform::KeysPassInputMethod();
    if (holdingKeys_)
        holdLimit_.start(kKeyHoldLimitMs);
    platform::OpenNativeFullWidthInput([memo = QPointer<TMemo>(this), request](bool switched) {
        if (memo != nullptr && memo->holdRequest_ == request)
            memo->ReleaseHeldKeys(switched);
    });
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    ReleaseHeldKeys(false);
    QPlainTextEdit::focusOutEvent(event);
}

bool TMemo::event(QEvent* event) {
    if (holdingKeys_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        heldKeys_.emplace_back(static_cast<QKeyEvent*>(event)->clone());
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void TMemo::ReleaseHeldKeys(bool throughInputMethod) {
    holdingKeys_ = false;
    holdLimit_.stop();
    ++holdRequest_;
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(heldKeys_);
    heldKeys_.clear();
    for (const std::unique_ptr<QKeyEvent>& key : keys) {
        // The input method hands back what it does not use, as it does with keys just typed.
        if (throughInputMethod && platform::PassKeyToInputMethod(*key))
            continue;
        QCoreApplication::sendEvent(this, key.get());
    }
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
