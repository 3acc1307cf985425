#include "forms/PageCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "forms/PageLikelihood.h"
#include "platform/CodePage.h"
#include "storage/LineReader.h"

namespace {

constexpr char16_t kQuestion = u'?';

constexpr bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}
constexpr char32_t FromSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

char16_t Mark(unsigned char byte) {
    return char16_t(kMarkBase + byte);
}

void AppendChar(char32_t c, std::u16string& text) {
    if (c >= 0x10000) {
        text.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        text.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        text.push_back(char16_t(c));
    }
}

// Characters a text area would not keep inside a row: U+2028 breaks the row, U+2029, U+FDD0
// and U+FDD1 become block breaks, and so does a CR when text is inserted.
bool ShownAsBytes(char32_t c) {
    return c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

bool HasMarks(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t u) { return IsMark(u); });
}

// The length of the UTF-8 sequence at p, whose lead byte is 0x80 or above, and its character
// in c; 0 when the bytes are not UTF-8 (overlong forms, encoded surrogates and values above
// U+10FFFF included).
int Utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& c) {
    const unsigned char lead = *p;
    int length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    }
    if (length == 0 || end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    return c >= least && c <= 0x10FFFF && !IsSurrogate(c) ? length : 0;
}

void DecodeUtf8(std::string_view bytes, std::u16string& text) {
    // Every byte gives at most one UTF-16 unit (four bytes give a surrogate pair).
    const std::size_t start = text.size();
    text.resize(start + bytes.size());
    char16_t* out = text.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *out++ = lead == '\r' ? Mark(lead) : char16_t(lead);
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p, end, c);
        if (length == 0) {
            // One mark for the lead byte; what follows is read afresh.
            *out++ = Mark(lead);
            ++p;
        } else if (ShownAsBytes(c)) {
            for (int i = 0; i < length; ++i)
                *out++ = Mark(p[i]);
            p += length;
        } else if (c >= 0x10000) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            p += length;
        } else {
            *out++ = char16_t(c);
            p += length;
        }
    }
    text.resize(std::size_t(out - text.data()));
}

// The bytes UTF-8 shows as marks for being invalid.
std::size_t InvalidUtf8(std::string_view bytes) {
    std::size_t invalid = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p, end, c);
        if (length == 0) {
            ++invalid;
            ++p;
        } else {
            p += length;
        }
    }
    return invalid;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TAVRO_UTF8_BLOCKS 1

// Eight units at a time, while they are ASCII or of three bytes in UTF-8 (kana, kanji and
// their punctuation, not surrogates): what Japanese text is made of, nearly all of it. Returns
// where it stopped in the text and, in *out, the end of the bytes; may write 32 bytes past them.
// The units' first, second and third bytes are made side by side, and a table of shuffles by
// which of the eight take three bytes puts them in order.
struct Utf8Shuffles {
    // By the mask of the eight units that take three bytes: where each byte of the first 16 and
    // of the next 8 comes from, in the units' first and second bytes and in their third bytes.
    alignas(16) unsigned char firstSecond[256][2][16];
    alignas(16) unsigned char third[256][2][16];
    unsigned char length[256];
    constexpr Utf8Shuffles() : firstSecond(), third(), length() {
        for (int mask = 0; mask < 256; ++mask) {
            int at = 0;
            const auto put = [&](int fromFirstSecond, int fromThird) {
                firstSecond[mask][at / 16][at % 16] = static_cast<unsigned char>(fromFirstSecond);
                third[mask][at / 16][at % 16] = static_cast<unsigned char>(fromThird);
                ++at;
            };
            for (int unit = 0; unit < 8; ++unit) {
                put(unit, 0x80);
                if (mask >> unit & 1) {
                    put(8 + unit, 0x80);
                    put(0x80, unit);
                }
            }
            length[mask] = static_cast<unsigned char>(at);
            for (; at < 32; ++at)
                put(0x80, 0x80);
        }
    }
};
constexpr Utf8Shuffles kUtf8Shuffles;

// Eight units, when they are all ASCII or of three bytes; false, writing nothing, otherwise.
// Writes 32 bytes at *at, of which the first 8 to 24 are the units' bytes.
__attribute__((target("ssse3"), always_inline)) inline bool Utf8Eight(__m128i units, char** at,
                                                                      __m128i* asciiUnits) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), zero);
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xF800)));
    const __m128i two = _mm_andnot_si128(ascii, _mm_cmpeq_epi16(high, zero));
    const __m128i surrogate = _mm_cmpeq_epi16(high, _mm_set1_epi16(short(0xD800)));
    if (_mm_movemask_epi8(_mm_or_si128(two, surrogate)) != 0)
        return false;
    *asciiUnits = ascii;
    const int mask = ~_mm_movemask_epi8(_mm_packs_epi16(ascii, zero)) & 0xFF;
    if (mask == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(*at), _mm_packus_epi16(units, units));
        *at += 8;
        return true;
    }
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i follower = _mm_set1_epi16(0x80);
    const __m128i first = _mm_or_si128(
        _mm_and_si128(ascii, units),
        _mm_andnot_si128(ascii, _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0))));
    const __m128i second = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), follower);
    const __m128i last = _mm_or_si128(_mm_and_si128(units, low6), follower);
    const __m128i firstSeconds = _mm_packus_epi16(first, second);
    const __m128i thirds = _mm_packus_epi16(last, last);
    const auto* fs = reinterpret_cast<const __m128i*>(kUtf8Shuffles.firstSecond[mask]);
    const auto* th = reinterpret_cast<const __m128i*>(kUtf8Shuffles.third[mask]);
    auto* out = reinterpret_cast<__m128i*>(*at);
    _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(firstSeconds, _mm_load_si128(fs)),
                                       _mm_shuffle_epi8(thirds, _mm_load_si128(th))));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(firstSeconds, _mm_load_si128(fs + 1)),
                                           _mm_shuffle_epi8(thirds, _mm_load_si128(th + 1))));
    *at += kUtf8Shuffles.length[mask];
    return true;
}

__attribute__((target("ssse3"))) const char16_t* Utf8Blocks(const char16_t* p,
                                                            const char16_t* const end, char** at) {
    const char16_t* const entry = p;
    __m128i ascii;
    for (; end - p >= 8; p += 8)
        if (!Utf8Eight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), at, &ascii))
            return p;
    // The last few units: the eight that end the text, the first of them encoded again over
    // the bytes they were given above (one each for ASCII, three for the others).
    const std::ptrdiff_t again = 8 - (end - p);
    if (p == end || p - entry < again)
        return p;
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 8));
    const __m128i earlier =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    // One bit a unit, of the units encoded again (no popcnt instruction is assumed).
    unsigned bits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(earlier, _mm_setzero_si128()))) &
                    ((1u << again) - 1);
    bits = bits - ((bits >> 1) & 0x55);
    bits = (bits & 0x33) + ((bits >> 2) & 0x33);
    const int asciiAgain = int((bits + (bits >> 4)) & 0x0F);
    char* const back = *at;
    *at -= asciiAgain + 3 * (again - asciiAgain);
    if (!Utf8Eight(units, at, &ascii)) {
        *at = back;
        return p;
    }
    return end;
}

