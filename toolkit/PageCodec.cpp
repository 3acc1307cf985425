#include "toolkit/PageCodec.h"

#include <iconv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/CodePage.h"

namespace {

constexpr char16_t kPlaceholderBase = 0xDC00;
constexpr char16_t kQuestion = u'?';

QChar Placeholder(unsigned char byte) {
    return QChar(char16_t(kPlaceholderBase + byte));
}

// Characters the text document would not keep inside a row: U+2028 breaks the row, U+2029,
// U+FDD0 and U+FDD1 become block breaks, and so does a CR when text is inserted.
bool ShownAsBytes(char32_t c) {
    return c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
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
    return c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? length : 0;
}

void DecodeUtf8(std::string_view bytes, QString& text) {
    // Every byte gives at most one UTF-16 unit (four bytes give a surrogate pair).
    text.resize(qsizetype(bytes.size()));
    QChar* out = text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *out++ = lead == '\r' ? Placeholder(lead) : QChar(char16_t(lead));
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p, end, c);
        if (length == 0) {
            // One placeholder for the lead byte; what follows is read afresh.
            *out++ = Placeholder(lead);
            ++p;
        } else if (ShownAsBytes(c)) {
            for (int i = 0; i < length; ++i)
                *out++ = Placeholder(p[i]);
            p += length;
        } else if (c >= 0x10000) {
            *out++ = QChar(QChar::highSurrogate(c));
            *out++ = QChar(QChar::lowSurrogate(c));
            p += length;
        } else {
            *out++ = QChar(char16_t(c));
            p += length;
        }
    }
    text.resize(out - text.constData());
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p, end, c);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

void EncodeUtf8(QStringView text, std::string& bytes) {
    bytes.resize(size_t(text.size()) * 3);
    char* out = bytes.data();
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    // Text comes in runs of one kind (ASCII digits, then kana and kanji): each kind has a loop.
    while (p < end) {
        for (; p < end && *p < 0x80; ++p)
            *out++ = char(*p);
        for (; p < end && *p >= 0x800 && !QChar::isSurrogate(*p); ++p) {
            const char16_t u = *p;
            out[0] = char(0xE0 | (u >> 12));
            out[1] = char(0x80 | ((u >> 6) & 0x3F));
            out[2] = char(0x80 | (u & 0x3F));
            out += 3;
        }
        if (p == end)
            break;
        const char16_t u = *p;
        if (u < 0x80)
            continue;
        if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            const char32_t c = QChar::surrogateToUcs4(u, p[1]);
            ++p;
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (u >= kPlaceholderBase && u <= kPlaceholderBase + 0xFF) {
            *out++ = char(u - kPlaceholderBase);
        } else {
            *out++ = char(kQuestion);  // a lone surrogate
        }
        ++p;
    }
    bytes.resize(size_t(out - bytes.data()));
}

}  // namespace

// Conversion through iconv, one character at a time, so that every byte that is not part of a
// character that round-trips can be shown by itself. Results for one- and two-byte sequences
// are kept in tables filled on first use; longer sequences ask iconv each time.
struct PageCodec::Iconv {
    // Alias: a character whose bytes are not the form the code page writes for it.
    enum class Kind : unsigned char { Unknown, Char, Alias, Lead, Invalid };
    struct Entry {
        Kind kind = Kind::Unknown;
        char32_t c = 0;
    };
    using Row = std::array<Entry, 256>;

    iconv_t toUnicode = reinterpret_cast<iconv_t>(-1);
    iconv_t fromUnicode = reinterpret_cast<iconv_t>(-1);
    Row single{};
    std::array<std::unique_ptr<Row>, 256> pairs{};
    std::unordered_map<char32_t, std::optional<std::string>> encoded;
    std::string question = "?";

    explicit Iconv(const std::string& name) {
        toUnicode = ::iconv_open("UTF-32LE", name.c_str());
        fromUnicode = ::iconv_open(name.c_str(), "UTF-32LE");
        if (!Known())
            return;
        if (auto q = EncodeChar(U'?'))
            question = *q;
    }
    ~Iconv() {
        if (toUnicode != reinterpret_cast<iconv_t>(-1))
            ::iconv_close(toUnicode);
        if (fromUnicode != reinterpret_cast<iconv_t>(-1))
            ::iconv_close(fromUnicode);
    }

    bool Known() const {
        return toUnicode != reinterpret_cast<iconv_t>(-1) &&
               fromUnicode != reinterpret_cast<iconv_t>(-1);
    }

