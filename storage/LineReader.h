#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The reading rules of text line files, over any source of bytes.
//
// The readable text is every byte of the source except a run of 0x1A bytes at its very end, the
// end-of-file mark that old editors wrote; a 0x1A followed by any other byte is an ordinary
// byte of its line. Lines are cut at CR; an LF right after a CR belongs to that terminator.

// Where the bytes come from: a file, or in tests a source that hands them over in pieces.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to capacity bytes; 0 only at the end. May throw.
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// Walks the readable text line by line through one buffer, so that memory stays bounded by
// the longest line: a run of 0x1A bytes is counted, not kept, until the next byte decides it.
class LineReader {
  public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    explicit LineReader(ByteSource& source, std::size_t bufferSize = kBufferSize);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no byte of the readable text is left.
    bool AtEndOfText();

    // The bytes up to the next CR or the end of the text; the CR and an LF after it are
    // consumed. The view stays valid until the next call.
    std::string_view NextLine();

  private:
    // The source with a final run of 0x1A left out: such a run is held back, as a count, until
    // a later byte shows that it belongs to the text or the end of the source that it does not.
    class ReadableText {
      public:
        explicit ReadableText(ByteSource& source) : source_(source) {}
        // Up to capacity bytes of the readable text; 0 only at its end.
        std::size_t Read(char* buffer, std::size_t capacity);

      private:
        ByteSource& source_;
        std::size_t held_ = 0;      // 0x1A bytes read whose fate is still open
        std::size_t released_ = 0;  // 0x1A bytes known to be text, still to be handed over
        std::string stash_;         // bytes read after released_ ones, to be handed over next
        std::size_t stashPosition_ = 0;
    };

    std::string_view LongLine(const char* start, std::size_t available);
    void ReserveSpill(std::size_t size);
    void SkipLineFeedAfterCarriageReturn();
    bool Fill();

    struct FreeDeleter {
        void operator()(char* bytes) const;
    };

    ReadableText text_;
    const std::size_t bufferSize_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    bool endOfTextSeen_ = false;
    bool lineFeedMayFollow_ = false;
    std::unique_ptr<char, FreeDeleter> spill_;  // a line that runs over the end of the buffer
    std::size_t spillSize_ = 0;
    std::size_t spillCapacity_ = 0;
};
