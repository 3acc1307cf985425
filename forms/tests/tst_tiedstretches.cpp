#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "forms/TiedStretches.h"

namespace {

using forms::TiedStretches;

char16_t Mark(unsigned byte) {
    return char16_t(0xDC00 + byte);
}

// Undecodable text of one kind, about `units` long, from the seed.
enum class Kind { RandomMarks, EucMarks, EucThenRandom, MarksAndDecoded, Mixed };

std::u16string MarkText(Kind kind, std::size_t units, unsigned seed) {
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return unsigned(random() % n); };
    // Where EucThenRandom turns (the readings that read the bytes as text up to there do not
    // after it, which decides the places before it too), and where MarksAndDecoded's decoded
    // characters begin.
    const std::size_t turn = below(unsigned(units) + 1);
    std::u16string text;
    while (text.size() < units) {
        const unsigned roll = below(100);
        switch (kind) {
            case Kind::RandomMarks:
                text.push_back(Mark(0x80 + below(128)));
                break;
            case Kind::EucMarks:
                text.push_back(Mark(0xA1 + below(94)));
                break;
            case Kind::EucThenRandom:
                text.push_back(Mark(text.size() < turn ? 0xA1 + below(94) : 0x80 + below(128)));
                break;
            case Kind::MarksAndDecoded:
                // Decoded characters now and then among marks, from the turn on.
                if (roll < 2 && text.size() >= turn)
                    text.push_back(roll == 0 ? u'\u00E9' : u'\u3042');
                else
                    text.push_back(Mark(0x80 + below(128)));
                break;
            case Kind::Mixed:
                if (roll < 50)
                    text.push_back(Mark(0x80 + below(128)));
                else if (roll < 58)
                    text.push_back(Mark(0xD8 + below(8)));  // high bytes of UTF-16 surrogates
                else if (roll < 66)
                    text.push_back(char16_t(u'0' + below(10)));
                else if (roll < 72)
                    text.push_back(char16_t(u'@' + below(60)));
                else if (roll < 74)
                    text.push_back(u' ');
                else if (roll < 79)
                    text.push_back(u'\u00E9');
                else if (roll < 84)
                    text.push_back(char16_t(0x3000 + below(0x5000)));
                else if (roll < 87)
                    text += u"\U0001F600";
                else if (roll < 89)
                    text.push_back(char16_t(0xD800 + below(0x400)));  // a lone high surrogate
                else if (roll < 90)
                    text.push_back(u'\u2028');
                else
                    text.push_back(Mark(below(0x80)));
                break;
        }
    }
    return text;
}

TEST(TiedStretches, SurePlacesOfABytePairReadEveryWay) {
    // あい in EUC-JP shown as marks: A4 A2 A4 A4. Shift-JIS reads four half-width katakana, EUC
    // and GB18030 two pairs: a character surely ends after the first pair only.
    const std::u16string text{Mark(0xA4), Mark(0xA2), Mark(0xA4), Mark(0xA4)};
    const TiedStretches tied(text);
    ASSERT_EQ(tied.All(), (std::vector<std::pair<int, int>>{{0, 4}}));
    const auto ends = tied.EndsInside(tied.All()[0]);
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.end()), std::vector<int>{2});
}

// The places found as far as asked are the first of those found for the whole stretch at once,
// and hold every one up to where was asked and the next: in long stretches read in parts, where
// which readings count is decided late, and with decoded characters first met late.
TEST(TiedStretches, PlacesFoundAsFarAsAskedAreThoseOfTheWholeStretch) {
    struct Case {
        Kind kind;
        std::size_t units;
    };
    const Case cases[] = {{Kind::RandomMarks, 30000},   {Kind::EucMarks, 30000},
                          {Kind::EucThenRandom, 30000}, {Kind::MarksAndDecoded, 30000},
                          {Kind::Mixed, 30000},         {Kind::RandomMarks, 300},
                          {Kind::EucThenRandom, 300},   {Kind::Mixed, 300}};
    for (unsigned seed = 1; seed <= 40; ++seed)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << int(c.kind) << ", " << c.units << " units, seed " << seed);
            const std::u16string text = MarkText(c.kind, c.units, seed);
            const TiedStretches whole(text);
            const TiedStretches asked(text);
            ASSERT_EQ(asked.All(), whole.All());
            std::mt19937 random(seed);
            for (const auto& stretch : whole.All()) {
                const auto all = whole.EndsInside(stretch);
                // Asked on and on as rows are laid out, now and then back, then the whole
                // stretch.
                const auto check = [&](int through) {
                    const auto part = asked.EndsInside(stretch, through);
                    ASSERT_LE(part.size(), all.size());
                    ASSERT_TRUE(std::equal(part.begin(), part.end(), all.begin()));
                    const auto next = std::upper_bound(all.begin(), all.end(), through);
                    ASSERT_GE(part.size(), std::size_t(next - all.begin()) + (next != all.end()))
                        << "asked through " << through;
                };
                for (int through = stretch.first; through < stretch.second;
                     through += 1 + int(random() % 2000)) {
                    check(through);
                    check(stretch.first + int(random() % unsigned(through - stretch.first + 1)));
                }
                const auto rest = asked.EndsInside(stretch);
                ASSERT_TRUE(std::equal(rest.begin(), rest.end(), all.begin(), all.end()));
            }
        }
}

