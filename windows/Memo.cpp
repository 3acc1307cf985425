#include "Memo.h"

#include <usp10.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "forms/PageCodec.h"
#include "forms/TiedStretches.h"

std::vector<std::wstring> SavedLines(HWND edit, bool unitsOfTwoMarks) {
    const int length = ::GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(edit, text.data(), length + 1)));
    const auto count = static_cast<size_t>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    struct Row {
        size_t start;
        size_t end;
    };
    std::vector<Row> rows;
    rows.reserve(count);
    for (size_t row = 0; row < count; ++row) {
        const auto start =
            std::min(text.size(), static_cast<size_t>(::SendMessageW(edit, EM_LINEINDEX, row, 0)));
        const auto length = static_cast<size_t>(::SendMessageW(edit, EM_LINELENGTH, start, 0));
        rows.push_back({start, std::min(text.size(), start + length)});
    }
    std::vector<std::wstring> lines;
    lines.reserve(count);
    const auto line = [&](size_t first, size_t last) {
        lines.emplace_back(text, rows[first].start, rows[last].end - rows[first].start);
    };
    // Whether a line break follows the row, rather than the control's wrapping.
    const auto broken = [&](size_t row) {
        const size_t next = rows[row + 1].start;
        for (size_t p = std::min(rows[row].end, next); p < next; ++p)
            if (text[p] == L'\r')
                return true;
        return false;
    };
    for (size_t first = 0; first < count;) {
        // The rows of one paragraph.
        size_t last = first;
        while (last + 1 < count && !broken(last))
            ++last;
        if (last == first) {
            line(first, first);
            ++first;
            continue;
        }
        const size_t base = rows[first].start;
        std::vector<int> starts;
        for (size_t row = first + 1; row <= last; ++row)
            starts.push_back(static_cast<int>(rows[row].start - base));
        const std::u16string_view paragraph(reinterpret_cast<const char16_t*>(text.data() + base),
                                            rows[last].end - base);
        size_t from = first;
        size_t row = first + 1;
        for (const int kept : forms::LineBreaksOfRows(paragraph, starts, unitsOfTwoMarks)) {
            while (rows[row].start - base != static_cast<size_t>(kept))
                ++row;
            line(from, row - 1);
            from = row;
        }
        line(from, last);
        first = last + 1;
    }
    return lines;
}

void AppendLines(HWND edit, const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += line;
        text += L"\r\n";
    }
    const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(edit));
    ::SendMessageW(edit, EM_SETSEL, end, end);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

namespace {

// Whether a row may end before a position depends on the text around it: Unicode line breaking
// looks a few characters each way, the tied stretches kMarkReach units, and where a character
// surely ends inside a stretch depends on the whole stretch. Chances are read from a window of
// the text that begins outside any stretch and ends before a character that ends every stretch,
// and only where the window holds kContext units on each side of them (or the text's own end).
constexpr int kContext = forms::TiedStretches::kMarkReach + 48;
// The control hands over the paragraph from the row's start, but the procedure may be given the
// whole text: it looks at most this far back for a chance, further than any row is wide.
constexpr int kFarthestBack = 8192;
constexpr int kFirstReach = 256;
// A window reads at most this far on to where its stretch ends; a stretch cut there is closed
// with a mark of FF, a byte that starts no character in any reading, so that every reading is
// left out and a place counts only where all of them end a character. The readings left out
// over the whole stretch are some of them or all, so the places found are among its own; a
// paragraph of marks is then read in windows of bounded size, not whole for each row.
constexpr int kFarthestOn = 4096;
constexpr wchar_t kNoCharacter = 0xDCFF;

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A window may begin after ASCII other than a digit: no stretch goes on across that place, and
// a character begins there in any reading of the bytes after it. -1 when there is none within
// kFarthestBack before from.
int WindowStart(const wchar_t* text, int from) {
    for (int p = from; p > 0 && from - p <= kFarthestBack; --p)
        if (text[p - 1] < 0x80 && !(text[p - 1] >= L'0' && text[p - 1] <= L'9'))
            return p;
    return from <= kFarthestBack ? 0 : -1;
}

bool IsMarkUnit(const wchar_t* text, int p, int count) {
    return p >= 0 && p < count && IsMark(static_cast<char16_t>(text[p]));
}

// A window ends before a control, a space, ASCII punctuation below '0' or a separator, or where
// no mark lies within kMarkReach (and one) on either side: no stretch goes on across them. (Prose
// without marks ends the window at once: the control hands over the rest of the paragraph.)
// Failing that within kFarthestOn, it ends at to itself, cut (see kFarthestOn).
struct End {
    int to;
    bool cut;
};
End WindowEnd(const wchar_t* text, int to, int count) {
    constexpr int kQuiet = forms::TiedStretches::kMarkReach + 1;
    const int farthest = static_cast<int>(std::min<long long>(count, 1LL * to + kFarthestOn));
    int marks = 0;  // in text[p - kQuiet, p + kQuiet)
    for (int p = to - kQuiet; p < to + kQuiet; ++p)
        marks += IsMarkUnit(text, p, count);
    int p = to;
    while (p < count && text[p] >= L'0' && text[p] != 0x2028 && text[p] != 0x2029 && marks > 0) {
        if (p == farthest)
            return {to, true};
        marks += IsMarkUnit(text, p + kQuiet, count) - IsMarkUnit(text, p - kQuiet, count);
        ++p;
    }
    return {p, false};
}

// The places a row may end within text[from, to), by the rule of the Qt program's rows
// (forms/TiedStretches.h), text[0] being the row's start:
//  - outside the stretches of undecodable text, where ScriptBreak (run over the window with no
//    script given, as the control itself runs it over its text) sees a chance;
//  - where a stretch begins after the row's start (the stretch goes to the next row whole);
//  - inside a stretch that began at the row's start, so is wider than the row, only where a
//    character surely ends (EndsInside).
class BreakChances {
  public:
    // Line breaking is read over text[from, close), the stretches over text[from, end.to).
    BreakChances(const wchar_t* text, int from, int close, End end)
        : text_(text),
          from_(from),
          attributes_(static_cast<size_t>(close - from)),
          tied_(Window(text, from, end)) {
        SCRIPT_ANALYSIS analysis{};  // SCRIPT_UNDEFINED: the rules of no one script
        if (close == from ||
            FAILED(::ScriptBreak(text + from, close - from, &analysis, attributes_.data()))) {
            // Without Uniscribe: after white space only.
            for (int p = from; p < close; ++p) {
                SCRIPT_LOGATTR& attribute = attributes_[static_cast<size_t>(p - from)];
                attribute.fWhiteSpace = text[p] == L' ' || text[p] == L'\t';
                attribute.fSoftBreak = p > from && (text[p - 1] == L' ' || text[p - 1] == L'\t');
            }
        }
    }

