/*
 * Checks code page names and the conversion of single characters between bytes and UTF-32. The
 * name test covers the system's own code page, the spellings taken for UTF-8, and which names open
 * a converter. The two table tests open a converter by number for each row, then try ToChar or
 * FromChar on one character. Both use the same numbers: 932 and 20932 for Japanese, 65001 for
 * UTF-8, 1200 and 1201 for UTF-16.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/CodePage.h"

using platform::CodePageConverter;
using Reading = CodePageConverter::Reading;

namespace {

TEST(WindowsCodePageTest, TheSystemsCodePageIsNamedAsWindowsNamesIt) {
    // The tests run on a Japanese system (LC_ALL=ja_JP.UTF-8 under wine).
    EXPECT_EQ(platform::CodePageName(), "CP932");
    EXPECT_FALSE(platform::IsUtf8CodePage("CP932"));
    for (const char* name : {"UTF-8", "utf8", "CP65001", "65001", ""})
        EXPECT_TRUE(platform::IsUtf8CodePage(name)) << name;
    // A Windows number is accepted bare or after "CP" in either letter case, beside names such as
    // EUC-JP. Further down, a prefix with no number, a number with a stray letter and an unknown
    // number must give null.
    for (const char* name : {"CP932", "932", "cp932", "EUC-JP", "UTF-8", "UTF-16LE", "UTF-16BE",
                             "GBK", "BIG5", "EUC-KR"})
        EXPECT_NE(platform::OpenNamedCodePage(name), nullptr) << name;
    // POSIX's SHIFT_JIS has 5C as the yen sign; no Windows code page is that.
    for (const char* name : {"SHIFT_JIS", "CP", "CP9x", "no such", "99999"})
        EXPECT_EQ(platform::OpenNamedCodePage(name), nullptr) << name;
}

TEST(WindowsCodePageTest, ReadsOneCharacterAtATime) {
    // Incomplete means the bytes could still become a character if more followed; Invalid means no
    // further byte can help. In code page 1200, 𠮟 (U+20B9F) is the pair D842 DF9F, stored as 42 D8
    // 9F DF: the first half alone is Incomplete, the second alone Invalid.
    const struct {
        unsigned codePage;
        std::string bytes;
        Reading reading;
        char32_t c;
    } cases[] = {
        {932, "\x95\x5c", Reading::Char, U'表'},
        {932, "\xb1", Reading::Char, U'ｱ'},
        {932, "\x95", Reading::Incomplete, 0},
        {932, "\x81\x20", Reading::Invalid, 0},
        {932, "\x87\x40", Reading::Char, U'①'},
        {932, "ab", Reading::Invalid, 0},  // two characters are not one
        {20932, "\xc9\xbd", Reading::Char, U'表'},
        {20932, "\x8e\xb1", Reading::Char, U'ｱ'},
        {20932, "\x8f\xb0\xa1", Reading::Char, U'丂'},  // JIS X 0212, three bytes
        {20932, "\x8f", Reading::Incomplete, 0},
        {20932, "\x8f\xb0", Reading::Incomplete, 0},
        {20932, "\xc9", Reading::Incomplete, 0},
        {20932, "\xb0\x21", Reading::Invalid, 0},  // no EUC-JP, whatever the table holds
        {65001, "\xe8\xa1\xa8", Reading::Char, U'表'},
        {65001, "\xe8\xa1", Reading::Incomplete, 0},
        {65001, "\xf0\xa0\xae\x9f", Reading::Char, U'𠮟'},
        {65001, "\xe8\x41", Reading::Invalid, 0},
        {65001, "\xed\xa0\x80", Reading::Invalid, 0},  // a surrogate's bytes
        {1200, "\x68\x88", Reading::Char, U'表'},
        {1201, "\x88\x68", Reading::Char, U'表'},
        {1200, "\x42\xd8\x9f\xdf", Reading::Char, U'𠮟'},
        {1200, "\x42\xd8", Reading::Incomplete, 0},
        {1200, "\x68", Reading::Incomplete, 0},
        {1200, "\x9f\xdf", Reading::Invalid, 0},  // a low surrogate alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.bytes);
        const std::unique_ptr<CodePageConverter> converter = platform::OpenCodePage(c.codePage);
        ASSERT_NE(converter, nullptr);
        char32_t read = 0;
        EXPECT_EQ(converter->ToChar(c.bytes, read), c.reading);
        // The character is compared for a complete reading alone; the zeros in the other rows are
        // fillers.
        if (c.reading == Reading::Char) {
            EXPECT_EQ(read, c.c);
        }
    }
}

TEST(WindowsCodePageTest, WritesOnlyBytesThatReadBackAsTheCharacter) {
    // A character is refused when the code page has no exact form for it, since a best-fit
    // substitute would read back as something else. D800 is refused even in UTF-8 because a lone
    // surrogate is not a character.
    const struct {
        unsigned codePage;
        char32_t c;
        bool written;
        std::string bytes;
    } cases[] = {
        {932, U'表', true, "\x95\x5c"},
        {932, U'ｱ', true, "\xb1"},
        {932, U'é', false, ""},   // no look-alike "e"
        {932, U'¥', false, ""},   // nor 5C for the yen sign
        {932, U'𠮟', false, ""},  // not in the code page at all
        {20932, U'表', true, "\xc9\xbd"},
        {20932, U'丂', true, "\x8f\xb0\xa1"},
        {65001, U'𠮟', true, "\xf0\xa0\xae\x9f"},
        {65001, 0xd800, false, ""},
        {1200, U'𠮟', true, "\x42\xd8\x9f\xdf"},
        {1201, U'表', true, "\x88\x68"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " U+" + std::to_string(c.c));
        const std::unique_ptr<CodePageConverter> converter = platform::OpenCodePage(c.codePage);
        ASSERT_NE(converter, nullptr);
        // Starting from other text shows that a successful write replaces the string's content and
        // does not append to it.
        std::string bytes = "unchanged";
        EXPECT_EQ(converter->FromChar(c.c, bytes), c.written);
        if (c.written) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
