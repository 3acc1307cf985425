#include "forms/TiedStretches.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace forms {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsMarkAt(std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    return c >= 0xDC00 && c <= 0xDCFF && !(i > 0 && IsHighSurrogate(text[i - 1]));
}

// Characters that end a stretch of undecodable text: ASCII, and the separators a row always
// ends at.
bool EndsStretch(char16_t c) {
    return c < 0x80 || c == 0x2028 || c == 0x2029;
}

bool MayBeSecondByte(char16_t c) {
    return c >= u'0' && c <= u'~';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool In(unsigned byte, unsigned low, unsigned high) {
    return byte >= low && byte <= high;
}

// The character at bytes[at] in one reading of double-byte text: its length, and whether it is
// one (a byte that starts none is one byte, and tells that the bytes are no text of that kind).
struct Character {
    std::size_t length;
    bool valid;
};

Character ShiftJisCharacter(const std::vector<unsigned char>& bytes, std::size_t at) {
    const unsigned lead = bytes[at];
    const bool single = lead < 0x80 || In(lead, 0xA1, 0xDF);  // ASCII, half-width katakana
    if (single || !(In(lead, 0x81, 0x9F) || In(lead, 0xE0, 0xFC)) || at + 1 >= bytes.size())
        return {1, single};
    const unsigned trail = bytes[at + 1];
    const bool pair = In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xFC);
    return {pair ? 2u : 1u, pair};
}

Character EucCharacter(const std::vector<unsigned char>& bytes, std::size_t at) {
    const unsigned lead = bytes[at];
    const auto high = [&](std::size_t k) { return k < bytes.size() && In(bytes[k], 0xA1, 0xFE); };
    if (lead == 0x8F && high(at + 1) && high(at + 2))
        return {3, true};
    if ((lead == 0x8E || In(lead, 0xA1, 0xFE)) && high(at + 1))
        return {2, true};
    return {1, lead < 0x80};
}

Character Gb18030Character(const std::vector<unsigned char>& bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return k < bytes.size() ? unsigned(bytes[k]) : 0u; };
    if (!In(byte(at), 0x81, 0xFE))
        return {1, byte(at) < 0x80};
    if (In(byte(at + 1), 0x30, 0x39) && In(byte(at + 2), 0x81, 0xFE) &&
        In(byte(at + 3), 0x30, 0x39))
        return {4, true};
    const unsigned trail = byte(at + 1);
    const bool pair = In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xFE);
    return {pair ? 2u : 1u, pair};
}