// Asked once, before main: not at each row.
const bool kUtf8Blocks = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// Encodes the units from p up to stop (or a little past it, to finish a pair of surrogates) at
// *out, one at a time; end is the end of the text.
const char16_t* Utf8Units(const char16_t* p, const char16_t* const stop, const char16_t* const end,
                          char** at) {
    char* out = *at;
    while (p < stop) {
        char16_t u = *p;
        // Text comes in runs of one kind (ASCII digits, then kana and kanji): each kind has a loop.
        while (u < 0x80) {
            *out++ = char(u);
            if (++p == stop)
                return *at = out, p;
            u = *p;
        }
        while (u >= 0x800 && !IsSurrogate(u)) {
            if constexpr (std::endian::native == std::endian::little) {
                // The three bytes in one store; the fourth is overwritten by what follows.
                const std::uint32_t bytes = 0x8080E0u | std::uint32_t(u >> 12) |
                                            ((std::uint32_t(u) << 2) & 0x3F00u) |
                                            (std::uint32_t(u & 0x3F) << 16);
                std::memcpy(out, &bytes, 4);
            } else {
                out[0] = char(0xE0 | (u >> 12));
                out[1] = char(0x80 | ((u >> 6) & 0x3F));
                out[2] = char(0x80 | (u & 0x3F));
            }
            out += 3;
            if (++p == stop)
                return *at = out, p;
            u = *p;
        }
        if (u < 0x80)
            continue;
        if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (IsHighSurrogate(u) && p + 1 < end && IsLowSurrogate(p[1])) {
            const char32_t c = FromSurrogates(u, p[1]);
            ++p;
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (IsMark(u)) {
            *out++ = char(u - kMarkBase);
        } else {
            *out++ = char(kQuestion);  // a lone surrogate
        }
        ++p;
    }
    *at = out;
    return p;
}

// Encodes the units from p to end at out, which has room for three bytes a unit and 32 more;
// returns the end of the bytes.
char* Utf8Into(const char16_t* p, const char16_t* const end, char* out) {
#ifdef TAVRO_UTF8_BLOCKS
    if (kUtf8Blocks) {
        while (p < end) {
            if (end - p >= 8) {
                p = Utf8Blocks(p, end, &out);
                if (p == end)
                    break;
            }
            // The block that held other units, one unit at a time.
            p = Utf8Units(p, std::min(end, p + 8), end, &out);
        }
        return out;
    }
#endif
    Utf8Units(p, end, end, &out);
    return out;
}

void EncodeUtf8(std::u16string_view text, std::string& bytes) {
    bytes.resize(text.size() * 3 + 32);
    char* const end = Utf8Into(text.data(), text.data() + text.size(), bytes.data());
    bytes.resize(std::size_t(end - bytes.data()));
}

char16_t Unit(const unsigned char* p, bool bigEndian) {
    return bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& text) {
    text.reserve(text.size() + bytes.size() / 2 + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto marks = [&text](const unsigned char* at, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            text.push_back(Mark(at[i]));
    };
    while (end - p >= 2) {
        const char16_t u = Unit(p, bigEndian);
        if (IsHighSurrogate(u) && end - p >= 4 && IsLowSurrogate(Unit(p + 2, bigEndian))) {
            text.push_back(u);
            text.push_back(Unit(p + 2, bigEndian));
            p += 4;
        } else if (IsSurrogate(u) || ShownAsBytes(u)) {
            marks(p, 2);
            p += 2;
        } else {
            text.push_back(u);
            p += 2;
        }
    }
    marks(p, std::size_t(end - p));  // an odd last byte
}

bool Utf16Reads(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    for (; p < end; p += 2) {
        const char16_t u = Unit(p, bigEndian);
        if (IsHighSurrogate(u) && end - p >= 4 && IsLowSurrogate(Unit(p + 2, bigEndian)))
            p += 2;
        else if (IsSurrogate(u))
            return false;
    }
    return true;
}

void PutUnit(char16_t u, bool bigEndian, std::string& bytes) {
    if (bigEndian) {
        bytes.push_back(char(u >> 8));
        bytes.push_back(char(u & 0xFF));
    } else {
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
}

void EncodeUtf16(std::u16string_view text, bool bigEndian, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            PutUnit(u, bigEndian, bytes);
            PutUnit(text[++i], bigEndian, bytes);
        } else if (IsMark(u)) {
            bytes.push_back(char(u - kMarkBase));
        } else if (IsSurrogate(u)) {
            PutUnit(kQuestion, bigEndian, bytes);
        } else {
            PutUnit(u, bigEndian, bytes);
        }
    }
}

}  // namespace

// Conversion through the system's converter, one character at a time, so that every byte that
// is not part of a character that round-trips can be shown by itself. Results for one- and
// two-byte sequences are kept in tables filled on first use; longer sequences ask each time.
struct PageCodec::Tables {
    // Alias: a character whose bytes are not the form the code page writes for it.
    enum class Kind : unsigned char { Unknown, Char, Alias, Lead, Invalid };
    struct Entry {
        Kind kind = Kind::Unknown;
        char32_t c = 0;
    };
    using Row = std::array<Entry, 256>;

    std::unique_ptr<platform::CodePageConverter> converter;
    Row single{};
    std::array<std::unique_ptr<Row>, 256> pairs{};
    std::unordered_map<char32_t, std::optional<std::string>> encoded;
    std::string question = "?";
    std::string scratch;
    std::vector<signed char> heldBmp;     // -1 not known yet
    std::array<signed char, 256> trails;  // -1 not known yet
    std::array<signed char, 256> leads;   // -1 not known yet

    explicit Tables(std::unique_ptr<platform::CodePageConverter> c) : converter(std::move(c)) {
        trails.fill(-1);
        leads.fill(-1);
        if (!Known())
            return;
        if (auto q = EncodeChar(U'?'))
            question = *q;
    }

    bool Known() const { return converter != nullptr; }

    // Exactly one character from exactly these bytes, Lead when more bytes are needed.
    Entry Raw(const unsigned char* bytes, std::size_t length) {
        const std::string_view view(reinterpret_cast<const char*>(bytes), length);
        char32_t c = 0;
        switch (converter->ToChar(view, c)) {
            case platform::CodePageConverter::Reading::Incomplete:
                return {Kind::Lead, 0};
            case platform::CodePageConverter::Reading::Invalid:
                return {Kind::Invalid, 0};
            case platform::CodePageConverter::Reading::Char:
                break;
        }
        // A surrogate could be mistaken for a mark; no sound converter yields one.
        if (c > 0x10FFFF || IsSurrogate(c))
            return {Kind::Invalid, 0};
        // Only characters that come back as the same bytes are shown as themselves, so that
        // code pages with several byte forms for one character stay lossless.
        const std::optional<std::string>& back = EncodeChar(c);
        if (!back || std::string_view(*back) != view)
            return {Kind::Alias, c};
        return {Kind::Char, c};
    }

    const std::optional<std::string>& EncodeChar(char32_t c) {
        auto found = encoded.find(c);
        if (found != encoded.end())
            return found->second;
        std::optional<std::string> result;
        if (converter->FromChar(c, scratch))
            result = scratch;
        return encoded.emplace(c, std::move(result)).first->second;
    }

