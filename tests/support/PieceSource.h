#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/LineReader.h"

namespace testsupport {

// A source that hands its bytes over in small pieces, so that a reader's buffer edges fall
// everywhere: for the users that link storage.
class PieceSource final : public ByteSource {
  public:
    // Pieces of at most `piece` bytes.
    PieceSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    // Piece sizes taken from `sizes`, a byte each, in turn: 1 to 8 bytes, or all that fits, for
    // the first 256 reads; then all that fits, so that long inputs stay quick.
    PieceSource(std::string_view bytes, std::string_view sizes) : bytes_(bytes), sizes_(sizes) {}

    std::size_t Read(char* buffer, std::size_t capacity) override {
        std::size_t piece = piece_ != 0 ? piece_ : capacity;
        if (piece_ == 0 && !sizes_.empty() && next_ < 256) {
            piece = static_cast<unsigned char>(sizes_[next_++ % sizes_.size()]) % 9 + 1;
            if (piece == 9)
                piece = capacity;
        }
        const std::size_t count = std::min({piece, capacity, bytes_.size()});
        std::memcpy(buffer, bytes_.data(), count);
        bytes_.remove_prefix(count);
        return count;
    }

  private:
    std::string_view bytes_;
    std::size_t piece_ = 0;
    std::string_view sizes_;
    std::size_t next_ = 0;
};

// Every line a reader with a buffer of that size reads from the source, to its end.
inline std::vector<std::string> ReadAllLines(ByteSource& source, std::size_t bufferSize) {
    LineReader reader(source, bufferSize);
    std::vector<std::string> lines;
    while (!reader.AtEndOfText())
        lines.emplace_back(reader.NextLine());
    return lines;
}

}  // namespace testsupport