// The bytes the character at text[i] stands for: a mark's byte, ASCII itself, any other
// character its UTF-8. Returns the units it takes.
std::size_t AppendBytes(std::u16string_view text, std::size_t i,
                        std::vector<unsigned char>& bytes) {
    const char16_t unit = text[i];
    if (IsMarkAt(text, i)) {
        bytes.push_back(static_cast<unsigned char>(unit - 0xDC00));
        return 1;
    }
    char32_t code = unit;
    std::size_t units = 1;
    if (IsHighSurrogate(unit) && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        units = 2;
    }
    if (code < 0x80) {
        bytes.push_back(static_cast<unsigned char>(code));
    } else if (code < 0x800) {
        bytes.push_back(static_cast<unsigned char>(0xC0 | code >> 6));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes.push_back(static_cast<unsigned char>(0xE0 | code >> 12));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else {
        bytes.push_back(static_cast<unsigned char>(0xF0 | code >> 18));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    }
    return units;
}

// A mark of one of the bytes D8-DF, the high byte of a UTF-16 surrogate.
bool IsSurrogateByteMark(std::u16string_view text, std::size_t i) {
    return IsMarkAt(text, i) && text[i] >= 0xDCD8 && text[i] <= 0xDCDF;
}

constexpr int kReadings = 3;
constexpr unsigned kAllReadings = (1u << kReadings) - 1;

using Reading = Character (*)(const std::vector<unsigned char>&, std::size_t);

// Reads characters from bytes[at] on to at least `limit`, marking in `ending` with `bit` where
// each ends; with apart, each decoded character (whole) is a character of its own. Returns where
// the next character starts, and clears isText at a byte that starts none.
template <Reading read, bool apart>
std::size_t ReadOn(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& whole,
                   std::vector<unsigned char>& ending, std::size_t at, std::size_t limit,
                   unsigned char bit, bool& isText) {
    while (at < limit) {
        Character character =
            apart && whole[at] != 0 ? Character{whole[at], true} : read(bytes, at);
        if (apart)
            for (std::size_t j = at + 1; j < at + character.length; ++j)
                if (whole[j] != 0) {
                    character.length = j - at;
                    break;
                }
        isText = isText && character.valid;
        at += character.length;
        ending[at] |= bit;
    }
    return at;
}

template <bool apart>
std::size_t ReadOn(int reading, const std::vector<unsigned char>& bytes,
                   const std::vector<unsigned char>& whole, std::vector<unsigned char>& ending,
                   std::size_t at, std::size_t limit, unsigned char bit, bool& isText) {
    switch (reading) {
        case 0:
            return ReadOn<ShiftJisCharacter, apart>(bytes, whole, ending, at, limit, bit, isText);
        case 1:
            return ReadOn<EucCharacter, apart>(bytes, whole, ending, at, limit, bit, isText);
        default:
            return ReadOn<Gb18030Character, apart>(bytes, whole, ending, at, limit, bit, isText);
    }
}

// How far units are turned into bytes at a time, and how far the readings look past a byte.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kLookAhead = 4;

}  // namespace

// Where the readings end characters in one stretch, read from its start as far as asked. Each
// reading is made twice: "joined" reads every byte by the reading, "apart" reads each decoded
// character as a character of its own (see whole). A reading under which a byte starts no
// character cannot be the page's and is left out unless all are; which are left out is known
// once all of a kind are out, or at the stretch's end, and a place is decided only then.
struct TiedStretches::Scan {
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t unit = 0;                        // the next unit to turn into bytes
    std::vector<unsigned char> bytes;            // of units [first, unit)
    std::vector<unsigned char> whole;            // the decoded character's length at its first byte
    std::vector<std::pair<int, int>> places;     // (position, bytes before it), after first
    std::vector<unsigned char> ending;           // bit r: joined reading r ends a character there;
                                                 // bit kReadings + r: apart reading r
    std::size_t at[2 * kReadings] = {};          // where each reading's next character starts
    unsigned texts = (1u << 2 * kReadings) - 1;  // the readings that read the bytes as text yet
    bool anyDecoded = false;                     // whether a decoded character came yet
    std::size_t decided = 0;                     // places decided
    std::vector<int> ends;                       // the sure places decided

    // Turns units into bytes up to at least `to` (or the stretch's end).
    void Convert(std::u16string_view text, std::size_t to) {
        if (to >= second && places.capacity() < places.size() + (second - unit)) {
            // Room for the rest at once.
            const std::size_t units = second - unit;
            bytes.reserve(bytes.size() + 2 * units);
            whole.reserve(whole.size() + 2 * units);
            ending.reserve(ending.size() + 2 * units + 1);
            places.reserve(places.size() + units);
        }
        while (unit < second && unit < to) {
            if (unit > first)
                places.emplace_back(int(unit), int(bytes.size()));
            const std::size_t before = bytes.size();
            const bool decoded = text[unit] >= 0x80 && !IsMarkAt(text, unit);
            unit += AppendBytes(text, unit, bytes);
            whole.resize(bytes.size(), 0);
            if (decoded) {
                whole[before] = static_cast<unsigned char>(bytes.size() - before);
                if (!anyDecoded)
                    SplitApart();
            }
        }
        ending.resize(bytes.size() + 1, 0);
    }