    // Held only when its bytes read back as the very same character: code page 932 writes ¥ as
    // 5C (a backslash), £ as 81 92 (￡) and 〜 as 81 60 (～).
    bool HeldChar(char32_t c) {
        if (c < heldBmp.size() && heldBmp[c] >= 0)
            return heldBmp[c] == 1;
        bool held = false;
        if (const std::optional<std::string>& form = EncodeChar(c)) {
            const Entry back =
                Raw(reinterpret_cast<const unsigned char*>(form->data()), form->size());
            held = back.kind == Kind::Char && back.c == c;
        }
        if (c < 0x10000) {
            if (heldBmp.empty())
                heldBmp.assign(0x10000, -1);
            heldBmp[c] = held ? 1 : 0;
        }
        return held;
    }

    // Whether a byte of 0x80 or above is the second byte of some character of the code page.
    bool Trail(unsigned char byte) {
        signed char& known = trails[byte];
        if (known >= 0)
            return known == 1;
        known = 0;
        for (int lead = 0x80; lead <= 0xFF && known == 0; ++lead) {
            const char pair[] = {char(lead), char(byte)};
            char32_t c = 0;
            if (converter->ToChar(std::string_view(pair, 1), c) ==
                    platform::CodePageConverter::Reading::Incomplete &&
                converter->ToChar(std::string_view(pair, 2), c) !=
                    platform::CodePageConverter::Reading::Invalid)
                known = 1;
        }
        return known == 1;
    }

    // Of a byte that needs more after it: kRealLead when it is a lead byte of the code page (it
    // starts some character, or is a second byte itself: EUC-JP's rows that the converter
    // leaves empty; not A0, which glibc's EUC-JP takes for a lead of nothing), and kLongerLead
    // when some two bytes from it need more still (EUC-JP's 8F).
    static constexpr signed char kRealLead = 1, kLongerLead = 2;
    signed char LeadKind(unsigned char byte) {
        signed char& known = leads[byte];
        if (known >= 0)
            return known;
        known = byte >= 0x80 && Trail(byte) ? kRealLead : 0;
        for (int second = 0; second <= 0xFF; ++second) {
            const char pair[] = {char(byte), char(second)};
            char32_t c = 0;
            const auto reading = converter->ToChar(std::string_view(pair, 2), c);
            if (reading != platform::CodePageConverter::Reading::Invalid)
                known |= kRealLead;
            if (reading == platform::CodePageConverter::Reading::Incomplete)
                known |= kLongerLead;
        }
        return known;
    }

    // Of bytes that are no character, how many are shown as marks together: all of them when
    // the first is a lead byte and each after it a second byte above ASCII (so that it starts no
    // character of its own, as browsers read Shift-JIS and EUC-JP), else only the first, and what
    // follows is read afresh (GB18030's digits among them).
    std::size_t Undecodable(const unsigned char* p, std::size_t length) {
        if ((LeadKind(p[0]) & kRealLead) == 0)
            return 1;
        for (std::size_t i = 1; i < length; ++i)
            if (p[i] < 0x80 || !Trail(p[i]))
                return 1;
        return length;
    }

    // The character at p and its length in bytes; for Invalid, the bytes shown as marks.
    Entry At(const unsigned char* p, std::size_t left, std::size_t& length) {
        length = 1;
        if (!Known())
            return {*p < 0x80 ? Kind::Char : Kind::Invalid, *p};
        Entry& first = single[p[0]];
        if (first.kind == Kind::Unknown)
            first = Raw(p, 1);
        if (first.kind != Kind::Lead)
            return first;
        if (left < 2)
            return {Kind::Invalid, 0};
        std::unique_ptr<Row>& row = pairs[p[0]];
        if (!row)
            row = std::make_unique<Row>();
        Entry& second = (*row)[p[1]];
        if (second.kind == Kind::Unknown)
            second = Raw(p, 2);
        length = 2;
        // The converter may give up on EUC-JP's 8F and a row byte of an empty row: the third
        // byte still belongs to them.
        if (second.kind == Kind::Invalid)
            length = (LeadKind(p[0]) & kLongerLead) == 0   ? Undecodable(p, 2)
                     : left >= 3 && Undecodable(p, 3) == 3 ? 3
                                                           : 1;
        if (second.kind != Kind::Lead)
            return second;
        // Three- and four-byte characters (EUC-JP's JIS X 0212 row, GB18030).
        for (length = 3; length <= 4 && length <= left; ++length) {
            const Entry entry = Raw(p, length);
            if (entry.kind == Kind::Invalid)
                length = Undecodable(p, length);
            if (entry.kind != Kind::Lead)
                return entry;
        }
        length = 1;
        return {Kind::Invalid, 0};
    }

    void Decode(std::string_view bytes, std::u16string& text) {
        // A byte gives at most one unit (four bytes give a surrogate pair).
        const std::size_t start = text.size();
        text.resize(start + bytes.size());
        char16_t* out = text.data() + start;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const end = p + bytes.size();
        while (p < end) {
            std::size_t length = 1;
            const Entry entry = At(p, std::size_t(end - p), length);
            if (entry.kind == Kind::Invalid || entry.kind == Kind::Alias || ShownAsBytes(entry.c)) {
                for (std::size_t i = 0; i < length; ++i)
                    *out++ = Mark(p[i]);
            } else if (entry.c >= 0x10000) {
                *out++ = char16_t(0xD800 + ((entry.c - 0x10000) >> 10));
                *out++ = char16_t(0xDC00 + ((entry.c - 0x10000) & 0x3FF));
            } else {
                *out++ = char16_t(entry.c);
            }
            p += length;
        }
        text.resize(std::size_t(out - text.data()));
    }

    bool Reads(std::string_view bytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const end = p + bytes.size();
        while (p < end) {
            std::size_t length = 1;
            if (At(p, std::size_t(end - p), length).kind == Kind::Invalid)
                return false;
            p += length;
        }
        return true;
    }

    bool Holds(std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                c = FromSurrogates(text[i], text[i + 1]);
                ++i;
            } else if (IsSurrogate(c)) {
                continue;  // a mark, or a stray surrogate that no code page holds
            }
            if (!Known()) {
                if (c >= 0x80)
                    return false;
                continue;
            }
            if (!HeldChar(c))
                return false;
        }
        return true;
    }

    std::u16string Unmarked(std::u16string_view text) {
        std::u16string result;
        result.reserve(text.size());
        std::string run;
        const auto flush = [&] {
            const auto* p = reinterpret_cast<const unsigned char*>(run.data());
            const auto* const end = p + run.size();
            while (p < end) {
                std::size_t length = 1;
                const Entry entry = At(p, std::size_t(end - p), length);
                if (entry.kind == Kind::Invalid) {
                    for (std::size_t i = 0; i < length; ++i)
                        result.push_back(Mark(p[i]));
                    p += length;
                    continue;
                }
                if (ShownAsBytes(entry.c)) {
                    result.push_back(Mark(*p));
                    ++p;
                    continue;
                }
                AppendChar(entry.c, result);
                p += length;
            }
            run.clear();
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            // A low surrogate after a high one is half of a character, never a mark.
            if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                flush();
                result.push_back(u);
                result.push_back(text[++i]);
                continue;
            }
            if (IsMark(u)) {
                run.push_back(char(u - kMarkBase));
                continue;
            }
            flush();
            result.push_back(u);
        }
        flush();
        return result;
    }

    void Encode(std::u16string_view text, std::string& bytes) {
        bytes.clear();
        bytes.reserve(text.size() * 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            char32_t c = u;
            if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                c = FromSurrogates(u, text[++i]);
            } else if (IsMark(u)) {
                bytes.push_back(char(u - kMarkBase));
                continue;
            } else if (IsSurrogate(u)) {
                bytes += question;
                continue;
            }
            if (!Known()) {
                if (c < 0x80)
                    bytes.push_back(char(c));
                else
                    bytes += question;
                continue;
            }
            const std::optional<std::string>& one = EncodeChar(c);
            bytes += one ? *one : question;
        }
    }
};

