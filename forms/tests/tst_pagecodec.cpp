#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "forms/PageCodec.h"
#include "tests/support/PageFiles.h"

namespace {

using testsupport::DayFileCodec;
using testsupport::ModelUtf8Encode;
using testsupport::Save;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

std::u16string Marks(std::string_view bytes) {
    std::u16string text;
    for (unsigned char b : bytes)
        text.push_back(char16_t(kMarkBase + b));
    return text;
}

std::string Hex(std::string_view bytes) {
    std::string text;
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    return text;
}

std::string Units(std::u16string_view text) {
    std::string units;
    char digits[8];
    for (char16_t u : text) {
        std::snprintf(digits, sizeof digits, "%04X ", unsigned(u));
        units += digits;
    }
    return units;
}

bool BreaksARow(char16_t u) {
    return u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Text in another code page, made through the system's converter; empty when it has none.
std::string In(const char* codePage, std::u16string_view text) {
    const std::string name = codePage;
    if (name == "CP932" || name == "EUC-JP")
        return DayFileCodec(name).Encode(text);
    PageCodec codec(codePage);
    if (!codec.IsKnown())
        return {};
    return codec.Encode(text);
}

struct Read {
    std::vector<std::u16string> lines;
    std::string codec;
};

Read ReadPage(DayPage& page, std::string_view file) {
    Read read;
    read.lines = testsupport::Lines(page, file);
    read.codec = page.Codec().Name();
    return read;
}

// 今日は朝から雨が降っていた。駅までの道で、カタカナの看板が新しくなっていた。
const std::u16string kProse =
    u"今日は朝から雨が降っていた。駅までの道で、カタカナの看板が新しくなっていた。";
const std::u16string kProse2 = u"ﾊﾝｶｸのﾒﾆｭｰもあって、昔の喫茶店を思い出す。";
const std::u16string kProse3 = u"予定：①買い物　②図書館　③夕食の支度";

}  // namespace

// Whatever the byte, the line comes back unchanged, and nothing in its text would break a row
// in the text area except an LF.
TEST(PageCodecTest, EveryByteRoundTrips) {
    for (const testsupport::Surroundings& c : testsupport::kSurroundings) {
        PageCodec codec(c.codePage);
        if (std::string(c.codePage) == "NO-SUCH-CODE-PAGE")
            EXPECT_FALSE(codec.IsKnown());
        else if (!codec.IsKnown())
            continue;  // a system without that converter
        for (const auto& [before, after] :
             {std::pair<std::string, std::string>{}, std::pair{c.before, c.after}}) {
            for (int value = 0; value < 256; ++value) {
                const std::string line = before + char(value) + after;
                const std::u16string text = codec.Decode(line);
                ASSERT_EQ(codec.Encode(text), line) << c.codePage << " " << Hex(line);
                for (char16_t u : text)
                    ASSERT_FALSE(BreaksARow(u)) << c.codePage << " " << Hex(line);
            }
        }
    }
}

TEST(PageCodecTest, EveryUtf16UnitRoundTrips) {
    for (const bool bigEndian : {false, true}) {
        PageCodec& codec = PageCodec::Utf16(bigEndian);
        for (const std::string& around :
             {std::string(), std::string(bigEndian ? "\0a" : "a\0", 2)}) {
            for (int unit = 0; unit < 0x10000; ++unit) {
                const std::string pair =
                    bigEndian ? Bytes({unit >> 8, unit & 0xFF}) : Bytes({unit & 0xFF, unit >> 8});
                for (const std::string& line :
                     {around + pair + around, pair + pair.substr(0, 1), around + pair + pair}) {
                    const std::u16string text = codec.Decode(line);
                    ASSERT_EQ(codec.Encode(text), line) << Hex(line);
                    for (char16_t u : text)
                        ASSERT_FALSE(BreaksARow(u)) << Hex(line);
                }
            }
        }
        // A pair of surrogates is one character, never two marks.
        const std::string thumbsUp =
            bigEndian ? Bytes({0xD8, 0x3D, 0xDC, 0x4D}) : Bytes({0x3D, 0xD8, 0x4D, 0xDC});
        EXPECT_EQ(codec.Decode(thumbsUp), u"\U0001F44D");
        EXPECT_EQ(codec.Decode(thumbsUp.substr(0, 2)), Marks(thumbsUp.substr(0, 2)));
        EXPECT_EQ(codec.Encode(u"\U0001F44D"), thumbsUp);
    }
}

TEST(PageCodecTest, Utf8Lines) {
    const struct {
        std::string bytes;
        std::u16string text;
    } kCases[] = {
        {Bytes({0, 1, 8, 9, 0x0B, 0x0C, 0x0E, 0x1A, 0x1F, 0x7F}),
         std::u16string(u"\0\1\b\t\v\f\x0E\x1A\x1F\x7F", 10)},
        {"今日は12月18日です。", u"今日は12月18日です。"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a\nb", u"a\nb"},
        {"a\rb", u"a" + Marks("\r") + u"b"},
        {"x\xE2\x80\xA8y", u"x" + Marks("\xE2\x80\xA8") + u"y"},
        {"x\xEF\xB7\x90y", u"x" + Marks("\xEF\xB7\x90") + u"y"},
        {"\xBF\x80\x41", Marks("\xBF\x80") + u"A"},
        {"\xE3\x81\x41", Marks("\xE3\x81") + u"A"},
        {"\xC0\xAF", Marks("\xC0\xAF")},
        {"\xE0\x9F\xBF", Marks("\xE0\x9F\xBF")},
        {"\xED\xA0\x80", Marks("\xED\xA0\x80")},
        {"\xF4\x90\x80\x80", Marks("\xF4\x90\x80\x80")},
        {"\xFE\xFF", Marks("\xFE\xFF")},
        {"あ\xE3\x81い\x80", u"あ" + Marks("\xE3\x81") + u"い" + Marks("\x80")},
    };
    PageCodec& codec = PageCodec::Utf8();
    for (const auto& c : kCases) {
        EXPECT_EQ(codec.Decode(c.bytes), c.text)
            << Hex(c.bytes) << "-> " << Units(codec.Decode(c.bytes));
        EXPECT_EQ(codec.Encode(c.text), c.bytes) << Hex(c.bytes);
    }
}

// The encoder takes runs of ASCII and of three-byte units several at a time: it must give what
// UTF-8's definition gives, one unit at a time, for any mixture.
TEST(PageCodecTest, Utf8OfAnyMixture) {
    // Runs of each kind of unit, of every length around the encoder's eight at a time.
    const struct {
        char16_t least, most;
    } kKinds[] = {{0x00, 0x7F},     {0x80, 0x7FF},    {0x800, 0xD7FF},  {0xE000, 0xFFFF},
                  {0xD800, 0xDBFF}, {0xDC00, 0xDCFF}, {0xDD00, 0xDFFF}, {0x3040, 0x30FF}};
    std::mt19937 random(21);
    std::vector<std::u16string> rows;
    for (int i = 0; i < 4000; ++i) {
        std::u16string text;
        const int runs = int(random() % 5);
        for (int r = 0; r < runs; ++r) {
            // Mostly ASCII and three-byte runs, as Japanese text has them.
            const auto& kind = kKinds[random() % 3 == 0 ? random() % 8 : 2 + 5 * (random() % 2)];
            const int length = int(random() % 20);
            for (int u = 0; u < length; ++u)
                text += char16_t(kind.least + random() % (kind.most - kind.least + 1));
        }
        if (i % 2 == 1 && !text.empty())  // with pairs of surrogates among them
            text.insert(random() % text.size(), u"\U0001F600");
        ASSERT_EQ(Hex(PageCodec::Utf8().Encode(text)), Hex(ModelUtf8Encode(text))) << Units(text);
        rows.push_back(std::move(text));
    }
    // And the same rows through a Save, many writes long.
    std::string expected;
    for (const std::u16string& row : rows)
        expected += ModelUtf8Encode(row) + "\r\n";
    const std::vector<std::u16string> once = rows;
    for (int copies = 0; copies < 6; ++copies)
        rows.insert(rows.end(), once.begin(), once.end());
    std::string all;
    for (int copies = 0; copies < 7; ++copies)
        all += expected;
    EXPECT_TRUE(Save(DayPage(PageCodec::Utf8()), rows) == all);
}

TEST(PageCodecTest, LegacyCodePages) {
    const struct {
        const char* codePage;
        std::string bytes;
        std::u16string text;
    } kCases[] = {
        {"CP932", "\x95\x5C\x8E\xA6", u"表示"},
        {"CP932",
         "\xB1\xB2"
         "a",
         u"ｱｲa"},
        {"CP932", "\x81\x20", Marks("\x81") + u" "},
        {"CP932", "a\x82", u"a" + Marks("\x82")},
        {"CP932", "\xA0\xFD", Marks("\xA0\xFD")},
        {"CP932", "\x5C\x7E", u"\\~"},
        {"CP932", "\x87\x40", u"①"},
        // The same character as FA 5C: shown as bytes, so that a Save keeps ED 40.
        {"CP932", "\xFA\x5C\xED\x40", u"纊" + Marks("\xED\x40")},
        {"CP932", "\x87\x90\x82\xA0", Marks("\x87\x90") + u"あ"},
        {"SHIFT_JIS", "\x5C\x7E", u"¥‾"},
        {"EUC-JP", "\xC9\xBD\xBC\xA8", u"表示"},
        {"EUC-JP",
         "\x8E\xB1"
         "a",
         u"ｱa"},
        {"EUC-JP", "\x8F\xB0\xA1", u"丂"},
        {"EUC-JP", "\xA4\x8F\xB0", Marks("\xA4\x8F\xB0")},
        {"EUC-JP",
         "\xA4"
         "A",
         Marks("\xA4") + u"A"},
    };
    for (const auto& c : kCases) {
        PageCodec codec(c.codePage);
        if (!codec.IsKnown())
            continue;
        EXPECT_EQ(codec.Decode(c.bytes), c.text) << c.codePage << " " << Hex(c.bytes);
        EXPECT_EQ(codec.Encode(c.text), c.bytes) << c.codePage << " " << Hex(c.bytes);
    }
    EXPECT_TRUE(PageCodec::ShiftJis().Reads("\xED\x40\x87\x90"));
    EXPECT_FALSE(PageCodec::ShiftJis().Reads("a\x82"));
    EXPECT_FALSE(PageCodec::Utf8().Reads("\xE3\x81"));
    EXPECT_TRUE(PageCodec::Utf16(false).Reads(Bytes({0x0D, 0x4E})));
    EXPECT_FALSE(PageCodec::Utf16(false).Reads(Bytes({0x3D, 0xD8})));
}

// Two bytes in a code page's lead and trail ranges that are no character are two marks, so the
// text after them is read where it begins; a following byte that is ASCII or no second byte
// anywhere in the code page is read afresh.
TEST(PageCodecTest, UnmappedPairsAreMarkedWhole) {
    const struct {
        const char* codePage;
        std::string bytes;
        std::u16string text;
    } kCases[] = {
        // ヷ of JIS X 0213, then 今日.
        {"CP932", "\x84\x92\x8D\xA1\x93\xFA", Marks("\x84\x92") + u"今日"},
        {"CP932", "\x84\x92", Marks("\x84\x92")},
        {"CP932", "\x85\x41", Marks("\x85") + u"A"},
        {"CP932", "\x81\xFD\x82\xA0", Marks("\x81\xFD") + u"あ"},
        {"CP932", "\x8D\xA1\x93", u"今" + Marks("\x93")},
        {"EUC-JP", "\xA7\xF2\xBA\xA3\xC6\xFC", Marks("\xA7\xF2") + u"今日"},
        {"EUC-JP", "\xA7\xF2", Marks("\xA7\xF2")},
        {"EUC-JP", "\xA7\x41", Marks("\xA7") + u"A"},
        {"EUC-JP", "\xA4\x8E\xB1", Marks("\xA4") + u"ｱ"},
        {"EUC-JP", "\xBA\xA3\xC6", u"今" + Marks("\xC6")},
        {"EUC-JP", "\x8E\xDF\x8E\xE0\xA4\xA2", u"ﾟ" + Marks("\x8E\xE0") + u"あ"},
        {"EUC-JP", "\x8E\x41", Marks("\x8E") + u"A"},
        // A0 is no lead byte of EUC-JP.
        {"EUC-JP", "\xA0\xA4\xCE", Marks("\xA0") + u"の"},
        // A JIS X 0212 cell that holds nothing, then あ; its last two bytes are no ◆.
        {"EUC-JP", "\x8F\xA2\xA1\xA4\xA2", Marks("\x8F\xA2\xA1") + u"あ"},
        {"EUC-JP", "\x8F\xA2\x41", Marks("\x8F\xA2") + u"A"},
        {"EUC-JP", "\x8F\xA2", Marks("\x8F\xA2")},
        // Row 1 of JIS X 0212 holds nothing, and row 78 neither.
        {"EUC-JP", "\x8F\xA1\xA1\xA4\xCE", Marks("\x8F\xA1\xA1") + u"の"},
        {"EUC-JP", "\x8F\xEE\xA4\xA4\xCE", Marks("\x8F\xEE\xA4") + u"の"},
        {"EUC-JP", "\x8F\xA1\x41", Marks("\x8F\xA1") + u"A"},
    };
    for (const auto& c : kCases) {
        PageCodec& codec =
            std::string(c.codePage) == "CP932" ? PageCodec::ShiftJis() : PageCodec::EucJp();
        EXPECT_EQ(Units(codec.Decode(c.bytes)), Units(c.text)) << c.codePage << " " << Hex(c.bytes);
        EXPECT_EQ(Units(codec.Unmarked(c.text)), Units(c.text))
            << c.codePage << " " << Hex(c.bytes);
        EXPECT_EQ(Hex(codec.Encode(c.text)), Hex(c.bytes)) << c.codePage;
    }
    // A digit in GB18030's four-byte form is read afresh, not taken into the marks.
    PageCodec gb18030("GB18030");
    if (gb18030.IsKnown()) {
        EXPECT_EQ(Units(gb18030.Decode("\x81\x30\x80")),
                  Units(Marks("\x81") + u"0" + Marks("\x80")));
    }
}

// What the user types that the code page cannot hold is saved as one "?" per character.
TEST(PageCodecTest, UnrepresentableCharacters) {
    EXPECT_EQ(PageCodec::EucJp().Encode(u"a\U0001F600b"), "a?b");
    EXPECT_EQ(PageCodec::ShiftJis().Encode(u"é한あ"), "??\x82\xA0");
    EXPECT_EQ(PageCodec("NO-SUCH-CODE-PAGE").Encode(u"aé"), "a?");
    const std::u16string lone = {u'x', 0xD83D, u'-', 0xDC7F, u'-', 0xDE00, 0xD83D};
    EXPECT_EQ(PageCodec::Utf8().Encode(lone), "x?-\x7F-??");
    EXPECT_EQ(PageCodec::EucJp().Encode(lone), "x?-\x7F-??");
}

// What a legacy code page holds is decided by the round trip alone, over every scalar value:
// a character is held exactly when its bytes read back as itself.
TEST(PageCodecTest, EveryScalarValueIsHeldExactlyWhenItRoundTrips) {
    for (PageCodec* codec : {&PageCodec::ShiftJis(), &PageCodec::EucJp()}) {
        ASSERT_TRUE(codec->IsKnown());
        int held = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Surrogates, and what a row never holds (the text shows them as marks).
            if ((c >= 0xD800 && c <= 0xDFFF) || c == U'\r' || c == 0x2028 || c == 0x2029 ||
                c == 0xFDD0 || c == 0xFDD1)
                continue;
            std::u16string one;
            if (c >= 0x10000)
                one = {char16_t(0xD800 + ((c - 0x10000) >> 10)),
                       char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
            else
                one = {char16_t(c)};
            const bool roundTrips = codec->Decode(codec->Encode(one)) == one;
            ASSERT_EQ(codec->Holds(one), roundTrips)
                << codec->Name() << " U+" << std::hex << unsigned(c);
            held += roundTrips;
        }
        EXPECT_GT(held, 7000) << codec->Name();
    }
    for (const char16_t* c : {u"¥", u"£", u"¢", u"¬", u"—", u"−", u"〜", u"\U0001F44D"})
        EXPECT_FALSE(PageCodec::ShiftJis().Holds(c)) << Units(c);
    for (const char16_t* c : {u"あ", u"纊", u"①", u"～", u"－", u"￡", u"\\"})
        EXPECT_TRUE(PageCodec::ShiftJis().Holds(c)) << Units(c);
}

// Which encoding a page is read in, from its bytes.
TEST(PageRulesTest, EncodingIsChosenFromTheWholePage) {
    const std::string sjisProse = In("CP932", kProse) + "\r\n" + In("CP932", kProse2) + "\r\n" +
                                  In("CP932", kProse3) + "\r\n";
    const std::string eucProse = In("EUC-JP", kProse) + "\r\n" + In("EUC-JP", kProse2) + "\r\n";
    std::string sjisStray = sjisProse;
    sjisStray.insert(10, "\xA0");
    std::string eucStray = eucProse;
    eucStray.insert(10, "\xFF");
    std::string utf8Prose = PageCodec::Utf8().Encode(kProse + u"\r\n" + kProse2 + u"\r\n");
    std::string utf8Stray = utf8Prose;
    utf8Stray.insert(utf8Prose.find("。") + 3, "\x80");
    const struct {
        const char* name;
        std::string file;
        const char* codec;
    } kCases[] = {
        {"Shift-JIS prose", sjisProse, "CP932"},
        {"Shift-JIS prose with one stray byte", sjisStray, "CP932"},
        {"EUC-JP prose", eucProse, "EUC-JP"},
        {"EUC-JP prose with one stray byte", eucStray, "EUC-JP"},
        {"UTF-8 prose", utf8Prose, "UTF-8"},
        {"UTF-8 prose with a stray byte", utf8Stray, "UTF-8"},
        // 散歩して公園まで with 82 inside 歩: every byte of it reads as code page 932 as well.
        {"UTF-8 with a stray byte that code page 932 reads",
         "\xe6\x95\xa3\xe6\xad\x82\xa9\xe3\x81\x97\xe3\x81\xa6\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xbe"
         "\xe3\x81\xa7\r\n",
         "UTF-8"},
        {"Shift-JIS note without kana",
         In("CP932", u"会議　１０時～１２時　第三会議室　議題：予算案") + "\r\n", "CP932"},
        {"Shift-JIS address", In("CP932", u"東京都千代田区丸の内一丁目") + "\r\n", "CP932"},
        {"EUC-JP address", In("EUC-JP", u"東京都千代田区丸の内一丁目") + "\r\n", "EUC-JP"},
        {"Shift-JIS full-width letters", In("CP932", u"ＡＢＣＤＥＦＧＨＩＪＫＬ") + "\r\n",
         "CP932"},
        {"EUC-JP full-width letters", In("EUC-JP", u"ＡＢＣＤＥＦＧＨＩＪＫＬ") + "\r\n", "EUC-JP"},
        {"Shift-JIS note of four", In("CP932", u"雨のち晴") + "\r\n", "CP932"},
        {"EUC-JP note of four", In("EUC-JP", u"雨のち晴") + "\r\n", "EUC-JP"},
        {"Shift-JIS note of five", In("CP932", u"雨のち晴れ"), "CP932"},
        // Kanji alone: GB2312, Big5 and EUC-KR read the same bytes, as rarer characters.
        {"EUC-JP note of four kanji", In("EUC-JP", u"東京出張") + "\r\n", "EUC-JP"},
        {"EUC-JP note of kanji alone", In("EUC-JP", u"会議資料作成") + "\r\n", "EUC-JP"},
        {"EUC-JP note of two words", In("EUC-JP", u"印刷設定") + "\r\n", "EUC-JP"},
        {"EUC-JP note with a word said twice", In("EUC-JP", u"会議資料　会議室予約") + "\r\n",
         "EUC-JP"},
        {"EUC-JP page of kanji alone",
         In("EUC-JP", u"年賀状印刷") + "\r\n" + In("EUC-JP", u"家族旅行計画") + "\r\n" +
             In("EUC-JP", u"送別会幹事") + "\r\n",
         "EUC-JP"},
        // Big5 reads katakana as its most frequent hanzi, which spell Chinese words (セカ as
        // 本市): only a pair with a kanji counts as a Chinese word.
        {"EUC-JP katakana word", In("EUC-JP", u"セカンダリ") + "\r\n", "EUC-JP"},
        {"EUC-JP note of kana and kanji", In("EUC-JP", u"右から左へ") + "\r\n", "EUC-JP"},
        // Three double-byte characters are too few to tell.
        {"short Shift-JIS line", In("CP932", u"今日は") + "\r\n", "UTF-8"},
        {"binary junk",
         std::string("\xfe\xfe\x00\x01\x9c\x83\xe0\x41\xa0\xfd\x8f\x8f\x8f\r\n\x81\x7f\xf0\x80",
                     18),
         "UTF-8"},
        {"UTF-16LE with a byte-order mark", "\xFF\xFE" + PageCodec::Utf16(false).Encode(u"不便"),
         "UTF-16LE"},
        {"UTF-16BE with a byte-order mark", "\xFE\xFF" + PageCodec::Utf16(true).Encode(u"不便"),
         "UTF-16BE"},
        {"empty", "", "UTF-8"},
    };
    for (const auto& c : kCases) {
        DayPage page(PageCodec::Utf8());
        EXPECT_EQ(ReadPage(page, c.file).codec, c.codec) << c.name;
    }
}

// Japanese with half-width katakana as Shift-JIS era text has it: well-formed runs count as
// katakana, in CP932 beside hiragana, in EUC-JP (8E pairs) alone too.
TEST(PageRulesTest, HalfWidthKatakanaPages) {
    std::u16string rainy;
    for (int i = 0; i < 10; ++i)
        rainy += u"今日は雨でした。\r\nｷｮｳﾊｱﾒ\r\n";
    const std::u16string memo = u"会議の資料を作る。ﾒﾓ: ﾌｧｲﾙ ｦ ｺﾋﾟｰ\r\n";
    const std::u16string alone = u"ｷｮｳﾊｱﾒﾃﾞｼﾀ\r\n";
    const struct {
        const char* codePage;
        std::u16string text;
        const char* codec;  // UTF-8: shown as marks
    } kCases[] = {
        {"CP932", rainy, "CP932"},
        {"EUC-JP", rainy, "EUC-JP"},
        {"CP932", memo, "CP932"},
        {"EUC-JP", memo, "EUC-JP"},
        {"EUC-JP", alone, "EUC-JP"},
        // Bytes that Big5, GBK and EUC-KR text also read as: too little to tell.
        {"CP932", alone, "UTF-8"},
        // Voiced marks after bases that take none, a small kana starting a run: no katakana.
        {"CP932", u"今日はﾞｱｲｳ、ｯｶｷﾄﾟでした。\r\n", "UTF-8"},
    };
    for (const auto& c : kCases) {
        const std::string file = In(c.codePage, c.text);
        DayPage page(PageCodec::Utf8());
        const Read read = ReadPage(page, file);
        EXPECT_EQ(read.codec, c.codec) << c.codePage << " " << Hex(file);
        if (std::string(c.codec) != "UTF-8") {
            std::u16string shown;
            for (const std::u16string& line : read.lines)
                shown += line + u"\r\n";
            EXPECT_EQ(Units(shown), Units(c.text)) << c.codePage;
        }
        EXPECT_EQ(Save(page, read.lines), file) << c.codePage;
    }
}

// Chinese and Korean pages are never taken for Japanese ones: they stay marks, saved back as
// they were.
TEST(PageRulesTest, OtherEncodingsAreNotTakenForJapanese) {
    const struct {
        const char* codePage;
        std::u16string text;
    } kCases[] = {
        {"GB2312", u"无法打开文件，请检查权限。"},
        {"GBK", u"正在下载软件包列表"},
        {"BIG5", u"無法開啟檔案，請檢查權限。"},
        {"EUC-KR", u"파일을 열 수 없습니다."},
        {"EUC-KR", u"설정을 저장하지 못했습니다"},
        // Hanzi alone read as JIS kanji in EUC-JP, Hangul without spaces too.
        {"GBK", u"下载完成"},
        {"GBK", u"系统设置"},
        {"GBK", u"文件已保存"},
        {"BIG5", u"系統設定"},
        {"BIG5", u"檔案已儲存"},
        // Big5's most frequent rows read as kana in EUC-JP.
        {"BIG5", u"不支援此功能"},
        {"BIG5", u"下載完成"},
        {"EUC-KR", u"저장되었습니다"},
        {"EUC-KR", u"환경설정"},
        // Hanzi that read as kana and kanji in EUC-JP, but spell no Japanese words.
        {"BIG5", u"墨爾本市"},
        {"BIG5", u"歐元區內"},
        // A Chinese word whose bytes read as kanji and kana in EUC-JP (召ぺ項醍).
        {"BIG5", u"黎巴嫩鎊"},
        // 列数 reads as 双方, a Japanese word, in EUC-JP: said twice, it counts once.
        {"GBK", u"  -列数, --columns=列数"},
        // Hanzi whose bytes read as well-formed half-width katakana in CP932 (中文 as ﾖﾐﾎﾄ).
        {"GBK", u"中文"},
        {"GBK", u"中文输入法"},
    };
    int tried = 0;
    // On a system of code page 932 too: shown as marks, not as the mojibake of half-width
    // katakana that 932 reads them as, whose rows could end inside a character.
    PageCodec cp932("CP932");
    for (PageCodec* system : {&PageCodec::Utf8(), &cp932}) {
        if (!system->IsKnown())
            continue;
        for (const auto& c : kCases) {
            const std::string file = In(c.codePage, c.text) + "\r\n";
            if (file == "\r\n")
                continue;
            ++tried;
            DayPage page(*system);
            const Read read = ReadPage(page, file);
            EXPECT_EQ(read.codec, "UTF-8")
                << c.codePage << " " << Hex(file) << " on " << system->Name();
            EXPECT_EQ(Save(page, read.lines), file) << c.codePage;
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "SKIP: the system has no Chinese or Korean converters";
}

// An unchanged Save writes the file as it was, but for a final CR LF.
TEST(PageRulesTest, UnchangedSaveKeepsEveryByte) {
    const std::string le = PageCodec::Utf16(false).Encode(u"不便な\r\n二行目\r\n");
    const std::string be = PageCodec::Utf16(true).Encode(u"不便な\r\n\U0001F44D\r\n");
    const std::string utf8Line = PageCodec::Utf8().Encode(u"UTF-8 の行です");
    const std::string junk(
        "\xfe\xfe\x00\x01\x9c\x83\xe0\x41\xa0\xfd\x8f\x8f\x8f\r\n\x81\x7f\xf0\x80\r\n", 21);
    const struct {
        std::string file;
        std::string lineEnd;  // the final line end a Save adds
    } kFiles[] = {
        {In("CP932", kProse) + "\r\n" + In("CP932", kProse3) + "\r\n" + "\x87\x90\xed\x40\r\n", ""},
        {In("EUC-JP", kProse) + "\r\n\x8F\xB0\xA1\r\n", ""},
        {"\xFF\xFE" + le, ""},
        {"\xFE\xFF" + be, ""},
        // A lone surrogate, and an odd last byte, which stays the last.
        {"\xFF\xFE" + PageCodec::Utf16(false).Encode(u"a\r\n") +
             Bytes({0x3D, 0xD8, 0x0D, 0x00, 0x0A, 0x00, 0x41}),
         ""},
        {"\xFF\xFE" + PageCodec::Utf16(false).Encode(u"a") + Bytes({0x41}),
         std::string("\r\0\n\0", 4)},
        // Mixed: UTF-8 lines in a Shift-JIS page.
        {In("CP932", kProse) + "\r\n" + utf8Line + "\r\n" + In("CP932", kProse2) + "\r\n" +
             utf8Line + "\r\n",
         ""},
        {PageCodec::Utf8().Encode(kProse) + "\x80\r\n", ""},
        {junk, ""},
        {In("CP932", kProse), "\r\n"},
    };
    for (const auto& [file, lineEnd] : kFiles) {
        DayPage page(PageCodec::Utf8());
        const Read read = ReadPage(page, file);
        const std::string saved = Save(page, read.lines);
        // The line end goes before an odd last byte of UTF-16.
        std::string expected = file + lineEnd;
        if (read.codec.rfind("UTF-16", 0) == 0 && file.size() % 2 != 0)
            expected = file.substr(0, file.size() - 1) + lineEnd + file.back();
        EXPECT_EQ(Hex(saved), Hex(expected)) << read.codec;
        // And again: a second unchanged Save changes nothing more.
        DayPage again(PageCodec::Utf8());
        EXPECT_EQ(Hex(Save(again, ReadPage(again, saved).lines)), Hex(saved)) << read.codec;
    }
}

TEST(PageRulesTest, Utf16PageIsCutAtItsOwnLineEnds) {
    // 不 is 0D 4E: its 0D is no line end.
    const std::string file =
        "\xFF\xFE" + PageCodec::Utf16(false).Encode(u"不便\r\n次\rその次\n同じ行\r\n");
    DayPage page(PageCodec::Utf8());
    const Read read = ReadPage(page, file);
    EXPECT_EQ(read.codec, "UTF-16LE");
    EXPECT_EQ(read.lines, (std::vector<std::u16string>{u"不便", u"次", u"その次\n同じ行"}));
    // Typed text goes in UTF-16 too.
    EXPECT_EQ(Save(page, {u"不便", u"\U0001F600¥"}),
              "\xFF\xFE" + PageCodec::Utf16(false).Encode(u"不便\r\n\U0001F600¥\r\n"));
}

// A Save writes each row as a line: rows of one line are cut at the row ends, and each row of a
// UTF-8 line in a legacy page stays UTF-8.
TEST(PageRulesTest, WrappedRowsKeepTheirBytes) {
    const std::u16string utf8Text = u"ずっと長いUTF-8の行";
    const std::string file =
        In("CP932", kProse) + "\r\n" + PageCodec::Utf8().Encode(utf8Text) + "\r\n";
    DayPage page(PageCodec::Utf8());
    ASSERT_EQ(ReadPage(page, file).codec, "CP932");
    const std::vector<std::u16string> rows = {kProse.substr(0, 10), kProse.substr(10),
                                              utf8Text.substr(0, 5), utf8Text.substr(5, 3),
                                              utf8Text.substr(8)};
    std::string expected;
    for (std::size_t i = 0; i < rows.size(); ++i)
        expected += (i < 2 ? In("CP932", rows[i]) : PageCodec::Utf8().Encode(rows[i])) + "\r\n";
    EXPECT_EQ(Hex(Save(page, rows)), Hex(expected));
}

// A legacy line with the same text as an unchanged UTF-8 line keeps its own bytes, in either
// order, with a line typed between them (in the page's encoding), and with the UTF-8 line
// wrapped into rows, one of which is the legacy line's text. The first case is the page
// ｿｰれ / の / の, whose three Shift-JIS characters alone would not be read as Shift-JIS again.
TEST(PageRulesTest, SameTextInUtf8AndLegacyLines) {
    enum Written { kPage, kUtf8, kTyped };  // kTyped: a row typed in, written in the page's
    using Rows = std::vector<std::pair<std::u16string, Written>>;
    const std::u16string wrapped = u"ずっと長いUTF-8の行";
    const struct {
        Rows lines;  // the page's lines as its file holds them
        Rows rows;   // the rows of the Save, and how each is written
    } kCases[] = {
        {{{u"ｿｰれ", kPage}, {u"の", kUtf8}, {u"の", kPage}},
         {{u"ｿｰれ", kPage}, {u"の", kUtf8}, {u"の", kPage}}},
        {{{kProse, kPage}, {u"の", kPage}, {u"の", kUtf8}},
         {{kProse, kPage}, {u"の", kPage}, {u"の", kUtf8}}},
        {{{kProse, kPage}, {u"の", kUtf8}, {u"の", kPage}},
         {{kProse, kPage}, {u"の", kUtf8}, {u"メモ", kTyped}, {u"の", kPage}}},
        {{{kProse, kPage}, {u"の", kPage}, {u"の", kUtf8}},
         {{kProse, kPage}, {u"の", kPage}, {u"メモ", kTyped}, {u"の", kUtf8}}},
        {{{kProse, kPage}, {wrapped, kUtf8}, {u"ずっと長い", kPage}},
         {{kProse, kPage}, {u"ずっと長い", kUtf8}, {u"UTF-8の行", kUtf8}, {u"ずっと長い", kPage}}},
        {{{kProse, kPage}, {u"ずっと長い", kPage}, {wrapped, kUtf8}},
         {{kProse, kPage}, {u"ずっと長い", kPage}, {u"ずっと長い", kUtf8}, {u"UTF-8の行", kUtf8}}},
    };
    const auto bytesOf = [](const Rows& rows) {
        std::string bytes;
        for (const auto& [text, written] : rows)
            bytes += (written == kUtf8 ? PageCodec::Utf8() : PageCodec::ShiftJis()).Encode(text) +
                     "\r\n";
        return bytes;
    };
    for (const auto& c : kCases) {
        const std::string file = bytesOf(c.lines);
        DayPage page(PageCodec::Utf8());
        const Read read = ReadPage(page, file);
        ASSERT_EQ(read.codec, "CP932") << Hex(file);
        std::vector<std::u16string> rows;
        for (const auto& row : c.rows)
            rows.push_back(row.first);
        const std::string saved = Save(page, rows);
        EXPECT_EQ(Hex(saved), Hex(bytesOf(c.rows))) << Hex(file);
        DayPage again(PageCodec::Utf8());
        const Read back = ReadPage(again, saved);
        EXPECT_EQ(back.codec, "CP932");
        EXPECT_EQ(back.lines, rows) << Hex(saved);
    }
}

// A row cut out of a legacy line may alone be valid UTF-8 (EUC-JP's 認, C7 A7, is UTF-8's ǧ): an
// unchanged Save keeps its bytes, as it reads back in the page's encoding. A row that reads as
// UTF-8 there (code page 932's ﾃｽ, C3 BD, as ý, as typed ﾃｽ does) goes in UTF-8, and so does a row
// of a UTF-8 line; a row of one that alone reads likelier in the page's encoding (é) is written
// in it. Each way the rows read back as they were.
TEST(PageRulesTest, WrappedLegacyRowsThatAreValidUtf8) {
    enum Written { kPage, kUtf8 };
    const struct {
        const char* codePage;
        std::vector<std::u16string> lines;  // the page's lines, the first in UTF-8 when utf8First
        bool utf8First;
        std::vector<std::pair<std::u16string, Written>> rows;  // how an unchanged Save writes them
    } kCases[] = {
        {"EUC-JP", {kProse + u"認了"}, false, {{kProse, kPage}, {u"認", kPage}, {u"了", kPage}}},
        // Level 2 kanji (弌, D0 A1), and a space between.
        {"EUC-JP",
         {kProse + u"認了弌 認了弌"},
         false,
         {{kProse, kPage}, {u"認了弌 認了弌", kPage}}},
        // A note of kanji alone, cut inside a word (演算): the rows still read as EUC-JP.
        {"EUC-JP", {u"条件演算子"}, false, {{u"条件演", kPage}, {u"算子", kPage}}},
        {"EUC-JP",
         {u"認了です", kProse},
         false,
         {{u"認了", kPage}, {u"です", kPage}, {kProse, kPage}}},
        {"EUC-JP",
         {u"naïve é の話", kProse},
         true,
         {{u"naïve ", kPage}, {u"é", kPage}, {u" の話", kUtf8}, {kProse, kPage}}},
        {"CP932", {kProse + u"ﾃｽﾄ"}, false, {{kProse, kPage}, {u"ﾃｽ", kUtf8}, {u"ﾄ", kPage}}},
    };
    for (const auto& c : kCases) {
        std::string file;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            file += (i == 0 && c.utf8First ? PageCodec::Utf8() : DayFileCodec(c.codePage))
                        .Encode(c.lines[i]) +
                    "\r\n";
        DayPage page(PageCodec::Utf8());
        const Read read = ReadPage(page, file);
        ASSERT_EQ(read.codec, c.codePage) << Hex(file);
        ASSERT_EQ(read.lines, c.lines) << Hex(file);
        std::vector<std::u16string> rows;
        std::string expected;
        for (const auto& [row, written] : c.rows) {
            rows.push_back(row);
            expected +=
                (written == kUtf8 ? PageCodec::Utf8() : DayFileCodec(c.codePage)).Encode(row) +
                "\r\n";
        }
        const std::string saved = Save(page, rows);
        EXPECT_EQ(Hex(saved), Hex(expected)) << c.codePage << " " << Units(c.lines[0]);
        DayPage again(PageCodec::Utf8());
        const Read back = ReadPage(again, saved);
        EXPECT_EQ(back.codec, c.codePage);
        EXPECT_EQ(back.lines, rows) << Hex(saved);
    }
    // Typed letters of two bytes in a page shown as UTF-8 with marks (bytes nearly read as
    // EUC-JP) stay UTF-8 after a restart: a valid UTF-8 line is no evidence.
    {
        const std::string file = Bytes({0xA4, 0xCE, 0xB1, 0xAB, 0xA5, 0xDE, 0xA4, 0xC1, 0xC0, 0xB2,
                                        0xA4, 0xEC, 0xA4, 0xC1, 0x8E, 0xC3, 0x40, 0x8E, 0xBD, 0xB1,
                                        0xAB, 0xA4, 0xDE, 0xA4, 0xC1, 0xFF, 0x00, 0xA4, 0xEC});
        DayPage page(PageCodec::Utf8());
        Read read = ReadPage(page, file);
        ASSERT_EQ(read.codec, "UTF-8");
        read.lines.push_back(u"αޤ@ޤ");
        DayPage again(PageCodec::Utf8());
        EXPECT_EQ(ReadPage(again, Save(page, read.lines)).lines, read.lines);
    }
    // Typed ﾃｽ in a Shift-JIS page still goes in UTF-8, and reads back.
    DayPage page(PageCodec::Utf8());
    ASSERT_EQ(ReadPage(page, In("CP932", kProse)).codec, "CP932");
    const std::string saved = Save(page, {u"ﾃｽ", kProse});
    EXPECT_EQ(Hex(saved),
              Hex(PageCodec::Utf8().Encode(u"ﾃｽ") + "\r\n" + In("CP932", kProse) + "\r\n"));
    DayPage again(PageCodec::Utf8());
    EXPECT_EQ(ReadPage(again, saved).lines, (std::vector<std::u16string>{u"ﾃｽ", kProse}));
}

// Rows far longer than a write of the file come out whole, in every encoding, wherever a
// write's end falls among the pattern's one-, two-, three- and four-byte characters (a pair of
// surrogates is never cut in two); a short row after them keeps its place.
TEST(PageRulesTest, LongRowsAreWrittenWhole) {
    const struct {
        const char* codec;
        std::u16string pattern;
        std::string bytes;  // of the pattern
    } kCases[] = {
        {"UTF-8", u"aé\u3042\U0001F600", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"UTF-8", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"UTF-8", u"\u3042", "\xE3\x81\x82"},
        {"CP932", u"a\u3042", "a\x82\xA0"},
        {"UTF-16LE", u"a\U0001F600", std::string("a\0\x3D\xD8\x00\xDE", 6)},
    };
    for (const auto& c : kCases) {
        for (std::size_t lead = 0; lead < 4; ++lead) {
            std::u16string row(lead, u'b');
            std::string expected(lead, 'b');
            if (std::string_view(c.codec) == "UTF-16LE")
                for (std::size_t i = 0; i < lead; ++i)
                    expected.insert(2 * i + 1, 1, '\0');
            for (int i = 0; i < 150000 / int(c.pattern.size()); ++i) {
                row += c.pattern;
                expected += c.bytes;
            }
            DayPage page(DayFileCodec(c.codec));
            std::string lineEnd = "\r\n";
            std::string start;
            if (std::string_view(c.codec) == "UTF-16LE") {
                lineEnd = std::string("\r\0\n\0", 4);
                start = "\xFF\xFE";
                // A UTF-16 page is one that was read as such.
                ReadPage(page, start);
            }
            const std::string saved = Save(page, {row, u"x"});
            const std::string x =
                std::string_view(c.codec) == "UTF-16LE" ? std::string("x\0", 2) : "x";
            ASSERT_EQ(saved.size(), start.size() + expected.size() + x.size() + 2 * lineEnd.size())
                << c.codec << " lead " << lead;
            EXPECT_TRUE(saved == start + expected + lineEnd + x + lineEnd)
                << c.codec << " lead " << lead;
        }
    }
}

// The sequence of a user with an old Shift-JIS note: what is typed is never lost, whatever it is,
// through Saves and restarts.
TEST(PageRulesTest, TypedTextSurvivesSaveAndRestart) {
    const struct {
        const char* codePage;
        std::vector<std::u16string> typed;  // each typed at the top, then saved and read again
    } kCases[] = {
        {"CP932", {u"すこし寒い", u"¥100"}},
        {"EUC-JP", {u"すこし寒い", u"¥100"}},
        {"CP932", {u"\U0001F44D"}},
        {"CP932", {u"ﾃｽ"}},  // C3 BD in code page 932: valid UTF-8 as well
        {"CP932", {u"£¢¬—−〜"}},
        {"UTF-16LE", {u"すこし寒い", u"¥\U0001F44D"}},
    };
    for (const auto& c : kCases) {
        std::string file;
        if (DayFileCodec(c.codePage).IsUtf16())
            file = (std::string(c.codePage) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF") +
                   DayFileCodec(c.codePage).Encode(u"雨のち晴れ\r\n");
        else
            file = DayFileCodec(c.codePage).Encode(u"雨のち晴れ");
        std::vector<std::u16string> rows = {u"雨のち晴れ"};
        for (const std::u16string& typed : c.typed) {
            DayPage page(PageCodec::Utf8());
            const Read read = ReadPage(page, file);
            ASSERT_EQ(read.lines, rows) << c.codePage << " " << Units(typed) << " " << Hex(file);
            rows.insert(rows.begin(), typed);
            file = Save(page, rows);
        }
        DayPage page(PageCodec::Utf8());
        EXPECT_EQ(ReadPage(page, file).lines, rows) << c.codePage << " " << Hex(file);
    }
}

TEST(PageRulesTest, TypedTextGoesInThePageEncoding) {
    const std::string utf8Line = PageCodec::Utf8().Encode(u"UTF-8 の行です");
    const std::string file = In("CP932", kProse) + "\r\n" + utf8Line + "\r\n";
    DayPage page(PageCodec::Utf8());
    Read read = ReadPage(page, file);
    ASSERT_EQ(read.codec, "CP932");
    read.lines.push_back(u"新しい行ｱ");
    EXPECT_EQ(Hex(Save(page, read.lines)), Hex(file + In("CP932", u"新しい行ｱ") + "\r\n"));
    // An edited UTF-8 line is typed text.
    read.lines[1] += u"！";
    EXPECT_EQ(Hex(Save(page, {read.lines[0], read.lines[1]})),
              Hex(In("CP932", kProse) + "\r\n" + In("CP932", u"UTF-8 の行です！") + "\r\n"));
    // A character it cannot hold: the whole page in UTF-8, second forms as what they say.
    const std::string sjis = In("CP932", kProse) + "\r\n\x87\x90\xed\x40\r\n";
    DayPage other(PageCodec::Utf8());
    Read readOther = ReadPage(other, sjis);
    readOther.lines.push_back(u"¥");
    EXPECT_EQ(Save(other, readOther.lines), PageCodec::Utf8().Encode(kProse + u"\r\n≒纊\r\n¥\r\n"));
}

// On a system whose code page is not UTF-8 (Japanese Windows' 932, say) the same rules choose
// among the same encodings: a page written on a UTF-8 system opens readable and stays UTF-8, a
// page of ASCII alone and a new page are in the system's code page, and what that cannot hold
// sends the whole page to UTF-8, never to "?".
TEST(PageRulesTest, OtherSystemCodePage) {
    PageCodec system("CP932");
    ASSERT_TRUE(system.IsKnown());
    const std::string utf8Page = PageCodec::Utf8().Encode(kProse + u"\r\n");
    const struct {
        const char* name;
        std::string file;
        std::vector<std::u16string> lines;  // what is shown
        const char* codec;                  // the page's encoding, by the system's name for it
        std::u16string typed;               // a line typed at the end
        std::string typedBytes;             // how a Save writes it
    } kCases[] = {
        {"UTF-8 page", utf8Page, {kProse}, "UTF-8", u"寒い", PageCodec::Utf8().Encode(u"寒い")},
        {"Shift-JIS page",
         In("CP932", kProse) + "\r\n",
         {kProse},
         "CP932",
         u"寒い",
         In("CP932", u"寒い")},
        {"short Shift-JIS note",
         In("CP932", u"今日は") + "\r\n",
         {u"今日は"},
         "CP932",
         u"寒い",
         In("CP932", u"寒い")},
        {"EUC-JP page",
         In("EUC-JP", kProse) + "\r\n",
         {kProse},
         "EUC-JP",
         u"寒い",
         In("EUC-JP", u"寒い")},
        {"ASCII page", "plain\r\n", {u"plain"}, "CP932", u"寒い", In("CP932", u"寒い")},
        // Too few points to be taken for Shift-JIS, too many to be another language's text.
        {"Shift-JIS page of half-width katakana and rare kanji",
         In("CP932", u"日記の表示テスト、ｶﾀｶﾅも。") + "\r\n" + In("CP932", u"表ソ能十予 ＼～∥") +
             "\r\n",
         {u"日記の表示テスト、ｶﾀｶﾅも。", u"表ソ能十予 ＼～∥"},
         "CP932",
         u"寒い",
         In("CP932", u"寒い")},
        {"new page", "", {}, "CP932", u"今日は1月4日です。", In("CP932", u"今日は1月4日です。")},
    };
    for (const auto& c : kCases) {
        DayPage page(system);
        Read read = ReadPage(page, c.file);
        EXPECT_EQ(read.lines, c.lines) << c.name;
        EXPECT_EQ(read.codec, c.codec) << c.name;
        EXPECT_EQ(Hex(Save(page, read.lines)), Hex(c.file)) << c.name;
        read.lines.push_back(c.typed);
        EXPECT_EQ(Hex(Save(page, read.lines)), Hex(c.file + c.typedBytes + "\r\n")) << c.name;
    }
    // 👍 in a Shift-JIS page: the whole page in UTF-8, which reads back as the same text.
    DayPage page(system);
    Read read = ReadPage(page, In("CP932", kProse) + "\r\n");
    read.lines.push_back(u"\U0001F44D");
    const std::string saved = Save(page, read.lines);
    EXPECT_EQ(Hex(saved), Hex(PageCodec::Utf8().Encode(kProse + u"\r\n\U0001F44D\r\n")));
    DayPage again(system);
    EXPECT_EQ(ReadPage(again, saved).lines, read.lines);
    DayPage utf16(system);
    EXPECT_EQ(ReadPage(utf16, "\xFF\xFE" + PageCodec::Utf16(false).Encode(u"不")).codec,
              "UTF-16LE");
}

// A system of another legacy code page keeps its pages in it: a Latin page is no mojibake of
// UTF-8, and a Save does not turn it into UTF-8.
TEST(PageRulesTest, LatinSystemKeepsItsPages) {
    PageCodec system("CP1252");
    if (!system.IsKnown())
        GTEST_SKIP() << "SKIP: the system has no converter for code page 1252";
    const std::string file = system.Encode(u"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e") + "\r\n";
    DayPage page(system);
    Read read = ReadPage(page, file);
    EXPECT_EQ(read.lines, std::vector<std::u16string>{u"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e"});
    EXPECT_EQ(Hex(Save(page, read.lines)), Hex(file));
    read.lines.push_back(u"d\u00e9j\u00e0");
    EXPECT_EQ(Hex(Save(page, read.lines)), Hex(file + system.Encode(u"d\u00e9j\u00e0") + "\r\n"));
}
