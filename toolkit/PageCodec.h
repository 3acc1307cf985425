#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// line break in the text area). A character whose bytes are not the form the code page writes
// for it (code page 932's second forms, such as ED 40 beside FA 5C) is shown as one mark per
// byte, its trailing byte included, so that the text after it reads right.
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
    // The same into bytes, whose room is used again.
    void Encode(QStringView text, std::string& bytes);

    // True when every byte of the line is part of a character of the code page (a second form
    // counts), so that nothing in it is shown as a mark for being invalid.
    bool Reads(std::string_view bytes);
    // False when a character of the text has no form in the code page (Encode would write "?"),
    // or one whose bytes read back as another character (code page 932's ¥ as 5C, a
    // backslash; £ as 81 92, the full-width ￡).
    bool Holds(QStringView text);
    // The text with every run of marks whose bytes spell characters of the code page turned
    // into those characters: what the text says, to be written in another code page.
    QString Unmarked(QStringView text);

  private:
    struct Iconv;
    std::string name_;
    bool utf8_ = false;
    std::unique_ptr<Iconv> iconv_;
};

// A line's bytes in the system's code page to the text shown in the text area, and back.
QString LineToText(std::string_view bytes);
std::string TextToLine(QStringView text);

// The other strings the system gives in its code page (folder names, mount points, labels) as
// text, decoded the same way.
QString FromBytes(std::string_view bytes);

// A page's code page, chosen once when the page is loaded. On a UTF-8 system a page that is
// valid UTF-8 is UTF-8. Any other page is code page 932 (Shift-JIS as Japanese Windows writes
// it) when ICU's charset detector names it Shift_JIS with a confidence of at least
// kShiftJisConfidence and every line reads as code page 932; otherwise it stays UTF-8, its
// invalid bytes shown as marks. On a system with another code page, every page is in that one.
// The confidence keeps out UTF-8 Japanese with a stray byte that code page 932 happens to read
// as well: such lines scored 40 to 71 in our samples (rarely more), Shift-JIS prose and notes
// 80 to 100. A page of ten or fewer double-byte characters scores 10, as any text does: the
// detector cannot tell, so such a page stays UTF-8.
inline constexpr int kShiftJisConfidence = 75;

// The confidence, 0 to 100, with which ICU's detector names Shift_JIS for the bytes; 0 when it
// does not name it at all.
int ShiftJisConfidence(std::string_view bytes);

// The codec of a page of lines (bytes without their line ends), for a system whose code page
// is system's.
PageCodec& PageCodecFor(const std::vector<std::string_view>& lines, PageCodec& system);
PageCodec& PageCodecFor(const std::vector<std::string>& lines, PageCodec& system);
PageCodec& PageCodecFor(const std::vector<std::string>& lines);

// The lines a Save writes for the text area's rows of a page read with page: in its code page;
// or, when page is not the system's and a row holds a character it cannot hold, the whole page
// in the system's code page, so that nothing becomes "?".
std::vector<std::string> PageLines(PageCodec& page, const QStringList& rows);

// The same lines, handed to write one at a time as the rows come from rows, which calls its
// argument with each row in order and may be asked twice.
using RowSource = std::function<void(const std::function<void(QStringView row)>& row)>;
void WritePageLines(PageCodec& page, const RowSource& rows,
                    const std::function<void(std::string_view line)>& write);