PageCodec::PageCodec(std::string name, Form form,
                     std::unique_ptr<platform::CodePageConverter> converter)
    : name_(std::move(name)), form_(form) {
    if (form_ == Form::CodePage)
        tables_ = std::make_unique<Tables>(std::move(converter));
}

PageCodec::PageCodec(std::string codePageName)
    : PageCodec(codePageName, platform::IsUtf8CodePage(codePageName) ? Form::Utf8 : Form::CodePage,
                platform::IsUtf8CodePage(codePageName)
                    ? nullptr
                    : platform::OpenNamedCodePage(codePageName)) {}

PageCodec::~PageCodec() = default;

PageCodec& PageCodec::System() {
    static PageCodec codec(platform::CodePageName());
    return codec;
}

PageCodec& PageCodec::Utf8() {
    static PageCodec codec("UTF-8", Form::Utf8, nullptr);
    return codec;
}

PageCodec& PageCodec::ShiftJis() {
    static PageCodec codec("CP932", Form::CodePage,
                           platform::OpenCodePage(platform::kCodePageShiftJis));
    return codec;
}

PageCodec& PageCodec::EucJp() {
    static PageCodec codec("EUC-JP", Form::CodePage,
                           platform::OpenCodePage(platform::kCodePageEucJp));
    return codec;
}

PageCodec& PageCodec::Utf16(bool bigEndian) {
    static PageCodec little("UTF-16LE", Form::Utf16Le, nullptr);
    static PageCodec big("UTF-16BE", Form::Utf16Be, nullptr);
    return bigEndian ? big : little;
}

bool PageCodec::IsKnown() const {
    return form_ != Form::CodePage || tables_->Known();
}

std::u16string PageCodec::Decode(std::string_view bytes) {
    std::u16string text;
    Decode(bytes, text);
    return text;
}

void PageCodec::Decode(std::string_view bytes, std::u16string& text) {
    switch (form_) {
        case Form::Utf8:
            return DecodeUtf8(bytes, text);
        case Form::Utf16Le:
        case Form::Utf16Be:
            return DecodeUtf16(bytes, form_ == Form::Utf16Be, text);
        case Form::CodePage:
            return tables_->Decode(bytes, text);
    }
}

std::string PageCodec::Encode(std::u16string_view text) {
    std::string bytes;
    Encode(text, bytes);
    return bytes;
}

void PageCodec::Encode(std::u16string_view text, std::string& bytes) {
    switch (form_) {
        case Form::Utf8:
            return EncodeUtf8(text, bytes);
        case Form::Utf16Le:
        case Form::Utf16Be:
            return EncodeUtf16(text, form_ == Form::Utf16Be, bytes);
        case Form::CodePage:
            return tables_->Encode(text, bytes);
    }
}

bool PageCodec::Reads(std::string_view bytes) {
    switch (form_) {
        case Form::Utf8:
            return InvalidUtf8(bytes) == 0;
        case Form::Utf16Le:
        case Form::Utf16Be:
            return Utf16Reads(bytes, form_ == Form::Utf16Be);
        case Form::CodePage:
            break;
    }
    return tables_->Reads(bytes);
}

bool PageCodec::Holds(std::u16string_view text) {
    return form_ != Form::CodePage || tables_->Holds(text);
}

std::u16string PageCodec::Unmarked(std::u16string_view text) {
    return form_ == Form::CodePage ? tables_->Unmarked(text) : std::u16string(text);
}

std::u16string DecodeSystemBytes(std::string_view bytes) {
    return PageCodec::System().Decode(bytes);
}

std::string EncodeSystemText(std::u16string_view text) {
    return PageCodec::System().Encode(text);
}

// The page rules.

