#include "storage/JournalStore.h"

#include <cstdio>

#include "platform/IoFailure.h"
#include "platform/Process.h"
#include "storage/PathRules.h"

namespace {

// The Windows number for an invalid name, shown through the generic text.
constexpr int kInvalidNameCode = 123;

}  // namespace

std::string ProgramFolder() {
    return FolderPart(platform::ExecutablePath());
}

std::string SettingsFilePath(const std::string& programFolder) {
    return JoinFolder(programFolder, kSettingsFileName);
}

std::string ReadJournalFolder(const std::string& settingsPath, const std::string& programFolder,
                              platform::FileSystem& files) {
    // At start-up and before every save: a rewrite in place that a crash cut short is finished
    // before anything is read.
    platform::ReplayRewrites(files);
    // Only a file that is not there is made: rewriting one that cannot be read now would lose
    // the user's folder.
    // A file edited by hand may hold several lines: the last one wins.
    std::string folder;
    if (ReadLinesIfPresent(
            settingsPath, [&](std::string_view line) { folder.assign(line); }, files))
        return folder;
    WriteLines(settingsPath, {programFolder}, files);
    return programFolder;
}

std::string ReadStartFolder(const std::string& settingsPath, const std::string& programFolder) {
    if (LineFileExists(settingsPath))
        return ReadFirstLine(settingsPath);
    return programFolder;
}

void WriteJournalFolder(const std::string& settingsPath, const std::string& folder) {
    // A CR would end the line early and the folder read back would be another. (A 0x1A is
    // always followed by the line's CR LF here, so it is never taken for the end-of-file mark.)
    if (folder.find('\r') != std::string::npos)
        throw IoFailure(kInvalidNameCode);
    WriteLines(settingsPath, {folder});
}

std::string MakeDayStamp(const CalendarDate& date) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", ((date.year % 100) + 100) % 100, date.month,
                  date.day);
    return stamp;
}

std::string DayFilePath(const std::string& folder, const std::string& stamp) {
    return JoinFolder(folder, stamp + ".txt");
}

bool LoadDayFile(const std::string& path, const LineConsumer& consume) {
    if (!LineFileExists(path))
        return false;
    ReadLines(path, consume);
    return true;
}

bool LoadDayFileBytes(const std::string& path, const LineConsumer& consume) {
    if (!LineFileExists(path))
        return false;
    ReadBytes(path, consume);
    return true;
}

void SaveDayFile(const std::string& path, const std::vector<std::string>& lines) {
    WriteLines(path, lines);
}

void SaveDayFileBytesFrom(const std::string& path, const LineSource& pieces) {
    WriteBytesFrom(path, pieces);
}
