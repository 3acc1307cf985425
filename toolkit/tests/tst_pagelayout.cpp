#include <QAccessible>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>
#include <functional>

#include "forms/TiedStretches.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageLayout.h"
#include "toolkit/TMemo.h"

namespace {

// A window holding the 480 x 300 box.
struct Window {
    Window() {
        memo = new TMemo(TMemo::ScrollBars::None, &top);
        memo->Place(QRect(0, 0, 480, 300));
        top.setFont(FormFont());
        top.setFixedSize(Scaled(QSize(485, 366)));
        top.show();
    }
    // The width Qt gives each row of the box.
    qreal RowWidth() const {
        return memo->viewport()->width() - 2 * memo->document()->documentMargin();
    }
    QWidget top;
    TMemo* memo;
};

struct Row {
    int start;
    int length;
    qreal naturalWidth;
    qreal advance;
    qreal height;
    bool operator==(const Row&) const = default;
};

char* toString(const Row& row) {
    return qstrdup(QStringLiteral("row at %1, %2 characters, width %3, advance %4, height %5")
                       .arg(row.start)
                       .arg(row.length)
                       .arg(row.naturalWidth)
                       .arg(row.advance)
                       .arg(row.height)
                       .toUtf8()
                       .constData());
}

// The rows of the text at the width, laid out as Qt's plain-text layout lays out a paragraph
// (the reference), or by PageLayout.
QList<Row> RowsOf(const QString& text, const QFont& font, const QTextOption& option, qreal width,
                  bool reference) {
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    if (reference) {
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
        }
    } else {
        PageLayout::BreakIntoRows(&layout, width);
    }
    layout.endLayout();
    QList<Row> rows;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        rows.append({line.textStart(), line.textLength(), line.naturalTextWidth(),
                     line.horizontalAdvance(), line.height()});
    }
    return rows;
}

// The height of a row of the text laid out on its own.
qreal HeightAlone(const QString& text, const QFont& font, const QTextOption& option) {
    QTextLayout layout(text, font);
    QTextOption unwrapped = option;
    unwrapped.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(unwrapped);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.height();
}

// PageLayout's rows are Qt's: the same characters and widths, and Qt's height, or, for a row of a
// long word that Qt measures whole for every row it breaks off, the height of the row's own text.
QString CompareWithQtsRows(const QString& text, const QFont& font, const QTextOption& option,
                           qreal width) {
    const QList<Row> expected = RowsOf(text, font, option, width, true);
    const QList<Row> actual = RowsOf(text, font, option, width, false);
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        const Row& qt = expected[i];
        Row ours = actual[i];
        if (ours.height != qt.height &&
            ours.height == HeightAlone(text.mid(ours.start, ours.length), font, option))
            ours.height = qt.height;
        if (ours != qt)
            return QStringLiteral("row %1 at width %2: %3, Qt's %4")
                .arg(i)
                .arg(width)
                .arg(QString::fromUtf8(QScopedArrayPointer<char>(toString(actual[i])).data()),
                     QString::fromUtf8(QScopedArrayPointer<char>(toString(qt)).data()));
    }
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows, Qt's %2").arg(actual.size()).arg(expected.size());
    return expected.size() > 3 ? QString() : QStringLiteral("too few rows to tell");
}

// The displayed rows of a box that lays out every paragraph as Qt's plain-text layout does.
QStringList ReferenceRows(const Window& window) {
    QStringList rows;
    const QTextDocument* text = window.memo->document();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QString paragraph = block.text();
        for (const Row& row : RowsOf(paragraph, text->defaultFont(), text->defaultTextOption(),
                                     window.RowWidth(), true))
            rows << paragraph.mid(row.start, row.length).remove(QChar::LineSeparator);
    }
    return rows;
}

