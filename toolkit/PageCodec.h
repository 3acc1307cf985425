#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>

// Lossless conversion between a day-file line (bytes in a code page) and the text shown in the
// text area.
//
// Decoding: every character that is valid in the code page, and comes back as the very same
// bytes when encoded again, is shown as itself. Every other byte b is shown as the lone
// surrogate U+DC00 + b, which Qt keeps in a document and draws as a replacement mark, and which
// encoding turns back into b. In practice that is U+DC80..U+DCFF for bytes 0x80..0xFF; a byte
// below 0x80 only takes U+DC00..U+DC7F where it is not a character on its own (in an
// ASCII-compatible code page it always is one). Bytes of characters that the text document
// would turn into a row or paragraph break (U+2028, U+2029, U+FDD0, U+FDD1), and a CR, are
// shown the same way, byte by byte. Control bytes, TAB and LF stay as they are (LF being a
// line break in the text area).
//
// Encoding: a character the code page cannot represent (or a lone surrogate outside
// U+DC00..U+DCFF) becomes one "?" per character, as a code-page program does.
//
// A codec is not safe to use from several threads at once.
class PageCodec {
  public:
    // A codec for the named code page (a codeset name that iconv knows, e.g. "UTF-8",
    // "SHIFT_JIS", "CP932", "EUC-JP"). "UTF-8" and plain ASCII take a direct path of our own.
    explicit PageCodec(std::string codePageName);
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    // The codec of the system's code page, created on first use.
    static PageCodec& System();

    const std::string& Name() const { return name_; }
    bool IsUtf8() const { return utf8_; }
    // False when iconv does not know the code page: then bytes below 0x80 are taken as ASCII
    // and every other byte is shown as its placeholder, which still round-trips.
    bool IsKnown() const;

    QString Decode(std::string_view bytes);
    std::string Encode(QStringView text);

  private:
    struct Iconv;
    std::string name_;
    bool utf8_ = false;
    std::unique_ptr<Iconv> iconv_;
};

// A line's bytes in the system's code page to the text shown in the text area, and back.
QString LineToText(std::string_view bytes);
std::string TextToLine(QStringView text);