namespace {

// Points of the likelihood score: how much more often a character of each class is met in
// Japanese text than in another encoding's bytes read as a Japanese one (mojibake of UTF-8,
// EUC-JP read as Shift-JIS and the other way round, Chinese and Korean pages).
constexpr int kHiragana = 4;
constexpr int kKatakana = 3;
constexpr int kSymbol = 2;       // rows 1 and 2: 、。「」・ー and the like
constexpr int kFullWidth = 1;    // row 3: full-width digits and letters
constexpr int kCommonKanji = 1;  // JIS level 1
constexpr int kRareKanji = -3;   // JIS level 2
constexpr int kForeign = -2;     // rows 6 to 8: Greek, Cyrillic, box drawing
constexpr int kExtension = -4;   // rows beyond JIS X 0208, second forms, JIS X 0212
constexpr int kPrivateUse = -6;
constexpr int kHalfWidth = -2;     // half-width katakana
constexpr int kSpaceBetween = -4;  // an ASCII space between two such characters, as Korean has
constexpr int kInvalid = -4;       // a byte that is no character
constexpr int kLoneKatakana = -8;  // one katakana between two kanji
constexpr int kStrayKana = -8;     // a small kana after no kana of its kind
// How much likelier (in quarter nats) an EUC-JP reading must be as Japanese than as the text of
// another language whose encoding reads the same bytes: a reading of kanji without kana (each two
// kanji that spell a word count for 8 nats, see PageLikelihood.h), and one with kana.
constexpr long kLikelihoodMargin = 48;
constexpr long kKanaMargin = 16;
// How much less likely (in quarter nats) each half-width katakana of a well-formed run of EUC-JP
// is as Chinese or Korean text: its lead 8E starts no character of GB2312 or EUC-KR, and only
// rare ones of GBK and Big5.
constexpr long kHalfWidthRival = 8;
// The shortest run of half-width katakana that counts as katakana when well formed.
constexpr int kShortestRun = 3;
// In CP932, well-formed half-width katakana count only in a reading with a hiragana for every 16
// of them (tuned on the corpus: with 4, fewer of its pages are recognised, none more kept out).
constexpr std::size_t kHiraganaPerHalfWidth = 16;

// Half-width katakana by their byte (CP932's, EUC-JP's second): ｦ A6, small kana A7 to AF, ｰ B0,
// ｱ to ﾝ B1 to DD, the voiced marks ﾞ DE and ﾟ DF. Real text writes a voiced mark after the
// bases that take it, a small kana or ｰ after a kana; Chinese or Korean bytes read as them put
// marks after any byte and kana alone between kanji.
bool HalfWidthKana(unsigned char c) {
    return c >= 0xA6 && c <= 0xDF;
}

bool HalfWidthFollows(unsigned char before, unsigned char c, int run) {
    if (c == 0xDE)  // ﾞ after ｳ, ｶ to ﾄ, ﾊ to ﾎ
        return run > 0 && (before == 0xB3 || (before >= 0xB6 && before <= 0xC4) ||
                           (before >= 0xCA && before <= 0xCE));
    if (c == 0xDF)  // ﾟ after ﾊ to ﾎ
        return run > 0 && before >= 0xCA && before <= 0xCE;
    if (c >= 0xA7 && c <= 0xB0)  // small kana and ｰ
        return run > 0;
    return true;
}

int RowPoints(int row) {
    if (row == 4)
        return kHiragana;
    if (row == 5)
        return kKatakana;
    if (row <= 2)
        return kSymbol;
    if (row == 3)
        return kFullWidth;
    if (row == 13)
        return 0;  // NEC's ① and the like
    if (row <= 8)
        return kForeign;
    if (row < 16)
        return kExtension;
    if (row <= 47)
        return kCommonKanji;
    if (row <= 84)
        return kRareKanji;
    return kExtension;
}

// The JIS X 0208 row (1 to 94, more for code page 932's extensions) of a Shift-JIS pair.
int ShiftJisRow(unsigned char lead, unsigned char trail) {
    const int l = lead >= 0xE0 ? lead - 0x40 : lead;
    return (l - 0x81) * 2 + 1 + (trail >= 0x9F ? 1 : 0);
}

// The JIS X 0208 cell (1 to 94) of a Shift-JIS trail byte.
int ShiftJisCell(unsigned char trail) {
    if (trail >= 0x9F)
        return trail - 0x9E;
    return trail - (trail >= 0x80 ? 0x40 : 0x3F);
}

// The small kana of rows 4 and 5 but the small tsu: ぁぃぅぇぉ ゃゅょ ゎ.
bool IsSmallKana(int cell) {
    return cell == 1 || cell == 3 || cell == 5 || cell == 7 || cell == 9 || cell == 67 ||
           cell == 69 || cell == 71 || cell == 78;
}

int ShiftJisPoints(unsigned char lead, unsigned char trail) {
    const int row = ShiftJisRow(lead, trail);
    if (lead >= 0xF0 && lead <= 0xF9)
        return kPrivateUse;
    return RowPoints(row);
}

// Weighs the line's reading. *carried (EUC-JP only) is the pair of the character that ended the
// line before, 0 for none, and becomes the one that ends this line: a Save writes a wrapped line's
// rows as lines, so two characters that spell a word may stand at the end of one line and the
// start of the next.
void Scan(PageCodec::Tables& tables, bool shiftJis, std::string_view line,
          PageEvidence::Reading& reading, std::uint16_t* carried = nullptr) {
    using Kind = PageCodec::Tables::Kind;
    enum class Before { Other, Wide, WideSpace } before = Before::Other;
    enum class Class {
        Other,
        Kanji,
        Hiragana,
        Katakana
    } last = Class::Other,
      beforeLast = Class::Other;
    // The pair just before, EUC-JP's pair of one character (lead A1 to FE), 0 for none.
    std::uint16_t pairBefore = carried ? *carried : 0;
    // The words of two characters that counted in this line, by language: a word said again in
    // a line (an option and its argument, `-列数, --columns=列数`) says nothing more of its
    // language, and a chance reading as a word of another language counts once.
    std::unordered_set<std::uint64_t> words;
    const auto firstTime = [&](int language, std::uint16_t pair) {
        return words.insert(std::uint64_t(language) << 32 | std::uint64_t(pairBefore) << 16 | pair)
            .second;
    };
    const auto isKanji = [](std::uint16_t pair) { return pair >= 0xB000 && pair < 0xF500; };
    // The run of half-width katakana the scan is in: its length, its last byte, whether it is
    // well formed so far.
    int run = 0;
    unsigned char runLast = 0;
    bool runWellFormed = true;
    const auto endRun = [&] {
        if (run >= kShortestRun && runWellFormed) {
            reading.wellFormed += std::size_t(run);
            reading.wellFormedPoints += long(run) * (kKatakana - kHalfWidth);
            if (!shiftJis)
                for (const auto language :
                     {pagelikelihood::kSimplifiedChinese, pagelikelihood::kTraditionalChinese,
                      pagelikelihood::kKorean})
                    reading.likelihood[language] -= kHalfWidthRival * run;
        }
        run = 0;
        runWellFormed = true;
    };
    if (isKanji(pairBefore))
        last = Class::Kanji;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const auto* const end = p + line.size();
    while (p < end) {
        std::size_t length = 1;
        const PageCodec::Tables::Entry entry = tables.At(p, std::size_t(end - p), length);
        const unsigned char lead = *p;
        const bool halfWidth =
            entry.kind != Kind::Invalid && (length == 1 ? lead >= 0x80 : !shiftJis && lead == 0x8E);
        const unsigned char halfWidthByte = length == 1 ? lead : p[1];
        if (halfWidth && HalfWidthKana(halfWidthByte)) {
            runWellFormed = runWellFormed && HalfWidthFollows(runLast, halfWidthByte, run);
            runLast = halfWidthByte;
            ++run;
        } else
            endRun();
        if (entry.kind == Kind::Invalid) {
            reading.invalid += length;
            p += length;
            before = Before::Other;
            beforeLast = last, last = Class::Other;
            pairBefore = 0;
            continue;
        }
        if (length == 1 && lead < 0x80) {
            before = lead == ' ' && before == Before::Wide ? Before::WideSpace : Before::Other;
            beforeLast = last, last = Class::Other;
            pairBefore = 0;
            ++p;
            continue;
        }
        int points = 0;
        int row = 0;  // of JIS X 0208, for a pair
        int cell = 0;
        if (entry.kind == Kind::Alias || length >= 3) {
            points = kExtension;
        } else if (halfWidth) {
            points = kHalfWidth;
        } else if (shiftJis) {
            row = ShiftJisRow(lead, p[1]);
            cell = ShiftJisCell(p[1]);
            points = ShiftJisPoints(lead, p[1]);
        } else {
            row = lead - 0xA0;
            cell = p[1] - 0xA0;
            points = RowPoints(row);
        }
        const bool kanji = row >= 16 && row <= 84 && entry.kind == Kind::Char;
        if (!shiftJis && length == 2 && lead >= 0xA1 && entry.kind == Kind::Char) {
            for (int language = 0; language < pagelikelihood::kLanguages; ++language)
                reading.likelihood[language] +=
                    pagelikelihood::Pair(pagelikelihood::Language(language), lead, p[1]);
            const auto lead1 = static_cast<unsigned char>(pairBefore >> 8);
            const auto trail1 = static_cast<unsigned char>(pairBefore);
            const auto pair = std::uint16_t(lead << 8 | p[1]);
            if (kanji && isKanji(pairBefore) && pagelikelihood::Joined(lead1, trail1, lead, p[1]) &&
                firstTime(pagelikelihood::kJapanese, pair))
                reading.likelihood[pagelikelihood::kJapanese] += pagelikelihood::kJoinedKanji;
            // The same bytes read as Chinese may spell a Chinese word; two kana do not count,
            // being what Big5 reads as its most frequent hanzi, which spell words by chance
            // (セカ as 本市).
            for (const auto language :
                 {pagelikelihood::kSimplifiedChinese, pagelikelihood::kTraditionalChinese})
                if (pairBefore != 0 && (kanji || isKanji(pairBefore)) &&
                    pagelikelihood::ChineseJoined(language, lead1, trail1, lead, p[1]) &&
                    firstTime(language, pair))
                    reading.likelihood[language] += pagelikelihood::kJoinedHanzi;
            pairBefore = pair;
        } else
            pairBefore = 0;
        const bool katakana = row == 5 && entry.kind == Kind::Char;
        if (row == 4 && entry.kind == Kind::Char)
            ++reading.hiragana;
        if (row == 4 || katakana || halfWidth)
            ++reading.kana;
        else if (kanji)
            ++reading.kanji;
        if (before == Before::WideSpace)
            points += kSpaceBetween;
        // One katakana between kanji is rare in Japanese, and common where Big5's most frequent
        // row (A4 to A5) reads as kana.
        if (kanji && last == Class::Katakana && beforeLast == Class::Kanji)
            points += kLoneKatakana;
        // A small kana (ぁ, ゃ, ァ and the like, not っ) follows a kana of its own kind; Big5's
        // 不 and 之 read as ぃ and ぇ.
        const Class kind = kanji                                  ? Class::Kanji
                           : katakana                             ? Class::Katakana
                           : row == 4 && entry.kind == Kind::Char ? Class::Hiragana
                                                                  : Class::Other;
        if ((kind == Class::Hiragana || kind == Class::Katakana) && IsSmallKana(cell) &&
            last != kind)
            points += kStrayKana;
        beforeLast = last;
        last = kind;
        ++reading.characters;
        reading.score += points;
        before = Before::Wide;
        p += length;
    }
    endRun();
    if (carried)
        *carried = pairBefore;
}

bool IsAscii(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Points of a character of a line's UTF-8 reading, on the scale of the legacy readings: what
// text typed in UTF-8 is made of (kana, kanji and their punctuation, of three bytes) as Japanese
// text has them. A letter of two bytes (Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic) weighs
// as much as the two half-width katakana whose bytes it shares in code page 932, so that a typed
// ﾃｽ (C3 BD, ý) still reads as UTF-8 there, and less than any kanji, so that EUC-JP's kanji whose
// bytes happen to be UTF-8 (認 C7 A7 as ǧ, 了 CE BB as λ) stay kanji.
int Utf8Points(char32_t c) {
    if (c < 0x800)
        return 2 * kHalfWidth;
    if (c >= 0x3041 && c <= 0x309F)
        return kHiragana;
    if (c >= 0x30A0 && c <= 0x30FF)
        return kKatakana;
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F))
        return kSymbol;
    if (c >= 0xFF10 && c <= 0xFF5E)
        return kFullWidth;
    if (c >= 0xFF61 && c <= 0xFF9F)
        return kHalfWidth;
    if (c >= 0x4E00 && c <= 0x9FFF)
        return kCommonKanji;
    return 0;
}

