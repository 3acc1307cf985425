#pragma once

#include <memory>
#include <span>
#include <string>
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
// decoded characters further from the marks.
//
// A stretch wider than a row must still be broken, or the area would cut it off at its edge (it
// does not scroll sideways) and the caret could leave the view inside it. Such a stretch is
// broken only where a character surely ends in the bytes behind it (EndsInside): the bytes are
// read from the stretch's start, where a character begins (after ASCII other than a digit, or at
// the line's start), each mark as its byte and each other character as its UTF-8 bytes (the page
// was read as UTF-8 where marks come in runs), once with those bytes read on with the marks'
// (they may be two characters' bytes that happen to be UTF-8) and once as a character of their
// own (they may have been typed there), by the lead and trail bytes of Shift-JIS (lead
// 81-9F or E0-FC, trail 40-7E or 80-FC), of EUC (EUC-JP's 8E and 8F forms, EUC-KR, GB2312: A1-FE
// pairs) and of GB18030 (lead 81-FE, trail 40-7E or 80-FE, or a digit, a lead and a digit: its
// four-byte form; GBK and Big5 read the same way). A reading under which a byte of the stretch
// starts no character cannot be the page's and is left out (unless all three are). A character
// surely ends where every reading left ends one, both ways, and neither side of the place is a mark
// of D8-DF (in a UTF-16 page a lone surrogate is shown as two marks, one of them D8-DF, which must
// stay together). Where the bytes read as text in two ways that end no character at the same place
// (Shift-JIS and GBK can), the stretch stays whole on one row, cut off at the area's edge.
//
// For a front-end: make a row as the area would; if its end lies inside a stretch (Around),
// end it where the stretch begins instead when that is after the row's start; otherwise (the
// stretch began at or before the row's start, so it is wider than the row) end it at the last of
// EndsInside that is after the row's start and fits, or if none fits at the first one after the
// row's start, or if there is none at the stretch's end. The readings start at a stretch's first
// character, so EndsInside holds only for stretches that begin inside the text given: give it
// the paragraph from its start (or from a place outside any stretch), not a window that may begin
// inside a stretch.
//
// The sure places of a stretch are found when they are first asked for, and only as far as asked
// (most stretches are never wider than a row, and a row needs only those up to its end); the
// answers are kept. So one TiedStretches is for one thread.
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

    // The places strictly inside a stretch of All() where a character surely ends, in order:
    // where a row may end when the stretch is wider than the row.
    std::span<const int> EndsInside(const std::pair<int, int>& stretch) const;

    // The first of EndsInside(stretch): all those up to through, and the next one after it if
    // there is one.
    std::span<const int> EndsInside(const std::pair<int, int>& stretch, int through) const;

    TiedStretches(TiedStretches&&) noexcept;
    TiedStretches& operator=(TiedStretches&&) noexcept;
    ~TiedStretches();

  private:
    struct Scan;

    std::u16string text_;                               // held only when there are stretches
    std::vector<std::pair<int, int>> stretches_;        // in order, apart from each other
    mutable std::vector<std::unique_ptr<Scan>> scans_;  // each stretch's, once asked for
};

// A text area that cannot show a row wider than itself (the Windows program's EDIT control)
// breaks a stretch where no sure place fits wherever it must, maybe inside a character. Of the
// places where the rows of one paragraph begin after its first (ascending), those where a Save
// may end a line: outside the stretches, where one begins or ends, and where a character surely
// ends inside one (EndsInside), but never between the halves of a pair. The rows about any
// other place are written as one line, as the Qt program keeps them on one row. With
// unitsOfTwoMarks (a UTF-16 page, whose undecodable units and, in the Windows program, NULs are
// shown as the marks of their two bytes), never at an odd place of a run of marks either: that
// is inside a unit, and the rows about it are written as one line.
std::vector<int> LineBreaksOfRows(std::u16string_view paragraph, std::span<const int> rowStarts,
                                  bool unitsOfTwoMarks = false);

}  // namespace forms
