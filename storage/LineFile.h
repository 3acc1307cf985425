#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/IoFailure.h"

// Text line files: bytes cut into lines at CR or CR LF. A run of 0x1A bytes at the very end of
// a file is an end-of-file mark and not text; any other 0x1A is an ordinary byte of its line.
// Lines are byte strings in the system's code page, taken as they are.
// Every operation opens its file, does its work and closes it, also when it fails. Each makes
// its file calls through files, which tests replace to make them fail.

// Called with each line as soon as it has been read; may throw to end the read.
using LineConsumer = std::function<void(std::string_view line)>;

// True when the file can be opened for reading now. Never throws.
bool LineFileExists(const std::string& path,
                    platform::FileSystem& files = platform::DefaultFileSystem());

// Hands every line to consume, in file order, and returns true; false only when nothing of
// that name is there. A file that is there but cannot be read is thrown as IoFailure.
bool ReadLinesIfPresent(const std::string& path, const LineConsumer& consume,
                        platform::FileSystem& files = platform::DefaultFileSystem());

// Hands every line to consume, in file order. Throws IoFailure.
void ReadLines(const std::string& path, const LineConsumer& consume,
               platform::FileSystem& files = platform::DefaultFileSystem());

// Hands the file's bytes to consume in pieces, as they are, in file order: for readers that
// cut lines by rules of their own (a UTF-16 text). Throws IoFailure.
void ReadBytes(const std::string& path, const LineConsumer& consume,
               platform::FileSystem& files = platform::DefaultFileSystem());

// The first line; the empty line for an empty text. Reads no further. Throws IoFailure.
std::string ReadFirstLine(const std::string& path,
                          platform::FileSystem& files = platform::DefaultFileSystem());

// Replaces the file with the lines, each followed by CR LF, atomically: on any failure the
// old file stays whole. Throws IoFailure.
void WriteLines(const std::string& path, const std::vector<std::string>& lines,
                platform::FileSystem& files = platform::DefaultFileSystem());

// The same for lines that a source hands over one at a time, so that a long page need not be
// held as a list of lines first. What the source throws ends the write; the old file stays.
using LineSource = std::function<void(const LineConsumer& write)>;
void WriteLinesFrom(const std::string& path, const LineSource& lines,
                    platform::FileSystem& files = platform::DefaultFileSystem());

// Replaces the file with the bytes a source hands over in pieces, as they are (line ends
// included), atomically, as WriteLinesFrom does.
void WriteBytesFrom(const std::string& path, const LineSource& pieces,
                    platform::FileSystem& files = platform::DefaultFileSystem());
