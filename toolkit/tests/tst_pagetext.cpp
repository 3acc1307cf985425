#include <QAccessible>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "tests/support/PageFiles.h"
#include "tests/support/qt/Skip.h"
#include "toolkit/Accessibility.h"
#include "toolkit/PageCodec.h"
#include "toolkit/TMemo.h"

Q_DECLARE_METATYPE(std::string)

namespace {

using testsupport::kSurroundings;
using testsupport::Surroundings;

QString Placeholders(std::string_view bytes) {
    QString text;
    for (unsigned char b : bytes)
        text.append(QChar(char16_t(0xDC00 + b)));
    return text;
}

QString Hex(std::string_view bytes) {
    QString text;
    for (unsigned char b : bytes)
        text += QString::asprintf("%02X ", b);
    return text.trimmed();
}

QString UnitList(const QString& text) {
    QString units;
    for (QChar c : text)
        units += QString::asprintf("U+%04X ", c.unicode());
    return units.trimmed();
}

// The text as the text area's document keeps it: inserted like a loaded line, read back from
// the blocks, with the block breaks as LF.
QString ThroughDocument(const QString& text) {
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    QTextCursor(&document).insertText(text);
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

void SkipUnlessKnown(const PageCodec& codec) {
    if (!codec.IsKnown())
        TAVRO_SKIP(qPrintable(QStringLiteral("iconv on this system does not know the code page ") +
                              QString::fromStdString(codec.Name())));
}

}  // namespace

// The page codec's text in Qt's text classes, through the adapters: what a text area keeps.
class PageTextTest : public QObject {
    Q_OBJECT
  private slots:
    void everyByteRoundTrips_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("after");
        for (const Surroundings& s : kSurroundings) {
            QTest::newRow(qPrintable(QStringLiteral("%1 alone").arg(s.codePage)))
                << QString(s.codePage) << std::string() << std::string();
            QTest::newRow(qPrintable(QStringLiteral("%1 in text").arg(s.codePage)))
                << QString(s.codePage) << s.before << s.after;
        }
    }

    // Whatever the byte, the line comes back unchanged, and nothing in the text would break the
    // row in the document except the LF itself.
    void everyByteRoundTrips() {
        QFETCH(QString, codePage);
        QFETCH(std::string, before);
        QFETCH(std::string, after);
        PageCodec codec(codePage.toStdString());
        if (codePage != u"NO-SUCH-CODE-PAGE")
            SkipUnlessKnown(codec);
        else
            QVERIFY(!codec.IsKnown());
        for (int value = 0; value < 256; ++value) {
            const std::string line = before + char(value) + after;
            const QString text = ToQString(codec.Decode(line));
            const std::string back = codec.Encode(Units(text));
            QVERIFY2(back == line,
                     qPrintable(Hex(line) + " -> " + UnitList(text) + " -> " + Hex(back)));
            QVERIFY2(ThroughDocument(text) == text,
                     qPrintable(Hex(line) + " -> " + UnitList(text)));
            QCOMPARE(text.count(u'\n'), value == '\n' ? 1 : 0);
            QVERIFY2(!text.contains(u'\r'), qPrintable(Hex(line)));
        }
    }

    // The placeholders are drawn: each takes room in the row like any character, and so does
    // a 0x1A, which is shown as a box of its own.
    void placeholdersAreVisible() {
        for (const QString& control : {QStringLiteral("\x1A"), QStringLiteral("\x1A\x1A")}) {
            QTextLayout layout(u'a' + control + u'b');
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            QTextLayout ab(QStringLiteral("ab"));
            ab.beginLayout();
            QTextLine abLine = ab.createLine();
            ab.endLayout();
            QVERIFY(line.naturalTextWidth() > abLine.naturalTextWidth());
        }
        QTextLayout layout(Placeholders("\x80\xFF"));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        QVERIFY(line.isValid());
        QCOMPARE(line.textLength(), 2);
        QTextLayout one(Placeholders("\x80"));
        one.beginLayout();
        QTextLine oneLine = one.createLine();
        one.endLayout();
        QVERIFY(oneLine.naturalTextWidth() > 0);
        QVERIFY(line.naturalTextWidth() > oneLine.naturalTextWidth());
    }

    // Assistive technology reads a mark and a NUL as U+FFFD, and the text past them, at the
    // offsets of the text area.
    void marksAndNulReachAssistiveTechnologyAsReplacementCharacters() {
        TMemo memo(TMemo::ScrollBars::None, nullptr);
        const QString page = QStringLiteral("今日") + Placeholders("\x82\xA0") + QChar(0) +
                             QStringLiteral("晴れ\n二行目");
        memo.setPlainText(page);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(iface != nullptr && iface->textInterface() != nullptr);
        QString spoken = QStringLiteral("今日\uFFFD\uFFFD\uFFFD晴れ\n二行目");
        QCOMPARE(iface->textInterface()->characterCount(), page.size());
        QCOMPARE(iface->textInterface()->text(0, int(page.size())), spoken);
        QCOMPARE(iface->textInterface()->text(3, 7), spoken.mid(3, 4));
        QCOMPARE(iface->text(QAccessible::Value), spoken);
        // What is typed through it goes into the page as it is.
        iface->editableTextInterface()->insertText(0, QStringLiteral("朝"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("朝") + page);
    }

    // The second half of a character beyond U+FFFF may be a unit of the marks' range (👍 is
    // D83D DC4D, 🐱 D83D DC31, 𠀋 D840 DC0B): it is half of that character, read as it is.
    void charactersWhoseSecondHalfLooksLikeAMarkReachAssistiveTechnologyWhole() {
        TMemo memo(TMemo::ScrollBars::None, nullptr);
        const QString characters = QStringLiteral("👍🐱𠀋");
        const QString page = characters + Placeholders("\x82") + QStringLiteral("今日👍\n") +
                             Placeholders("\xDC") + characters;
        memo.setPlainText(page);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(iface != nullptr && iface->textInterface() != nullptr);
        const QAccessibleTextInterface* text = iface->textInterface();
        const QString spoken = characters + QStringLiteral("\uFFFD今日👍\n\uFFFD") + characters;
        QCOMPARE(text->text(0, int(page.size())), spoken);
        QCOMPARE(iface->text(QAccessible::Value), spoken);
        // Asked for in pieces, each from where a character begins.
        for (int start = 0; start < page.size(); ++start) {
            if (page[start].isLowSurrogate())
                continue;
            QCOMPARE(text->text(start, start + 2), spoken.mid(start, 2));
        }
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
                 characters.left(2));
        QCOMPARE(start, 0);
        QCOMPARE(end, 2);
    }

    // The process runs under C.UTF-8 here; ASCII-only locales count as UTF-8 as well.
    void systemCodePage() {
        QVERIFY(PageCodec::System().IsUtf8());
        QVERIFY(PageCodec("ANSI_X3.4-1968").IsUtf8());
        QVERIFY(PageCodec("utf8").IsUtf8());
        const std::string line = "保存\x80\xE2\x80\xA8";
        QCOMPARE(LineToText(line), QStringLiteral("保存") + Placeholders("\x80\xE2\x80\xA8"));
        QCOMPARE(TextToLine(LineToText(line)), line);
    }
};

QTEST_MAIN(PageTextTest)
#include "tst_pagetext.moc"
