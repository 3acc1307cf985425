#include "forms/TiedStretches.h"

#include <algorithm>
#include <cstddef>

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

// Where the readings end characters, each from the bytes' start: ending[k] is true where every
// reading left ends one after k bytes. A reading under which the bytes are no text (a byte that
// starts no character) cannot be the page's and is left out, unless all are. With whole (the
// length of the decoded character that starts at each byte, or 0), each decoded character is
// read as a character of its own.
std::vector<unsigned char> Ending(const std::vector<unsigned char>& bytes,
                                  const std::vector<unsigned char>& whole) {
    const std::size_t size = bytes.size();
    // Bit r: reading r ends a character there.
    std::vector<unsigned char> ending(size + 1, 0);
    unsigned texts = 0;  // bit r: reading r reads the bytes as text
    unsigned bit = 1;
    for (const auto read : {ShiftJisCharacter, EucCharacter, Gb18030Character}) {
        bool isText = true;
        for (std::size_t k = 0; k < size;) {
            Character character =
                whole.empty() || whole[k] == 0 ? read(bytes, k) : Character{whole[k], true};
            if (!whole.empty())
                for (std::size_t j = k + 1; j < k + character.length; ++j)
                    if (whole[j] != 0) {
                        character.length = j - k;
                        break;
                    }
            isText = isText && character.valid;
            k += character.length;
            ending[k] |= static_cast<unsigned char>(bit);
        }
        texts |= isText ? bit : 0;
        bit <<= 1;
    }
    const unsigned needed = texts != 0 ? texts : bit - 1;
    for (unsigned char& readings : ending)
        readings = (readings & needed) == needed;
    return ending;
}

// Adds the places inside text[first, second) where a character surely ends, in order.
void AddEndsInside(std::u16string_view text, std::size_t first, std::size_t second,
                   std::vector<int>& ends) {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> whole;                         // see Ending
    std::vector<std::pair<std::size_t, std::size_t>> places;  // (position, bytes before it)
    bytes.reserve(2 * (second - first));
    whole.reserve(2 * (second - first));
    places.reserve(second - first);
    for (std::size_t i = first; i < second;) {
        if (i > first)
            places.emplace_back(i, bytes.size());
        const std::size_t before = bytes.size();
        const bool decoded = text[i] >= 0x80 && !IsMarkAt(text, i);
        i += AppendBytes(text, i, bytes);
        whole.resize(bytes.size(), 0);
        if (decoded)
            whole[before] = static_cast<unsigned char>(bytes.size() - before);
    }
    // A decoded character among marks may be made of the bytes of two characters beside it (C8
    // A4, U+0224, in EUC-JP), or be one of its own (typed there): a place is sure only where
    // both readings of it end a character.
    const std::vector<unsigned char> joined = Ending(bytes, {});
    const bool anyDecoded = std::any_of(whole.begin(), whole.end(), [](auto n) { return n != 0; });
    const std::vector<unsigned char> apart = anyDecoded ? Ending(bytes, whole) : joined;
    for (const auto& [position, before] : places)
        if (joined[before] && apart[before] && !IsSurrogateByteMark(text, position - 1) &&
            !IsSurrogateByteMark(text, position))
            ends.push_back(int(position));
}

}  // namespace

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
    for (const auto& [first, second] : stretches_)
        AddEndsInside(text, std::size_t(first), std::size_t(second), ends_);
}

std::span<const int> TiedStretches::EndsInside(const std::pair<int, int>& stretch) const {
    const auto from = std::upper_bound(ends_.begin(), ends_.end(), stretch.first);
    const auto to = std::lower_bound(from, ends_.end(), stretch.second);
    return {from, to};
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

}  // namespace forms
