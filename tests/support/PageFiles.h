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

}  // namespace testsupport