// Random text of about `size` characters from pieces of the given kind.
QString Paragraph(const QString& kind, quint32 seed, int size) {
    QRandomGenerator random(seed);
    const auto pick = [&random](const QStringList& from) {
        return from[int(random.bounded(from.size()))];
    };
    const auto word = [&](int shortest, int longest, const QStringList& letters) {
        QString word;
        for (int n = int(random.bounded(shortest, longest + 1)); n > 0; --n)
            word += pick(letters);
        return word;
    };
    const QStringList ascii{"a", "b", "e", "i", "l", "m", "o", "w", "W", "t", ".", "-", "1"};
    const QStringList japanese{"あ", "い", "漢", "字", "、", "。", "ア", "ｶ", "「", "」", "ー"};
    const QStringList marks{"e\u0301", "a\u0308\u0323", "\u0915\u094D\u0937", "n\u0303"};
    const QStringList emoji{"😀",  "👍🏽", "👨‍👩‍👧",
                            "🇯🇵", "❤️",   "🏳️‍🌈"};
    const QStringList invisible{"\u200B", "\u2060", "\u200D", "\u00AD", "\u00A0", "\u200C"};
    const QStringList rtl{"\u05D0", "\u05D1", "\u0627", "\u0644", "\u0645", "\u0661"};
    QString text;
    while (text.size() < size) {
        if (kind == "ascii words") {
            text += word(1, 12, ascii) + ' ';
        } else if (kind == "one long word") {
            text += word(50, 50, ascii);
        } else if (kind == "words and long words") {
            text += random.bounded(8) == 0 ? word(100, 3000, ascii) : word(1, 9, ascii);
            text += random.bounded(20) == 0 ? QStringLiteral(" ").repeated(3) : QStringLiteral(" ");
        } else if (kind == "japanese") {
            text += word(5, 40, japanese);
        } else if (kind == "space runs") {
            text += word(1, 900, ascii) + QString(int(random.bounded(1, 700)), ' ');
        } else if (kind == "tabs") {
            text += word(1, 700, ascii) + QStringLiteral("\t").repeated(random.bounded(1, 4));
        } else if (kind == "marks") {
            text += word(200, 2000, marks) + ' ';
        } else if (kind == "emoji") {
            text += word(100, 1500, emoji) + (random.bounded(3) == 0 ? " " : "");
        } else if (kind == "invisible") {
            text += word(1, 600, ascii) + word(1, 30, invisible);
        } else if (kind == "right to left") {
            text += word(20, 2000, rtl) + word(0, 300, ascii) + ' ';
        } else if (kind == "line separators") {
            text += word(1, 1500, ascii) + QChar::LineSeparator;
        } else if (kind == "separator after a long word") {
            // Qt takes the heights of what lies between the word and the separator too.
            text += word(300, 3000, random.bounded(2) ? ascii : marks);
            text += random.bounded(2) ? QStringLiteral(" ") + word(1, 5, marks) : QString();
            text += QChar::LineSeparator;
        } else {  // mixed
            const QStringList all = ascii + japanese + marks + emoji + invisible + rtl +
                                    QStringList{" ", "  ", "\t", "\u2028", "\u3000", "\uFDFD"};
            text += random.bounded(4) == 0 ? word(1, 1200, ascii) : word(1, 60, all);
        }
    }
    return text;
}

// The text that shows these bytes as marks, one each.
QString Marks(std::initializer_list<int> bytes) {
    QString text;
    for (const int b : bytes)
        text += QChar(0xDC00 + b);
    return text;
}

// The places where a row may not end, as positions between characters.
QList<int> TiedPlaces(const QString& text) {
    const forms::TiedStretches stretches(
        {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())});
    QList<int> places;
    for (int p = 1; p < text.size(); ++p)
        if (stretches.Around(p) != nullptr)
            places << p;
    return places;
}

// What the box's first paragraph shows, row by row, beside the rows laid out afresh; empty when
// they are the same and each row lies under the one before it.
QString CompareWithFreshRows(const Window& window) {
    window.memo->DisplayedRows();  // the paragraph laid out to its end
    const QTextDocument* text = window.memo->document();
    const QTextBlock block = text->firstBlock();
    const QList<Row> fresh = RowsOf(block.text(), text->defaultFont(), text->defaultTextOption(),
                                    window.RowWidth(), false);
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() != fresh.size())
        return QStringLiteral("%1 rows, afresh %2").arg(layout->lineCount()).arg(fresh.size());
    qreal top = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const Row shown{line.textStart(), line.textLength(), line.naturalTextWidth(),
                        line.horizontalAdvance(), line.height()};
        if (shown != fresh[i] || line.y() != top)
            return QStringLiteral("row %1 at %2: %3, afresh %4")
                .arg(i)
                .arg(line.y())
                .arg(QString::fromUtf8(QScopedArrayPointer<char>(toString(shown)).data()),
                     QString::fromUtf8(QScopedArrayPointer<char>(toString(fresh[i])).data()));
        top += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
    }
    return QString();
}