// The score of a valid UTF-8 line's reading, an ASCII space between two other characters
// weighing as in the legacy readings.
long Utf8Score(std::string_view line) {
    long score = 0;
    bool wide = false, wideSpace = false;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const auto* const end = p + line.size();
    while (p < end) {
        if (*p < 0x80) {
            wideSpace = *p == ' ' && wide;
            wide = false;
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p, end, c);
        if (length == 0) {
            score += kInvalid;
            wide = wideSpace = false;
            ++p;
            continue;
        }
        score += Utf8Points(c) + (wideSpace ? kSpaceBetween : 0);
        wide = true;
        wideSpace = false;
        p += length;
    }
    return score;
}

// The score of a line's reading in a legacy encoding, its invalid bytes included.
long LegacyScore(const PageEvidence::Reading& reading, bool shiftJis) {
    return reading.Score(!shiftJis) + kInvalid * long(reading.invalid);
}

bool SameCodePage(const PageCodec& a, const PageCodec& b) {
    return std::equal(a.Name().begin(), a.Name().end(), b.Name().begin(), b.Name().end(),
                      [](char x, char y) {
                          return std::toupper(static_cast<unsigned char>(x)) ==
                                 std::toupper(static_cast<unsigned char>(y));
                      });
}

// A valid UTF-8 line whose UTF-8 reading scores below nothing is weighed against its reading
// in a legacy encoding; any other reads as UTF-8, whatever the page.
bool Utf8Likelier(long utf8Score, const PageEvidence::Reading& legacy, bool shiftJis) {
    return utf8Score >= 0 || utf8Score >= LegacyScore(legacy, shiftJis);
}

}  // namespace

bool IsUtf8Line(std::string_view line) {
    return !IsAscii(line) && InvalidUtf8(line) == 0;
}

bool ReadsAsUtf8(std::string_view line, PageCodec& page) {
    if (!IsUtf8Line(line))
        return false;
    const bool shiftJis = SameCodePage(page, PageCodec::ShiftJis());
    PageCodec::Tables* tables = page.CodePageTables();
    if ((!shiftJis && !SameCodePage(page, PageCodec::EucJp())) || !tables || !tables->Known())
        return true;
    const long utf8 = Utf8Score(line);
    if (utf8 >= 0)
        return true;
    PageEvidence::Reading legacy;
    Scan(*tables, shiftJis, line, legacy);
    return Utf8Likelier(utf8, legacy, shiftJis);
}

long PageEvidence::Reading::Score(bool eucJp) const {
    // Well-formed half-width katakana count as katakana in EUC-JP, whose 8E pairs no other
    // encoding reads as common text; in CP932, only beside hiragana, which the bytes of Big5,
    // GB2312 and EUC-KR never read as (lead 82), those of GBK only as its rare extension hanzi.
    const bool counts = eucJp || hiragana * kHiraganaPerHalfWidth >= wellFormed;
    return score + (counts ? wellFormedPoints : 0);
}

bool PageEvidence::Reading::Japanese(bool eucJp) const {
    // One stray byte is allowed in a page of some length, not in a short note.
    if (invalid * 16 > characters)
        return false;
    // An invalid byte weighs like a character of a foreign row.
    if (characters < kShortestNote || Score(eucJp) + kInvalid * long(invalid) < long(characters))
        return false;
    return !eucJp || LikelierJapanese();
}

bool PageEvidence::Reading::LikelierJapanese() const {
    using namespace pagelikelihood;
    long rival = std::max(likelihood[kSimplifiedChinese], likelihood[kTraditionalChinese]);
    // Korean's Hangul reads as kanji, never as kana.
    if (kana * 16 < kanji)
        rival = std::max(rival, likelihood[kKorean]);
    // Kanji without kana are the readings the other languages share most: they must be
    // likelier by a wide margin, which words of two kanji make up. Kana are Japanese's own, but
    // Big5's most frequent rows read as kana too.
    const bool kanaRead = kana > 0 && kana * 16 >= kanji;
    // Letters, digits and punctuation alone mostly read the same in GB2312 and EUC-KR: no
    // margin, whichever is chosen shows them right.
    const long margin = kanaRead ? kKanaMargin : kanji == 0 ? 0 : kLikelihoodMargin;
    return likelihood[kJapanese] > rival + margin;
}

void PageEvidence::Add(std::string_view line) {
    // Two characters spell a word across a line end only between two lines of evidence.
    const std::uint16_t carried = pairCarried_;
    pairCarried_ = 0;
    if (IsAscii(line))
        return;
    // A valid UTF-8 line is no evidence, even one that reads likelier in a legacy encoding:
    // typed into a UTF-8 page, it would otherwise tip the page to that encoding.
    const std::size_t utf8Invalid = InvalidUtf8(line);
    if (utf8Invalid == 0) {
        ++utf8Lines_;
        return;
    }
    ++legacyLines_;
    // The start of a long page tells as much as all of it, in a fraction of the time.
    if (legacyBytes_ >= kEvidenceBytes)
        return;
    legacyBytes_ += line.size();
    utf8Invalid_ += utf8Invalid;
    pairCarried_ = carried;
    PageCodec* legacy[2] = {&PageCodec::ShiftJis(), &PageCodec::EucJp()};
    for (int i = 0; i < 2; ++i) {
        if (PageCodec::Tables* tables = legacy[i]->CodePageTables(); tables && tables->Known())
            Scan(*tables, i == 0, line, readings_[i], i == 1 ? &pairCarried_ : nullptr);
        else
            readings_[i].invalid += line.size();
    }
}