    // Exactly one character from exactly these bytes, Lead when more bytes are needed.
    Entry Raw(const unsigned char* bytes, size_t length) {
        ::iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        size_t inLeft = length;
        unsigned char buffer[16];
        char* out = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t result = ::iconv(toUnicode, &in, &inLeft, &out, &outLeft);
        const size_t produced = sizeof buffer - outLeft;
        if (result == size_t(-1) && errno == EINVAL && produced == 0)
            return {Kind::Lead, 0};
        if (result == size_t(-1) || inLeft != 0 || produced != 4)
            return {Kind::Invalid, 0};
        const char32_t c = char32_t(buffer[0]) | char32_t(buffer[1]) << 8 |
                           char32_t(buffer[2]) << 16 | char32_t(buffer[3]) << 24;
        // A surrogate could be mistaken for a placeholder; no sound converter yields one.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return {Kind::Invalid, 0};
        // Only characters that come back as the same bytes are shown as themselves, so that
        // code pages with several byte forms for one character stay lossless.
        const std::optional<std::string>& back = EncodeChar(c);
        if (!back || std::string_view(*back) !=
                         std::string_view(reinterpret_cast<const char*>(bytes), length))
            return {Kind::Alias, c};
        return {Kind::Char, c};
    }

    const std::optional<std::string>& EncodeChar(char32_t c) {
        auto found = encoded.find(c);
        if (found != encoded.end())
            return found->second;
        std::optional<std::string> result;
        ::iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16),
                               static_cast<unsigned char>(c >> 24)};
        char* inPointer = reinterpret_cast<char*>(in);
        size_t inLeft = sizeof in;
        char buffer[32];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // The second call returns a stateful code page to its initial shift state.
        if (::iconv(fromUnicode, &inPointer, &inLeft, &out, &outLeft) != size_t(-1) &&
            ::iconv(fromUnicode, nullptr, nullptr, &out, &outLeft) != size_t(-1) && out != buffer)
            result.emplace(buffer, out);
        return encoded.emplace(c, std::move(result)).first->second;
    }

    bool HeldChar(char32_t c) {
        const std::optional<std::string>& form = EncodeChar(c);
        if (!form)
            return false;
        const Entry back = Raw(reinterpret_cast<const unsigned char*>(form->data()), form->size());
        return back.kind == Kind::Char && back.c == c;
    }

    // The character at p and its length in bytes; length 0 when p[0] starts no character.
    Entry At(const unsigned char* p, size_t left, size_t& length) {
        Entry& first = single[p[0]];
        if (first.kind == Kind::Unknown)
            first = Raw(p, 1);
        length = 1;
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
        if (second.kind != Kind::Lead)
            return second;
        // Three- and four-byte characters (EUC-JP's JIS X 0212 row, GB18030).
        for (length = 3; length <= 4 && length <= left; ++length) {
            const Entry entry = Raw(p, length);
            if (entry.kind != Kind::Lead)
                return entry;
        }
        return {Kind::Invalid, 0};
    }

    void Decode(std::string_view bytes, QString& text) {
        text.reserve(qsizetype(bytes.size()));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const end = p + bytes.size();
        while (p < end) {
            size_t length = 1;
            Entry entry;
            if (Known())
                entry = At(p, size_t(end - p), length);
            else
                entry = {*p < 0x80 ? Kind::Char : Kind::Invalid, *p};
            if (entry.kind == Kind::Invalid) {
                // What follows the byte is read afresh.
                text.append(Placeholder(*p));
                ++p;
                continue;
            }
            if (entry.kind == Kind::Alias || ShownAsBytes(entry.c)) {
                for (size_t i = 0; i < length; ++i)
                    text.append(Placeholder(p[i]));
            } else if (entry.c >= 0x10000) {
                text.append(QChar(QChar::highSurrogate(entry.c)));
                text.append(QChar(QChar::lowSurrogate(entry.c)));
            } else {
                text.append(QChar(char16_t(entry.c)));
            }
            p += length;
        }
    }

    bool Reads(std::string_view bytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const end = p + bytes.size();
        while (p < end) {
            size_t length = 1;
            if (!Known()) {
                if (*p >= 0x80)
                    return false;
            } else if (At(p, size_t(end - p), length).kind == Kind::Invalid) {
                return false;
            }
            p += length;
        }
        return true;
    }

    bool Holds(QStringView text) {
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        for (; p < end; ++p) {
            char32_t c = *p;
            if (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
                c = QChar::surrogateToUcs4(*p, p[1]);
                ++p;
            } else if (QChar::isSurrogate(*p)) {
                continue;  // a mark, or a stray surrogate that no code page holds
            }
            if (!Known()) {
                if (c >= 0x80)
                    return false;
                continue;
            }
            // Held only when its bytes read back as the very same character: code page 932
            // writes ¥ as 5C (a backslash), £ as 81 92 (￡) and 〜 as 81 60 (～).
            if (!HeldChar(c))
                return false;
        }
        return true;
    }

    QString Unmarked(QStringView text) {
        QString result;
        result.reserve(text.size());
        std::string run;
        const auto flush = [&] {
            const auto* p = reinterpret_cast<const unsigned char*>(run.data());
            const auto* const end = p + run.size();
            while (p < end) {
                size_t length = 1;
                const Entry entry = Known() ? At(p, size_t(end - p), length) : Entry{};
                if ((entry.kind != Kind::Char && entry.kind != Kind::Alias) ||
                    ShownAsBytes(entry.c)) {
                    result.append(Placeholder(*p));
                    ++p;
                    continue;
                }
                if (entry.c >= 0x10000) {
                    result.append(QChar(QChar::highSurrogate(entry.c)));
                    result.append(QChar(QChar::lowSurrogate(entry.c)));
                } else {
                    result.append(QChar(char16_t(entry.c)));
                }
                p += length;
            }
            run.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            // A low surrogate after a high one is half of a character, never a mark.
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                flush();
                result.append(text.mid(i, 2));
                ++i;
                continue;
            }
            if (u >= kPlaceholderBase && u <= kPlaceholderBase + 0xFF) {
                run.push_back(char(u - kPlaceholderBase));
                continue;
            }
            flush();
            result.append(QChar(u));
        }
        flush();
        return result;
    }

    std::string Encode(QStringView text) {
        std::string bytes;
        bytes.reserve(size_t(text.size()) * 2);
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        for (; p < end; ++p) {
            const char16_t u = *p;
            char32_t c = u;
            if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
                c = QChar::surrogateToUcs4(u, p[1]);
                ++p;
            } else if (u >= kPlaceholderBase && u <= kPlaceholderBase + 0xFF) {
                bytes.push_back(char(u - kPlaceholderBase));
                continue;
            } else if (QChar::isSurrogate(u)) {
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
        return bytes;
    }
};

