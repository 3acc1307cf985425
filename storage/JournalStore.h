#pragma once

#include <string>
#include <vector>

#include "storage/LineFile.h"

// Where the journal lives: the settings file "tavro.ini" beside the executable names the
// journal folder; the folder holds one day file "yymmdd.txt" per day. Nothing is cached: every
// call reads or writes the disk again.

inline constexpr const char* kSettingsFileName = "tavro.ini";

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The folder of the running executable.
std::string ProgramFolder();

// JoinFolder(programFolder, "tavro.ini").
std::string SettingsFilePath(const std::string& programFolder);

// The settings file's last line (the empty string for a file without lines). Only when nothing
// of that name is there is it created holding programFolder, which is returned; a file that is
// there but cannot be read (a folder, no permission, any other failure) is thrown and nothing
// is written. Rewrites in place that a crash cut short are finished first.
std::string ReadJournalFolder(const std::string& settingsPath, const std::string& programFolder,
                              platform::FileSystem& files = platform::DefaultFileSystem());

// The settings file's first line, or programFolder when the file cannot be opened for
// reading. Never creates the file.
std::string ReadStartFolder(const std::string& settingsPath, const std::string& programFolder);

// Makes the settings file hold folder as its one line. A folder holding a CR, which the line
// cannot carry (it would read back as another folder), is refused as an invalid name (code 123)
// before the file is touched.
void WriteJournalFolder(const std::string& settingsPath, const std::string& folder);

// Six digits yymmdd.
std::string MakeDayStamp(const CalendarDate& date);

// JoinFolder(folder, stamp + ".txt").
std::string DayFilePath(const std::string& folder, const std::string& stamp);

// False, handing over nothing, when the day file cannot be opened for reading; otherwise
// hands every line to consume and returns true.
bool LoadDayFile(const std::string& path, const LineConsumer& consume);

// The same with the file's bytes as they are, in pieces.
bool LoadDayFileBytes(const std::string& path, const LineConsumer& consume);

// Replaces the day file with the page's lines.
void SaveDayFile(const std::string& path, const std::vector<std::string>& lines);
// The same with the bytes that pieces hands over, as they are, line ends included.
void SaveDayFileBytesFrom(const std::string& path, const LineSource& pieces);