PageCodec& PageEvidence::Choice() const {
    PageCodec* choice = &PageCodec::Utf8();
    std::size_t fewest = utf8Invalid_;
    const Reading* chosen = nullptr;
    long chosenScore = 0;
    PageCodec* legacy[2] = {&PageCodec::ShiftJis(), &PageCodec::EucJp()};
    for (int i = 0; i < 2; ++i) {
        const Reading& reading = readings_[i];
        if (!reading.Japanese(i == 1))
            continue;
        if (reading.invalid < fewest ||
            (chosen && reading.invalid == fewest && reading.Score(i == 1) > chosenScore)) {
            choice = legacy[i];
            fewest = reading.invalid;
            chosen = &reading;
            chosenScore = reading.Score(i == 1);
        }
    }
    return *choice;
}

namespace {

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, rest_.size());
        std::copy_n(rest_.data(), count, buffer);
        rest_.remove_prefix(count);
        return count;
    }

  private:
    std::string_view rest_;
};

// A UTF-16 text cut at its CR units, an LF unit right after one belonging to it.
template <typename Consume>
void Utf16Lines(std::string_view text, bool bigEndian, Consume consume) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t start = 0, i = 0;
    while (i + 1 < text.size()) {
        if (Unit(p + i, bigEndian) != u'\r') {
            i += 2;
            continue;
        }
        consume(text.substr(start, i - start));
        i += 2;
        if (i + 1 < text.size() && Unit(p + i, bigEndian) == u'\n')
            i += 2;
        start = i;
    }
    if (start < text.size())
        consume(text.substr(start));
}

// The file's bytes are gathered into pieces of this size before they are handed on: few large
// writes, and UTF-8 rows encoded straight into the piece rather than into a row of their own.
// Small enough for the processor's second-level cache.
constexpr std::size_t kPiece = 64 * 1024;

class Pieces {
  public:
    explicit Pieces(const DayPage::ByteSink& write) : write_(write) {}

    void Put(std::string_view bytes) {
        if (bytes.size() > kPiece) {
            Flush();
            return write_(bytes);
        }
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void PutUtf8(std::u16string_view text) {
        while (!text.empty()) {
            std::size_t units = std::min(text.size(), kPiece / 3);
            // A pair of surrogates stays in one part.
            if (units < text.size() && IsHighSurrogate(text[units - 1]))
                --units;
            char* const end = Utf8Into(text.data(), text.data() + units, Room(3 * units));
            used_ = std::size_t(end - buffer_);
            text.remove_prefix(units);
        }
    }

    // A row and its CR LF.
    void PutUtf8Line(std::u16string_view row) {
        if (row.size() < kPiece / 3) [[likely]] {
            char* const end =
                Utf8Into(row.data(), row.data() + row.size(), Room(3 * row.size() + 2));
            end[0] = '\r';
            end[1] = '\n';
            used_ = std::size_t(end + 2 - buffer_);
            return;
        }
        PutUtf8(row);
        PutLineEnd();
    }

    void PutLineEnd() {
        char* const at = Room(2);
        at[0] = '\r';
        at[1] = '\n';
        used_ += 2;
    }

    void Flush() {
        if (used_ > 0)
            write_(std::string_view(buffer_, used_));
        used_ = 0;
    }

  private:
    // Where the next count bytes (at most kPiece) go, with kSlack more that may be written over.
    char* Room(std::size_t count) {
        if (used_ + count > kPiece)
            Flush();
        return buffer_ + used_;
    }

    static constexpr std::size_t kSlack = 32;  // for the encoders' wide stores past the end
    const DayPage::ByteSink& write_;
    std::size_t used_ = 0;
    // Not set to zeros first, and on the stack, whose pages stay mapped from one Save to the
    // next, where a fresh allocation of this size would be mapped and faulted in every time.
    char buffer_[kPiece + kSlack];
};

constexpr std::size_t kKey = 4;  // units of a UTF-8 line's start by which its rows are found

}  // namespace

// Finds the rows that are unchanged UTF-8 lines of a legacy page, or the rows one was wrapped
// into, as the rows come in order: a row is an unchanged line found at or after the line the
// row before was, a legacy line of the same text taking its place where it comes first.
class DayPage::Utf8Rows {
  public:
    explicit Utf8Rows(const DayPage& page) : page_(page) {}

    bool Next(std::u16string_view row) {
        if (row.empty() || page_.known_.empty())
            return pending_ = nullptr, false;
        if (pending_) {
            const std::u16string_view rest = std::u16string_view(pending_->text).substr(offset_);
            if (rest.substr(0, row.size()) == row) {
                const bool utf8 = pending_->utf8;
                offset_ += row.size();
                if (offset_ == pending_->text.size())
                    pending_ = nullptr;
                return utf8;
            }
            pending_ = nullptr;
        }
        constexpr std::size_t kNone = std::size_t(-1);
        std::size_t whole = kNone;
        if (const auto it = page_.knownWhole_.find(row); it != page_.knownWhole_.end()) {
            const auto at = std::lower_bound(it->second.begin(), it->second.end(), next_);
            if (at != it->second.end())
                whole = *at;
        }
        if (const auto it = page_.knownByStart_.find(row.substr(0, kKey));
            it != page_.knownByStart_.end()) {
            int tried = 0;
            for (auto at = std::lower_bound(it->second.begin(), it->second.end(), next_);
                 at != it->second.end() && *at < whole && tried < 64; ++at, ++tried) {
                const KnownLine& line = page_.known_[*at];
                if (line.text.size() > row.size() &&
                    std::u16string_view(line.text).substr(0, row.size()) == row) {
                    pending_ = &line;
                    offset_ = row.size();
                    next_ = *at + 1;
                    return line.utf8;
                }
            }
        }
        if (whole == kNone)
            return false;
        next_ = whole + 1;
        return page_.known_[whole].utf8;
    }

  private:
    const DayPage& page_;
    std::size_t next_ = 0;  // the first known line a row may still be
    const KnownLine* pending_ = nullptr;
    std::size_t offset_ = 0;
};

DayPage::DayPage(PageCodec& system) : system_(&system), codec_(&system) {}