PageCodec::PageCodec(std::string codePageName)
    : name_(std::move(codePageName)), utf8_(platform::IsUtf8CodePage(name_)) {
    if (!utf8_)
        iconv_ = std::make_unique<Iconv>(name_);
}

PageCodec::~PageCodec() = default;

PageCodec& PageCodec::System() {
    static PageCodec codec(platform::CodePageName());
    return codec;
}

bool PageCodec::IsKnown() const {
    return utf8_ || iconv_->Known();
}

QString PageCodec::Decode(std::string_view bytes) {
    QString text;
    if (utf8_)
        DecodeUtf8(bytes, text);
    else
        iconv_->Decode(bytes, text);
    return text;
}

std::string PageCodec::Encode(QStringView text) {
    std::string bytes;
    Encode(text, bytes);
    return bytes;
}

void PageCodec::Encode(QStringView text, std::string& bytes) {
    if (utf8_)
        EncodeUtf8(text, bytes);
    else
        bytes = iconv_->Encode(text);
}

bool PageCodec::Reads(std::string_view bytes) {
    return utf8_ ? IsValidUtf8(bytes) : iconv_->Reads(bytes);
}

bool PageCodec::Holds(QStringView text) {
    return utf8_ || iconv_->Holds(text);
}

QString PageCodec::Unmarked(QStringView text) {
    return utf8_ ? text.toString() : iconv_->Unmarked(text);
}

QString LineToText(std::string_view bytes) {
    return PageCodec::System().Decode(bytes);
}

std::string TextToLine(QStringView text) {
    return PageCodec::System().Encode(text);
}

int ShiftJisConfidence(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return 0;
    int confidence = 0;
    ucsdet_setText(detector, bytes.data(), int32_t(std::min<size_t>(bytes.size(), INT32_MAX)),
                   &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (U_SUCCESS(status) && std::string_view(name) == "Shift_JIS") {
            confidence = ucsdet_getConfidence(matches[i], &status);
            break;
        }
    }
    ucsdet_close(detector);
    return U_SUCCESS(status) ? confidence : 0;
}

PageCodec& PageCodecFor(const std::vector<std::string_view>& lines, PageCodec& system) {
    if (!system.IsUtf8())
        return system;
    if (std::all_of(lines.begin(), lines.end(),
                    [&](std::string_view line) { return system.Reads(line); }))
        return system;
    std::string page;
    for (std::string_view line : lines) {
        page += line;
        page += "\r\n";
    }
    if (ShiftJisConfidence(page) < kShiftJisConfidence)
        return system;
    static PageCodec shiftJis("CP932");
    if (!shiftJis.IsKnown() || !std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
            return shiftJis.Reads(line);
        }))
        return system;
    return shiftJis;
}

PageCodec& PageCodecFor(const std::vector<std::string>& lines, PageCodec& system) {
    return PageCodecFor(std::vector<std::string_view>(lines.begin(), lines.end()), system);
}

PageCodec& PageCodecFor(const std::vector<std::string>& lines) {
    return PageCodecFor(lines, PageCodec::System());
}

void WritePageLines(PageCodec& page, const RowSource& rows,
                    const std::function<void(std::string_view line)>& write) {
    PageCodec& system = PageCodec::System();
    bool held = &page == &system || !system.IsUtf8();
    if (!held) {
        held = true;
        rows([&](QStringView row) { held = held && page.Holds(row); });
    }
    std::string line;  // one buffer for every line
    rows([&](QStringView row) {
        if (held)
            page.Encode(row, line);
        else
            system.Encode(page.Unmarked(row), line);
        write(line);
    });
}

std::vector<std::string> PageLines(PageCodec& page, const QStringList& rows) {
    std::vector<std::string> lines;
    lines.reserve(size_t(rows.size()));
    WritePageLines(
        page,
        [&rows](const std::function<void(QStringView)>& row) {
            for (const QString& text : rows)
                row(text);
        },
        [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

QString FromBytes(std::string_view bytes) {
    return PageCodec::System().Decode(bytes);
}
