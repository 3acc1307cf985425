#pragma once

#include <string>
#include <vector>

#include "toolkit/TDirectoryListBox.h"

// The folder list's rows by name, for tests of the list and of the dialog that holds it.
inline int RowNamed(const TDirectoryListBox& list, const std::string& name) {
    const auto& rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

inline std::vector<std::string> Names(const TDirectoryListBox& list) {
    std::vector<std::string> names;
    for (const FolderRow& row : list.Rows())
        names.push_back(row.name);
    return names;
}