PageCodec& DayPage::EncodingOf(const PageEvidence& evidence) const {
    PageCodec& choice = evidence.Choice();
    if (!choice.IsUtf8())
        return SameCodePage(choice, *system_) ? *system_ : choice;
    if (system_->IsUtf8())
        return *system_;
    // A page written on a UTF-8 system, such as the journal folder of another computer.
    if (!evidence.HasLegacyLines())
        return evidence.HasUtf8Lines() ? PageCodec::Utf8() : *system_;
    // Bytes no encoding reads well: where the system's code page is one the evidence weighed,
    // the reading with fewer marks, unless the system's reads as no Japanese at all, scoring
    // below nothing (Big5, GBK or EUC-KR as half-width katakana): such a page shows marks as on
    // every other system, and the rows of a text area do not end inside its characters (see
    // TiedStretches.h).
    const PageEvidence::Reading* reading =
        SameCodePage(*system_, PageCodec::ShiftJis()) ? &evidence.ShiftJisReading()
        : SameCodePage(*system_, PageCodec::EucJp())  ? &evidence.EucJpReading()
                                                      : nullptr;
    if (reading && evidence.Utf8Invalid() < reading->invalid)
        return PageCodec::Utf8();
    if (reading && reading->characters >= kShortestNote &&
        reading->Score(reading == &evidence.EucJpReading()) < 0)
        return PageCodec::Utf8();
    return *system_;
}

bool DayPage::Legacy() const {
    return !codec_->IsUtf8() && !codec_->IsUtf16();
}

void DayPage::Read(std::string_view file, const LineSink& show) {
    known_.clear();
    knownWhole_.clear();
    knownByStart_.clear();
    utf16Tail_.clear();
    std::u16string text;
    const auto b0 = file.size() >= 2 ? static_cast<unsigned char>(file[0]) : 0;
    const auto b1 = file.size() >= 2 ? static_cast<unsigned char>(file[1]) : 0;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        const bool bigEndian = b0 == 0xFE;
        codec_ = &PageCodec::Utf16(bigEndian);
        // An odd last byte is half of no unit: kept at the very end, it leaves the units of
        // every row in their places.
        std::string_view units = file.substr(2);
        if (units.size() % 2 != 0) {
            utf16Tail_ = units.substr(units.size() - 1);
            units.remove_suffix(1);
        }
        Utf16Lines(units, bigEndian, [&](std::string_view line) {
            text.clear();
            codec_->Decode(line, text);
            show(text);
        });
        return;
    }
    // The byte rules of line files, over the bytes in memory.
    std::string bytes;
    bytes.reserve(file.size());
    std::vector<std::size_t> ends;
    MemorySource source(file);
    LineReader reader(source);
    while (!reader.AtEndOfText()) {
        bytes += reader.NextLine();
        ends.push_back(bytes.size());
    }
    const auto forEachLine = [&](const auto& consume) {
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            consume(std::string_view(bytes).substr(start, end - start));
            start = end;
        }
    };
    PageEvidence evidence;
    forEachLine([&](std::string_view line) { evidence.Add(line); });
    codec_ = &EncodingOf(evidence);
    const bool legacy = Legacy();
    // Legacy lines that may share a start with a UTF-8 line: their places, byte ranges and starts.
    struct Other {
        std::size_t place, start, end;
        std::u16string key;
    };
    std::vector<Other> others;
    std::vector<std::size_t> utf8Places;
    std::vector<KnownLine> utf8Lines;
    const bool mixed = legacy && evidence.HasUtf8Lines();
    std::size_t place = 0;
    std::size_t start = 0;
    forEachLine([&](std::string_view line) {
        text.clear();
        if (legacy && ReadsAsUtf8(line, *codec_)) {
            PageCodec::Utf8().Decode(line, text);
            utf8Lines.push_back({text, true});
            utf8Places.push_back(place);
        } else {
            codec_->Decode(line, text);
            if (mixed && !text.empty())
                others.push_back({place, start, start + line.size(), text.substr(0, kKey)});
        }
        start += line.size();
        ++place;
        show(text);
    });
    if (utf8Lines.empty())
        return;
    std::unordered_set<std::u16string> keys;
    for (const KnownLine& line : utf8Lines)
        keys.insert(line.text.substr(0, kKey));
    // The two lists merged in page order.
    std::size_t u = 0;
    for (const Other& other : others) {
        if (keys.count(other.key) == 0)
            continue;
        for (; u < utf8Lines.size() && utf8Places[u] < other.place; ++u)
            known_.push_back(std::move(utf8Lines[u]));
        known_.push_back(
            {codec_->Decode(std::string_view(bytes).substr(other.start, other.end - other.start)),
             false});
    }
    for (; u < utf8Lines.size(); ++u)
        known_.push_back(std::move(utf8Lines[u]));
    for (std::size_t i = 0; i < known_.size(); ++i) {
        const std::u16string_view line = known_[i].text;
        knownWhole_[line].push_back(i);
        knownByStart_[line.substr(0, kKey)].push_back(i);
    }
}

void DayPage::Write(const RowSource& rows, const ByteSink& write) const {
    std::string line;
    Pieces out(write);
    if (codec_->IsUtf16()) {
        const bool bigEndian = codec_ == &PageCodec::Utf16(true);
        std::string lineEnd;
        PutUnit(u'\r', bigEndian, lineEnd);
        PutUnit(u'\n', bigEndian, lineEnd);
        out.Put(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
        rows([&](std::u16string_view row) {
            codec_->Encode(row, line);
            // A row left with half of a broken unit is made whole, so that the next row
            // keeps its place.
            if (line.size() % 2 != 0)
                line.push_back('\0');
            out.Put(line);
            out.Put(lineEnd);
        });
        out.Put(utf16Tail_);
        out.Flush();
        return;
    }
    if (!Legacy()) {
        rows([&](std::u16string_view row) { out.PutUtf8Line(row); });
        out.Flush();
        return;
    }
    PageCodec& utf8 = PageCodec::Utf8();
    // A row's bytes in a legacy page, in *legacy whether they are the page's encoding's; false
    // when they would not read back as the row.
    const auto bytesOf = [&](Utf8Rows& unchanged, std::u16string_view row, std::string& out,
                             bool* legacy) {
        *legacy = false;
        if (unchanged.Next(row)) {
            utf8.Encode(row, out);
            // A row cut out of a UTF-8 line may alone read likelier in the page's encoding: it
            // is then written as typed text is.
            if (IsAscii(out) || ReadsAsUtf8(out, *codec_))
                return true;
        }
        if (!codec_->Holds(row))
            return false;
        codec_->Encode(row, out);
        if (ReadsAsUtf8(out, *codec_)) {
            // Bytes that would be read as UTF-8: the row goes in UTF-8 instead, if that reads
            // back as UTF-8 too.
            if (HasMarks(row))
                return false;
            utf8.Encode(row, out);
            return ReadsAsUtf8(out, *codec_);
        }
        *legacy = !IsAscii(out);
        // A mark's byte may join the bytes beside it into another character.
        return !HasMarks(row) || codec_->Decode(out) == row;
    };
    bool held = true;
    bool legacyRows = false;
    PageEvidence evidence;
    {
        Utf8Rows unchanged(*this);
        rows([&](std::u16string_view row) {
            if (!held)
                return;
            bool legacy = false;
            held = bytesOf(unchanged, row, line, &legacy);
            legacyRows = legacyRows || legacy;
            if (held)
                evidence.Add(line);
        });
    }
    // The file read again must be read in this page's encoding, where a row is in it.
    held = held && (!legacyRows || &EncodingOf(evidence) == codec_);
    Utf8Rows unchanged(*this);
    rows([&](std::u16string_view row) {
        bool legacy = false;
        if (held)
            bytesOf(unchanged, row, line, &legacy);
        else if (unchanged.Next(row))
            utf8.Encode(row, line);
        else
            utf8.Encode(codec_->Unmarked(row), line);
        out.Put(line);
        out.PutLineEnd();
    });
    out.Flush();
}
