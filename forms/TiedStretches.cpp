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
