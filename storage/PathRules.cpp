#include "storage/PathRules.h"

#include "platform/PathSyntax.h"

bool IsShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

namespace {

// Whether path[index] is the second byte of a double-byte character: the bytes straight
// before it that could begin a character are counted, and an odd count makes it one.
bool IsSecondByte(std::string_view path, std::size_t index, const PathRules& rules) {
    if (!rules.shiftJis)
        return false;
    std::size_t leads = 0;
    while (leads < index && IsShiftJisLeadByte(static_cast<unsigned char>(path[index - 1 - leads])))
        ++leads;
    return leads % 2 == 1;
}

bool IsSeparatorAt(std::string_view path, std::size_t index, const PathRules& rules) {
    return rules.separators.find(path[index]) != std::string_view::npos &&
           !IsSecondByte(path, index, rules);
}

}  // namespace

PathRules PathRules::Posix() {
    return {"/", false};
}

PathRules PathRules::Windows(bool shiftJis) {
    return {"\\:", shiftJis};
}

PathRules PathRules::Native() {
    const platform::PathSyntax native = platform::NativePathSyntax();
    return {native.separators, native.shiftJisSecondBytes};
}

std::string FolderPart(std::string_view path, const PathRules& rules) {
    std::size_t index = path.size();
    while (index > 0 && !IsSeparatorAt(path, index - 1, rules))
        --index;
    if (index == 0)
        return {};
    // index counts the bytes up to and including the separator. The separator goes unless it
    // stands first or right after another separator, so that a root keeps its own.
    const char folderSeparator = rules.separators.front();
    if (index > 1 && path[index - 1] == folderSeparator && !IsSeparatorAt(path, index - 2, rules))
        --index;
    return std::string(path.substr(0, index));
}

std::string JoinFolder(std::string_view folder, std::string_view name, const PathRules& rules) {
    std::string path(folder);
    // Only the joining separator itself ends a folder: "C:" gets one ("C:\tavro.ini").
    const char folderSeparator = rules.separators.front();
    if (folder.empty() || folder.back() != folderSeparator ||
        IsSecondByte(folder, folder.size() - 1, rules))
        path += folderSeparator;
    path += name;
    return path;
}
