/*
 * Checks that a line of bytes in some code page turns into text and back without losing a byte,
 * and that a page's code page is chosen, kept or given up for UTF-8 as its content allows. Most
 * tests are table-driven: a data function fills rows, and the test of the same name builds a
 * PageCodec, decodes, encodes again and compares. Bytes a codec can't read are expected as lone
 * low surrogates, which Placeholders builds, so the expected texts rest on that one mapping. Later
 * tests go through PageCodecFor and PageLines, which work on whole pages, and the last one only
 * measures time beyond its round-trip check.
 */
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "tests/support/qt/ShiftJisPages.h"
#include "toolkit/PageCodec.h"

// Qt Test keeps column values as meta types, so both types must be declared before addColumn and
// QFETCH use them. The macro specialises a Qt template and has to stand outside any namespace.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(testsupport::ShiftJisPage)

namespace {

// Takes ints so that values above 7F can be listed without a cast, and so that a 0 stays in the
// string, where a plain literal would end at it.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

// Each byte b becomes the single unit DC00 + b, so 80 gives U+DC80 and CR gives U+DC0D. The loop
// variable must be unsigned: where char is signed, 80 would count as -128 and give U+DB80.
QString Placeholders(std::string_view bytes) {
    QString text;
    for (unsigned char b : bytes)
        text.append(QChar(char16_t(0xDC00 + b)));
    return text;
}

// For failure messages. Unsigned again, since a negative char would print as FFFFFF80 instead of
// 80.
QString Hex(std::string_view bytes) {
    QString text;
    for (unsigned char b : bytes)
        text += QString::asprintf("%02X ", b);
    return text.trimmed();
}

// Shows UTF-16 units, not characters, so that lone surrogates stay visible in a message; U+1F600
// appears as "U+D83D U+DE00".
QString Units(const QString& text) {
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
    // A character at which the document starts a new block is gone from the blocks' text and comes
    // back as LF from the join. Text holding U+2029, for example, therefore differs from what was
    // put in, while a real LF compares equal.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

// A line in the given code page with one inserted byte somewhere in its middle.
struct Surroundings {
    const char* codePage;
    // The inserted byte stands between an ASCII a and b. A lead byte may take the b with it: in
    // Shift-JIS, 82 followed by b (62) is the full-width letter Ｃ, which has to go back to the
    // same two bytes.
    std::string before, after;
};

// The Japanese entries hold the same text in each encoding. The a is a literal of its own because
// it is a hex digit: written straight after \xA5 it would become part of the escape. The last name
// is one no codec knows.
const Surroundings kSurroundings[] = {
    {"UTF-8",
     "\xE4\xBB\x8A\xE6\x97\xA5"
     "a",
     "b\xE3\x81\xAF"},  // 今日a ... bは
    {"SHIFT_JIS",
     "\x8D\xA1\x93\xFA"
     "a",
     "b\x82\xCD"},
    {"CP932",
     "\x8D\xA1\x93\xFA"
     "a",
     "b\x82\xCD"},
    {"EUC-JP",
     "\xBA\xA3\xC6\xFC"
     "a",
     "b\xA4\xCF"},
    {"ISO-8859-7",
     "\xE1\xE2"
     "a",
     "b\xE3"},
    {"NO-SUCH-CODE-PAGE", "abc", "def"},
};

void SkipUnlessKnown(const PageCodec& codec) {
    if (!codec.IsKnown())
        QSKIP(qPrintable(QStringLiteral("iconv on this system does not know the code page ") +
                         QString::fromStdString(codec.Name())));
}

// The file's lines as the line file reader cuts them (these files hold only CR LF).
std::vector<std::string> LinesOf(const QByteArray& file) {
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; the CRs are cut off and the empty
    // piece is dropped, leaving a and b. A file without a final LF keeps its last line, and an
    // empty file gives one empty line.
    std::vector<std::string> lines;
    for (const QByteArray& line : file.split('\n'))
        lines.push_back(line.chopped(line.endsWith('\r') ? 1 : 0).toStdString());
    if (file.endsWith('\n'))
        lines.pop_back();
    return lines;
}

// The list is static and const, so the returned reference stays good for the whole run and callers
// may hold on to it. A name that matches no page ends the process, since there is nothing to refer
// to.
const testsupport::ShiftJisPage& PageNamed(const char* name) {
    static const QList<testsupport::ShiftJisPage> pages = testsupport::ShiftJisPages();
    for (const testsupport::ShiftJisPage& page : pages)
        if (qstrcmp(page.name, name) == 0)
            return page;
    qFatal("no page %s", name);
}

}  // namespace

// For each row that a function ending in _data adds, Qt Test runs the function of the same name
// without that ending. QFETCH finds a column by its name, so a variable there must match the
// column in both name and type.
class PageCodecTest : public QObject {
    Q_OBJECT
  private slots:
    // Two rows for each code page: with empty surroundings the tested byte is the whole line, so a
    // lead byte has nothing to pair with; in text it has neighbours on both sides.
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
        // The made-up name must be reported as unknown, yet it goes through the same loop: a codec
        // without a known code page still has to give every byte back.
        if (codePage != u"NO-SUCH-CODE-PAGE")
            SkipUnlessKnown(codec);
        else
            QVERIFY(!codec.IsKnown());
        for (int value = 0; value < 256; ++value) {
            const std::string line = before + char(value) + after;
            const QString text = codec.Decode(line);
            const std::string back = codec.Encode(text);
            QVERIFY2(back == line,
                     qPrintable(Hex(line) + " -> " + Units(text) + " -> " + Hex(back)));
            QVERIFY2(ThroughDocument(text) == text, qPrintable(Hex(line) + " -> " + Units(text)));
            // ThroughDocument joins blocks with LF, so an LF wrongly put into the text would pass
            // the comparison above. Counting them catches it: one for the byte 0A, none for the
            // other 255.
            QCOMPARE(text.count(u'\n'), value == '\n' ? 1 : 0);
            QVERIFY2(!text.contains(u'\r'), qPrintable(Hex(line)));
        }
    }

