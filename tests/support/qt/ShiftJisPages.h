#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>

// Day files that tell Shift-JIS pages from UTF-8 ones, each with what the text area shows for
// it (marks as U+DC00 + byte) on a UTF-8 system.
namespace testsupport {

struct ShiftJisPage {
    const char* name;
    QByteArray bytes;  // the file, lines ended by CR LF
    QString shown;     // the text area's content after loading, every line ended by a break
    bool shiftJis;     // read as code page 932 (its UTF-8 lines as UTF-8)
};

// A literal's bytes, zero bytes included.
template <size_t N>
QByteArray Literal(const char (&bytes)[N]) {
    return QByteArray(bytes, N - 1);
}

inline QString Marks(const QByteArray& bytes) {
    QString text;
    for (const char b : bytes)
        text += QChar(char16_t(0xDC00 + static_cast<unsigned char>(b)));
    return text;
}

// Hiragana, katakana, kanji, half-width katakana, NEC row 13 (①②③), and two characters in
// their second forms: 87 90 (≒, written 81 E0) and ED 40 (纊, written FA 5C).
inline const QByteArray kShiftJisProse = Literal(
    "\x8d\xa1\x93\xfa\x82\xcd\x92\xa9\x82\xa9\x82\xe7\x89\x4a\x82\xaa\x8d\x7e\x82\xc1\x82\xc4"
    "\x82\xa2\x82\xbd\x81\x42\x89\x77\x82\xdc\x82\xc5\x82\xcc\x93\xb9\x82\xc5\x81\x41\x83\x4a"
    "\x83\x5e\x83\x4a\x83\x69\x82\xcc\x8a\xc5\x94\xc2\x82\xaa\x90\x56\x82\xb5\x82\xad\x82\xc8"
    "\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc9\x8b\x43\x82\xc3\x82\xa2\x82\xbd\x81\x42"
    "\r\n"
    "\xca\xdd\xb6\xb8\x82\xcc\xd2\xc6\xad\xb0\x82\xe0\x82\xa0\x82\xc1\x82\xc4\x81\x41\x90\xcc"
    "\x82\xcc\x8b\x69\x92\x83\x93\x58\x82\xf0\x8e\x76\x82\xa2\x8f\x6f\x82\xb7\x81\x42"
    "\r\n"
    "\x97\x5c\x92\xe8\x81\x46\x87\x40\x94\x83\x82\xa2\x95\xa8\x81\x40\x87\x41\x90\x7d\x8f\x91"
    "\x8a\xd9\x81\x40\x87\x42\x97\x5b\x90\x48\x82\xcc\x8e\x78\x93\x78"
    "\r\n"
    "\x8b\x4c\x8d\x86\x81\x46\x87\x90\x82\xc6\xed\x40"
    "\r\n");

inline const QString kProseText = QStringLiteral(
    "今日は朝から雨が降っていた。駅までの道で、カタカナの看板が新しくなっているのに"
    "気づいた。\nﾊﾝｶｸのﾒﾆｭｰもあって、昔の喫茶店を思い出す。\n予定：①買い物　②図"
    "書館　③夕食の支度\n");

inline QList<ShiftJisPage> ShiftJisPages() {
    const QByteArray utf8Prose = kProseText.toUtf8().replace("\n", "\r\n");
    const qsizetype firstStop = utf8Prose.indexOf("。") + 3;
    return {
        {"Shift-JIS prose", kShiftJisProse,
         kProseText + QStringLiteral("記号：") + Marks("\x87\x90") + QStringLiteral("と") +
             Marks("\xed\x40") + '\n',
         true},
        // Kanji and full-width digits with few kana: the detector is less sure of it.
        {"Shift-JIS note without kana",
         Literal("\x89\xef\x8b\x63\x81\x40\x82\x50\x82\x4f\x8e\x9e\x81\x60\x82\x50\x82\x51\x8e\x9e"
                 "\x81\x40"
                 "\x91\xe6\x8e\x4f\x89\xef\x8b\x63\x8e\xba\x81\x40\x8b\x63\x91\xe8\x81\x46\x97\x5c"
                 "\x8e\x5a"
                 "\x88\xc4\r\n"),
         QStringLiteral("会議　１０時～１２時　第三会議室　議題：予算案\n"), true},
        {"UTF-8 prose with a stray byte", QByteArray(utf8Prose).insert(firstStop, '\x80'),
         QString(kProseText).insert(kProseText.indexOf(u'。') + 1, Marks("\x80")), false},
        // 散歩して公園まで with 82 inside 歩: every byte of it reads as code page 932 as well.
        {"UTF-8 with a stray byte that code page 932 reads",
         Literal("\xe6\x95\xa3\xe6\xad\x82\xa9\xe3\x81\x97\xe3\x81\xa6\xe5\x85\xac\xe5\x9c\x92\xe3"
                 "\x81\xbe"
                 "\xe3\x81\xa7\r\n"),
         QStringLiteral("散歂") + Marks("\xa9") + QStringLiteral("して公園まで\n"), false},
        // 今日は: three characters are too few for the detector to name Shift-JIS.
        {"short Shift-JIS line", Literal("\x8d\xa1\x93\xfa\x82\xcd\r\n"),
         Marks("\x8d\xa1\x93\xfa\x82\xcd") + '\n', false},
        // Four double-byte characters are enough.
        {"Shift-JIS note of four", Literal("\x89\x4a\x82\xcc\x82\xbf\x90\xb0\r\n"),
         QStringLiteral("雨のち晴\n"), true},
        {"EUC-JP prose",
         Literal("\xba\xa3\xc6\xfc\xa4\xcf\xb1\xab\xa4\xce\xa4\xc1\xc0\xb2\xa4\xec\xa1\xa3\r\n"
                 "\x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5\xa4\xe2\xbe\xaf\xa4\xb7\xa1\xa3\r\n"),
         QStringLiteral("今日は雨のち晴れ。\nｶﾀｶﾅも少し。\n"), false},
        // 不 is 0D 4E: its 0D is no line end.
        {"UTF-16 page with a byte-order mark",
         Literal("\xff\xfe\x0d\x4e\xbf\x4f\x6a\x30\xe5\x65\x02\x30\x0d\x00\x0a\x00\x8c\x4e"
                 "\x4c\x88\xee\x76\x0d\x00\x0a\x00"),
         QStringLiteral("不便な日。\n二行目\n"), false},
        // A UTF-8 line as Tavro itself used to write into a Shift-JIS page.
        {"UTF-8 line in a Shift-JIS page",
         Literal("UTF-8 \xe3\x81\xae\xe8\xa1\x8c\r\n\x89\x4a\x82\xcc\x82\xbf\x90\xb0\x82"
                 "\xea\r\n"),
         QStringLiteral("UTF-8 の行\n雨のち晴れ\n"), true},
        // Text that begins with a byte-order mark, or the swapped one, is kept as it is.
        {"UTF-8 page beginning with a byte-order mark",
         Literal("\xef\xbb\xbf\xe6\x97\xa5\xe8\xa8\x98\r\n"), QStringLiteral("\uFEFF日記\n"),
         false},
        {"UTF-8 lines beginning with U+FEFF and U+FFFE",
         Literal("\xe6\x97\xa5\r\n\xef\xbb\xbf\xe6\x9c\x88\r\n\xef\xbf\xbe\xe7\x81\xab\xe6"
                 "\xb0\xb4\r\n"),
         QStringLiteral("日\n\uFEFF月\n\uFFFE火水\n"), false},
        {"UTF-16 lines beginning with U+FEFF and U+FFFE",
         Literal("\xff\xfe\xe5\x65\x0d\x00\x0a\x00\xff\xfe\x08\x67\x0d\x00\x0a\x00\xfe\xff"
                 "\x6b\x70\x34\x6c\x0d\x00\x0a\x00"),
         QStringLiteral("日\n\uFEFF月\n\uFFFE火水\n"), false},
        // Not starting with FF FE, which would make it a UTF-16 page.
        {"binary junk",
         Literal("\xfe\xfe\x00\x01\x9c\x83\xe0\x41\xa0\xfd\x8f\x8f\x8f\r\n\x81\x7f\xf0\x80"),
         Marks("\xfe\xfe") + QChar(0) + QChar(1) + Marks("\x9c\x83\xe0") + 'A' +
             Marks("\xa0\xfd\x8f\x8f\x8f") + '\n' + Marks("\x81") + QChar(0x7f) +
             Marks("\xf0\x80") + '\n',
         false},
    };
}

}  // namespace testsupport
