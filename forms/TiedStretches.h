#pragma once

#include <string_view>
#include <utility>
#include <vector>

// Where a row of the text area must not end because of undecodable bytes: here, below the
// front-ends, so that each of them can break its rows by the same rule.
//
// The page codec shows each byte that reads in no encoding as the lone surrogate U+DC00 + byte, a
// mark. The bytes behind marks may well be characters of an encoding the page was not read in:
// an EUC-JP page read as UTF-8 shows each of its characters as two marks, and now and then two of
// its bytes that happen to form a UTF-8 character as that character. A Save writes each row as a
// line, so a row that ended there would put CR LF between the bytes of one character. So:
//  - undecodable text is each mark, and each other non-ASCII character that stands no more than
//    kMarkReach code units from a mark with only non-ASCII characters between them (it may be made
//    of the same characters' bytes);
//  - no row ends between two characters of undecodable text; nor after one of them before an
//    ASCII character from '0' to '~', which may be the second byte of a double-byte character
//    (Shift-JIS, GBK and Big5 second bytes start at 0x40, GB18030 has digits as its second and
//    fourth bytes); nor before one of them after an ASCII digit.
// A row may end anywhere else: before a control, a space or ASCII punctuation below '0' (bytes
// that are never part of a double-byte character), after any other ASCII character, and between
// decoded characters further from the marks. A stretch wider than the row is kept whole on one
// row, which the area cuts off at its edge.
namespace forms {

class TiedStretches {
  public:
    static constexpr int kMarkReach = 16;

    explicit TiedStretches(std::u16string_view text);

    bool Empty() const { return stretches_.empty(); }

    // The stretch [first, second) that position lies strictly inside, where no row may end, or
    // null.
    const std::pair<int, int>* Around(int position) const;

    const std::vector<std::pair<int, int>>& All() const { return stretches_; }

  private:
    std::vector<std::pair<int, int>> stretches_;  // in order, apart from each other
};

}  // namespace forms
