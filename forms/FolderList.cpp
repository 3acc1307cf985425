#include "forms/FolderList.h"

#include <algorithm>
#include <iterator>

#include "forms/FolderPaths.h"
#include "forms/FormText.h"
#include "platform/Process.h"
#include "storage/PathRules.h"

namespace forms {
namespace {

// The root first, then one row per folder name; the last one is the current row.
std::vector<FolderRow> PathRows(const std::string& folder, const PathRules& rules) {
    std::vector<FolderRow> rows;
    for (std::string& element : PathElements(folder, rules))
        rows.push_back({std::move(element), FolderRowKind::Path});
    if (!rows.empty())
        rows.back().kind = FolderRowKind::Current;
    return rows;
}

}  // namespace

FolderList::FolderList(DriveSource drives, TextDecoder decode, PathRules rules)
    : drives_(std::move(drives)), decode_(std::move(decode)), rules_(rules) {}

void FolderList::StandAtWorkingFolder() {
    try {
        current_ = platform::WorkingFolder();
    } catch (const IoFailure&) {
        // Nothing to stand at; opening the start folder next does not need it, and
        // confirming without a folder is refused.
        current_.clear();
        currentDrive_.clear();
        return;
    }
    currentDrive_ = DriveOf(current_);
    caseFlags_ = platform::VolumeCaseFlags(current_);
    rowsBuilt_ = false;
    rows_.clear();
    ++rowsVersion_;
    // The working folder the program starts in is its drive's current folder.
    driveFolders_[currentDrive_] = current_;
}

void FolderList::OpenFolder(const std::string& text) {
    if (text.empty() || NamesCurrentFolder(text))
        return;
    std::string folder = text;
    const std::size_t separator = LastSeparator(folder, rules_);
    const std::string last = separator == std::string::npos ? folder : folder.substr(separator + 1);
    // Only a folder is opened: a file's name, or a wildcard pattern, stands for its folder.
    // Where the system allows them, "*" and "?" may be part of a folder's name.
    const bool wildcard = last.find_first_of("*?") != std::string::npos;
    if (!last.empty() && (platform::NamesExistingFile(folder) ||
                          (wildcard && !platform::NamesExistingFolder(folder)))) {
        folder = FolderPart(folder, rules_);
        if (folder.empty())
            folder = ".";
    }
    ChangeFolderTo(folder);
}

void FolderList::OpenRow(int row) {
    if (std::optional<IoFailure> failure = BuildPendingRows())
        throw *failure;
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const FolderRow& chosen = rows_[static_cast<std::size_t>(row)];
    switch (chosen.kind) {
        case FolderRowKind::Current:
            return;
        case FolderRowKind::Subfolder:
            OpenFolder(JoinName(current_, chosen.name, rules_));
            return;
        case FolderRowKind::Path: {
            std::string folder = rows_.front().name;
            for (int i = 1; i <= row; ++i)
                folder = JoinName(folder, rows_[static_cast<std::size_t>(i)].name, rules_);
            OpenFolder(folder);
            return;
        }
    }
}

void FolderList::SwitchToDrive(const std::string& root) {
    const auto kept = driveFolders_.find(root);
    OpenFolder(kept == driveFolders_.end() ? platform::DriveWorkingFolder(root) : kept->second);
}

std::optional<IoFailure> FolderList::BuildPendingRows() {
    if (rowsBuilt_ || current_.empty())
        return std::nullopt;
    std::vector<FolderRow> rows = PathRows(current_, rules_);
    std::optional<IoFailure> failure;
    try {
        std::vector<std::string> names = platform::VisibleSubfolders(current_);
        for (std::string& name : names)
            rows.push_back({std::move(name), FolderRowKind::Subfolder});
    } catch (const IoFailure& listing) {
        failure = listing;
    }
    rows_ = std::move(rows);
    rowsBuilt_ = true;
    ++rowsVersion_;
    return failure;
}

int FolderList::CurrentRow() const {
    const auto current = std::find_if(rows_.begin(), rows_.end(), [](const FolderRow& row) {
        return row.kind == FolderRowKind::Current;
    });
    return current == rows_.end() ? -1 : static_cast<int>(current - rows_.begin());
}

int FolderList::RowIndent(int row) const {
    if (rows_[static_cast<std::size_t>(row)].kind != FolderRowKind::Subfolder)
        return 4 * row + 2;
    return 4 * (SeparatorCount(current_, rules_) + 1) + 2;
}

Picture FolderList::RowPicture(int row) const {
    switch (rows_[static_cast<std::size_t>(row)].kind) {
        case FolderRowKind::Path:
            return Picture::OpenFolder;
        case FolderRowKind::Current:
            return Picture::CurrentFolder;
        case FolderRowKind::Subfolder:
            break;
    }
    return Picture::ClosedFolder;
}

std::u16string FolderList::RowText(int row) const {
    std::u16string text = decode_(rows_[static_cast<std::size_t>(row)].name);
    // A volume that neither keeps nor tells case shows its names in lower case.
    if (!caseFlags_.casePreserved && !caseFlags_.caseSensitive)
        return AsciiLower(std::move(text));
    return text;
}

void FolderList::ChangeFolderTo(const std::string& folder) {
    platform::ChangeWorkingFolder(folder);
    try {
        const std::string reported = platform::WorkingFolder();
        if (reported != current_) {
            // Read now, also while hidden (the dialog opens its start folder at start-up), so
            // that a folder that cannot be listed is refused then and nothing reads it again.
            const platform::CaseFlags caseFlags = platform::VolumeCaseFlags(reported);
            std::vector<FolderRow> rows = PathRows(reported, rules_);
            std::vector<std::string> names = platform::VisibleSubfolders(reported);
            for (std::string& name : names)
                rows.push_back({std::move(name), FolderRowKind::Subfolder});
            std::string drive = DriveOf(reported);
            current_ = reported;
            currentDrive_ = std::move(drive);
            caseFlags_ = caseFlags;
            rows_ = std::move(rows);
            rowsBuilt_ = true;
            ++rowsVersion_;
        }
    } catch (const IoFailure&) {
        // The working folder stays the list's folder. Should going back fail too, the first
        // failure is the one the user is told about.
        if (!current_.empty()) {
            try {
                platform::ChangeWorkingFolder(current_);
            } catch (const IoFailure&) {
            }
        }
        throw;
    }
    driveFolders_[currentDrive_] = current_;
}

std::string FolderList::DriveOf(const std::string& folder) const {
    std::string best;
    if (!drives_ || folder.empty())
        return best;
    for (const platform::Drive& drive : drives_()) {
        if (IsAtOrUnder(folder, drive.root, rules_) && drive.root.size() > best.size())
            best = drive.root;
    }
    return best;
}

bool FolderList::NamesCurrentFolder(const std::string& text) const {
    if (caseFlags_.caseSensitive)
        return text == current_;
    return platform::SameNameIgnoringCase(text, current_);
}

}  // namespace forms