    // Until a decoded character comes, the apart readings are the joined ones and are not
    // made; from it on they are. (The joined readings have not reached its bytes yet.)
    void SplitApart() {
        anyDecoded = true;
        for (unsigned char& readings : ending)
            readings |= static_cast<unsigned char>((readings & kAllReadings) << kReadings);
        for (int r = 0; r < kReadings; ++r)
            at[kReadings + r] = at[r];
        texts = (texts & kAllReadings) | (texts & kAllReadings) << kReadings;
    }

    unsigned ApartTexts() const { return anyDecoded ? texts >> kReadings : texts & kAllReadings; }

    // Moves every reading on to at least byte `limit`, all the bytes it looks at being there.
    void Advance(std::size_t limit) {
        for (int r = 0; r < (anyDecoded ? 2 : 1) * kReadings; ++r) {
            bool isText = (texts >> r) & 1;
            const auto bit = static_cast<unsigned char>(1u << r);
            at[r] =
                r >= kReadings
                    ? ReadOn<true>(r - kReadings, bytes, whole, ending, at[r], limit, bit, isText)
                    : ReadOn<false>(r, bytes, whole, ending, at[r], limit, bit, isText);
            if (!isText)
                texts &= ~(1u << r);
        }
    }

    // Decides the places up to at least `through`, and on to the next sure one.
    void DecideThrough(std::u16string_view text, std::size_t through) {
        while (decided < places.size() || unit < second) {
            if (decided < places.size() && std::size_t(places[decided].first) > through &&
                !ends.empty() && std::size_t(ends.back()) > through)
                return;
            const std::size_t target = std::max(unit, std::min(through, second) + 1) + kChunk;
            Convert(text, target);
            const bool all = unit >= second;
            Advance(all ? bytes.size() : bytes.size() - std::min(bytes.size(), kLookAhead));
            const unsigned joined = texts & kAllReadings;
            const unsigned apart = ApartTexts();
            if (!all && (joined != 0 || apart != 0)) {
                // A reading still reads the bytes as text: whether it does to the stretch's end
                // tells which places are sure.
                Convert(text, second);
                continue;
            }
            const unsigned needJoined = joined != 0 ? joined : kAllReadings;
            const unsigned needApart = apart != 0 ? apart : kAllReadings;
            const std::size_t readTo = *std::min_element(
                std::begin(at), std::begin(at) + (anyDecoded ? 2 : 1) * kReadings);
            for (; decided < places.size() && std::size_t(places[decided].second) <= readTo;
                 ++decided) {
                const auto [position, before] = places[decided];
                const unsigned readings = ending[std::size_t(before)];
                const unsigned apartReadings = anyDecoded ? readings >> kReadings : readings;
                if ((readings & needJoined) == needJoined &&
                    (apartReadings & needApart) == needApart &&
                    !IsSurrogateByteMark(text, std::size_t(position) - 1) &&
                    !IsSurrogateByteMark(text, std::size_t(position)))
                    ends.push_back(position);
            }
        }
    }
};

TiedStretches::TiedStretches(TiedStretches&&) noexcept = default;
TiedStretches& TiedStretches::operator=(TiedStretches&&) noexcept = default;
TiedStretches::~TiedStretches() = default;

