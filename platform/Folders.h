#pragma once

#include <string>
#include <vector>

namespace platform {

// The names of a folder's subfolders, in no particular order, leaving out "." and ".." and
// the hidden ones (names beginning with "."). A symbolic link to a folder counts as one.
// Throws IoFailure.
std::vector<std::string> VisibleSubfolders(const std::string& folder);

// True when path names an existing entry that is not a folder. Never throws.
bool NamesExistingFile(const std::string& path);

// True when path names an existing folder (or a link to one). Never throws.
bool NamesExistingFolder(const std::string& path);

// How a volume treats the letter case of names. Every volume Linux mounts shows names in the
// case the kernel gives them, so only whether case tells names apart is kept.
struct CaseFlags {
    bool caseSensitive = true;
};

// The flags of a file system type as statfs reports it (f_type).
CaseFlags CaseFlagsOfFileSystemType(long type);

// The flags of the volume that holds path; when the system cannot tell, those of an ordinary
// case-sensitive volume. Never throws.
CaseFlags VolumeCaseFlags(const std::string& path);

}  // namespace platform