// Which row ends a Save may keep as line ends: all of them outside undecodable text, where a
// character surely ends inside it, none inside a stretch where none does, none inside a pair.
TEST(TiedStretches, LineBreaksOfRowsKeepOnlyTheRowEndsAtCharacterEnds) {
    const auto marks = [](std::initializer_list<unsigned> bytes) {
        std::u16string text;
        for (const unsigned byte : bytes)
            text.push_back(Mark(byte));
        return text;
    };
    std::u16string surrogateBytes;  // D8-DF: no row ends beside one
    for (unsigned i = 0; i < 24; ++i)
        surrogateBytes.push_back(Mark(0xD8 + i % 8));
    // Shift-JIS reads B0 alone and then pairs E5 C8, GBK and EUC read pairs B0 E5 and C8 E5: no
    // character ends at the same place in both.
    std::u16string twoWays{Mark(0xB0)};
    for (int i = 0; i < 10; ++i)
        twoWays += marks({0xE5, 0xC8});
    twoWays.push_back(Mark(0xC5));
    struct Case {
        const char* name;
        std::u16string paragraph;
        std::vector<int> rowStarts;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"ordinary text", u"今日は雨だった. Then a few words", {3, 9, 14, 20}, {3, 9, 14, 20}},
        {"no rows", u"abc", {}, {}},
        {"halves of a pair", u"ab\U0001F600cd", {2, 3, 4}, {2, 4}},
        {"EUC-JP あいあ as marks",
         marks({0xA4, 0xA2, 0xA4, 0xA4, 0xA4, 0xA2}),
         {1, 2, 3, 4, 5},
         {2, 4}},
        {"a stretch inside ASCII: where it begins, is sure and ends",
         u"ab " + marks({0xA4, 0xA2, 0xA4, 0xA4}) + u" cd",
         {3, 4, 5, 6, 7, 8},
         {3, 5, 7, 8}},
        {"surrogate bytes, then words",
         surrogateBytes + u" and words",
         {5, 8, 13, 24, 25, 29},
         {24, 25, 29}},
        {"Shift-JIS against GBK", twoWays, {1, 2, 3, 11, 12, 21}, {}},
        {"two such stretches", twoWays + u" " + surrogateBytes, {7, 22, 23, 30}, {22, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(forms::LineBreaksOfRows(c.paragraph, c.rowStarts), c.kept);
    }
}

// In a UTF-16 page an undecodable unit, and a NUL in the Windows program, is the marks of its
// two bytes: a row end between them would leave half a unit in each line, so that the bytes
// after it read as other characters.
TEST(TiedStretches, LineBreaksOfRowsOfAUtf16PageKeepItsUnitsWhole) {
    std::u16string nuls;  // NUL units, 00 00 each
    for (int i = 0; i < 8; ++i)
        nuls.push_back(Mark(0x00));
    // A lone first half of a pair (LE: 00 D8), a NUL and another lone first half.
    const std::u16string mixed{Mark(0x00), Mark(0xD8), Mark(0x00),
                               Mark(0x00), Mark(0x00), Mark(0xD8)};
    struct Case {
        const char* name;
        std::u16string paragraph;
        std::vector<int> rowStarts;
        std::vector<int> bytePage;  // kept in a page of bytes
        std::vector<int> utf16Page;
    };
    const Case cases[] = {
        {"NULs between words",
         u"ab" + nuls + u"cd",
         {2, 3, 4, 5, 9, 10},
         {2, 3, 4, 5, 9, 10},
         {2, 4, 10}},
        {"a NUL between lone halves", u"a " + mixed + u" b", {3, 4, 5, 8, 9}, {5, 8, 9}, {8, 9}},
        {"ordinary text",
         u"今日は雨だった. Then a few words",
         {3, 9, 14, 20},
         {3, 9, 14, 20},
         {3, 9, 14, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(forms::LineBreaksOfRows(c.paragraph, c.rowStarts), c.bytePage);
        EXPECT_EQ(forms::LineBreaksOfRows(c.paragraph, c.rowStarts, true), c.utf16Page);
    }
}

}  // namespace