// Types the text a key at a time, whatever its characters, then presses Backspace as often as
// asked; after each key calls check with what the key was, and stops at the first failure.
void TypeThenErase(QWidget* box, const QString& typed, int backspaces,
                   const std::function<void(const QString&)>& check) {
    for (const QChar c : typed) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        check(QStringLiteral("after %1").arg(c));
        if (QTest::currentTestFailed())
            return;
    }
    for (int i = 0; i < backspaces; ++i) {
        QTest::keyClick(box, Qt::Key_Backspace);
        check(QStringLiteral("after backspace %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
}

// Where a test puts the caret in a paragraph's last row.
constexpr int kEnd = 0, kLastRowStart = 1, kAfterFirstWord = 2;

// The places inside the text's stretches where a row may end when a stretch is wider than a row.
QList<int> SureEnds(const QString& text) {
    const forms::TiedStretches stretches(
        {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())});
    QList<int> ends;
    for (const auto& stretch : stretches.All())
        for (const int end : stretches.EndsInside(stretch))
            ends << end;
    return ends;
}

QList<int> Range(int first, int last) {
    QList<int> range;
    for (int p = first; p <= last; ++p)
        range << p;
    return range;
}

// A piece of the text as assistive technology is told it: [start, end).
using Span = std::pair<int, int>;

// The displayed rows as pieces of the text, each up to where the next starts: the line feed
// that ends a paragraph goes with its last row, and a last line feed is followed by an empty row.
QList<Span> RowSpans(const QString& text, const QStringList& rows) {
    QList<Span> spans;
    int at = 0;
    for (const QString& row : rows) {
        int end = at + int(row.size());
        if (end < text.size() && text[end] == u'\n')
            ++end;
        spans.append({at, end});
        at = end;
    }
    return spans;
}

QList<Span> ParagraphSpans(const QString& text) {
    QList<Span> spans;
    int at = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        const int end = std::min(int(text.size()), at + int(paragraph.size()) + 1);
        spans.append({at, end});
        at = end;
    }
    return spans;
}

// Qt's boundaries of the whole text, as a reference for the pieces found paragraph by paragraph.
QList<Span> SegmentSpans(const QString& text, QTextBoundaryFinder::BoundaryType kind) {
    QList<Span> spans;
    QTextBoundaryFinder finder(kind, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end > start;
         start = end, end = finder.toNextBoundary())
        spans.append({int(start), int(end)});
    return spans;
}

// What the text interface answers for the piece at, before and after each offset, beside the
// pieces the text is cut into; empty when every answer is right. The end of the text is in the
// last piece, except that it holds no character; an offset outside the text has no pieces.
QString CompareWithPieces(const QAccessibleTextInterface* text, QAccessible::TextBoundaryType type,
                          const QList<Span>& spans, const QList<int>& offsets) {
    const int count = text->characterCount();
    const Span none{-1, -1};
    for (const int offset : offsets) {
        Span at = none, before = none, after = none;
        if (offset >= 0 && offset <= count) {
            qsizetype i = spans.size() - 1;
            while (i > 0 && spans[i].first > offset)
                --i;
            if (spans.isEmpty() || (type == QAccessible::CharBoundary && offset == count)) {
                at = {count, count};
                if (!spans.isEmpty())
                    before = spans.last();
            } else {
                at = spans[i];
                before = i > 0 ? spans[i - 1] : none;
                after = i + 1 < spans.size() ? spans[i + 1] : none;
            }
        }
        const struct {
            const char* name;
            Span expected;
            QString (QAccessibleTextInterface::*ask)(int, QAccessible::TextBoundaryType, int*,
                                                     int*) const;
        } questions[] = {{"at", at, &QAccessibleTextInterface::textAtOffset},
                         {"before", before, &QAccessibleTextInterface::textBeforeOffset},
                         {"after", after, &QAccessibleTextInterface::textAfterOffset}};
        for (const auto& question : questions) {
            Span got;
            const QString said = (text->*question.ask)(offset, type, &got.first, &got.second);
            const Span& want = question.expected;
            const QString wanted = want == none ? QString() : text->text(want.first, want.second);
            if (got != want || said != wanted)
                return QStringLiteral(
                           "boundary %1, %2 offset %3 of %4: %5-%6 \"%7\", "
                           "expected %8-%9 \"%10\"")
                    .arg(int(type))
                    .arg(QString::fromLatin1(question.name))
                    .arg(offset)
                    .arg(count)
                    .arg(got.first)
                    .arg(got.second)
                    .arg(said)
                    .arg(want.first)
                    .arg(want.second)
                    .arg(wanted);
        }
    }
    return QString();
}

// Gives the box a long paragraph and types at its top, so that the rows past the view are made
// later, while idle; true when they are not made yet.
bool TypedAtTheTopOfALongParagraph(TMemo* memo, quint32 seed) {
    memo->AppendLine(Paragraph("ascii words", seed, 20000));
    memo->setFocus();
    QTextCursor cursor = memo->textCursor();
    cursor.movePosition(QTextCursor::Start);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("ab c"));
    const auto* pages = qobject_cast<PageLayout*>(memo->document()->documentLayout());
    return pages->LayingOut(memo->document()->firstBlock());
}
}  // namespace

class PageLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    // Where undecodable bytes keep a row from ending: between the marks of one run, and next to
    // them where a byte on the other side may belong to the same character.
    void rowsNeverEndInsideUndecodableText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("tied");
        QTest::newRow("no marks") << QStringLiteral("今日は晴れ。 good") << QList<int>();
        // い あ in EUC-JP read as UTF-8: after ab, before cd (d may be a second byte), not
        // before the space
        QTest::newRow("run of marks")
            << "ab" + Marks({0xA4, 0xA4, 0xA4, 0xA2}) + "cd" << Range(3, 6);
        QTest::newRow("space after a run") << "ab" + Marks({0xA4, 0xA4}) + " cd" << QList<int>{3};
        // ソ in code page 932 read as UTF-8: 83 is a mark, its second byte 5C a backslash
        QTest::newRow("second byte in ASCII") << "x" + Marks({0x83}) + "\\y" << QList<int>{2};
        // GB18030's four-byte characters hold digits
        QTest::newRow("digits between marks")
            << "a" + Marks({0x81}) + "3" + Marks({0x81}) + "5b" << Range(2, 4);
        // EUC-JP bytes that happen to be UTF-8 (C8 A4 is U+0224) stay with the marks about them
        QTest::newRow("characters among marks")
            << "a" + Marks({0xA4}) + QStringLiteral("\u0224\u0224") + Marks({0xC8}) + " b"
            << Range(2, 4);
        // a mark read in a page that decodes otherwise ties only the characters near it
        QTest::newRow("a stray byte in decoded text")
            << QStringLiteral("あ").repeated(20) + Marks({0x80}) + QStringLiteral("い").repeated(20)
            << Range(5, 36);
        // the low half of a pair in DC00..DCFF is no mark (U+1F44D)
        QTest::newRow("pair") << QStringLiteral("a\U0001F44Db") << QList<int>();
        QTest::newRow("mark after a pair")
            << QStringLiteral("\U0001F44D") + Marks({0xFF}) << QList<int>{1, 2};
        QTest::newRow("line separator ends a run")
            << Marks({0xA4}) + QChar(QChar::LineSeparator) + Marks({0xA4}) << QList<int>();
    }

    void rowsNeverEndInsideUndecodableText() {
        QFETCH(QString, text);
        QFETCH(QList<int>, tied);
        QCOMPARE(TiedPlaces(text), tied);
    }

    // Where a stretch wider than a row may still be broken: where every double-byte reading of
    // the bytes behind it that reads them as text ends a character.
    void undecodableTextBreaksOnlyWhereACharacterEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ends");
        // い い あ in EUC-JP: Shift-JIS reads each byte as a half-width katakana, so only the
        // pairs' ends are sure; also before the ASCII c, which a trail byte could be
        QTest::newRow("EUC-JP pairs")
            << "ab" + Marks({0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA2}) + "c" << QList<int>{4, 6, 8};
        // 清理软 and FD A1 in GBK: Shift-JIS, whose leads E5 and ED take the next byte, reads
        // FD as no character and is left out
        QTest::newRow("GBK, Shift-JIS left out")
            << Marks({0xC7, 0xE5, 0xC0, 0xED, 0xC8, 0xED, 0xFD, 0xA1}) << QList<int>{2, 4, 6};
        // 在 (D4 DA): no end next to a mark of D8-DF
        QTest::newRow("GBK, a byte D8-DF")
            << Marks({0xC7, 0xE5, 0xD4, 0xDA, 0xC0, 0xED, 0xFD, 0xA1}) << QList<int>{2, 6};
        // GB18030's four-byte U+0080 (81 30 81 30) and 中 (D6 D0): only GB18030 reads it
        QTest::newRow("GB18030 four bytes")
            << Marks({0x81}) + "0" + Marks({0x81}) + "0" + Marks({0xD6, 0xD0}) << QList<int>{4};
        // 中三 in Big5 (A4 A4, A4 54): the T is a trail byte; EUC reads A4 T as no character
        QTest::newRow("Big5 trail in ASCII") << Marks({0xA4, 0xA4, 0xA4}) + "T" << QList<int>{2};
        // C8 A4 read as UTF-8 (U+0224) is the end of one EUC-JP character and the start of the
        // next: no end between it and the marks about it
        QTest::newRow("a UTF-8 character among marks")
            << Marks({0xA4}) + QStringLiteral("\u0224") + Marks({0xA2, 0xA4, 0xA2})
            << QList<int>{3};
        // あ typed among the marks of 清理 and 软件大 and 丂 (81 40) in GBK: read on with the
        // marks, its UTF-8 bytes would put GBK's pairs off by one (an end between C8 and ED); read
        // as a character of its own, they do not: only the places both readings end are sure
        QTest::newRow("a character typed among marks")
            << Marks({0xC7, 0xE5}) + QStringLiteral("あ") +
                   Marks({0xC8, 0xED, 0xBC, 0xFE, 0xB4, 0xF3, 0x81}) + "@"
            << QList<int>{2};
        // a lone surrogate of a UTF-16 page is two marks, one of D8-DF: never apart, nor next to
        // the D8 (Shift-JIS, the one reading of these bytes as text, ends a character before it)
        QTest::newRow("UTF-16 lone surrogate")
            << QStringLiteral("あい") + Marks({0x3D, 0xD8}) + QStringLiteral("うえ")
            << QList<int>{2};
        // valid Shift-JIS and valid GBK that end no character at the same place
        QTest::newRow("two readings, no common end")
            << Marks({0xB2, 0xE5, 0xC8, 0xEB, 0xB1, 0xED, 0xC7, 0xE9, 0xB7, 0xFB, 0xBA, 0xC5})
            << QList<int>{};
    }

    void undecodableTextBreaksOnlyWhereACharacterEnds() {
        QFETCH(QString, text);
        QFETCH(QList<int>, ends);
        QCOMPARE(SureEnds(text), ends);
    }

    // Each row as Qt makes it: same characters, widths and height (or, in a long word, its own
    // height), at the box's own width and at a narrow one.
    void rowsAreQtsRows_data() {
        QTest::addColumn<QString>("text");
        const QStringList kinds{"ascii words",   "one long word",   "words and long words",
                                "japanese",      "space runs",      "tabs",
                                "marks",         "emoji",           "invisible",
                                "right to left", "line separators", "separator after a long word",
                                "mixed"};
        for (const QString& kind : kinds)
            for (quint32 seed : {1u, 2u, 3u})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(seed)))
                    << Paragraph(kind, seed, 12000);
        // U+1680 comes from another font, with other heights, which Qt gives every row of
        // the word when a separator follows.
        const QString word(3000, 'a');
        QTest::newRow("long word, space of another font, separator")
            << word + QStringLiteral("\u1680\u2028bb");
        QTest::newRow("long word, space of another font") << word + QStringLiteral("\u1680bb");
    }

    void rowsAreQtsRows() {
        QFETCH(QString, text);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        const QFont font = window.memo->document()->defaultFont();
        const QTextOption option = window.memo->document()->defaultTextOption();
        QCOMPARE(option.wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (qreal width : {window.RowWidth(), 41.5}) {
            const QString difference = CompareWithQtsRows(text, font, option, width);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // Qt's first pass gives up on a word wider than a QFixed holds (8,388,607 px), and its rows
    // take the heights of only part of the word: here the Devanagari letters' font reaches the
    // rows that start less than that before them. The rows here break at the same places, each
    // as high as its own text.
    void wordTooWideForQtToMeasure() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        QFont font = window.memo->document()->defaultFont();
        font.setPixelSize(4000);
        const QString word =
            QString(5000, 'a') + QStringLiteral("\u0915\u094D\u0937") + QString(5000, 'a');
        const QTextOption option = window.memo->document()->defaultTextOption();
        const QString difference = CompareWithQtsRows(word, font, option, window.RowWidth());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Keys in the last row of a long paragraph keep the rows before it and make the last ones
    // again: after each key the rows are those of the paragraph laid out afresh, also where
    // the key changes a row before (a character that may not begin a row, a word that now
    // fits the row above) or the script of what came before it.
    void keysInTheLastRow_data() {
        QTest::addColumn<QString>("paragraph");
        // Where the caret goes: the end, the start of the last row, or after its first word.
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        const QString japanese = Paragraph("japanese", 3, 6000);
        const QString words = Paragraph("ascii words", 4, 6000);
        QTest::newRow("japanese, rows added and taken away")
            << japanese << kEnd << QString(60, QChar(0x3042)) << 75;
        QTest::newRow("words") << words << kEnd << QStringLiteral("abc def ghijkl mn ") << 20;
        QTest::newRow("may not begin a row")
            << japanese << kLastRowStart << QStringLiteral("。」ー") << 3;
        QTest::newRow("a word that fits the row above")
            << QStringLiteral("abcdefghijklmnopqrstuvwxy ").repeated(300) << kAfterFirstWord
            << QString() << 24;
        QTest::newRow("one long word")
            << Paragraph("one long word", 5, 6000) << kEnd << QStringLiteral("abc d") << 8;
        QTest::newRow("undecodable bytes")
            << Paragraph("japanese", 6, 5000) + Marks({0xa4, 0xa4, 0xa4, 0xa2}) << kEnd
            << Marks({0xa4, 0xa4, 0xb0}) + QStringLiteral("12") << 6;
        QTest::newRow("digits before the first letter")
            << QStringLiteral("12, 34. ").repeated(800) << kEnd << QStringLiteral("漢a") << 3;
        QTest::newRow("right to left")
            << Paragraph("right to left", 7, 6000) << kEnd << QStringLiteral("ab \u05D0") << 4;
    }

    void keysInTheLastRow() {
        QFETCH(QString, paragraph);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->AppendLine(paragraph);
        memo->setFocus();
        QString difference = CompareWithFreshRows(window);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 10);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(int(paragraph.size()));
        if (caret != kEnd) {
            const QTextLayout* rows = memo->document()->firstBlock().layout();
            const int start = rows->lineAt(rows->lineCount() - 1).textStart();
            cursor.setPosition(caret == kLastRowStart ? start : int(paragraph.indexOf(' ', start)));
        }
        memo->setTextCursor(cursor);
        TypeThenErase(memo, typed, backspaces, [&window](const QString& step) {
            const QString difference = CompareWithFreshRows(window);
            QVERIFY2(difference.isEmpty(), qPrintable(step + QStringLiteral(": ") + difference));
        });
        if (QTest::currentTestFailed())
            return;
        // A paste of several rows at the end, and a selection across rows typed over.
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(paragraph.left(700));
        difference = CompareWithFreshRows(window);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("after a paste: ") + difference));
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, 300);
        memo->setTextCursor(cursor);
        QTest::keyClicks(memo, QStringLiteral("z"));
        difference = CompareWithFreshRows(window);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("after typing over: ") + difference));
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
    }

    // Keys before the last rows of a long paragraph: the rows from the edit on are made again
    // until they start where the old ones did, far enough past the edit; the rest are known to
    // be the old ones and are not made until needed. The count of rows is that of the
    // paragraph laid out afresh, and so are the rows when they are made.
    void keysBeforeTheLastRows_data() {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<bool>("rowsKnown");  // the rows line up again after each key
        const QString words = Paragraph("ascii words", 9, 20000);
        QTest::newRow("words at the top") << words << 0 << QStringLiteral("ab c") << 4 << true;
        QTest::newRow("words in the middle")
            << words << 9000 << QStringLiteral("xyz ") << 2 << true;
        // Characters all as wide: a wide one moves every row after it, nothing is reused.
        QTest::newRow("japanese at the top")
            << QStringLiteral("今日の出来事を書いておく。 ").repeated(1000) << 0
            << QStringLiteral("あい") << 2 << false;
    }

    void keysBeforeTheLastRows() {
        QFETCH(QString, paragraph);
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(bool, rowsKnown);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        const auto* pages = qobject_cast<PageLayout*>(memo->document()->documentLayout());
        memo->AppendLine(paragraph);
        memo->setFocus();
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
        QTest::qWait(50);
        const QTextBlock block = memo->document()->firstBlock();
        const auto check = [&](const QString& step) {
            QTRY_VERIFY2(!pages->LayingOut(), qPrintable(step));
            const int count =
                int(RowsOf(block.text(), memo->document()->defaultFont(),
                           memo->document()->defaultTextOption(), window.RowWidth(), false)
                        .size());
            QVERIFY2(block.lineCount() == count, qPrintable(QStringLiteral("%1: %2 rows, afresh %3")
                                                                .arg(step)
                                                                .arg(block.lineCount())
                                                                .arg(count)));
            QVERIFY2((block.layout()->lineCount() < count) == rowsKnown, qPrintable(step));
        };
        TypeThenErase(memo, typed, backspaces, check);
        if (QTest::currentTestFailed())
            return;
        const QString difference = CompareWithFreshRows(window);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(!pages->LayingOut());
        QCOMPARE(block.layout()->lineCount(), block.lineCount());
    }

    // A page that is one long word, loaded and then edited as a user would: the rows stay
    // those of Qt's layout, and the caret moves over them.
    void editingALongParagraph() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        const auto* layout = qobject_cast<PageLayout*>(memo->document()->documentLayout());
        QVERIFY(layout != nullptr);
        memo->AppendLine(Paragraph("one long word", 7, 30000));
        memo->AppendLine(QStringLiteral("次の行"));
        memo->setFocus();
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));

        QTextCursor caret = memo->textCursor();
        caret.movePosition(QTextCursor::Start);
        memo->setTextCursor(caret);
        const QTextLayout* rows = memo->document()->firstBlock().layout();
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(memo->textCursor().position(), rows->lineAt(2).textStart());

        caret.movePosition(QTextCursor::Start);
        memo->setTextCursor(caret);
        QTest::keyClicks(memo, QStringLiteral("ab cd "));  // break chances before the word
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));

        caret.setPosition(15000);
        memo->setTextCursor(caret);
        QTest::keyClicks(memo, QStringLiteral("xy z "));
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
        QTest::keyClick(memo, Qt::Key_Return);  // one paragraph becomes two
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
        QTest::keyClick(memo, Qt::Key_Backspace);  // and one again
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));

        caret.setPosition(20000);
        caret.insertText(Paragraph("words and long words", 8, 5000));  // an edit as one step
        QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
        QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 100);
    }

    // Edits of every kind in any order, as years of use make them (keys, undo and redo, pastes,
    // a selection typed over, an input method's text, a new width, idle slices or none between
    // them): the rows are always those of the paragraph laid out afresh, and so is what is shown.
    void anyEditsInAnyOrder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint32>("seed");
        for (const char* kind : {"ascii words", "japanese", "mixed", "words and long words"})
            for (quint32 seed = 1; seed <= 2; ++seed)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(seed)))
                    << QString(kind) << seed;
    }
    void anyEditsInAnyOrder() {
        QFETCH(QString, kind);
        QFETCH(quint32, seed);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->AppendLine(Paragraph(kind, seed, 12000));
        memo->setFocus();
        QRandomGenerator random(seed * 77);
        const QStringList typed{"a", " ", "あ", "。", "漢", "W", "-", "」", "1", "\u00A0"};
        QString log;
        for (int step = 0; step < 120; ++step) {
            const int length = memo->document()->characterCount() - 1;
            QTextCursor cursor = memo->textCursor();
            const int op = int(random.bounded(14));
            if (op == 0) {
                cursor.setPosition(int(random.bounded(length + 1)));
                memo->setTextCursor(cursor);
                log += "m";
            } else if (op == 1) {
                cursor.setPosition(std::max(0, length - int(random.bounded(80))));
                memo->setTextCursor(cursor);
                log += "e";
            } else if (op <= 5) {
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown,
                                    typed[int(random.bounded(typed.size()))], Qt::NoModifier);
                log += "t";
            } else if (op == 6) {
                QTest::keyClick(memo, Qt::Key_Backspace);
                log += "b";
            } else if (op == 7) {
                QTest::keyClick(memo, Qt::Key_Delete);
                log += "d";
            } else if (op == 8) {
                memo->undo();
                log += "u";
            } else if (op == 9) {
                memo->redo();
                log += "r";
            } else if (op == 10) {
                const int at = int(random.bounded(length + 1));
                cursor.setPosition(at);
                cursor.setPosition(std::min(length, at + int(random.bounded(400))),
                                   QTextCursor::KeepAnchor);
                memo->setTextCursor(cursor);
                QTest::keyClicks(memo, QStringLiteral("x"));
                log += "s";
            } else if (op == 11) {
                cursor.insertText(Paragraph(kind, seed + step, int(random.bounded(1, 900))));
                log += "p";
            } else if (op == 12) {
                QInputMethodEvent preedit(QStringLiteral("かんじ"), {});
                QCoreApplication::sendEvent(memo, &preedit);
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("漢字"));
                QCoreApplication::sendEvent(memo, &commit);
                log += "i";
            } else {
                memo->Place(QRect(0, 0, 300 + int(random.bounded(180)), 300));
                log += "w";
            }
            QTest::qWait(int(random.bounded(3)) * 15);
            if (random.bounded(4) == 0) {
                const QString difference = CompareWithFreshRows(window);
                QVERIFY2(difference.isEmpty(), qPrintable(log + ": " + difference));
                QCOMPARE(memo->DisplayedRows(), ReferenceRows(window));
            }
        }
        const QString difference = CompareWithFreshRows(window);
        QVERIFY2(difference.isEmpty(), qPrintable(log + ": " + difference));
    }

    // Assistive technology reads the page a displayed row at a time (orca asks for the line at
    // the caret on every arrow key), with the row's trailing space and the line feed that ends
    // its paragraph, and the same text as it reads whole: marks and NULs as U+FFFD. Characters,
    // words, sentences and paragraphs are cut as in the whole text.
    void whatAScreenReaderReadsRowByRow_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("firstParagraphRows");  // at least, so that the rows are tried
        const QString words = Paragraph("ascii words", 3, 700);
        QTest::newRow("wrapped paragraph") << words + "\nshort line" << 4;
        QTest::newRow("wrapped Japanese, short lines")
            << QStringLiteral("今日は朝から雨が降っていた。").repeated(12) +
                   QStringLiteral("\n短い行\n\n最後の行")
            << 3;
        QTest::newRow("short lines") << QStringLiteral("一行目\n二行目\n\n四行目") << 1;
        QTest::newRow("last line feed") << QStringLiteral("一行目\nthe last row is empty\n") << 1;
        QTest::newRow("empty page") << QString() << 1;
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << 1;
        QString marks;
        for (int i = 0; i < 120; ++i)
            marks += Marks({0x82, 0xA0, 0x81}) + u' ';
        QTest::newRow("marks and a NUL")
            << marks + QChar(0) + QStringLiteral("晴れ\n") + Marks({0xFF}) + QChar(0) << 3;
    }

    void whatAScreenReaderReadsRowByRow() {
        QFETCH(QString, page);
        QFETCH(int, firstParagraphRows);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        window.memo->setPlainText(page);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(window.memo);
        QVERIFY(box != nullptr && box->textInterface() != nullptr);
        const QAccessibleTextInterface* text = box->textInterface();
        QCOMPARE(text->characterCount(), page.size());
        const QString spoken = text->text(0, int(page.size()));
        QVERIFY(!spoken.contains(QChar(0)));
        QVERIFY(window.memo->document()->firstBlock().layout()->lineCount() >= firstParagraphRows);
        const QList<int> offsets =
            Range(0, int(page.size())) + QList<int>{-1, int(page.size()) + 1};
        const QList<std::pair<QAccessible::TextBoundaryType, QList<Span>>> kinds{
            {QAccessible::LineBoundary, RowSpans(page, window.memo->DisplayedRows())},
            {QAccessible::ParagraphBoundary, ParagraphSpans(page)},
            {QAccessible::CharBoundary, SegmentSpans(spoken, QTextBoundaryFinder::Grapheme)},
            {QAccessible::WordBoundary, SegmentSpans(spoken, QTextBoundaryFinder::Word)},
            {QAccessible::SentenceBoundary, SegmentSpans(spoken, QTextBoundaryFinder::Sentence)},
        };
        for (const auto& [type, spans] : kinds) {
            const QString difference = CompareWithPieces(text, type, spans, offsets);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        // The whole text in one piece.
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end), spoken);
        QCOMPARE(end, page.size());
    }

    // While text is being composed in the input method it stands in the rows but not in the
    // text: the lines are still the rows as they show, at the text's offsets.
    void linesWhileComposing() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        memo->setPlainText(Paragraph("ascii words", 7, 700) + QStringLiteral("\nshort"));
        memo->setFocus();
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(200);
        memo->setTextCursor(cursor);
        QInputMethodEvent preedit(QStringLiteral("にほんごをにゅうりょくしています").repeated(2),
                                  {});
        QCoreApplication::sendEvent(memo, &preedit);
        const QTextLayout* layout = memo->document()->firstBlock().layout();
        QVERIFY(!layout->preeditAreaText().isEmpty());
        const QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(memo)->textInterface();
        // The lines, one after another from the first.
        QList<Span> lines;
        Span line;
        text->textAtOffset(0, QAccessible::LineBoundary, &line.first, &line.second);
        while (line.first >= 0 && lines.size() <= text->characterCount()) {
            lines << line;
            text->textAfterOffset(line.first, QAccessible::LineBoundary, &line.first, &line.second);
        }
        QCOMPARE(lines.size(), layout->lineCount() + 1);
        int at = 0;
        int top = -1;
        for (const Span& row : lines) {
            QCOMPARE(row.first, at);
            QVERIFY(row.second > row.first);
            const int last = row.second - 1 - (text->text(row.second - 1, row.second) == "\n");
            const int y = text->characterRect(row.first).y();
            QVERIFY2(text->characterRect(last).y() == y && y > top,
                     qPrintable(QStringLiteral("row %1-%2").arg(row.first).arg(row.second)));
            top = y;
            at = row.second;
        }
        QCOMPARE(at, text->characterCount());
    }

    // The rows of a long paragraph that are not made yet when assistive technology asks for
    // them are made then: each answer is the row as it shows once the paragraph is laid out.
    void linesOfRowsNotMadeYet() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        QVERIFY(TypedAtTheTopOfALongParagraph(memo, 5));
        const auto* pages = qobject_cast<PageLayout*>(memo->document()->documentLayout());
        const QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(memo)->textInterface();
        // Each question further down than the rows made so far.
        QList<std::pair<int, QList<Span>>> answers;
        for (int offset = 5000; offset < 20000; offset += 2011) {
            QList<Span> spans(3);  // after, before, at
            text->textAfterOffset(offset, QAccessible::LineBoundary, &spans[0].first,
                                  &spans[0].second);
            text->textBeforeOffset(offset, QAccessible::LineBoundary, &spans[1].first,
                                   &spans[1].second);
            text->textAtOffset(offset, QAccessible::LineBoundary, &spans[2].first,
                               &spans[2].second);
            answers.append({offset, spans});
        }
        const QList<Span> rows = RowSpans(memo->toPlainText(), memo->DisplayedRows());
        QVERIFY(!pages->LayingOut());
        for (const auto& [offset, spans] : answers) {
            qsizetype i = rows.size() - 1;
            while (rows[i].first > offset)
                --i;
            QVERIFY(i > 0 && i + 1 < rows.size());
            const QList<Span> expected{rows[i + 1], rows[i - 1], rows[i]};
            QCOMPARE(spans, expected);
        }
    }

    // Assistive technology asks where characters are, also in rows not made yet after an edit:
    // each answer is where the character shows once the paragraph is laid out to its end.
    void whereAScreenReaderFindsCharacters() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        TMemo* memo = window.memo;
        QVERIFY(TypedAtTheTopOfALongParagraph(memo, 11));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(memo);
        QVERIFY(box != nullptr && box->textInterface() != nullptr);
        const QList<int> offsets{100, 9000, 15000, 19990};
        QList<QRect> asked;
        for (const int offset : offsets)
            asked << box->textInterface()->characterRect(offset + 4);
        memo->DisplayedRows();  // the paragraph laid out to its end
        for (int i = 0; i < offsets.size(); ++i)
            QCOMPARE(asked[i], box->textInterface()->characterRect(offsets[i] + 4));
    }
};

QTEST_MAIN(PageLayoutTest)
#include "tst_pagelayout.moc"
