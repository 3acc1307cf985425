#pragma once

#include <string>
#include <string_view>

// How a system spells paths: the POSIX rules on Linux, the Windows rules (backslash and colon,
// drive roots, Shift-JIS lead bytes) in the Windows build.
struct PathRules {
    std::string_view separators;  // bytes that separate folders; the first one joins
    bool shiftJis = false;        // a separator byte may be the second byte of a character

    static PathRules Posix();
    static PathRules Windows(bool shiftJis);
    static PathRules Native();  // this system's, with the code page of the running process
};

// Whether byte begins a double-byte character of Shift-JIS (its second byte may be a separator).
bool IsShiftJisLeadByte(unsigned char byte);

// The folder part of a full path: everything before the last separator; a root keeps its
// separator ("/" here, "C:\" under Windows rules). No separator gives the empty string.
std::string FolderPart(std::string_view path, const PathRules& rules = PathRules::Native());

// The name inside the folder: appended directly when the folder ends in the joining separator
// ("/", or the backslash under Windows rules, so that "C:" gives "C:\name"), with exactly one
// separator between otherwise; the empty folder gives the separator and the name.
std::string JoinFolder(std::string_view folder, std::string_view name,
                       const PathRules& rules = PathRules::Native());
