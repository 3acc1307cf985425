#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms/PageCodec.h"
#include "forms/TiedStretches.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageCodec.h"
#include "toolkit/PageLayout.h"
#include "toolkit/TMemo.h"

namespace {

// A window holding a 480 x 300 box and a button after it in the tab order.
struct Window {
    // The box and the button are children of top, which deletes them, so the two pointers are good
    // as long as the Window lives. Place takes unscaled form units, while the button's geometry
    // has to be passed through Scaled here.
    Window() {
        memo = new TMemo(TMemo::ScrollBars::None, &top);
        memo->Place(QRect(0, 0, 480, 300));
        button = new QPushButton(QStringLiteral("保存"), &top);
        button->setGeometry(Scaled(QRect(360, 312, 121, 41)));
        // Set on the window, the font reaches the box and the button by inheritance until a test
        // gives the box a font of its own.
        top.setFont(FormFont());
        top.setFixedSize(Scaled(QSize(485, 366)));
        // Showing and activating are only requests to the window system, so a test has to wait
        // until the window is exposed or active before it relies on either.
        top.show();
        top.activateWindow();
    }
    QWidget top;
    TMemo* memo;
    QPushButton* button;
};

// Sentences of prose, each ended by a space: a paragraph of about 1,100 rows at 480 px.
QString LongParagraph() {
    // Fourteen characters repeated 2,500 times make 35,000 in a single paragraph, since there is
    // no line feed. That is far more than the view can show, so a layout finished only in part can
    // be observed.
    return QStringLiteral("今日の出来事を書いておく。 ").repeated(2500);
}

// Gives null for a box that went through UseQtLayout, so it is meant for the box under test and
// not for the reference.
PageLayout* LayoutOf(TMemo* memo) {
    return qobject_cast<PageLayout*>(memo->document()->documentLayout());
}

// The same box with Qt's own layout, which lays out every changed paragraph whole at once.
void UseQtLayout(Window& window) {
    // The new document is a child of the box and is deleted with it. Text already in the box stays
    // behind in the old document, so this must come before the box is filled.
    auto* text = new QTextDocument(window.memo);
    text->setDocumentLayout(new QPlainTextDocumentLayout(text));
    // A new document starts with the application's default font; without the box's own font the
    // reference would wrap at other places.
    text->setDefaultFont(window.memo->font());
    window.memo->setDocument(text);
}

// The rows as Qt's layout of the text area shows them, every paragraph laid out.
QStringList RowsLaidOutByQt(TMemo* memo) {
    // The cast holds for both kinds of box, as the layout under test is also a
    // QPlainTextDocumentLayout.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo->document()->documentLayout());
    QStringList rows;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        // A paragraph that was never shown has no lines yet and would add no rows, so its layout
        // is forced first. This also means that after a call no paragraph is left without a
        // layout.
        layout->ensureBlockLayout(block);
        const QTextLayout* lines = block.layout();
        const QString text = block.text();
        // A row that ends in a soft break counts the separator as part of its text; it is removed
        // because the displayed rows do not contain it.
        for (int i = 0; i < lines->lineCount(); ++i)
            rows << text.mid(lines->lineAt(i).textStart(), lines->lineAt(i).textLength())
                        .remove(QChar::LineSeparator);
    }
    return rows;
}

// Paragraphs around the width at which the box wraps: every prefix of random strings of the
// characters (surrogate pairs kept whole), from well below one row's width to beyond it.
QStringList ParagraphsAroundTheWrap(const QString& characters, const QFont& font, qreal width,
                                    quint32 seed) {
    // Splits the characters into the units to draw from: a high surrogate followed by a low one
    // stays together, while a lone surrogate is a unit by itself.
    QStringList units;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const bool pair = characters[i].isHighSurrogate() && i + 1 < characters.size() &&
                          characters[i + 1].isLowSurrogate();
        units << characters.mid(i, pair ? 2 : 1);
        // Steps over the low half of a pair that was just taken.
        i += pair ? 1 : 0;
    }
    const QFontMetricsF metrics(font);
    QRandomGenerator random(seed);
    QStringList paragraphs;
    for (int n = 0; n < 12; ++n) {
        QString text;
        // The characters must include some that have a width, or this loop would not end.
        while (metrics.horizontalAdvance(text) < 1.2 * width)
            text += units.at(random.bounded(int(units.size())));
        // Each string is cut at every length, so it approaches and passes the wrap one character
        // at a time. For a width of 480 px the paragraphs run from just over 288 px to about 576
        // px, which covers those that only just fit and those that just do not.
        for (qsizetype length = 1; length <= text.size(); ++length)
            if (metrics.horizontalAdvance(text.left(length)) > 0.6 * width)
                paragraphs << text.left(length);
    }
    return paragraphs;
}

// The caret and selection of `cursor` in the box's own text.
QTextCursor SameCursor(TMemo* memo, const QTextCursor& cursor) {
    // A cursor belongs to one document, so its positions are carried over instead. The anchor is
    // set first and the caret moved away from it, which keeps the direction of the selection. Both
    // documents must hold the same text.
    QTextCursor same(memo->document());
    same.setPosition(cursor.anchor());
    same.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    return same;
}

// Types the text a key at a time, whatever its characters.
void Type(QWidget* widget, const QString& text) {
    // The events carry the character as text with an unknown key, so characters without a key code
    // can be typed too. A surrogate pair arrives as two key presses. sendEvent delivers at once,
    // so the box has handled everything on return.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Counts exact matches only; pixels blended at the edge of a glyph are not counted.
int CountPixels(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// The lengths of the characters of bytes in an encoding, from the start: a byte that starts no
// character of it is one.
std::vector<int> CharacterBoundaries(const std::string& bytes, const QString& encoding) {
    std::vector<int> boundaries{0};
    const auto at = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b = at(i);
        std::size_t length = 1;
        if (encoding == "EUC-JP") {
            if (b == 0x8F && at(i + 1) >= 0xA1 && at(i + 2) >= 0xA1)
                length = 3;
            else if ((b == 0x8E || (b >= 0xA1 && b <= 0xFE)) && at(i + 1) >= 0xA1)
                length = 2;
        } else if (encoding == "CP932") {
            const unsigned t = at(i + 1);
            if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) &&
                ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)))
                length = 2;
        } else if (encoding == "BIG5") {
            const unsigned t = at(i + 1);
            if (b >= 0x81 && b <= 0xFE && ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)))
                length = 2;
        } else if (encoding == "EUC-KR") {
            if (b >= 0xA1 && b <= 0xFE && at(i + 1) >= 0xA1 && at(i + 1) <= 0xFE)
                length = 2;
        } else if (encoding == "GB18030" || encoding == "GBK") {
            const unsigned t = at(i + 1);
            if (b >= 0x81 && b <= 0xFE && t >= 0x30 && t <= 0x39)
                length = 4;
            else if (b >= 0x81 && b <= 0xFE && t >= 0x40 && t != 0x7F && t != 0xFF)
                length = 2;
        }
        i = std::min(bytes.size(), i + length);
        boundaries.push_back(int(i));
    }
    return boundaries;
}

// Checks that saved lines are the file's lines, each cut only where a character of the
// encoding ends; counts the cuts and those inside characters.
QString CheckCuts(const std::vector<std::string>& fileLines, const std::vector<std::string>& saved,
                  const QString& encoding, int* cuts, int* inside) {
    std::size_t row = 0;
    *cuts = 0;
    *inside = 0;
    for (std::size_t i = 0; i < fileLines.size(); ++i) {
        const std::string& line = fileLines[i];
        const std::vector<int> boundaries = CharacterBoundaries(line, encoding);
        std::string made;
        do {
            if (row >= saved.size())
                return QStringLiteral("line %1: the saved lines end").arg(i);
            if (!made.empty()) {
                ++*cuts;
                if (!std::binary_search(boundaries.begin(), boundaries.end(), int(made.size())))
                    ++*inside;
            }
            made += saved[row++];
        } while (made.size() < line.size());
        if (made != line)
            return QStringLiteral("line %1 comes back otherwise").arg(i);
    }
    if (row != saved.size())
        return QStringLiteral("%1 lines more than the file").arg(saved.size() - row);
    return QString();
}

