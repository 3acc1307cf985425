/*
 * Carries lines or raw bytes between files and the caller's callbacks. Line reads put a LineReader
 * over the open file, while byte reads pass on each chunk as it comes. Both writers gather small
 * pieces in a buffer, send them to a Replacement and commit as the last step, so an exception from
 * the source or a write leaves before Commit.
 */
#include "storage/LineFile.h"

#include "platform/Files.h"
#include "storage/LineReader.h"

namespace {

constexpr std::size_t kBufferSize = LineReader::kBufferSize;

class FileSource final : public ByteSource {
  public:
    explicit FileSource(platform::InputFile& file) : file_(file) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        return file_.Read(buffer, capacity);
    }

  private:
    // Borrowed, so the file must outlive this source and the reader built on it.
    platform::InputFile& file_;
};

}  // namespace

bool LineFileExists(const std::string& path, platform::FileSystem& files) {
    return platform::InputFile::CanOpen(path, files);
}

namespace {

void ReadAllLines(platform::InputFile& file, const LineConsumer& consume) {
    FileSource source(file);
    LineReader reader(source);
    // The end is tested before each line because NextLine gives an empty line at the end too:
    // "a\r" yields just "a", and an empty file yields nothing.
    while (!reader.AtEndOfText())
        consume(reader.NextLine());
    file.Close();
}

}  // namespace

void ReadLines(const std::string& path, const LineConsumer& consume, platform::FileSystem& files) {
    platform::InputFile file(path, files);
    ReadAllLines(file, consume);
}

bool ReadLinesIfPresent(const std::string& path, const LineConsumer& consume,
                        platform::FileSystem& files) {
    // A single open both answers whether the file is there and serves the read, so it cannot
    // vanish between the two.
    platform::InputFile file(path, platform::InputFile::IfPresent{}, files);
    if (!file.Present())
        return false;
    ReadAllLines(file, consume);
    return true;
}

void ReadBytes(const std::string& path, const LineConsumer& consume, platform::FileSystem& files) {
    platform::InputFile file(path, files);
    std::string buffer(kBufferSize, '\0');
    // The view handed over is good only during the call, as the next read overwrites the buffer.
    while (const std::size_t count = file.Read(buffer.data(), buffer.size()))
        consume(std::string_view(buffer.data(), count));
    file.Close();
}

std::string ReadFirstLine(const std::string& path, platform::FileSystem& files) {
    platform::InputFile file(path, files);
    FileSource source(file);
    LineReader reader(source);
    // Copied because the view points into the reader's own memory.
    std::string line(reader.NextLine());
    file.Close();
    return line;
}

void WriteLinesFrom(const std::string& path, const LineSource& lines, platform::FileSystem& files) {
    platform::Replacement file(path, files);
    std::string pending;
    pending.reserve(kBufferSize);
    lines([&](std::string_view line) {
        // The 2 is for CR LF. With 65000 bytes pending, a 600-byte line makes 65602, over 65536,
        // so the pending bytes go out first.
        if (pending.size() + line.size() + 2 > kBufferSize && !pending.empty()) {
            file.Write(pending);
            pending.clear();
        }
        // Such a line found pending empty or just flushed, so writing it directly keeps the order.
        if (line.size() + 2 > kBufferSize) {
            file.Write(line);
            file.Write("\r\n");
            return;
        }
        pending += line;
        pending += "\r\n";
    });
    file.Write(pending);
    file.Commit();
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines,
                platform::FileSystem& files) {
    WriteLinesFrom(
        path,
        [&lines](const LineConsumer& write) {
            for (const std::string& line : lines)
                write(line);
        },
        files);
}

void WriteBytesFrom(const std::string& path, const LineSource& pieces,
                    platform::FileSystem& files) {
    platform::Replacement file(path, files);
    std::string pending;
    pieces([&](std::string_view piece) {
        // With 30000 bytes pending, a piece of 40000 forces a flush and is then written directly;
        // with 10000 pending it fits and is appended.
        if (pending.size() + piece.size() > kBufferSize && !pending.empty()) {
            file.Write(pending);
            pending.clear();
        }
        // A piece of half a buffer or more is a write of its own, not copied first.
        if (pending.empty() && piece.size() >= kBufferSize / 2) {
            file.Write(piece);
            return;
        }
        // Reserved on first need, so a source of large pieces alone never allocates the buffer.
        if (pending.empty())
            pending.reserve(kBufferSize);
        pending += piece;
    });
    file.Write(pending);
    file.Commit();
}