    // Whether a row may end before text[p] (from < p < close).
    bool At(int p) const {
        if (IsHighSurrogate(text_[p - 1]) && IsLowSurrogate(text_[p]))
            return false;
        const int at = p - from_;
        if (const auto* stretch = tied_.Around(at)) {
            if (from_ > 0 || stretch->first > 0)
                return false;
            const std::span<const int> ends = tied_.EndsInside(*stretch);
            return std::binary_search(ends.begin(), ends.end(), at);
        }
        const auto& stretches = tied_.All();
        const auto next = std::lower_bound(
            stretches.begin(), stretches.end(), at,
            [](const std::pair<int, int>& stretch, int q) { return stretch.first < q; });
        if (next != stretches.end() && next->first == at)
            return true;
        return attributes_[static_cast<size_t>(at)].fSoftBreak;
    }

    // White space that a row may end before and after (from <= p, p + 1 < close).
    bool IsDelimiter(int p) const {
        return attributes_[static_cast<size_t>(p - from_)].fWhiteSpace && !Tied(p) && !Tied(p + 1);
    }

  private:
    static forms::TiedStretches Window(const wchar_t* text, int from, End end) {
        const std::u16string_view window(reinterpret_cast<const char16_t*>(text + from),
                                         static_cast<size_t>(end.to - from));
        if (!end.cut)
            return forms::TiedStretches(window);
        std::u16string closed(window);
        closed += static_cast<char16_t>(kNoCharacter);
        return forms::TiedStretches(closed);
    }

    bool Tied(int p) const { return tied_.Around(p - from_) != nullptr; }

    const wchar_t* text_;
    int from_;
    std::vector<SCRIPT_LOGATTR> attributes_;
    forms::TiedStretches tied_;
};

// The last chance before index, or 0.
int ChanceBefore(const wchar_t* text, int index, int count) {
    const int close = std::min(count, index + kContext);
    const End to = WindowEnd(text, close, count);
    for (int reach = kFirstReach;; reach *= 4) {
        const int from = WindowStart(text, std::max(0, index - reach));
        if (from < 0)
            return 0;
        const BreakChances chances(text, from, close, to);
        const int lowest = from == 0 ? 1 : from + kContext;
        for (int p = index - 1; p >= lowest; --p)
            if (chances.At(p))
                return p;
        if (from == 0 || reach >= kFarthestBack)
            return 0;
    }
}

// The first chance at or after index, or count.
int ChanceFrom(const wchar_t* text, int index, int count) {
    const int from = WindowStart(text, std::max(0, index - kContext));
    if (from < 0)
        return count;
    for (int reach = kFirstReach;; reach *= 4) {
        const int last = static_cast<int>(std::min<long long>(count, 1LL * index + reach));
        const int close = std::min(count, last + kContext);
        const BreakChances chances(text, from, close, WindowEnd(text, close, count));
        for (int p = std::max(index, 1); p < last; ++p)
            if (chances.At(p))
                return p;
        if (last == count)
            return count;
    }
}

bool IsDelimiterAt(const wchar_t* text, int index, int count) {
    const int from = WindowStart(text, std::max(0, index - kContext));
    if (from < 0)
        return false;
    const int close = std::min(count, index + 1 + kContext);
    const BreakChances chances(text, from, close, WindowEnd(text, close, count));
    return chances.IsDelimiter(index);
}

}  // namespace

int CALLBACK TiedWordBreak(LPWSTR text, int index, int count, int code) {
    if (text == nullptr || count <= 0)
        return 0;
    index = std::clamp(index, 0, count);
    switch (code) {
        case WB_LEFT:
            return ChanceBefore(text, index, count);
        case WB_RIGHT:
            return index >= count ? count : ChanceFrom(text, index, count);
        case WB_ISDELIMITER:
            return index < count && IsDelimiterAt(text, index, count) ? TRUE : FALSE;
        default:
            return 0;
    }
}

void KeepCharactersWhole(HWND edit) {
    ::SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&TiedWordBreak));
}
