#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names of a folder's immediate subfolders that a user is shown, leaving out "." and ".."
// and the hidden ones (on POSIX names beginning with "."; on Windows entries marked hidden or
// system). A link to a folder counts as one. Sorted as SortNamesForUser sorts. Throws
// IoFailure.
std::vector<std::string> VisibleSubfolders(const std::string& folder);

// Sorts names (bytes in the system's code page) in the order of the user's locale without
// regard to letter case; names that compare equal so keep their byte order.
void SortNamesForUser(std::vector<std::string>& names);

// True when the two names are the same as the system compares file names without regard to
// letter case. Never throws.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// True when path names an existing entry that is not a folder. Never throws.
bool NamesExistingFile(const std::string& path);

// True when path names an existing folder (or a link to one). Never throws.
bool NamesExistingFolder(const std::string& path);

// How the volume that holds a folder treats the letter case of names.
struct CaseFlags {
    bool casePreserved = true;  // names keep the case they were created in
    bool caseSensitive = true;  // names that differ only in case are different names

    bool operator==(const CaseFlags&) const = default;
};

// The flags of the volume that holds path; when the system cannot tell, those of an ordinary
// case-preserving, case-sensitive volume. Never throws.
CaseFlags VolumeCaseFlags(const std::string& path);

}  // namespace platform
