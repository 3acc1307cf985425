/*
 * Builds the forms' UTF-16 texts from fixed parts and the values passed in, and decodes UTF-8 by
 * hand, one code point at a time, replacing malformed input instead of failing. The functions
 * share no state, so they can be called in any order.
 */
#include "forms/FormText.h"

namespace forms {
namespace {

void AppendNumber(std::u16string& text, int number) {
    for (const char digit : std::to_string(number))
        text += static_cast<char16_t>(digit);
}

void AppendCodePoint(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += static_cast<char16_t>(c);
        return;
    }
    c -= 0x10000;
    // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
    text += static_cast<char16_t>(0xD800 + (c >> 10));
    text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace

std::u16string MainCaption(std::u16string_view shortDate) {
    std::u16string caption(kMainCaption);
    caption += shortDate;
    return caption;
}

std::u16string Greeting(const platform::LocalDateTime& now) {
    std::u16string text = u"今日は";
    AppendNumber(text, now.month);
    text += u"月";
    AppendNumber(text, now.day);
    text += u"日です。";
    return text;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string text;
    // Enough for any input: a byte yields at most one unit, and four bytes a surrogate pair.
    text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        }
        // The length is checked first, so a sequence cut off by the end is never read past it.
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 gives 0, below 0x800) and encoded surrogates.
        if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            text += u'\uFFFD';
            // Only the lead is skipped: E3 81 41 gives two U+FFFD, then keeps the A.
            ++i;
            continue;
        }
        AppendCodePoint(text, c);
        i += length;
    }
    return text;
}

std::u16string AsciiLower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return text;
}

}  // namespace forms
