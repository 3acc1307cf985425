// Memo1's word-break procedure against the rule it applies: Uniscribe's break chances over the
// whole paragraph, less those inside forms::TiedStretches, looked up for every position.

#include <usp10.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Memo.h"
#include "forms/TiedStretches.h"

namespace {

// Marks as the page codec shows them: U+DC00 + byte.
std::wstring Marks(std::string_view bytes) {
    std::wstring text;
    for (unsigned char byte : bytes)
        text += static_cast<wchar_t>(0xDC00 + byte);
    return text;
}

// Where a row that starts at rowStart may end by the rule, over the whole text at once: Unicode
// line breaking's chances outside the stretches of undecodable text, where a stretch begins after
// the row's start, and inside a stretch that began at or before it where a character surely
// ends (forms/TiedStretches.h).
std::vector<bool> Chances(const std::wstring& text, int rowStart = 0) {
    const int length = static_cast<int>(text.size());
    std::vector<SCRIPT_LOGATTR> attributes(text.size());
    SCRIPT_ANALYSIS analysis{};
    EXPECT_EQ(::ScriptBreak(text.data(), length, &analysis, attributes.data()), S_OK);
    const forms::TiedStretches tied(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
    std::vector<bool> chances(text.size() + 1, false);
    for (int p = rowStart + 1; p < length; ++p) {
        const bool pair = text[p - 1] >= 0xD800 && text[p - 1] <= 0xDBFF && text[p] >= 0xDC00 &&
                          text[p] <= 0xDFFF;
        bool begins = false;
        for (const auto& stretch : tied.All())
            begins = begins || stretch.first == p;
        if (pair) {
            chances[p] = false;
        } else if (const auto* stretch = tied.Around(p)) {
            const std::span<const int> ends = tied.EndsInside(*stretch);
            chances[p] =
                stretch->first <= rowStart && std::find(ends.begin(), ends.end(), p) != ends.end();
        } else {
            chances[p] = begins || attributes[p].fSoftBreak;
        }
    }
    return chances;
}

int Call(std::wstring& text, int index, int code) {
    return TiedWordBreak(text.data(), index, static_cast<int>(text.size()), code);
}

struct Paragraph {
    const char* name;
    std::wstring text;
};

std::vector<Paragraph> Paragraphs() {
    std::wstring gbk;     // 今天早上下雨, 我走到车站 in GBK, read as marks
    std::wstring digits;  // GB18030's four-byte characters: digits as second and fourth bytes
    std::wstring mixed;   // marks beside characters their bytes happen to spell in UTF-8
    std::wstring longText;
    for (int i = 0; i < 4; ++i) {
        gbk += Marks("\xBD\xF1\xCC\xEC\xD4\xE7\xC9\xCF\xCF\xC2\xD3\xEA") + L", " +
               Marks("\xCE\xD2\xD7\xDF\xB5\xBD\xB3\xB5\xD5\xBE") + L". ";
        digits += Marks("\x81") + L"0" + Marks("\x81") + L"1" + Marks("\x81") + L"0" +
                  Marks("\x81") + L"2 x9 ";
        mixed += Marks("\xE9\xAC") + L"\u9BEF" + Marks("\xA4\xAC") + L"\u3922" + Marks("\xAC") +
                 L"今日は晴れ。" + Marks("\xA4") + L"abc 12 " +
                 // tied to a mark only after them
                 L"雨のち晴れ、風" + Marks("\xA4") + L" ";
    }
    for (int i = 0; i < 300; ++i)
        longText += i % 3 == 0 ? L"日記を書く。Tavro 98 " : Marks("\xA4\xA4\xA4\xCF") + L" ";
    // EUC-JP prose with no ASCII, as marks: one stretch from the paragraph's start, wider than
    // any row, broken only where every reading of its bytes ends a character.
    std::wstring wide;
    for (int i = 0; i < 40; ++i)
        wide += Marks("\xBA\xA3\xC6\xFC\xA4\xCF\xB1\xAB\xA4\xC7\xA4\xB9\xA1\xA3");
    wide += L" end " + Marks("\xA4\xA2\xA4\xA4\xA4\xA6") + L"x" + Marks(std::string(300, '\xA4'));
    return {
        {"ordinary Japanese",
         L"今日は朝から雨が降っていたので、駅まで歩いた。Windows 98 の"
         L"「メモ帳」ﾃﾞ ｶﾀｶﾅ も、ちょっと…… ＡＢＣ　全角 😀 end"},
        {"GBK as marks", gbk},
        {"GB18030's digits", digits},
        {"marks and decoded characters", mixed},
        {"a long paragraph", longText},
        {"a stretch wider than a row", wide},
    };
}

TEST(TiedWordBreakTest, LeftAndRightFindTheRulesChancesFromAnyPosition) {
    for (Paragraph& paragraph : Paragraphs()) {
        std::wstring& text = paragraph.text;
        const std::vector<bool> chances = Chances(text);
        const int length = static_cast<int>(text.size());
        int before = 0;
        for (int index = 0; index <= length; ++index) {
            if (index > 0 && chances[index - 1])
                before = index - 1;
            ASSERT_EQ(Call(text, index, WB_LEFT), before)
                << paragraph.name << ", WB_LEFT at " << index;
        }
        int from = length;
        for (int index = length; index >= 0; --index) {
            if (index < length && chances[index])
                from = index;
            ASSERT_EQ(Call(text, index, WB_RIGHT), index == length ? length : from)
                << paragraph.name << ", WB_RIGHT at " << index;
        }
    }
}

// The control hands the procedure the paragraph from the row's start: a row that starts at a
// chance outside any stretch sees the chances of the rule for a row that starts there.
TEST(TiedWordBreakTest, TheTextFromARowsStartHasTheSameChances) {
    for (Paragraph& paragraph : Paragraphs()) {
        const std::vector<bool> first = Chances(paragraph.text);
        const forms::TiedStretches tied(std::u16string_view(
            reinterpret_cast<const char16_t*>(paragraph.text.data()), paragraph.text.size()));
        const int length = static_cast<int>(paragraph.text.size());
        int rows = 0;
        for (int start = 1; start < length && rows < 12; ++start) {
            if (!first[start] || tied.Around(start) != nullptr)
                continue;
            ++rows;
            const std::vector<bool> chances = Chances(paragraph.text, start);
            std::wstring rest = paragraph.text.substr(static_cast<size_t>(start));
            int before = 0;
            for (int index = 1; index <= length - start && index < 300; ++index) {
                if (index > 1 && chances[start + index - 1])
                    before = index - 1;
                ASSERT_EQ(Call(rest, index, WB_LEFT), before)
                    << paragraph.name << ", a row from " << start << ", WB_LEFT at " << index;
            }
        }
    }
}

// A paragraph longer than the procedure reads on for a stretch's end (4096 units): ordinary
// text keeps the rule's chances; in a stretch cut short every chance found is one of the
// rule's over the whole paragraph, and one is found near each position all the same.
TEST(TiedWordBreakTest, ParagraphsLongerThanItReadsKeepOnlyTheRulesChances) {
    std::wstring japanese;  // no ASCII at all
    std::wstring euc;       // EUC-JP prose as marks: one stretch from the start
    // GBK that EUC does not read, and FF at the end, which no reading does: the whole stretch
    // is broken only where all three end a character (every 4 units; Shift-JIS and GBK alone
    // end them every 2).
    std::wstring gbk;
    while (japanese.size() < 6000)
        japanese += L"今日は朝から雨が降っていたので、駅まで歩いた。「メモ帳」ﾃﾞ＿";
    while (euc.size() < 6000)
        euc += Marks("\xBA\xA3\xC6\xFC\xA4\xCF\xB1\xAB\xA4\xC7\xA4\xB9\xA1\xA3");
    while (gbk.size() < 6000)
        gbk += Marks("\x81\xB5\xC4\xD6");
    gbk += Marks("\xFF");
    const struct {
        const char* name;
        std::wstring text;
        bool same;  // the rule's chances exactly; else some of them, one within reach
    } cases[] = {
        {"ordinary Japanese", japanese, true},
        {"EUC-JP as marks", euc, false},
        {"GBK as marks, no reading", gbk, false},
    };
    for (auto c : cases) {
        std::wstring& text = c.text;
        const std::vector<bool> chances = Chances(text);
        const int length = static_cast<int>(text.size());
        int before = 0;
        for (int index = 1; index <= length; ++index) {
            if (chances[index - 1])
                before = index - 1;
            if (index % 5 != 0)
                continue;
            const int left = Call(text, index, WB_LEFT);
            const int right = Call(text, index, WB_RIGHT);
            if (c.same) {
                int from = index;
                while (from < length && !chances[from])
                    ++from;
                ASSERT_EQ(left, before) << c.name << ", WB_LEFT at " << index;
                ASSERT_EQ(right, from) << c.name << ", WB_RIGHT at " << index;
                continue;
            }
            ASSERT_TRUE(left == 0 || (left < index && chances[left]))
                << c.name << ", WB_LEFT at " << index << " gives " << left;
            ASSERT_TRUE(right == length || (right >= index && chances[right]))
                << c.name << ", WB_RIGHT at " << index << " gives " << right;
            if (index > 64) {
                ASSERT_GT(left, index - 64) << c.name << ", WB_LEFT at " << index;
            }
        }
    }
}

TEST(TiedWordBreakTest, DelimitersAreWhiteSpaceARowMayEndBesideOnly) {
    std::wstring text = L"ab cd" + Marks("\xA4") + L"\u3000" + Marks("\xA4") + L"今\u3000日";
    const struct {
        int index;
        BOOL delimiter;
    } cases[] = {
        {2, TRUE},    // a space
        {1, FALSE},   // a letter
        {5, FALSE},   // a mark
        {6, FALSE},   // an ideographic space between two marks (perhaps their bytes)
        {11, FALSE},  // past the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(text, c.index, WB_ISDELIMITER), c.delimiter) << "at " << c.index;
}

TEST(TiedWordBreakTest, NoChanceLeavesTheBreakToTheControl) {
    // A stretch wider than any row: no chance in it, nor within reach before a position far
    // into it (the control then breaks the row where it is full).
    std::wstring stretch = L"ab " + Marks(std::string(20000, '\xA4'));
    EXPECT_EQ(Call(stretch, 200, WB_LEFT), 3);
    EXPECT_EQ(Call(stretch, 19000, WB_LEFT), 0);
    EXPECT_EQ(Call(stretch, 200, WB_RIGHT), static_cast<int>(stretch.size()));
    std::wstring empty;
    EXPECT_EQ(TiedWordBreak(empty.data(), 0, 0, WB_LEFT), 0);
    std::wstring word = L"abc def";
    EXPECT_EQ(Call(word, 99, WB_LEFT), 4);  // a position past the end counts as the end
    EXPECT_EQ(Call(word, -5, WB_RIGHT), 4);
}

// The control asks from each row's start with the rest of the paragraph: a paragraph of prose
// with no marks near the row is read no further than the row and a little around it (else
// wrapping a long paragraph would take time that grows with its square). The text past that
// cannot be read here.
TEST(TiedWordBreakTest, ReadsOnlyNearTheRowWhereNoMarkIsNear) {
    constexpr SIZE_T kReadable = 64 * 1024;
    auto* block = static_cast<wchar_t*>(
        ::VirtualAlloc(nullptr, 2 * kReadable, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    const int count = static_cast<int>(2 * kReadable / sizeof(wchar_t));
    const std::wstring prose = L"今日は朝から雨が降っていたので、駅まで歩いて行きました。";
    for (int i = 0; i < count; ++i)
        block[i] = prose[static_cast<size_t>(i) % prose.size()];
    DWORD was = 0;
    ASSERT_TRUE(::VirtualProtect(reinterpret_cast<char*>(block) + kReadable, kReadable,
                                 PAGE_NOACCESS, &was));
    for (const int code : {WB_LEFT, WB_RIGHT, WB_ISDELIMITER}) {
        const int found = TiedWordBreak(block, 40, count, code);
        EXPECT_TRUE(code == WB_ISDELIMITER ? found == FALSE : found > 0 && found < 100)
            << "code " << code << ": " << found;
    }
    ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
