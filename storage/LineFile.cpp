#include "storage/LineFile.h"

#include <cstring>
#include <memory>

#include "platform/Files.h"

namespace {

constexpr char kEndOfText = 0x1A;
constexpr std::size_t kBufferSize = 64 * 1024;

// Walks a file's readable text line by line through one buffer, so that memory stays bounded
// by the longest line.
class LineReader {
  public:
    explicit LineReader(platform::InputFile& file)
        : file_(file), buffer_(std::make_unique<char[]>(kBufferSize)) {}

    // True when the next unread byte is 0x1A or there is none.
    bool AtEndOfText() {
        SkipLineFeedAfterCarriageReturn();
        return position_ == length_ && !Fill();
    }

    // The bytes up to the next CR or the end of the text; the CR and an LF after it are
    // consumed. The view stays valid until the next call.
    std::string_view NextLine() {
        SkipLineFeedAfterCarriageReturn();
        spill_.clear();
        bool spilled = false;
        while (true) {
            const char* start = buffer_.get() + position_;
            const std::size_t available = length_ - position_;
            if (const void* cr = std::memchr(start, '\r', available)) {
                const std::size_t size = static_cast<const char*>(cr) - start;
                position_ += size + 1;
                lineFeedMayFollow_ = true;
                if (!spilled)
                    return {start, size};
                spill_.append(start, size);
                return spill_;
            }
            spill_.append(start, available);
            spilled = true;
            position_ = length_;
            if (!Fill())
                return spill_;
        }
    }

  private:
    void SkipLineFeedAfterCarriageReturn() {
        if (!lineFeedMayFollow_)
            return;
        if (position_ == length_ && !Fill())
            return;
        lineFeedMayFollow_ = false;
        if (buffer_[position_] == '\n')
            ++position_;
    }

    // Refills the buffer; false at the end of the readable text.
    bool Fill() {
        if (endOfTextSeen_)
            return false;
        position_ = 0;
        length_ = file_.Read(buffer_.get(), kBufferSize);
        if (const void* end = std::memchr(buffer_.get(), kEndOfText, length_)) {
            // Nothing after the first 0x1A is ever read.
            length_ = static_cast<const char*>(end) - buffer_.get();
            endOfTextSeen_ = true;
        } else if (length_ == 0) {
            endOfTextSeen_ = true;
        }
        return length_ > 0;
    }

    platform::InputFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    bool endOfTextSeen_ = false;
    bool lineFeedMayFollow_ = false;
    std::string spill_;  // a line that runs over the end of the buffer
};

}  // namespace

bool LineFileExists(const std::string& path) {
    return platform::InputFile::CanOpen(path);
}

void ReadLines(const std::string& path, const LineConsumer& consume) {
    platform::InputFile file(path);
    LineReader reader(file);
    while (!reader.AtEndOfText())
        consume(reader.NextLine());
    file.Close();
}

std::string ReadFirstLine(const std::string& path) {
    platform::InputFile file(path);
    LineReader reader(file);
    std::string line(reader.NextLine());
    file.Close();
    return line;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    platform::Replacement file(path);
    std::string pending;
    pending.reserve(kBufferSize);
    for (const std::string& line : lines) {
        if (pending.size() + line.size() + 2 > kBufferSize && !pending.empty()) {
            file.Write(pending);
            pending.clear();
        }
        if (line.size() + 2 > kBufferSize) {
            file.Write(line);
            file.Write("\r\n");
            continue;
        }
        pending += line;
        pending += "\r\n";
    }
    file.Write(pending);
    file.Commit();
}