    void utf8Lines_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("text");
        // LF and CR are left out here because they do not both stay as they are; each has a row of
        // its own below. Both conversions go by length, so the leading 0 does not cut the string
        // short.
        const std::string controls = Bytes({0, 1, 8, 9, 0x0B, 0x0C, 0x0E, 0x1A, 0x1F, 0x7F});
        QTest::newRow("control bytes stay") << controls << QString::fromLatin1(controls);
        QTest::newRow("Japanese") << std::string("今日は12月18日です。")
                                  << QStringLiteral("今日は12月18日です。");
        QTest::newRow("two, three and four bytes")
            << std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")
            << QString::fromUtf16(u"é€\U0001F600");
        QTest::newRow("highest code point")
            << std::string("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
        QTest::newRow("LF is a line break") << std::string("a\nb") << QStringLiteral("a\nb");
        // A CR kept as a CR would start a new block in the document, so it is expected as U+DC0D.
        QTest::newRow("CR by itself") << std::string("a\rb") << u'a' + Placeholders("\r") + u'b';
        // Characters the document would break at.
        for (const char* bytes : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xB7\x90", "\xEF\xB7\x91"})
            QTest::newRow(qPrintable("break " + Hex(bytes)))
                << "x" + std::string(bytes) + "y" << u'x' + Placeholders(bytes) + u'y';
        // Not UTF-8: one placeholder per byte, the text after it read afresh.
        const std::string invalid[] = {
            Bytes({0x80}),
            Bytes({0xBF, 0x80, 0x41}),
            Bytes({0xC2}),
            Bytes({0xE3, 0x81}),
            Bytes({0xE3, 0x81, 0x41}),
            Bytes({0xF0, 0x9F, 0x98}),
            Bytes({0xC0, 0xAF}),
            Bytes({0xC1, 0xBF}),
            Bytes({0xE0, 0x80, 0xAF}),
            Bytes({0xE0, 0x9F, 0xBF}),
            Bytes({0xF0, 0x80, 0x80, 0xAF}),
            Bytes({0xF0, 0x8F, 0xBF, 0xBF}),
            Bytes({0xED, 0xA0, 0x80}),
            Bytes({0xED, 0xBF, 0xBF}),
            Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}),
            Bytes({0xF4, 0x90, 0x80, 0x80}),
            Bytes({0xF5, 0x80, 0x80, 0x80}),
            Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
            Bytes({0xFE, 0xFF}),
        };
        // The expected text is built by one rule: bytes below 80 stay as they are, the others
        // become one placeholder each. E3 81 41 gives U+DCE3, U+DC81 and A. ED A0 BD ED B8 80, the
        // two surrogates of U+1F600 encoded one by one, must give six placeholders and not the
        // emoji.
        for (const std::string& bytes : invalid) {
            QString text;
            for (unsigned char b : bytes)
                text += b < 0x80 ? QString(QChar(b)) : Placeholders(std::string(1, char(b)));
            QTest::newRow(qPrintable("invalid " + Hex(bytes))) << bytes << text;
        }
        // The cut-off E3 81 is followed by い, itself E3 81 84. The decoder has to start again at
        // the second E3; taking it as part of the broken character would lose い.
        QTest::newRow("invalid inside valid")
            << std::string("あ\xE3\x81い\x80")
            << u'あ' + Placeholders("\xE3\x81") + u'い' + Placeholders("\x80");
    }

    void utf8Lines() {
        QFETCH(std::string, bytes);
        QFETCH(QString, text);
        PageCodec codec("UTF-8");
        QVERIFY(codec.IsUtf8());
        const QString decoded = codec.Decode(bytes);
        QVERIFY2(decoded == text, qPrintable(Units(decoded) + " != " + Units(text)));
        // Encoding the decoded text, not the expected one, shows that placeholders turn into their
        // bytes again, so a line that is not valid UTF-8 is saved unchanged.
        QCOMPARE(codec.Encode(decoded), bytes);
        QCOMPARE(ThroughDocument(decoded), decoded);
    }

    // The placeholders are drawn: each takes room in the row like any character, and so does
    // a 0x1A, which is shown as a box of its own.
    void placeholdersAreVisible() {
        // Each control text is measured between a and b against a plain "ab", so any extra width
        // is the control's own. A character drawn with no width would make the two equal and fail.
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
        // Both placeholders must be on the one row, and below, two must be wider than one;
        // otherwise the second could be there without being seen.
        QCOMPARE(line.textLength(), 2);
        QTextLayout one(Placeholders("\x80"));
        one.beginLayout();
        QTextLine oneLine = one.createLine();
        one.endLayout();
        QVERIFY(oneLine.naturalTextWidth() > 0);
        QVERIFY(line.naturalTextWidth() > oneLine.naturalTextWidth());
    }

    void otherCodePages_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("text");
        // These rows hold for both names. Where the two read the same bytes differently, as with
        // 5C and 7E, each has a row of its own after the loop.
        for (const char* sjis : {"SHIFT_JIS", "CP932"}) {
            const QString name(sjis);
            // 表 is 95 5C. Its second byte alone is a backslash or yen sign, so a decoder that
            // looked at single bytes would split the character.
            QTest::newRow(qPrintable(name + " kanji with 5C second byte"))
                << name << std::string("\x95\x5C\x8E\xA6") << QStringLiteral("表示");
            QTest::newRow(qPrintable(name + " half-width katakana")) << name
                                                                     << std::string(
                                                                            "\xB1\xB2"
                                                                            "a")
                                                                     << QStringLiteral("ｱｲa");
            QTest::newRow(qPrintable(name + " hiragana and ASCII"))
                << name << std::string("\x82\xA0 1") << QStringLiteral("あ 1");
            // A space can't be a second byte, so only the 81 becomes a placeholder and the space
            // is read as itself. Swallowing both would hide a readable character.
            QTest::newRow(qPrintable(name + " lead byte before a space"))
                << name << std::string("\x81\x20") << Placeholders("\x81") + u' ';
            QTest::newRow(qPrintable(name + " lead byte at the end"))
                << name << std::string("a\x82") << u'a' + Placeholders("\x82");
            QTest::newRow(qPrintable(name + " unassigned byte"))
                << name << std::string("\xA0\xFD") << Placeholders("\xA0\xFD");
        }
        // glibc's Shift_JIS reads 5C and 7E as yen sign and overline, CP932 as ASCII.
        QTest::newRow("SHIFT_JIS yen and overline")
            << "SHIFT_JIS" << std::string("\x5C\x7E") << QStringLiteral("¥‾");
        QTest::newRow("CP932 backslash and tilde")
            << "CP932" << std::string("\x5C\x7E") << QStringLiteral("\\~");
        QTest::newRow("CP932 NEC row 13")
            << "CP932" << std::string("\x87\x40") << QStringLiteral("①");
        // The same character as FA 5C: shown as bytes, so that a Save keeps ED 40.
        QTest::newRow("CP932 second form of a character")
            << "CP932" << std::string("\xFA\x5C\xED\x40")
            << QStringLiteral("纊") + Placeholders("\xED\x40");
        // Its trailing byte is no lead byte of its own: 90 82 would read as a kanji.
        QTest::newRow("CP932 second form before hiragana")
            << "CP932" << std::string("\x87\x90\x82\xA0") << Placeholders("\x87\x90") + u'あ';
        QTest::newRow("EUC-JP kanji")
            << "EUC-JP" << std::string("\xC9\xBD\xBC\xA8") << QStringLiteral("表示");
        // 8E announces a single half-width katakana, so the pair 8E B1 is one character, ｱ, and
        // the a after it is read by itself.
        QTest::newRow("EUC-JP half-width katakana") << "EUC-JP"
                                                    << std::string(
                                                           "\x8E\xB1"
                                                           "a")
                                                    << QStringLiteral("ｱa");
        QTest::newRow("EUC-JP three bytes")
            << "EUC-JP" << std::string("\x8F\xB0\xA1") << QStringLiteral("丂");
        // A4 can't pair with 8F, and 8F starts a three-byte character of which only B0 is left.
        // Neither beginning is complete, so all three bytes become placeholders.
        QTest::newRow("EUC-JP truncated")
            << "EUC-JP" << std::string("\xA4\x8F\xB0") << Placeholders("\xA4\x8F\xB0");
        QTest::newRow("EUC-JP lead byte before ASCII") << "EUC-JP"
                                                       << std::string(
                                                              "\xA4"
                                                              "A")
                                                       << Placeholders("\xA4") + u'A';
    }

    void otherCodePages() {
        QFETCH(QString, codePage);
        QFETCH(std::string, bytes);
        QFETCH(QString, text);
        PageCodec codec(codePage.toStdString());
        SkipUnlessKnown(codec);
        QVERIFY(!codec.IsUtf8());
        const QString decoded = codec.Decode(bytes);
        QVERIFY2(decoded == text, qPrintable(Units(decoded) + " != " + Units(text)));
        // This is what the second forms depend on: 纊 has to go back to FA 5C, while ED 40, shown
        // as placeholders, has to go back to ED 40.
        QCOMPARE(codec.Encode(decoded), bytes);
    }

    void unrepresentableCharacters_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("bytes");
        const QString emoji = QString::fromUtf16(u"a\U0001F600b");
        QTest::newRow("EUC-JP emoji") << "EUC-JP" << emoji << std::string("a?b");
        QTest::newRow("SHIFT_JIS accents and Hangul")
            << "SHIFT_JIS" << QStringLiteral("é한あ") << std::string("??\x82\xA0");
        QTest::newRow("ISO-8859-1 kana")
            << "ISO-8859-1" << QStringLiteral("éあ") << std::string("\xE9?");
        QTest::newRow("unknown code page")
            << "NO-SUCH-CODE-PAGE" << QStringLiteral("aé") << std::string("a?");
        for (const char* name : {"UTF-8", "EUC-JP"}) {
            // Traced through the text: D83D has no partner and gives "?", DC7F is the placeholder
            // of the byte 7F and gives that byte, DE00 lies above the placeholders' DC00 to DCFF
            // and gives "?", and so does the final D83D. DE00 before D83D is the wrong order for a
            // pair, hence two question marks.
            QTest::newRow(qPrintable(QStringLiteral("%1 lone surrogates").arg(name)))
                << QString(name) << QString::fromUtf16(u"x\xD83D-\xDC7F-\xDE00") + u'\xD83D'
                << std::string("x?-\x7F-??");
        }
    }

    // What the user types that the code page cannot hold is saved as one "?" per character.
    void unrepresentableCharacters() {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(std::string, bytes);
        PageCodec codec(codePage.toStdString());
        if (codePage != u"NO-SUCH-CODE-PAGE")
            SkipUnlessKnown(codec);
        QCOMPARE(codec.Encode(text), bytes);
    }

    void pageCodePageIsChosenFromItsBytes_data() {
        QTest::addColumn<testsupport::ShiftJisPage>("page");
        for (const testsupport::ShiftJisPage& page : testsupport::ShiftJisPages())
            QTest::newRow(page.name) << page;
    }

    void pageCodePageIsChosenFromItsBytes() {
        QFETCH(testsupport::ShiftJisPage, page);
        const std::vector<std::string> lines = LinesOf(page.bytes);
        PageCodec& codec = PageCodecFor(lines);
        // Printed for passing pages too, so that the distance of each page from the threshold can
        // be read from the log.
        qInfo("Shift_JIS confidence %d", ShiftJisConfidence(page.bytes.toStdString()));
        QCOMPARE(QString::fromStdString(codec.Name()),
                 page.shiftJis ? QStringLiteral("CP932") : QStringLiteral("UTF-8"));
        QCOMPARE(&PageCodecFor(lines), &codec);  // one codec for all Shift-JIS pages
        // A system whose code page is not UTF-8 reads every page in its own.
        PageCodec eucJp("EUC-JP");
        // Compared by address: the codec handed in is itself returned, even for a page that would
        // otherwise be read as CP932. It comes back by reference, so it must outlive its use.
        QCOMPARE(&PageCodecFor(lines, eucJp), &eucJp);
    }

    // The pages on either side of the threshold: a Shift-JIS note that the detector is less sure
    // of, and a UTF-8 line that code page 932 reads as a whole, which only the confidence keeps
    // out.
    void thresholdLiesBetweenMeasuredPages() {
        // With the checks on the stray page below, this holds the threshold from both sides: it
        // must be above the stray page's confidence and no higher than this note's. A new
        // threshold or a new detector that breaks that order fails here.
        const std::string note = PageNamed("Shift-JIS note without kana").bytes.toStdString();
        QVERIFY(ShiftJisConfidence(note) >= kShiftJisConfidence);
        QVERIFY(ShiftJisConfidence(note) < 90);
        const testsupport::ShiftJisPage& stray =
            PageNamed("UTF-8 with a stray byte that code page 932 reads");
        PageCodec cp932("CP932");
        for (const std::string& line : LinesOf(stray.bytes))
            QVERIFY(cp932.Reads(line));
        const int strayConfidence = ShiftJisConfidence(stray.bytes.toStdString());
        QVERIFY2(strayConfidence > 60 && strayConfidence < kShiftJisConfidence,
                 qPrintable(QString::number(strayConfidence)));
        // Ten or fewer double-byte characters tell the detector nothing.
        QCOMPARE(ShiftJisConfidence(PageNamed("short Shift-JIS line").bytes.toStdString()), 10);
        // A page with no lines gives nothing to judge by and gets the system's codec, which is
        // UTF-8 in this run.
        QCOMPARE(PageCodecFor({}).Name(), std::string("UTF-8"));
    }

    void linesThatReadInACodePage_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("reads");
        // ED 40 and 87 90 count as read although Decode shows them as placeholders. Reads
        // therefore can't be replaced by a search for placeholders in the decoded text.
        QTest::newRow("CP932 second forms") << "CP932" << std::string("\xED\x40\x87\x90") << true;
        QTest::newRow("CP932 control bytes") << "CP932" << std::string("\x01\t\n\x7F") << true;
        QTest::newRow("CP932 lead byte at the end") << "CP932" << std::string("a\x82") << false;
        QTest::newRow("CP932 lead byte before a space") << "CP932" << std::string("\x81 ") << false;
        QTest::newRow("CP932 unassigned byte") << "CP932" << std::string("\xA0") << false;
        QTest::newRow("UTF-8 Japanese") << "UTF-8" << std::string("日記") << true;
        QTest::newRow("UTF-8 cut short") << "UTF-8" << std::string("\xE3\x81") << false;
        // ED A0 80 has the form of a three-byte character but would be U+D800, a surrogate, so the
        // line does not read as UTF-8. The next two rows are likewise well shaped but out of
        // range.
        QTest::newRow("UTF-8 encoded surrogate") << "UTF-8" << std::string("\xED\xA0\x80") << false;
        QTest::newRow("UTF-8 overlong") << "UTF-8" << std::string("\xE0\x9F\xBF") << false;
        QTest::newRow("UTF-8 above U+10FFFF")
            << "UTF-8" << std::string("\xF4\x90\x80\x80") << false;
    }

    void linesThatReadInACodePage() {
        QFETCH(QString, codePage);
        QFETCH(std::string, bytes);
        QFETCH(bool, reads);
        PageCodec codec(codePage.toStdString());
        SkipUnlessKnown(codec);
        QCOMPARE(codec.Reads(bytes), reads);
    }

    void savingAShiftJisPage_data() {
        // An empty value means that no row is added to the page; the second column tells whether
        // the page still goes out in Shift-JIS.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shiftJis");
        QTest::newRow("unchanged") << QString() << true;
        QTest::newRow("kana and kanji typed") << QStringLiteral("新しい行ｱ") << true;
        QTest::newRow("an emoji typed") << QString::fromUtf16(u"晴れ\U0001F600") << false;
        QTest::newRow("a Hangul syllable typed") << QStringLiteral("한") << false;
        // These are the characters code page 932 itself reads from its bytes, so they survive the
        // round trip; their look-alikes in the loop below do not.
        QTest::newRow("full-width forms typed") << QStringLiteral("～－￡￠￢―") << true;
        // Each of these code page 932 writes in bytes that read back as another character:
        // ¥ as a backslash, the others as their full-width forms above.
        for (const char16_t* typed : {u"¥100", u"〜", u"−", u"£", u"¢", u"¬", u"—"})
            QTest::newRow(qPrintable(QStringLiteral("%1 typed").arg(QString::fromUtf16(typed))))
                << QString::fromUtf16(typed) << false;
        // Its low surrogate DC4D is no mark for the byte 4D.
        QTest::newRow("a thumbs-up typed") << QString::fromUtf16(u"👍") << false;
    }

    // A Shift-JIS page is saved in Shift-JIS while it can hold every character; otherwise the
    // whole page in UTF-8, its second forms as the characters they are.
    void savingAShiftJisPage() {
        QFETCH(QString, typed);
        QFETCH(bool, shiftJis);
        const std::vector<std::string> lines = LinesOf(testsupport::kShiftJisProse);
        PageCodec& codec = PageCodecFor(lines);
        QCOMPARE(codec.Name(), std::string("CP932"));
        QStringList rows;
        for (const std::string& line : lines)
            rows << codec.Decode(line);
        // Without this test the unchanged page would gain an empty row, and so an extra line when
        // saved.
        if (!typed.isEmpty())
            rows << typed;
        const std::vector<std::string> saved = PageLines(codec, rows);
        // While Shift-JIS suffices, the old lines must come out byte for byte, second forms
        // included, since their placeholders encode to the bytes they stand for. Just the typed
        // row is encoded anew.
        std::vector<std::string> expected = lines;
        if (shiftJis) {
            if (!typed.isEmpty())
                expected.push_back(PageCodec("CP932").Encode(typed));
        } else {
            // In UTF-8 the kept bytes would mean nothing, so the line with the second forms is
            // expected as real characters, ≒ and 纊, and not as placeholders.
            expected.clear();
            for (const QString& line :
                 (testsupport::kProseText + QStringLiteral("記号：≒と纊\n") + typed).split(u'\n'))
                expected.push_back(line.toStdString());
        }
        QCOMPARE(saved, expected);
        // The page the system's codec reads back whole.
        if (!shiftJis)
            QCOMPARE(&PageCodecFor(saved), &PageCodec::System());
    }

    // What code page 932 holds is decided by the round trip alone, over every scalar value:
    // a character is held exactly when its bytes read back as itself. A page holding every
    // scalar value is saved in UTF-8 as that text, whatever is held.
    void everyScalarValueThroughCodePage932() {
        PageCodec codec("CP932");
        SkipUnlessKnown(codec);
        QString all;
        int held = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Left out are the 2,048 surrogates, which are no scalar values, and six characters
            // that break a line or that a decoded line carries as placeholders. Of 1,114,112 code
            // points, 1,112,058 are tried.
            if ((c >= 0xD800 && c <= 0xDFFF) || c == U'\n' || c == U'\r' || c == 0x2028 ||
                c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
                continue;
            const QString one = QString::fromUcs4(&c, 1);
            // A character without a code is encoded as "?", which reads back as a question mark
            // and so differs from it. Just "?" itself passes that way, rightly. A character
            // written as the bytes of a look-alike fails too.
            const bool roundTrips = codec.Decode(codec.Encode(one)) == one;
            if (codec.Holds(one) != roundTrips)
                QFAIL(qPrintable(QStringLiteral("U+%1 held %2, round trip %3")
                                     .arg(uint(c), 4, 16, QChar(u'0'))
                                     .arg(codec.Holds(one))
                                     .arg(roundTrips)));
            held += roundTrips;
            all += one;
        }
        // ASCII, half-width katakana, JIS X 0208, the extensions and the user-defined area.
        QVERIFY2(held > 9000 && held < 10000, qPrintable(QString::number(held)));
        const std::vector<std::string> lines = LinesOf(testsupport::kShiftJisProse);
        PageCodec& page = PageCodecFor(lines);
        QCOMPARE(page.Name(), std::string("CP932"));
        // The single row holds characters that code page 932 lacks, so the whole page must turn to
        // UTF-8. The row has no line break in it, hence exactly one saved line, which is checked
        // before it is read.
        const std::vector<std::string> saved = PageLines(page, {all});
        QCOMPARE(saved.size(), size_t(1));
        QVERIFY(saved[0] == all.toStdString());
    }

    // The process runs under C.UTF-8 here; ASCII-only locales count as UTF-8 as well.
    void systemCodePage() {
        QVERIFY(PageCodec::System().IsUtf8());
        // The name glibc gives for the character set of the plain C locale. Below it, a spelling
        // of UTF-8 in small letters and without the hyphen has to be recognised as well.
        QVERIFY(PageCodec("ANSI_X3.4-1968").IsUtf8());
        QVERIFY(PageCodec("utf8").IsUtf8());
        // After 保存 come a stray 80 and the three bytes of U+2028. The first can't be read and the
        // others would break the row, so four placeholders are expected, and TextToLine must
        // restore all four bytes.
        const std::string line = "保存\x80\xE2\x80\xA8";
        QCOMPARE(LineToText(line), QStringLiteral("保存") + Placeholders("\x80\xE2\x80\xA8"));
        QCOMPARE(TextToLine(LineToText(line)), line);
    }

    void pageOfOneMegabyte_data() {
        QTest::addColumn<QString>("codePage");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("SHIFT_JIS") << "SHIFT_JIS";
    }

    // Not a pass/fail limit: prints how long a page of 1 MB takes, line by line.
    void pageOfOneMegabyte() {
        QFETCH(QString, codePage);
        PageCodec codec(codePage.toStdString());
        SkipUnlessKnown(codec);
        const std::string sample = codec.Encode(
            QStringLiteral("今日は晴れ。Walked to the river, 3 km; 表示、ｱｲｳ and more text. "));
        std::vector<std::string> lines;
        size_t total = 0;
        for (int i = 0; total < 1024 * 1024; ++i) {
            // Drops 0 to 16 bytes so that the lines differ in length. The sample ends in 16 ASCII
            // characters, so the cut never falls inside a double-byte or UTF-8 character; a
            // shorter ending would change that.
            std::string line = sample.substr(0, sample.size() - size_t(i % 17));
            // Every fiftieth line, the first included, ends in a byte that is invalid in UTF-8
            // there, so the timing covers the path for undecodable bytes too.
            if (i % 50 == 0)
                line += "\x80";
            // The 2 stands for the CR LF the line would have in a file.
            total += line.size() + 2;
            lines.push_back(std::move(line));
        }
        QElapsedTimer timer;
        timer.start();
        std::vector<QString> texts;
        texts.reserve(lines.size());
        // All texts are decoded and kept before encoding begins, so the two times do not mix.
        for (const std::string& line : lines)
            texts.push_back(codec.Decode(line));
        const qint64 decodeNs = timer.nsecsElapsed();
        timer.restart();
        size_t same = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            same += codec.Encode(texts[i]) == lines[i];
        const qint64 encodeNs = timer.nsecsElapsed();
        qInfo("%s: %zu lines, %zu bytes: decode %.2f ms, encode %.2f ms", qPrintable(codePage),
              lines.size(), total, decodeNs / 1e6, encodeNs / 1e6);
        // The one condition that can fail once the code page is known: each line, stray bytes
        // included, came back unchanged. The times are just printed.
        QCOMPARE(same, lines.size());
    }
};

QTEST_MAIN(PageCodecTest)
#include "tst_pagecodec.moc"