TiedStretches::TiedStretches(std::u16string_view text) {
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length && !IsMarkAt(text, i))
        ++i;
    if (i == length)
        return;

    // Which characters are undecodable text: the marks, and what stands near them in the same
    // stretch of non-ASCII characters, looking both ways.
    std::vector<unsigned char> undecodable(length, 0);
    constexpr int kFar = kMarkReach + 1;
    int distance = kFar;
    const auto look = [&](std::size_t k) {
        if (EndsStretch(text[k]))
            distance = kFar;
        else if (IsMarkAt(text, k))
            distance = 0;
        else if (distance < kFar)
            ++distance;
        undecodable[k] |= distance <= kMarkReach;
    };
    for (std::size_t k = 0; k < length; ++k)
        look(k);
    distance = kFar;
    for (std::size_t k = length; k-- > 0;)
        look(k);

    for (std::size_t p = 1; p < length; ++p) {
        const bool before = undecodable[p - 1] != 0;
        const bool after = undecodable[p] != 0;
        const bool tied = (before && after) || (before && MayBeSecondByte(text[p])) ||
                          (after && IsDigit(text[p - 1]));
        if (!tied)
            continue;
        if (!stretches_.empty() && stretches_.back().second == int(p))
            stretches_.back().second = int(p) + 1;
        else
            stretches_.emplace_back(int(p) - 1, int(p) + 1);
    }
    // A row never ends between the two halves of a pair either: keep a stretch's ends off them.
    for (auto& [first, second] : stretches_) {
        if (first > 0 && IsHighSurrogate(text[std::size_t(first) - 1]) &&
            text[std::size_t(first)] >= 0xDC00 && text[std::size_t(first)] <= 0xDFFF)
            --first;
        if (std::size_t(second) < length && IsHighSurrogate(text[std::size_t(second) - 1]))
            ++second;
    }
    text_ = text;
    scans_.resize(stretches_.size());
}

std::span<const int> TiedStretches::EndsInside(const std::pair<int, int>& stretch) const {
    return EndsInside(stretch, stretch.second);
}

std::span<const int> TiedStretches::EndsInside(const std::pair<int, int>& stretch,
                                               int through) const {
    const auto found =
        std::lower_bound(stretches_.begin(), stretches_.end(), stretch.first,
                         [](const std::pair<int, int>& s, int first) { return s.first < first; });
    if (found == stretches_.end() || *found != stretch)
        return {};
    std::unique_ptr<Scan>& scan = scans_[std::size_t(found - stretches_.begin())];
    if (scan == nullptr) {
        scan = std::make_unique<Scan>();
        scan->first = scan->unit = std::size_t(stretch.first);
        scan->second = std::size_t(stretch.second);
    }
    scan->DecideThrough(text_, std::size_t(std::max(through, stretch.first)));
    return scan->ends;
}

const std::pair<int, int>* TiedStretches::Around(int position) const {
    // The last stretch that begins before the position.
    auto after = std::upper_bound(
        stretches_.begin(), stretches_.end(), position,
        [](int p, const std::pair<int, int>& stretch) { return p <= stretch.first; });
    if (after == stretches_.begin())
        return nullptr;
    const auto& stretch = *(after - 1);
    return position > stretch.first && position < stretch.second ? &stretch : nullptr;
}

std::vector<int> LineBreaksOfRows(std::u16string_view paragraph, std::span<const int> rowStarts,
                                  bool unitsOfTwoMarks) {
    const TiedStretches tied(paragraph);
    std::vector<int> breaks;
    breaks.reserve(rowStarts.size());
    // The marks in a row just before a place, counted on as the places ascend.
    std::size_t counted = 0;
    std::size_t run = 0;
    const auto marksBefore = [&](std::size_t at) {
        for (; counted < at; ++counted)
            run = IsMarkAt(paragraph, counted) ? run + 1 : 0;
        return run;
    };
    for (const int start : rowStarts) {
        const auto at = std::size_t(start);
        if (start > 0 && at < paragraph.size() && IsHighSurrogate(paragraph[at - 1]) &&
            paragraph[at] >= 0xDC00 && paragraph[at] <= 0xDFFF)
            continue;
        if (unitsOfTwoMarks && at < paragraph.size() && marksBefore(at) % 2 == 1 &&
            IsMarkAt(paragraph, at))
            continue;
        if (const auto* stretch = tied.Around(start)) {
            const std::span<const int> ends = tied.EndsInside(*stretch, start);
            if (!std::binary_search(ends.begin(), ends.end(), start))
                continue;
        }
        breaks.push_back(start);
    }
    return breaks;
}

}  // namespace forms
