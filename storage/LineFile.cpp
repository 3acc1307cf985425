#include "storage/LineFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Files.h"

namespace {

constexpr char kEndOfText = 0x1A;
constexpr std::size_t kBufferSize = 64 * 1024;

struct FreeDeleter {
    void operator()(char* bytes) const { std::free(bytes); }
};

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
        const char* start = buffer_.get() + position_;
        const std::size_t available = length_ - position_;
        if (const void* cr = std::memchr(start, '\r', available)) {
            const std::size_t size = static_cast<const char*>(cr) - start;
            position_ += size + 1;
            lineFeedMayFollow_ = true;
            return {start, size};
        }
        return LongLine(start, available);
    }

  private:
    // A line that runs past the buffer is gathered in a spill of its own; the file is read
    // straight into it, and the bytes after its CR go back to the buffer.
    std::string_view LongLine(const char* start, std::size_t available) {
        spillSize_ = 0;
        ReserveSpill(available + kBufferSize);
        if (available > 0)
            std::memcpy(spill_.get(), start, available);
        spillSize_ = available;
        position_ = length_ = 0;
        while (!endOfTextSeen_) {
            ReserveSpill(spillSize_ + kBufferSize);
            char* chunk = spill_.get() + spillSize_;
            std::size_t count = file_.Read(chunk, kBufferSize);
            if (count == 0)
                endOfTextSeen_ = true;
            if (const void* end = std::memchr(chunk, kEndOfText, count)) {
                count = static_cast<const char*>(end) - chunk;
                endOfTextSeen_ = true;
            }
            if (const void* cr = std::memchr(chunk, '\r', count)) {
                const std::size_t size = static_cast<const char*>(cr) - chunk;
                length_ = count - size - 1;
                std::memcpy(buffer_.get(), chunk + size + 1, length_);
                spillSize_ += size;
                lineFeedMayFollow_ = true;
                break;
            }
            spillSize_ += count;
        }
        return {spill_.get(), spillSize_};
    }

    // realloc lets a large spill grow in place (mremap) instead of copying and faulting in
    // fresh pages at every doubling.
    void ReserveSpill(std::size_t size) {
        if (size <= spillCapacity_)
            return;
        const std::size_t capacity = std::max(size, spillCapacity_ * 2);
        void* larger = std::realloc(spill_.get(), capacity);
        if (larger == nullptr)
            throw std::bad_alloc();
        (void)spill_.release();
        spill_.reset(static_cast<char*>(larger));
        spillCapacity_ = capacity;
    }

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
    std::unique_ptr<char, FreeDeleter> spill_;  // a line that runs over the end of the buffer
    std::size_t spillSize_ = 0;
    std::size_t spillCapacity_ = 0;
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
