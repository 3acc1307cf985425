#include "storage/LineReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr char kEndOfFileMark = 0x1A;

}  // namespace

std::size_t LineReader::ReadableText::Read(char* buffer, std::size_t capacity) {
    for (;;) {
        if (released_ > 0) {
            const std::size_t count = std::min(released_, capacity);
            std::memset(buffer, kEndOfFileMark, count);
            released_ -= count;
            return count;
        }
        if (stashPosition_ < stash_.size()) {
            const std::size_t count = std::min(stash_.size() - stashPosition_, capacity);
            std::memcpy(buffer, stash_.data() + stashPosition_, count);
            stashPosition_ += count;
            return count;
        }
        const std::size_t count = source_.Read(buffer, capacity);
        if (count == 0) {
            held_ = 0;  // the run ran to the end: the mark, not text
            return 0;
        }
        std::size_t text = count;
        while (text > 0 && buffer[text - 1] == kEndOfFileMark)
            --text;
        if (text == 0) {
            held_ += count;
            continue;
        }
        if (held_ > 0) {
            // Text follows the held run, so the run is text and goes first.
            released_ = held_;
            stash_.assign(buffer, text);
            stashPosition_ = 0;
            held_ = count - text;
            continue;
        }
        held_ = count - text;
        return text;
    }
}

void LineReader::FreeDeleter::operator()(char* bytes) const {
    std::free(bytes);
}

LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : text_(source),
      bufferSize_(std::max<std::size_t>(bufferSize, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize_)) {}

LineReader::~LineReader() = default;

bool LineReader::AtEndOfText() {
    SkipLineFeedAfterCarriageReturn();
    return position_ == length_ && !Fill();
}

std::string_view LineReader::NextLine() {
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

// A line that runs past the buffer is gathered in a spill of its own; the text is read
// straight into it, and the bytes after its CR go back to the buffer.
std::string_view LineReader::LongLine(const char* start, std::size_t available) {
    spillSize_ = 0;
    ReserveSpill(available + bufferSize_);
    if (available > 0)
        std::memcpy(spill_.get(), start, available);
    spillSize_ = available;
    position_ = length_ = 0;
    while (!endOfTextSeen_) {
        ReserveSpill(spillSize_ + bufferSize_);
        char* chunk = spill_.get() + spillSize_;
        const std::size_t count = text_.Read(chunk, bufferSize_);
        if (count == 0)
            endOfTextSeen_ = true;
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

// realloc lets a large spill grow in place (mremap) instead of copying and faulting in fresh
// pages at every doubling.
void LineReader::ReserveSpill(std::size_t size) {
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

void LineReader::SkipLineFeedAfterCarriageReturn() {
    if (!lineFeedMayFollow_)
        return;
    if (position_ == length_ && !Fill())
        return;
    lineFeedMayFollow_ = false;
    if (buffer_[position_] == '\n')
        ++position_;
}

// Refills the buffer; false at the end of the readable text.
bool LineReader::Fill() {
    if (endOfTextSeen_)
        return false;
    position_ = 0;
    length_ = text_.Read(buffer_.get(), bufferSize_);
    if (length_ == 0)
        endOfTextSeen_ = true;
    return length_ > 0;
}
