/*
 * Splits, joins and compares folder paths as byte strings, without reading the disk. The PathRules
 * argument steers the work: a ':' among its separators turns on drive-letter and share handling,
 * its first separator is the one used for joining, and shiftJis makes scans step over double-byte
 * characters. Scans run from the start of the path, because a byte's role depends on the bytes
 * before it.
 */
#include "forms/FolderPaths.h"

#include <algorithm>

namespace forms {
namespace {

bool IsLeadByte(char byte, const PathRules& rules) {
    return rules.shiftJis && IsShiftJisLeadByte(static_cast<unsigned char>(byte));
}

bool HasDriveLetters(const PathRules& rules) {
    return rules.separators.find(':') != std::string_view::npos;
}

// The separators must not be empty, since front() has no defined result then.
char JoiningSeparator(const PathRules& rules) {
    return rules.separators.front();
}

// Calls visit(index) for every separator byte, passing over double-byte characters.
template <typename Visit>
void ForEachSeparator(std::string_view path, const PathRules& rules, Visit visit) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsLeadByte(path[i], rules)) {
            // The second byte of a Shift-JIS character can have the value of a backslash, so it
            // must not be tested as a separator.
            ++i;
            continue;
        }
        if (rules.separators.find(path[i]) != std::string_view::npos)
            visit(i);
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Under drive-letter rules letters compare without regard to case; a double-byte character
// compares as it is, since its second byte may look like a letter.
bool SameNames(std::string_view a, std::string_view b, const PathRules& rules) {
    if (!HasDriveLetters(rules))
        return a == b;
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A lead byte at the very end has no partner and is compared as a single byte instead.
        if (IsLeadByte(a[i], rules) && i + 1 < a.size()) {
            if (a.substr(i, 2) != b.substr(i, 2))
                return false;
            ++i;
        } else if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// Whether the path's last character is the joining separator, not a double-byte character's
// second byte that has its value.
bool EndsInSeparator(std::string_view path, const PathRules& rules) {
    return !path.empty() && path.back() == JoiningSeparator(rules) &&
           LastSeparator(path, rules) == path.size() - 1;
}

}  // namespace

std::size_t RootLength(std::string_view path, const PathRules& rules) {
    const char separator = JoiningSeparator(rules);
    if (!HasDriveLetters(rules))
        return path.starts_with(separator) ? 1 : 0;
    // "C:\Users" gives 3, while "C:Users" has no separator after the colon and gives 2.
    if (path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && path[2] == separator ? 3 : 2;
    if (path.size() >= 2 && path[0] == separator && path[1] == separator) {
        // \\server\share\ : the share is the root.
        std::size_t found = 0;
        // Starts after the opening pair and stops at the second separator found: in
        // "\\srv\pub\docs" they stand at 5 and 9, so the root is 10 long.
        for (std::size_t i = 2; i < path.size(); ++i) {
            if (IsLeadByte(path[i], rules)) {
                ++i;
                continue;
            }
            if (path[i] == separator && ++found == 2)
                return i + 1;
        }
        // With fewer than two further separators, as in "\\srv\pub", the whole path is the root.
        return path.size();
    }
    return path.starts_with(separator) ? 1 : 0;
}

std::vector<std::string> PathElements(std::string_view folder, const PathRules& rules) {
    std::vector<std::string> elements;
    if (folder.empty())
        return elements;
    const std::size_t root = RootLength(folder, rules);
    if (root > 0)
        elements.emplace_back(folder.substr(0, root));
    std::size_t start = root;
    const auto take = [&](std::size_t end) {
        // Empty names are dropped, so doubled or trailing separators add no element: "/home//me"
        // gives "/", "home", "me".
        if (end > start)
            elements.emplace_back(folder.substr(start, end - start));
        start = end + 1;
    };
    // The scan sees only the part after the root, so its indexes need root added to fit folder.
    ForEachSeparator(folder.substr(root), rules, [&](std::size_t i) {
        if (folder[root + i] == JoiningSeparator(rules))
            take(root + i);
    });
    // The last name has no separator after it, so it is taken here.
    take(folder.size());
    return elements;
}

std::size_t LastSeparator(std::string_view path, const PathRules& rules) {
    std::size_t last = std::string_view::npos;
    // Counts every separator, the colon too: under drive-letter rules "c:notes" gives 1.
    ForEachSeparator(path, rules, [&](std::size_t i) { last = i; });
    return last;
}

int SeparatorCount(std::string_view path, const PathRules& rules) {
    int count = 0;
    ForEachSeparator(path, rules, [&](std::size_t i) {
        if (path[i] == JoiningSeparator(rules))
            ++count;
    });
    return count;
}

std::string JoinName(std::string_view folder, std::string_view name, const PathRules& rules) {
    std::string path(folder);
    // Only a bare root that already ends in the separator goes without a new one: "C:\" and "x"
    // give "C:\x", and so do "C:" and "x".
    if (RootLength(folder, rules) != folder.size() || !EndsInSeparator(folder, rules))
        path += JoiningSeparator(rules);
    path += name;
    return path;
}

bool IsAtOrUnder(std::string_view path, std::string_view folder, const PathRules& rules) {
    // An empty folder contains nothing, and a path shorter than the folder cannot lie inside it.
    if (folder.empty() || path.size() < folder.size())
        return false;
    if (!SameNames(path.substr(0, folder.size()), folder, rules))
        return false;
    // A folder such as "/" ends at a name boundary already. The equal-size test also keeps the
    // index below within the path.
    if (path.size() == folder.size() || EndsInSeparator(folder, rules))
        return true;
    return path[folder.size()] == JoiningSeparator(rules);
}

std::string DriveName(std::string_view root, const PathRules& rules) {
    if (!HasDriveLetters(rules))
        return std::string(root);
    std::string name(root);
    // Only a bare drive root is shortened: "C:\" becomes "C:" here and "c:" below, while a share's
    // root passes through unchanged.
    if (name.size() == 3 && name[1] == ':' && name[2] == JoiningSeparator(rules))
        name.pop_back();
    if (name.size() == 2 && name[1] == ':')
        name[0] = LowerAscii(name[0]);
    return name;
}

}  // namespace forms
