#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Folders.h"

namespace platform {

// The flags of a file system type as statfs reports it (f_type). Every volume Linux mounts
// shows names in the case the kernel gives them, so only whether case tells names apart
// varies.
CaseFlags CaseFlagsOfFileSystemType(long type);

// Sorts names as SortNamesForUser does, for the locale of that name ("ja_JP", "de_DE.UTF-8";
// "C", "POSIX" and the empty name order by case-folded text).
void SortNamesForLocale(std::vector<std::string>& names, std::string_view locale);

// The user's locale for the category, named as POSIX's setlocale(category, "") finds it:
// LC_ALL, then the category's own variable, then LANG; "C" when none is set.
std::string UserLocaleName(const char* category);

}  // namespace platform
