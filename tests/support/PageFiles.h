#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/PageCodec.h"

namespace testsupport {

// The encodings a day file may be in. The order stays: the fuzzer's seeds pick one by its place.
inline std::array<PageCodec*, 5> DayFileCodecs() {
    return {&PageCodec::Utf8(), &PageCodec::ShiftJis(), &PageCodec::EucJp(),
            &PageCodec::Utf16(false), &PageCodec::Utf16(true)};
}

// The one of them whose codec has this name ("UTF-8", "CP932", "EUC-JP", "UTF-16LE",
// "UTF-16BE"); a name that is none of them is a fault of the caller's table.
inline PageCodec& DayFileCodec(std::string_view name) {
    for (PageCodec* codec : DayFileCodecs())
        if (codec->Name() == name)
            return *codec;
    throw std::invalid_argument("no day file is in an encoding named " + std::string(name));
}

// The bytes a Save of these rows writes to the page's file.
inline std::string Save(const DayPage& page, const std::vector<std::u16string>& rows) {
    std::string file;
    page.Write(
        [&](const DayPage::RowSink& row) {
            for (const std::u16string& text : rows)
                row(text);
        },
        [&](std::string_view bytes) { file += bytes; });
    return file;
}

// Text to UTF-8 by its definition, one unit at a time: a pair of surrogates is one character,
// a mark gives its byte, a lone surrogate a "?", the rest its UTF-8.
inline std::string ModelUtf8Encode(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsMark(char16_t(c))) {
            bytes += char(c - kMarkBase);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            bytes += '?';
            continue;
        }
        if (c < 0x80) {
            bytes += char(c);
        } else if (c < 0x800) {
            bytes += char(0xC0 | (c >> 6));
            bytes += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += char(0xE0 | (c >> 12));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
        } else {
            bytes += char(0xF0 | (c >> 18));
            bytes += char(0x80 | ((c >> 12) & 0x3F));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// The lines the page shows for a file of these bytes.
inline std::vector<std::u16string> Lines(DayPage& page, std::string_view file) {
    std::vector<std::u16string> lines;
    page.Read(file, [&](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

// A line in each of some code pages (one the system cannot know), as the bytes around one
// byte inserted in its middle.
struct Surroundings {
    const char* codePage;
    std::string before, after;
};

inline const Surroundings kSurroundings[] = {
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

}  // namespace testsupport
