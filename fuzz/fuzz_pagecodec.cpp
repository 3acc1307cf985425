// The page codec against its promises: any line of bytes, decoded for the text area and
// encoded again, comes back byte for byte; the text holds nothing that would break its row;
// an unchanged save of a decoded line is stable; and UTF-8 is decoded and encoded as a plain
// reading of the UTF-8 rules says.
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/PageCodec.h"

namespace {

constexpr char16_t kPlaceholderBase = 0xDC00;

[[noreturn]] void Diverged(const char* what, std::string_view bytes) {
    std::fprintf(stderr, "divergence from the codec's promises: %s on", what);
    for (const unsigned char byte : bytes)
        std::fprintf(stderr, " %02X", byte);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool BreaksARow(char32_t c) {
    return c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// UTF-8 as its rules read: the shortest form of a scalar value up to U+10FFFF, no surrogates.
// A character that would break a row is shown byte by byte; any other byte that starts no
// valid character is shown by itself, and reading goes on at the next byte.
QString ModelUtf8Decode(std::string_view bytes) {
    QString text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= kLeast[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            text += QChar(char16_t(kPlaceholderBase + lead));
            ++i;
            continue;
        }
        if (BreaksARow(c)) {
            for (std::size_t k = 0; k < length; ++k)
                text +=
                    QChar(char16_t(kPlaceholderBase + static_cast<unsigned char>(bytes[i + k])));
        } else {
            text += QString::fromUcs4(&c, 1);
        }
        i += length;
    }
    return text;
}

// Text to UTF-8: a placeholder gives its byte, a lone surrogate a "?", the rest its UTF-8.
std::string ModelUtf8Encode(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += QString(text.mid(i, 2)).toStdString();
            ++i;
        } else if (u >= kPlaceholderBase && u <= kPlaceholderBase + 0xFF) {
            bytes += char(u - kPlaceholderBase);
        } else if (QChar::isSurrogate(u)) {
            bytes += '?';
        } else {
            bytes += QString(QChar(u)).toStdString();
        }
    }
    return bytes;
}

PageCodec& Codec(int which) {
    static const char* const kNames[] = {"UTF-8", "SHIFT_JIS", "CP932", "EUC-JP"};
    static std::unique_ptr<PageCodec> codecs[4];
    if (!codecs[which])
        codecs[which] = std::make_unique<PageCodec>(kNames[which]);
    return *codecs[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int which = data[0] % 4;
    const bool asText = data[0] & 0x80;  // the rest as UTF-16 units typed into the text area
    PageCodec& codec = Codec(which);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (asText) {
        QString text;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += QChar(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
        const std::string saved = codec.Encode(text);
        if (which == 0 && saved != ModelUtf8Encode(text))
            Diverged("UTF-8 encoding", bytes);
        // What was saved, loaded and saved again unchanged, stays.
        if (codec.Encode(codec.Decode(saved)) != saved)
            Diverged("saving a loaded line again", bytes);
        return 0;
    }

    const QString text = codec.Decode(bytes);
    if (codec.Encode(text) != bytes)
        Diverged("round trip", bytes);
    qsizetype lineFeeds = 0;
    for (const char byte : bytes)
        lineFeeds += byte == '\n';
    if (text.count(u'\n') != lineFeeds)
        Diverged("line feeds", bytes);
    for (const char32_t c : text.toUcs4())
        if (BreaksARow(c))
            Diverged("a row break in the text", bytes);
    if (which == 0 && text != ModelUtf8Decode(bytes))
        Diverged("UTF-8 decoding", bytes);
    return 0;
}
