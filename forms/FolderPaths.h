#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/PathRules.h"

// How the folder list and the drive selector read a folder's path, under a system's path
// rules: "/home/me" has the root "/" and the names "home", "me"; "C:\Users\me" the root "C:\".
namespace forms {

// The length of the root that begins the path ("/"; "C:\"; "\\server\share\"), 0 for none.
std::size_t RootLength(std::string_view path, const PathRules& rules);

// The root with its separator, then each folder name down to the last one.
std::vector<std::string> PathElements(std::string_view folder, const PathRules& rules);

// Where the last separator stands, never inside a double-byte character; npos for none.
std::size_t LastSeparator(std::string_view path, const PathRules& rules);

// How many joining separators the path holds ("/" and "C:\" one, "/home/me" two).
int SeparatorCount(std::string_view path, const PathRules& rules);

// The name inside the folder, with no second separator after a root.
std::string JoinName(std::string_view folder, std::string_view name, const PathRules& rules);

// True when path is folder or lies inside it, whole names only: "/mnt/usb" is under "/mnt",
// "/mntx" is not. Drive letters compare without regard to case under Windows rules.
bool IsAtOrUnder(std::string_view path, std::string_view folder, const PathRules& rules);

// What the drive selector writes for a drive's root: the root itself ("/media/usb"), or the
// drive letter in lower case and its colon ("c:").
std::string DriveName(std::string_view root, const PathRules& rules);

}  // namespace forms
