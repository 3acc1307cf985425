#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The line rules written out plainly, to check the reader against: the text is every byte but
// a final run of 0x1A; a line ends at CR, and an LF right after the CR belongs to it; a last
// line without terminator counts, an empty rest does not.
inline std::vector<std::string> ModelLines(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\x1A')
        bytes.remove_suffix(1);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            line += bytes[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// What writing these lines puts in the file: each line, ended by CR LF.
inline std::string ModelWritten(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

}  // namespace testsupport