std::vector<std::string> SplitLines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find("\r\n", start);
        lines.push_back(file.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Lines of prose in the script, each long enough to take several rows.
std::u16string Prose(bool chinese, int lines) {
    const std::u16string japanese =
        u"吾輩は猫である。名前はまだ無い。 どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ"
        u"した所でニャーニャー泣いていた事だけは記憶している。 吾輩はここで始めて人間というものを"
        u"見た。 しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。 ";
    const std::u16string hanzi =
        u"天下大勢，分久必合，合久必分。 周末七國分爭，並入於秦。 及秦滅之後，楚、漢分爭，又並入於"
        u"漢。 漢朝自高祖斬白蛇而起義，一統天下，後來光武中興，傳至獻帝，遂分為三國。 ";
    std::u16string text;
    for (int i = 0; i < lines; ++i)
        text += (chinese ? hanzi : japanese) + (i % 2 ? u" 2027年1月5日" : u"") + u"\r\n";
    return text;
}

// The page a Save of the unchanged text area writes, read as the program reads it, or with
// every byte that is not UTF-8 shown as a mark.
struct SavedPage {
    std::vector<std::string> lines;
    QStringList rows;      // the rows shown, without the empty last one
    QStringList readBack;  // each saved line read in the page's encoding
};

SavedPage SaveUnchanged(TMemo* memo, const std::string& file, bool asProgram) {
    SavedPage page;
    DayPage day;
    {
        const TMemo::AppendBatch batch(memo);
        if (asProgram)
            day.Read(file, [memo](std::u16string_view line) { memo->AppendLine(ToQString(line)); });
        else
            for (const std::string& line : SplitLines(file))
                memo->AppendLine(ToQString(PageCodec::Utf8().Decode(line)));
    }
    page.rows = memo->Lines();
    std::string saved;
    if (asProgram) {
        day.Write(
            [memo](const DayPage::RowSink& row) {
                memo->ForEachLine([&row](QStringView text) { row(Units(text)); });
            },
            [&saved](std::string_view bytes) { saved += bytes; });
    } else {
        for (const QString& row : page.rows)
            saved += PageCodec::Utf8().Encode(Units(row)) + "\r\n";
    }
    page.lines = SplitLines(saved);
    PageCodec& codec = asProgram ? day.Codec() : PageCodec::Utf8();
    for (const std::string& line : page.lines)
        page.readBack << ToQString(codec.Decode(line));
    return page;
}

// The caret blinks every 80 ms while one lives.
struct QuickBlinks {
    QuickBlinks() { QApplication::setCursorFlashTime(160); }
    ~QuickBlinks() { QApplication::setCursorFlashTime(before); }
    const int before = QApplication::cursorFlashTime();
};

// Places the caret (and the selection from the anchor, -1: none) in the focused box, and waits
// for the pictures of its surroundings (rows still being made drop them). False when the caret
// is out of sight or no pictures come.
bool CaretPictured(TMemo* memo, int anchor, int caret) {
    QTextCursor cursor(memo->document());
    cursor.setPosition(anchor < 0 ? caret : anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    memo->setFocus();
    return memo->viewport()->rect().contains(memo->cursorRect()) &&
           QTest::qWaitFor([memo] { return !LayoutOf(memo)->LayingOut(); }) &&
           QTest::qWaitFor([memo] { return memo->HoldsCaretPictures(); });
}

// The part of a picture of the whole that shows the rectangle (in pixels of the interface, so
// many device pixels each: the picture's own ratio unless given).
QImage Part(const QPixmap& whole, const QRect& rectangle, qreal ratio = 0) {
    if (ratio == 0)
        ratio = whole.devicePixelRatio();
    const QRectF inPixels(QPointF(rectangle.topLeft()) * ratio, QSizeF(rectangle.size()) * ratio);
    QImage part = whole.toImage().copy(inPixels.toAlignedRect());
    part.setDevicePixelRatio(ratio);
    return part;
}

// What a blink of the caret repaints: its rectangle and a little around it.
QRect Blink(TMemo* memo) {
    return memo->cursorRect().adjusted(-4, -1, 5, 1);
}

// Paints the caret's blink area as a blink does and as Qt's paint of the whole area does, at
// each blink for a while, and compares them; returns how many different pictures showed (2:
// with the caret and without).
int BlinksAsQtPaintsThem(TMemo* memo) {
    QWidget* area = memo->viewport();
    std::vector<QImage> seen;
    for (int i = 0; i < 200 && seen.size() < 2; ++i) {
        QTest::qWait(50);
        if (!memo->HoldsCaretPictures())
            return -1;
        const QRect blink = Blink(memo);
        const QImage fast = area->grab(blink).toImage();
        const QImage qt = Part(area->grab(), blink);
        if (fast != qt) {
            qWarning() << "blink" << i << "differs from Qt's paint at" << blink;
            return -2;
        }
        if (std::find(seen.begin(), seen.end(), fast) == seen.end())
            seen.push_back(fast);
    }
    return int(seen.size());
}

// The same on the screen: what the blinks left in the window beside Qt's paint of the same
// moment, compared until each of the two pictures has been seen there.
int BlinksOnScreenAsQtPaintsThem(TMemo* memo) {
    QWidget* area = memo->viewport();
    QWidget* window = memo->window();
    std::vector<QImage> matched;
    for (int i = 0; i < 400 && matched.size() < 2; ++i) {
        QTest::qWait(23);
        if (!memo->HoldsCaretPictures())
            return -1;
        const QRect blink = Blink(memo);
        const QImage qt = Part(area->grab(), blink);
        const QRect inWindow(area->mapTo(window, blink.topLeft()), blink.size());
        const QImage screen = Part(window->screen()->grabWindow(window->winId()), inWindow,
                                   window->devicePixelRatio());
        if (screen.convertToFormat(qt.format()) == qt &&
            std::find(matched.begin(), matched.end(), qt) == matched.end())
            matched.push_back(qt);
    }
    return int(matched.size());
}

}  // namespace

class TMemoTest : public QObject {
    Q_OBJECT
  private slots:
    void appendedLinesEndInABreak() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        window.memo->AppendLine(QStringLiteral("今日は1月5日です。"));
        // An empty line still adds its break, which gives the empty second row below.
        window.memo->AppendLine(QString());
        window.memo->AppendLine(QStringLiteral("a\nb"));  // a lone LF shown as a break
        QCOMPARE(window.memo->toPlainText(), QStringLiteral("今日は1月5日です。\n\na\nb\n"));
        // Three calls give five rows: the lone LF splits one line in two, and the last break opens
        // an empty row where the caret waits.
        QCOMPARE(window.memo->DisplayedRows(),
                 QStringList({QStringLiteral("今日は1月5日です。"), "", "a", "b", ""}));
        QCOMPARE(window.memo->textCursor().position(),
                 static_cast<int>(window.memo->toPlainText().size()));
        // Appended text is not the user's own edit, so it must leave nothing to undo.
        QVERIFY(!window.memo->document()->isUndoAvailable());
    }

    // Lines appended before the box shows leave the caret at the end, in view once it shows.
    void caretAtTheEndOnceShown() {
        // Built by hand because Window shows itself at once, and here the lines must be appended
        // first.
        QWidget top;
        auto* memo = new TMemo(TMemo::ScrollBars::None, &top);
        memo->Place(QRect(0, 0, 480, 300));
        top.setFont(FormFont());
        {
            // The inner scope ends the batch before the window is shown.
            const TMemo::AppendBatch batch(memo);
            for (int i = 0; i < 200; ++i)
                memo->AppendLine(QStringLiteral("%1行目").arg(i));
        }
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // characterCount includes the separator that closes the last paragraph, so the last caret
        // position is one less.
        QCOMPARE(memo->textCursor().position(), memo->document()->characterCount() - 1);
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    }

    // A batch that ends by an exception keeps what was appended, as one laid-out text.
    void batchEndedByAFailure() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        try {
            const TMemo::AppendBatch batch(window.memo);
            window.memo->AppendLine(QStringLiteral("一"));
            window.memo->AppendLine(QStringLiteral("二"));
            // Leaves the scope by stack unwinding, so the batch is closed by its destructor alone.
            throw 1;
        } catch (int) {
        }
        QCOMPARE(window.memo->DisplayedRows(), QStringList({"一", "二", ""}));
        // Two characters and two breaks: the caret is at the end, as after a batch that ended
        // normally.
        QCOMPARE(window.memo->textCursor().position(), 4);
        QVERIFY(!window.memo->document()->isUndoAvailable());
        // An append outside a batch must work again, which it would not if the failed batch had
        // stayed open.
        window.memo->AppendLine(QStringLiteral("三"));
        QCOMPARE(window.memo->toPlainText(), QStringLiteral("一\n二\n三\n"));
    }

    // A final break ends the last line and does not start another, so "A" and "A" with a break
    // give the same list. The displayed rows differ in this: they do include the empty row after
    // the last break.
    void linesOfTheContent_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing") << QString() << QStringList();
        QTest::newRow("A") << "A" << QStringList({"A"});
        QTest::newRow("A, break") << "A\n" << QStringList({"A"});
        QTest::newRow("A, break, break") << "A\n\n" << QStringList({"A", ""});
        QTest::newRow("A, break, B") << "A\nB" << QStringList({"A", "B"});
        // A break alone is one empty line, whereas no content at all gives an empty list.
        QTest::newRow("a break only") << "\n" << QStringList({""});
        // A soft break splits a row inside one paragraph; it separates lines but must not turn up
        // in their text.
        QTest::newRow("soft break is no text")
            << QStringLiteral("A\u2028B\n") << QStringList({"A", "B"});
    }

    void linesOfTheContent() {
        QFETCH(QString, content);
        QFETCH(QStringList, lines);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        window.memo->setPlainText(content);
        QCOMPARE(window.memo->Lines(), lines);
    }

    void wrappedParagraphIsOneLinePerRow() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        // The words can wrap only at their spaces and the kana between any two characters, so one
        // paragraph covers both ways of breaking.
        const QString words = QStringLiteral("word ").repeated(30);     // about two rows
        const QString kana = QStringLiteral("あいうえお").repeated(8);  // breaks anywhere
        const QString paragraph = words + kana;
        window.memo->setPlainText(paragraph);
        const QStringList rows = window.memo->Lines();
        QCOMPARE(rows.size(), 3);
        // Joined without anything between, the rows must give back the paragraph: no character is
        // lost or doubled at a wrap, and spaces at the end of a row are kept.
        QCOMPARE(rows.join(QString()), paragraph);
        // Spaces at the end of a row may hang over the edge, so the width is measured without
        // them.
        const QFontMetrics metrics(window.memo->font());
        for (const QString& row : rows)
            QVERIFY(metrics.horizontalAdvance(row.trimmed()) <= window.memo->viewport()->width());
    }

    // Blocks far below the view are laid out only on demand; their rows must count anyway.
    void rowsOfBlocksOutOfView() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const QString longLine = QStringLiteral("あ").repeated(60);  // two rows at 480 px
        QStringList page;
        for (int i = 0; i < 3000; ++i)
            page << longLine;
        window.memo->setPlainText(page.join('\n'));
        // Lets pending events run, so the box has had its chance to paint before the rows are
        // read.
        QTest::qWait(0);
        const QStringList rows = window.memo->DisplayedRows();
        // 3,000 paragraphs of two rows each. A paragraph without a layout that counted as one row
        // would make the sum too small.
        QCOMPARE(rows.size(), 6000);
        // The paragraph is one character repeated, so the order in which its two rows are joined
        // makes no difference.
        QCOMPARE(rows.last() + rows[rows.size() - 2], longLine + QString());
        QVERIFY(!rows.last().isEmpty());
    }

    // A page in an encoding the program does not read shows its bytes as marks; a Save writes
    // each row as a line. Unchanged, the page must come back byte for byte but for the CR LF
    // between its rows, each where a character of its encoding ends, and each saved line must be
    // a row shown. (Qt's own layout breaks such rows between the bytes of one character.)
    void unchangedSaveCutsNoCharacter_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("asProgram");
        const auto bytes = [](const char* encoding, const std::u16string& text) {
            PageCodec codec(encoding);
            return QByteArray::fromStdString(codec.Encode(text));
        };
        const QByteArray eucJp = bytes("EUC-JP", Prose(false, 6));
        QByteArray strayByte = bytes("CP932", Prose(false, 6));
        strayByte.insert(strayByte.indexOf("\r\n") + 40, char(0xFF));  // in no encoding
        const QByteArray gb18030 =
            bytes("GB18030", Prose(true, 6) + u"\U00020BB7\U00020BB7 \U0001F600\r\n");
        QTest::newRow("EUC-JP shown with marks") << "EUC-JP" << eucJp << false;
        QTest::newRow("EUC-JP as read") << "EUC-JP" << eucJp << true;
        QTest::newRow("code page 932, one stray byte, shown with marks")
            << "CP932" << strayByte << false;
        QTest::newRow("code page 932, one stray byte, as read") << "CP932" << strayByte << true;
        QTest::newRow("GB18030 as read") << "GB18030" << gb18030 << true;
    }

    void unchangedSaveCutsNoCharacter() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, file);
        QFETCH(bool, asProgram);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const SavedPage page = SaveUnchanged(window.memo, file.toStdString(), asProgram);
        int cuts = 0;
        int inside = 0;
        const QString wrong =
            CheckCuts(SplitLines(file.toStdString()), page.lines, encoding, &cuts, &inside);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(cuts > 10, qPrintable(QStringLiteral("%1 rows broken").arg(cuts)));
        QCOMPARE(inside, 0);
        // What is saved is what is shown.
        QCOMPARE(page.readBack, page.rows);
        if (asProgram)
            return;
        // The fixture shows the fault: Qt's own layout cuts characters of this page in two.
        Window reference;
        UseQtLayout(reference);
        QVERIFY(QTest::qWaitForWindowExposed(&reference.top));
        const SavedPage qts = SaveUnchanged(reference.memo, file.toStdString(), false);
        QVERIFY(CheckCuts(SplitLines(file.toStdString()), qts.lines, encoding, &cuts, &inside)
                    .isEmpty());
        QVERIFY(inside > 0);
    }

    // A line of undecodable text with no space or ASCII is wider than the area: its rows break
    // where a character surely ends, so nothing is cut off at the area's edge, the caret stays in
    // view at the line's end, and an unchanged Save cuts no character.
    void wideUndecodableTextBreaksBetweenCharacters_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fits");  // false: a stretch with no sure place to break it
        // Neither has a byte in ASCII (GB18030's four-byte forms have digits, which tie).
        QTest::newRow("GB18030")
            << "GB18030"
            << QStringLiteral(
                   "天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争又并入于"
                   "汉汉朝自高祖斩白蛇而起义一统天下后来光武中兴传至献帝遂分为三国"
                   "\U00020BB7\u3400")
            << 480 << true;
        // Some of its bytes read as UTF-8 characters, which may be typed ones: read both ways,
        // a row of it finds no sure place, and stays whole
        QTest::newRow("Big5")
            << "BIG5"
            << QStringLiteral(
                   "天勢分必必分末國分爭並於秦及秦滅之後楚分爭並於朝自高祖斬白而統天後來光中"
                   "興傳至帝分為國")
                   .repeated(2)
            << 480 << false;
        QTest::newRow("EUC-KR") << "EUC-KR"
                                << QStringLiteral(
                                       "대한민국의주권은국민에게있고모든권력은국민으로부터"
                                       "나온다대한민국은민주공화국이다")
                                       .repeated(2)
                                << 480 << true;
        // Read as UTF-8, its last bytes show as U+05AE, a combining mark, and U+01F0: the one sure
        // place lies between them, where no width ends a row, and the row goes on to the next
        QTest::newRow("GBK with a combining mark among marks, narrow")
            << "GBK" << QStringLiteral("冗长输出；必须置于子命令之前") << 120 << false;
        QTest::newRow("GBK, a combining mark before a space, narrow")
            << "GBK" << QStringLiteral("切换并重置分支 '%s'") << 120 << false;
    }

    void wideUndecodableTextBreaksBetweenCharacters() {
        QFETCH(QString, encoding);
        QFETCH(QString, line);
        QFETCH(int, width);
        QFETCH(bool, fits);
        PageCodec codec(encoding.toStdString());
        if (!codec.IsKnown())
            QSKIP("the system has no converter for the encoding");
        const std::string file = codec.Encode(Units(line)) + "\r\n";
        Window window;
        window.memo->Place(QRect(0, 0, width, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const SavedPage page = SaveUnchanged(window.memo, file, true);
        QVERIFY(IsMark(page.rows.first().front().unicode()));  // shown as marks
        int cuts = 0;
        int inside = 0;
        const QString wrong = CheckCuts(SplitLines(file), page.lines, encoding, &cuts, &inside);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(inside, 0);
        QCOMPARE(page.readBack, page.rows);
        if (!fits)
            return;
        QVERIFY2(cuts >= 2, qPrintable(QStringLiteral("%1 rows broken").arg(cuts)));
        const QTextLayout* rows = window.memo->document()->firstBlock().layout();
        QCOMPARE(rows->lineCount(), cuts + 1);
        for (int i = 0; i < rows->lineCount(); ++i)
            QVERIFY2(rows->lineAt(i).naturalTextWidth() <= window.memo->viewport()->width(),
                     qPrintable(QStringLiteral("row %1").arg(i)));
        QTextCursor end(window.memo->document()->firstBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        window.memo->setTextCursor(end);
        QVERIFY(window.memo->viewport()->rect().contains(window.memo->cursorRect()));
    }

    // Rows are read without laying out the paragraphs that certainly fit: for those near the
    // width, in many scripts and with every kind of character that shapes or breaks on its own,
    // they must be the rows of Qt's own layout, at several font sizes and widths.
    void rowsAsQtLaysThemOut_data() {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fits");  // false: a stretch with no sure place to break it
        QTest::newRow("12 px, 480") << 12 << 480;
        QTest::newRow("16 px, 480") << 16 << 480;
        QTest::newRow("9 px, 200") << 9 << 200;
    }

    void rowsAsQtLaysThemOut() {
        QFETCH(int, pixels);
        QFETCH(int, width);
        Window window;
        // Font and width are set before the wait, so the viewport width read further down is the
        // final one.
        window.memo->setFont(FormFont(pixels));
        window.memo->Place(QRect(0, 0, width, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const QString japanese = QStringLiteral(
            "あいうえおかきくけこがぎぐげごっゃゅょアイウエオヴッャー今日の出来事を書いておく。"
            "、「」（）！？・…―〜々　ＡＢＣａｂｃ０１２");
        const QString ascii = QStringLiteral(
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
            "abcdefghijklmnopqrstuvwxyz{|}~");
        // Each set is aimed at one reason why a sum of single character widths can differ from the
        // shaped row, or why a row can break at an unusual place. They stay separate, so each gets
        // paragraphs of its own near the wrap.
        const std::vector<QString> alphabets{
            japanese,
            ascii,
            QStringLiteral("AVWTYLPFoaer.,;:'\"-fiflffT"),                     // kerning pairs
            QStringLiteral("il.|'!:;, 　WＭ—…■"),                              // narrow and wide
            japanese + ascii + QStringLiteral("ÀÉéüßΩαβДЖжя€£¥©®™°±×÷→←★☆♪"),  // mixed
            japanese + QStringLiteral("\t\t\u00AD\u200B\u2028\u0001\u001A\uFFFC"),  // tabs, breaks
            japanese + QStringLiteral("e\u0301か\u3099\u0308葛\U000E0100\uFE0F"),   // marks
            ascii + QStringLiteral("مرحبا بالعالم שלום \uFDFD\uFDFD"),              // right to left
            japanese + QStringLiteral("สวัสดีनमस्ते한국어"),  // shaped scripts
            // surrogate pairs, and lone ones as the page codec shows undecodable bytes
            japanese + QStringLiteral("😀👍🏻𠮷") + QChar(0xDC80) + QChar(0xDCFF),
        };
        QStringList page;
        // Every set of characters gets its own seed, and the same one in each run, so a failing
        // row can be found again.
        quint32 seed = 1;
        const qreal lineWidth = window.memo->viewport()->width();
        for (const QString& characters : alphabets)
            page << ParagraphsAroundTheWrap(characters, window.memo->font(), lineWidth, seed++);
        window.memo->setPlainText(page.join('\n'));

        // Must be read before the expected rows: RowsLaidOutByQt lays out every paragraph, after
        // which there would be no shortcut left to test.
        const QStringList rows = window.memo->DisplayedRows();
        // Guards the test itself: if few paragraphs wrapped, equal rows would say little about the
        // decision near the width.
        QVERIFY(rows.size() > page.size() + 1000);  // many paragraphs take two rows
        const QStringList expected = RowsLaidOutByQt(window.memo);
        // Compares up to the shorter list first, so a failure names the first row that differs;
        // the sizes are checked afterwards.
        for (qsizetype i = 0; i < std::min(rows.size(), expected.size()); ++i)
            QVERIFY2(rows[i] == expected[i],
                     qPrintable(QStringLiteral("row %1: \"%2\", Qt shows \"%3\"")
                                    .arg(i)
                                    .arg(rows[i], expected[i])));
        QCOMPARE(rows.size(), expected.size());
    }

    // Paragraphs that may wrap are laid out ahead while the program idles, also after an edit
    // far from the view; those certainly one row are not laid out, not even to be read. The
    // rows after edits must still be those of a box that lays out only on demand.
    void rowsAfterLayingOutAhead() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const QString longLine = QStringLiteral("あいうえお").repeated(12);  // two rows
        const QString shortLine = QStringLiteral("かきくけこ");
        {
            const TMemo::AppendBatch batch(window.memo);
            for (int i = 0; i < 2000; ++i)
                window.memo->AppendLine(i % 2 == 0 ? longLine : shortLine);
        }
        QTextDocument* document = window.memo->document();
        // Paragraphs far from the top and the end laid out, of the long lines or the short ones.
        const auto laidOutInTheMiddle = [document](bool longLines) {
            int count = 0;
            for (QTextBlock block = document->findBlockByNumber(100); block.blockNumber() < 1800;
                 block = block.next())
                if ((block.blockNumber() % 2 == 0) == longLines)
                    count += block.layout()->lineCount() > 0;
            return count;
        };
        QCOMPARE(laidOutInTheMiddle(true), 0);  // the view lays out only what it shows
        // Polling runs the event loop, and that gives the box the idle time in which it lays out
        // ahead.
        QTRY_COMPARE(laidOutInTheMiddle(true), 850);
        QVERIFY(!window.memo->DisplayedRows().isEmpty());
        // Checked after the rows were read: even reading must not have laid out the short
        // paragraphs.
        QCOMPARE(laidOutInTheMiddle(false), 0);

        // Paragraph 1501 is a short one of five characters. With 60 more it needs two rows, so it
        // has to join the paragraphs laid out ahead although it is far from the view.
        QTextCursor edit(document->findBlockByNumber(1501));
        edit.insertText(longLine);
        QTRY_COMPARE(document->findBlockByNumber(1501).layout()->lineCount(), 2);
        // Paragraph 1500 already had a layout of two rows, which the insertion makes out of date.
        edit.setPosition(document->findBlockByNumber(1500).position());
        edit.insertText(QStringLiteral("さしすせそ").repeated(12));
        // The last paragraph is the empty one behind the final break, so the next insertion
        // becomes the last row.
        edit.movePosition(QTextCursor::End);
        edit.insertText(QStringLiteral("末尾"));
        QTest::qWait(20);

        // This box gets the finished text in one go and has no edits behind it, so leftovers of
        // the old rows would show as a difference.
        Window fresh;
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.top));
        fresh.memo->setPlainText(window.memo->toPlainText());
        const QStringList rows = window.memo->DisplayedRows();
        QCOMPARE(rows, fresh.memo->DisplayedRows());
        // Before the edits there were 1,000 x 2 + 1,000 x 1 rows and the empty last one, 3,001 in
        // all. Each of the two edited paragraphs must add at least one.
        QVERIFY(rows.size() > 3001 + 1);  // the edited paragraphs took more rows
        QCOMPARE(rows.last(), QStringLiteral("末尾"));
    }

    // A key typed into a long paragraph lays out only the rows in sight; the others follow
    // while the program idles. Whatever is read meanwhile, and wherever the caret goes, must
    // be what Qt's own layout of the whole paragraph gives.
    void editsInALongParagraph() {
        // One edit to run on both boxes; the name appears when a check fails.
        struct Case {
            const char* name;
            std::function<void(TMemo*)> edit;
        };
        const auto type = [](TMemo* memo) { QTest::keyClicks(memo, QStringLiteral("ab ")); };
        const std::vector<Case> cases{
            {"typing at the top", type},
            {"typing, then Ctrl+End",
             [&](TMemo* memo) {
                 type(memo);
                 QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
             }},
            {"typing, then down by pages, rows and to the row's end",
             [&](TMemo* memo) {
                 // The pages and rows reached here may lie beyond the part already laid out, so
                 // the box has to lay out further on the way. The typed "x" then fixes in the text
                 // where the caret really was.
                 type(memo);
                 for (int i = 0; i < 3; ++i)
                     QTest::keyClick(memo, Qt::Key_PageDown);
                 QTest::keyClick(memo, Qt::Key_Down);
                 QTest::keyClick(memo, Qt::Key_End);
                 QTest::keyClicks(memo, QStringLiteral("x"));
             }},
            {"typing, then Enter",
             [&](TMemo* memo) {
                 type(memo);
                 QTest::keyClick(memo, Qt::Key_Return);
             }},
            {"typing, then undoing it",
             [&](TMemo* memo) {
                 type(memo);
                 QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
             }},
            {"typing, then Backspace and Delete",
             [&](TMemo* memo) {
                 type(memo);
                 QTest::keyClick(memo, Qt::Key_Backspace);
                 QTest::keyClick(memo, Qt::Key_Delete);
             }},
            {"input method text, then its commit",
             [&](TMemo* memo) {
                 // Text being composed is displayed in the rows but is not part of the document.
                 // The commit takes it away and inserts the final text, so the paragraph changes
                 // twice.
                 QInputMethodEvent composing(QStringLiteral("にほんご"), {});
                 QCoreApplication::sendEvent(memo, &composing);
                 QInputMethodEvent committing;
                 committing.setCommitString(QStringLiteral("日本語"));
                 QCoreApplication::sendEvent(memo, &committing);
             }},
            {"typing, then the whole text set anew",
             [&](TMemo* memo) {
                 // Setting the text anew while rows are still outstanding: what remained to be
                 // done for the old paragraph must not be applied to the new one.
                 type(memo);
                 memo->setPlainText(LongParagraph() + QStringLiteral("末尾"));
             }},
            {"typing, then an edit in the other long paragraph",
             [&](TMemo* memo) {
                 // The edit goes through a cursor of its own, so the caret stays in the first
                 // paragraph while the second one changes too.
                 type(memo);
                 QTextCursor second(memo->document()->findBlockByNumber(1));
                 second.insertText(QStringLiteral("二段落目"));
             }},
        };
        for (const Case& one : cases) {
            // The reference is shown first, so that the window under test, made afterwards, is the
            // one activated last.
            Window reference;
            UseQtLayout(reference);
            QVERIFY(QTest::qWaitForWindowExposed(&reference.top));
            Window window;
            for (Window* each : {&window, &reference}) {
                each->memo->setPlainText(LongParagraph() + '\n' + LongParagraph());
                each->memo->setFocus();
                // A cursor made from a document stands at its start, so every case begins at the
                // top.
                each->memo->setTextCursor(QTextCursor(each->memo->document()));
            }
            QVERIFY(QTest::qWaitForWindowActive(&window.top));
            window.memo->setFocus();
            one.edit(window.memo);
            one.edit(reference.memo);
            const QString name = QString::fromUtf8(one.name);

            // Caret and view are compared before any rows are read, while the paragraph may still
            // be laid out in part.
            QVERIFY2(
                window.memo->textCursor().position() == reference.memo->textCursor().position(),
                qPrintable(name));
            QVERIFY2(window.memo->viewport()->rect().contains(window.memo->cursorRect()),
                     qPrintable(name));
            // In the other cases a later step may already have finished the layout, so the
            // unfinished state is required only here. It shows that the comparisons do meet a
            // partial layout.
            if (name == QLatin1String("typing at the top"))
                QVERIFY(LayoutOf(window.memo)->LayingOut());
            QVERIFY2(window.memo->DisplayedRows() == reference.memo->DisplayedRows(),
                     qPrintable(name));
            // Reading the rows has to finish the outstanding part and leave nothing to do at idle
            // time.
            QVERIFY(!LayoutOf(window.memo)->LayingOut());
        }
    }

    // Rows before an edit are kept, rows from it on made anew: after edits anywhere in a long
    // paragraph of words, spaces, long words and kana, the rows and the caret's place must be
    // those of Qt's own layout, whether read right away or after some more edits.
    void editsAnywhereInALongParagraph() {
        // The run of 150 letters has no place to break, so it must be split inside the word when
        // it is wider than a row; the others wrap at spaces or between kana.
        const QStringList pieces{QStringLiteral("今日の出来事を書いておく。 "),
                                 QStringLiteral("word "),
                                 QStringLiteral("an ordinary sentence, with commas. "),
                                 QStringLiteral("x").repeated(150) + ' ',
                                 QStringLiteral("     "),
                                 QStringLiteral("あいうえおかきくけこ")};
        QRandomGenerator random(14);
        QString paragraph;
        while (paragraph.size() < 12000)
            paragraph += pieces[random.bounded(int(pieces.size()))];
        Window reference;
        UseQtLayout(reference);
        QVERIFY(QTest::qWaitForWindowExposed(&reference.top));
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        for (Window* each : {&window, &reference})
            each->memo->setPlainText(paragraph);
        const QStringList inserted{QStringLiteral("a"),     QStringLiteral(" "),
                                   QStringLiteral("あ"),    QStringLiteral("。"),
                                   QStringLiteral("word "), QStringLiteral("y").repeated(60)};
        for (int step = 0; step < 60; ++step) {
            // Taken anew at each step because the edits change the length. The final separator is
            // left out, so the position drawn always has a character after it.
            const int length = int(window.memo->document()->characterCount()) - 1;
            const int at = random.bounded(length);
            // Inserts in about two of three steps, so the paragraph stays long.
            const bool insert = random.bounded(3) != 0;
            const QString text = inserted[random.bounded(int(inserted.size()))];
            // Takes 1 to 40 characters but not more than are left: five before the end, at most
            // five are removed.
            const int removed = std::min(1 + random.bounded(40), length - at);
            for (Window* each : {&window, &reference}) {
                QTextCursor edit(each->memo->document());
                edit.setPosition(at);
                if (insert) {
                    edit.insertText(text);
                } else {
                    edit.setPosition(at + removed, QTextCursor::KeepAnchor);
                    edit.removeSelectedText();
                }
                // Makes the edit's end the visible caret, so the box scrolls to it and the caret's
                // place can be compared.
                each->memo->setTextCursor(edit);
            }
            const QString what =
                QStringLiteral("step %1: %2 at %3")
                    .arg(step)
                    .arg(insert ? "insert " + text : QString("remove %1").arg(removed))
                    .arg(at);
            // The rectangle depends on the row, the offset within it and the scrolling, so an
            // error in the rows above the caret shows up here without reading them.
            QVERIFY2(window.memo->cursorRect() == reference.memo->cursorRect(), qPrintable(what));
            // Reading completes the layout, so it is done only at steps 2, 5, 8 and so on; the
            // edits in between build on a layout that may be unfinished.
            if (step % 3 == 2)
                QVERIFY2(window.memo->DisplayedRows() == reference.memo->DisplayedRows(),
                         qPrintable(what));
        }
    }

    // A page down scrolls by a page even when the paragraph laid out in part is the page's last:
    // Qt scrolls no further than the rows the page has.
    void pageDownInTheLastLongParagraph() {
        Window reference;
        UseQtLayout(reference);
        QVERIFY(QTest::qWaitForWindowExposed(&reference.top));
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        for (Window* each : {&window, &reference}) {
            each->memo->setPlainText(LongParagraph());
            each->memo->setTextCursor(QTextCursor(each->memo->document()));
            QTest::keyClicks(each->memo, QStringLiteral("ab "));
        }
        // Without a partial layout at this point the page downs below would prove nothing.
        QVERIFY(LayoutOf(window.memo)->LayingOut());
        for (int i = 0; i < 3; ++i) {
            for (Window* each : {&window, &reference})
                QTest::keyClick(each->memo, Qt::Key_PageDown, Qt::ShiftModifier);
            // The scroll value is compared along with the caret, as the caret could be right while
            // the view had moved less than a page.
            QCOMPARE(window.memo->textCursor().position(), reference.memo->textCursor().position());
            QCOMPARE(window.memo->verticalScrollBar()->value(),
                     reference.memo->verticalScrollBar()->value());
        }
    }

    // The rest of the paragraph is laid out in slices while the program idles.
    // A long paragraph with runs of marks, edited: the rows laid out in part and in idle slices
    // are those of the same text laid out whole, and none ends inside undecodable text but where
    // a character surely ends in a stretch wider than the row.
    void editsInALongParagraphOfMarks() {
        QString paragraph;
        QRandomGenerator random(3);
        while (paragraph.size() < 12000) {
            for (int n = 1 + random.bounded(60); n > 0; --n)
                paragraph += QChar(0xDC80 + random.bounded(0x80));
            paragraph += random.bounded(3) == 0 ? QStringLiteral(" 10:30 ")
                                                : QStringLiteral("今日の出来事。");
        }
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.memo->setPlainText(paragraph);
        window.memo->setFocus();
        window.memo->setTextCursor(QTextCursor(window.memo->document()));
        QTest::keyClicks(window.memo, QStringLiteral("ab"));
        QVERIFY(LayoutOf(window.memo)->LayingOut());
        QTextCursor middle(window.memo->document());
        middle.setPosition(6000);
        window.memo->setTextCursor(middle);
        Type(window.memo, QString(QChar(0xDCA4)) + QChar(0xDCA2) + QStringLiteral("x "));
        QTest::qWait(30);
        const QStringList rows = window.memo->DisplayedRows();

        Window fresh;
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.top));
        fresh.memo->setPlainText(window.memo->toPlainText());
        QCOMPARE(rows, fresh.memo->DisplayedRows());
        QVERIFY(rows.size() > 30);
        const QString text = window.memo->toPlainText();
        const forms::TiedStretches tied(Units(text));
        int end = 0;
        int inside = 0;
        for (const QString& row : rows) {
            const int start = end;
            end += int(row.size());
            // Inside a stretch only where a character surely ends, and only when the stretch is
            // wider than the row.
            if (const auto* stretch = tied.Around(end)) {
                QVERIFY2(stretch->first <= start &&
                             std::ranges::count(tied.EndsInside(*stretch), end) == 1,
                         qPrintable(QString::number(end)));
                ++inside;
            }
        }
        QVERIFY(inside > 0);
    }

    // The rest of the paragraph is laid out in slices while the program idles.
    void longParagraphLaidOutWhileIdle() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.memo->setPlainText(LongParagraph());
        window.memo->setFocus();
        window.memo->setTextCursor(QTextCursor(window.memo->document()));
        QTest::keyClicks(window.memo, QStringLiteral("a"));
        QTextLayout* paragraph = window.memo->document()->firstBlock().layout();
        // Read before the event loop runs again, so it holds the rows made by the key press alone.
        const int inSight = paragraph->lineCount();
        QVERIFY(LayoutOf(window.memo)->LayingOut());
        QTRY_VERIFY(!LayoutOf(window.memo)->LayingOut());
        QVERIFY(paragraph->lineCount() > inSight);
        // The document has one paragraph, so its total must equal that paragraph's rows; the total
        // has to be brought up to date as the slices are added.
        QCOMPARE(window.memo->document()->lineCount(), paragraph->lineCount());

        Window fresh;
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.top));
        fresh.memo->setPlainText(window.memo->toPlainText());
        QCOMPARE(window.memo->DisplayedRows(), fresh.memo->DisplayedRows());
    }

    // Random sequences of what a user does (typing, pasting, undo and redo, moving the caret by
    // keys and clicks, selecting and deleting, new widths and fonts, hiding the window, input
    // method text) in a page with long paragraphs: after each step the text, the caret and the
    // rows must be those of the same box with Qt's own layout. TMEMO_SEEDS=first:count runs
    // other and more sequences.
    void randomEditsAsQtLaysThemOut() {
        int firstSeed = 1;
        int seeds = 1;
        if (const QByteArray env = qgetenv("TMEMO_SEEDS"); !env.isEmpty()) {
            // "5:20" runs the seeds 5 to 24, and "5" alone runs just that one. A part that is not
            // a number counts as 0.
            const QList<QByteArray> parts = env.split(':');
            firstSeed = parts.value(0).toInt();
            seeds = parts.value(1, "1").toInt();
        }
        const QStringList pieces{
            QStringLiteral("今日の出来事を書いておく。 "), QStringLiteral("word "),
            QStringLiteral("x").repeated(700), QStringLiteral("  "), QStringLiteral("a\tb\tc "),
            QString(QChar::LineSeparator), QStringLiteral("あいうえおかきくけこ"),
            QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"),
            // Words of several scripts and fonts, joined or marked.
            QStringLiteral("x").repeated(300) + QStringLiteral("αβγ").repeated(100),
            QStringLiteral("a\u00A0b\u00A0").repeated(120),
            QStringLiteral("e\u0301ñ") + QString::fromUtf8("\U0001F600").repeated(3),
            QStringLiteral("שלום עולם "), QStringLiteral("1234567890").repeated(60)};
        Window reference;
        UseQtLayout(reference);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            QRandomGenerator random{quint32(seed)};
            // Adds whole pieces until the length is reached, so the result can be longer than
            // asked for by most of a piece; a length of 0 gives no text. Without breaks, the
            // pieces with CR or LF are passed over, but the soft break stays, as it does not end a
            // paragraph.
            const auto text = [&](int length, bool breaks) {
                QString made;
                while (made.size() < length) {
                    const QString& piece = pieces[random.bounded(int(pieces.size()))];
                    if (breaks || !(piece.contains('\n') || piece.contains('\r')))
                        made += piece;
                }
                return made;
            };
            // Two long paragraphs with a short one between them, then a part that may hold breaks
            // of any kind.
            const QString page = text(9000, false) + '\n' + QStringLiteral("短い行") + '\n' +
                                 text(6000, false) + '\n' + text(300, true);
            for (Window* each : {&window, &reference}) {
                each->top.show();
                // Earlier seeds may have left another font, width and text, so all are set back
                // and a seed gives the same sequence alone or in a series. Both boxes take the
                // font from the same window.
                each->memo->setFont(window.top.font());
                each->memo->setFixedWidth(Scaled(480));
                each->memo->setPlainText(page);
                each->memo->setFocus();
                each->memo->moveCursor(QTextCursor::Start);
            }
            QString log;
            for (int step = 0; step < 120; ++step) {
                // Everything random is drawn before the boxes are touched, whether this kind of
                // step uses it or not, so both boxes get exactly the same input.
                const int kind = random.bounded(16);
                const QString typed = text(1 + random.bounded(12), false);
                const QString pasted = text(random.bounded(6000), true);
                const Qt::Key moves[] = {Qt::Key_Down,   Qt::Key_Up,   Qt::Key_PageDown,
                                         Qt::Key_PageUp, Qt::Key_End,  Qt::Key_Home,
                                         Qt::Key_Left,   Qt::Key_Right};
                const Qt::Key move = moves[random.bounded(8)];
                Qt::KeyboardModifiers modifiers = Qt::NoModifier;
                if (random.bounded(4) == 0)
                    modifiers |= Qt::ShiftModifier;
                if (random.bounded(5) == 0)
                    modifiers |= Qt::ControlModifier;
                const int repeat = 1 + random.bounded(4);
                const QPoint click(random.bounded(window.memo->viewport()->width()),
                                   random.bounded(window.memo->viewport()->height()));
                const int width = Scaled(300 + random.bounded(300));
                const int pointSize = 8 + random.bounded(8);
                // About one step in three lets the event loop run for up to 39 ms, so the next
                // edit can meet a layout at different stages of its idle work.
                const int wait = random.bounded(3) == 0 ? random.bounded(40) : 0;
                const quint32 choice = random.generate();
                log += QStringLiteral(" %1").arg(kind);
                // Both layouts count a paragraph not laid out yet as one row, so the scroll
                // ranges differ until every paragraph is laid out: scroll in the full ones.
                if (kind == 12 && choice % 3 != 0) {
                    window.memo->DisplayedRows();
                    reference.memo->DisplayedRows();
                }
                for (Window* each : {&window, &reference}) {
                    TMemo* memo = each->memo;
                    switch (kind) {
                        case 0:
                        case 1:
                        case 2:
                            Type(memo, typed);
                            break;
                        case 3:
                            QTest::keyClick(memo, Qt::Key_Return);
                            break;
                        case 4:
                            // Bit i of choice picks the key for press i, so both boxes see the
                            // same mix of Backspace and Delete.
                            for (int i = 0; i < repeat; ++i)
                                QTest::keyClick(
                                    memo, (choice >> i) & 1 ? Qt::Key_Backspace : Qt::Key_Delete);
                            break;
                        case 5:
                            memo->insertPlainText(pasted);
                            break;
                        case 6:
                            memo->undo();
                            break;
                        case 7:
                            memo->redo();
                            break;
                        case 8:
                        case 9:
                        case 10:
                            for (int i = 0; i < repeat; ++i)
                                QTest::keyClick(memo, move, modifiers);
                            break;
                        case 11:
                            // Each box may have laid out a different part of the page and
                            // scrolled by a different number of rows: the click goes to this box,
                            // the other takes the caret it gave.
                            if (memo == window.memo)
                                QTest::mouseClick(
                                    memo->viewport(), Qt::LeftButton,
                                    choice % 3 == 0 ? Qt::ShiftModifier : Qt::KeyboardModifiers(),
                                    click);
                            else
                                memo->setTextCursor(SameCursor(memo, window.memo->textCursor()));
                            break;
                        case 12:
                            // One time in three the page is emptied, so later steps also run on a
                            // text with nothing in it. Otherwise the remainder gives a position
                            // from 0 to the maximum: with a maximum of 99, choice % 100.
                            if (choice % 3 == 0) {
                                memo->selectAll();
                                QTest::keyClick(memo, Qt::Key_Delete);
                            } else {
                                memo->verticalScrollBar()->setValue(int(
                                    choice % quint32(memo->verticalScrollBar()->maximum() + 1)));
                            }
                            break;
                        case 13:
                            if (choice % 2 == 0) {
                                memo->setFixedWidth(width);
                            } else {
                                QFont font = memo->font();
                                font.setPointSize(pointSize);
                                memo->setFont(font);
                            }
                            break;
                        // Typing into a hidden window changes the text while nothing is painted;
                        // the rows must be right once it is shown again.
                        case 14: {
                            each->top.hide();
                            Type(memo, typed);
                            each->top.show();
                            break;
                        }
                        // Only the composing text is sent here. The commit follows after the
                        // checks, so that the rows are compared while it is still displayed.
                        case 15: {
                            QInputMethodEvent composing(typed, {});
                            QCoreApplication::sendEvent(memo, &composing);
                            break;
                        }
                    }
                }
                // Touching the viewport is enough here, because a click can land on a row that is
                // cut off by the edge.
                if (kind == 11)  // the caret is in a row in sight
                    QVERIFY2(window.memo->viewport()->rect().intersects(window.memo->cursorRect()),
                             qPrintable(QStringLiteral("seed %1 step %2").arg(seed).arg(step)));
                if (wait > 0)
                    QTest::qWait(wait);
                // The list of step kinds goes into the message along with the seed, so a failure
                // shows the whole path to it.
                const QString what =
                    QStringLiteral("seed %1 step %2:%3 (caret %4/%5, scrolled %6/%7)")
                        .arg(seed)
                        .arg(step)
                        .arg(log)
                        .arg(window.memo->textCursor().position())
                        .arg(reference.memo->textCursor().position())
                        .arg(window.memo->verticalScrollBar()->value())
                        .arg(reference.memo->verticalScrollBar()->value());
                QVERIFY2(window.memo->toPlainText() == reference.memo->toPlainText(),
                         qPrintable(what));
                QVERIFY2(
                    window.memo->textCursor().position() ==
                            reference.memo->textCursor().position() &&
                        window.memo->textCursor().anchor() == reference.memo->textCursor().anchor(),
                    qPrintable(what));
                // Rows are read in about one step of four, as reading finishes the layout and
                // would hide errors in edits that follow a partial one. With composing text they
                // are always read.
                if (kind == 15 || random.bounded(4) == 0) {
                    QVERIFY2(window.memo->DisplayedRows() == reference.memo->DisplayedRows(),
                             qPrintable(what));
                    // Also checks the reference's own reading of rows against Qt's lines. It is
                    // left out while composing, because the paragraph text that RowsLaidOutByQt
                    // cuts up does not contain the composing text.
                    if (kind != 15)
                        QVERIFY2(reference.memo->DisplayedRows() == RowsLaidOutByQt(reference.memo),
                                 qPrintable(what));
                }
                // Ends the composing on both boxes, so the next step starts from ordinary text.
                if (kind == 15) {
                    QInputMethodEvent committing;
                    committing.setCommitString(typed);
                    for (Window* each : {&window, &reference})
                        QCoreApplication::sendEvent(each->memo, &committing);
                }
            }
        }
    }

    void keys() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.memo->setFocus();
        QTest::keyClicks(window.memo, QStringLiteral("a"));
        QTest::keyClick(window.memo, Qt::Key_Return);
        QTest::keyClick(window.memo, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(window.memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(window.memo, QStringLiteral("b"));
        QCOMPARE(window.memo->toPlainText(), QStringLiteral("a\n\n\nb"));
        // Plain text shows a soft break as a line feed too, so the text alone could not tell what
        // Shift+Return inserted. Four paragraphs prove that all three keys made a real break.
        QCOMPARE(window.memo->document()->blockCount(), 4);

        // Tab has to leave the box and Backtab has to come back, and the text checked at the end
        // shows that neither put a character in.
        QTest::keyClick(window.memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.button);
        QTest::keyClick(window.button, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window.memo);
        QCOMPARE(window.memo->toPlainText(), QStringLiteral("a\n\n\nb"));
    }

    void keepsTheCaretInView() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.memo->setFocus();
        // Sixty breaks leave 61 rows, so the view has to follow the caret down.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClicks(window.memo, QStringLiteral("x"));
            QTest::keyClick(window.memo, Qt::Key_Return);
        }
        QVERIFY(window.memo->viewport()->rect().contains(window.memo->cursorRect()));
        // The box must scroll and not grow to hold the rows.
        QCOMPARE(window.memo->size(), Scaled(QSize(480, 300)));
    }

    // A blink of the caret beside a long paragraph is painted from pictures of the caret's
    // surroundings: with the caret shown and hidden, they must be what Qt's own paint of the
    // whole area shows there.
    void blinkPaintedAsQtPaintsIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");  // -1: no selection
        QTest::addColumn<int>("caret");   // -1: at the end of the 40th row
        const QString prose = LongParagraph();
        QString marks = prose;
        for (int i = 4990; i < 5010; i += 3)
            marks[i] = QChar(0xDC80 + i % 0x80);
        QTest::newRow("inside a long paragraph") << prose << -1 << 5000;
        QTest::newRow("at a row's end") << prose << -1 << -1;
        QTest::newRow("at the paragraph's end") << prose << -1 << int(prose.size());
        QTest::newRow("selection up to the caret") << prose << 4950 << 5000;
        QTest::newRow("selection from the caret on") << prose << 5060 << 5000;
        QTest::newRow("among marks") << marks << -1 << 5000;
        QTest::newRow("in a short paragraph after a long one")
            << prose + QStringLiteral("\n短い行") << -1 << int(prose.size()) + 3;
    }

    void blinkPaintedAsQtPaintsIt() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        const QuickBlinks blinks;
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->setPlainText(text);
        if (caret < 0) {
            const QTextLine row = memo->document()->firstBlock().layout()->lineAt(40);
            caret = row.textStart() + row.textLength();
        }
        QVERIFY(CaretPictured(memo, anchor, caret));
        QCOMPARE(BlinksAsQtPaintsThem(memo), 2);
        QCOMPARE(BlinksOnScreenAsQtPaintsThem(memo), 2);
    }

    // Anything but a blink drops the pictures, and the area shows the change.
    void caretPicturesDroppedByAnyOtherChange_data() {
        QTest::addColumn<int>("change");
        const char* const names[] = {"a character typed", "a character replaced before the caret",
                                     "the caret moved",   "text selected",
                                     "scrolled",          "focus out and in",
                                     "new colours",       "a new font",
                                     "a new width",       "text composed"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void caretPicturesDroppedByAnyOtherChange() {
        QFETCH(int, change);
        const QuickBlinks blinks;
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->setPlainText(LongParagraph());
        QTextCursor caret(memo->document());
        caret.setPosition(5000);
        memo->setTextCursor(caret);
        // The caret in the middle of the view, so that it stays in it when the view scrolls.
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->value() + 8);
        QVERIFY(CaretPictured(memo, -1, 5000));
        const QRect before = Blink(memo);
        const QImage shown = Part(memo->viewport()->grab(), before);
        // Taken in this very state: what drops them below is the change.
        QVERIFY(memo->HoldsCaretPictures());
        switch (change) {
            case 0:
                Type(memo, QStringLiteral("あ"));
                break;
            case 1: {
                QTextCursor replace(memo->document());
                replace.setPosition(4999);
                replace.setPosition(5000, QTextCursor::KeepAnchor);
                replace.insertText(QStringLiteral("■"));
                break;
            }
            case 2:
                QTest::keyClick(memo, Qt::Key_Right);
                break;
            case 3:
                QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
                break;
            case 4:
                memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->value() + 1);
                break;
            case 5:
                window.button->setFocus();
                memo->setFocus();
                break;
            case 6: {
                QPalette colours = memo->palette();
                colours.setColor(QPalette::Base, QColor(255, 255, 200));
                memo->setPalette(colours);
                break;
            }
            case 7: {
                QFont font = memo->font();
                font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 3 : 18);
                memo->setFont(font);
                memo->ensureCursorVisible();
                break;
            }
            case 8:
                memo->setFixedSize(memo->width() - 37, memo->height());
                break;
            case 9: {
                QInputMethodEvent composing(QStringLiteral("きょう"), {});
                QCoreApplication::sendEvent(memo, &composing);
                break;
            }
        }
        QVERIFY(!memo->HoldsCaretPictures());
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
        // What a blink shows now is the change, not the pictures of before.
        const QRect after = Blink(memo);
        QCOMPARE(memo->viewport()->grab(after).toImage(), Part(memo->viewport()->grab(), after));
        // The fixture shows the change there (the focus changes no pixel).
        if (change != 5)
            QVERIFY(Part(memo->viewport()->grab(), before) != shown || after != before);
        if (change == 9) {
            // No pictures while text is being composed: Qt paints the caret inside it.
            QTest::qWait(400);
            QVERIFY(!memo->HoldsCaretPictures());
            return;
        }
        QVERIFY(CaretPictured(memo, memo->textCursor().anchor(), memo->textCursor().position()));
        QCOMPARE(BlinksAsQtPaintsThem(memo), 2);
    }

    // A drag over the text shows where it would drop, in place of the caret: Qt paints that
    // mark whatever the blinks, and no picture of the caret stands for it.
    void dragOverTheCaretsSurroundings() {
        const QuickBlinks blinks;
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->setPlainText(LongParagraph());
        QVERIFY(CaretPictured(memo, -1, 5000));
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        const QPoint at = memo->cursorRect().center() + QPoint(14, 0);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo->viewport(), &move);
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(50);
            const QRect blink = Blink(memo);
            QCOMPARE(memo->viewport()->grab(blink).toImage(),
                     Part(memo->viewport()->grab(), blink));
        }
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(memo->viewport(), &leave);
        QVERIFY(QTest::qWaitFor([memo] { return memo->HoldsCaretPictures(); }));
        QCOMPARE(BlinksAsQtPaintsThem(memo), 2);
    }

    void selectionShowsOnlyWithFocus() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.memo->setPlainText(QStringLiteral("選択された文字"));
        const QColor highlight =
            window.memo->palette().color(QPalette::Active, QPalette::Highlight);

        // Focus by Tab selects nothing.
        window.button->setFocus();
        // Comes back to the box by the keyboard, since focus gained through Tab is the case in
        // which some input fields select all their text.
        QTest::keyClick(window.button, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window.memo);
        QVERIFY(!window.memo->textCursor().hasSelection());

        window.memo->selectAll();
        // Makes sure the highlight colour can be found in the picture at all; otherwise the zero
        // counts below would mean nothing.
        QVERIFY(CountPixels(window.memo->grab().toImage(), highlight) > 0);
        window.button->setFocus();
        // The selection itself survives the loss of focus; it is merely not painted.
        QVERIFY(window.memo->textCursor().hasSelection());
        const QImage unfocused = window.memo->grab().toImage();
        QCOMPARE(CountPixels(unfocused, highlight), 0);
        // The inactive highlight is looked for as well, as a selection painted in that colour
        // would pass the check for the active one.
        QCOMPARE(CountPixels(unfocused, QApplication::palette().color(QPalette::Inactive,
                                                                      QPalette::Highlight)),
                 0);
    }
};

// Supplies a main that creates the application and runs the private slots. The class with Q_OBJECT
// is in this source file, so the moc file has to be included after it.
QTEST_MAIN(TMemoTest)
#include "tst_tmemo.moc"
