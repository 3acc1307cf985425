#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/PageCodec.h"

namespace testsupport {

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
