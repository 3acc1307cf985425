#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
class CodePageConverter;
}

// Lossless conversion between a day file's bytes and the text shown for them, and the rules
// that decide which encoding a page is in and what a Save writes.
//
// Text is UTF-16. Every character that is valid in the encoding, and comes back as the very
// same bytes when encoded again, is shown as itself. Every other byte b is shown as a mark:
// the lone surrogate U+DC00 + b, which a text area draws as a replacement mark, and which
// encoding turns back into b. In practice that is U+DC80..U+DCFF for bytes 0x80..0xFF; a byte
// below 0x80 only takes U+DC00..U+DC7F where it is not a character on its own. Bytes of
// characters that a text area would turn into a row or paragraph break (U+2028, U+2029,
// U+FDD0, U+FDD1), and a CR, are shown the same way, byte by byte. Control characters, TAB
// and LF stay as they are (LF being a line break in the text area). A character whose bytes
// are not the form the code page writes for it (code page 932's second forms, such as ED 40
// beside FA 5C) is shown as one mark per byte, so that the text after it reads right.
//
// Encoding: a character the encoding cannot represent (or a lone surrogate that is no mark)
// becomes one "?" per character, as a code-page program does.

inline constexpr char16_t kMarkBase = 0xDC00;

constexpr bool IsMark(char16_t unit) {
    return unit >= kMarkBase && unit <= kMarkBase + 0xFF;
}

// One encoding's conversions. A codec is not safe to use from several threads at once.
class PageCodec {
  public:
    // A codec for the code page of that name as the system names it (e.g. "UTF-8", "CP932",
    // "EUC-JP", "ISO-8859-7"). "UTF-8" and plain ASCII take a direct path of our own.
    explicit PageCodec(std::string codePageName);
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    // The system's code page, and the encodings a day file may be in; each made on first use.
    static PageCodec& System();
    static PageCodec& Utf8();
    static PageCodec& ShiftJis();  // code page 932, as Japanese Windows writes Shift-JIS
    static PageCodec& EucJp();
    static PageCodec& Utf16(bool bigEndian);

    const std::string& Name() const { return name_; }
    bool IsUtf8() const { return form_ == Form::Utf8; }
    bool IsUtf16() const { return form_ == Form::Utf16Le || form_ == Form::Utf16Be; }
    // False when the system has no converter for the code page: then bytes below 0x80 are
    // taken as ASCII and every other byte is shown as its mark, which still round-trips.
    bool IsKnown() const;

    std::u16string Decode(std::string_view bytes);
    // The same, appended to text.
    void Decode(std::string_view bytes, std::u16string& text);
    std::string Encode(std::u16string_view text);
    // The same into bytes, whose room is used again.
    void Encode(std::u16string_view text, std::string& bytes);

    // True when every byte is part of a character of the encoding (a second form counts), so
    // that nothing in it is shown as a mark for being invalid.
    bool Reads(std::string_view bytes);
    // False when a character of the text has no form in the encoding, or one whose bytes read
    // back as another character (code page 932's ¥ as 5C, a backslash; £ as 81 92, ￡). Marks
    // count as held.
    bool Holds(std::u16string_view text);
    // The text with every run of marks whose bytes spell characters of the encoding turned into
    // those characters: what the text says, to be written in another encoding.
    std::u16string Unmarked(std::u16string_view text);

    // The per-character tables of a code page; public only for the page rules' statistics.
    struct Tables;
    Tables* CodePageTables() { return tables_.get(); }

  private:
    enum class Form { Utf8, Utf16Le, Utf16Be, CodePage };
    PageCodec(std::string name, Form form, std::unique_ptr<platform::CodePageConverter> converter);

    std::string name_;
    Form form_;
    std::unique_ptr<Tables> tables_;
};

// The system's strings (folder names, mount points, labels) as text, decoded the same way.
std::u16string DecodeSystemBytes(std::string_view bytes);
std::string EncodeSystemText(std::u16string_view text);

// How the bytes of a page's lines read in each encoding a page may be in: what the rules below
// weigh to choose one. Lines are fed one at a time, without their line ends.
//
// A line that is valid UTF-8 and not plain ASCII is no evidence (in a legacy page it is a UTF-8
// line, unless ReadsAsUtf8 says it reads likelier in the page's encoding; so a page mixing UTF-8
// lines with lines of one legacy encoding reads right); a line of ASCII alone reads the same in
// all. The other lines are the evidence: for each of UTF-8, code
// page 932 and EUC-JP, the bytes shown as marks for being invalid, and a likelihood score from
// the classes of the characters read (hiragana, katakana, common and rare kanji, symbols,
// half-width katakana, extension rows, private use) as Japanese text has them. A legacy
// encoding is a candidate only when its reading holds at least kShortestNote characters beyond
// ASCII and scores as Japanese, and EUC-JP only when its pairs are also likelier Japanese than
// the Chinese and Korean text the same bytes spell in GB2312, Big5 and EUC-KR (by the table of
// PageLikelihood.h); the chosen one reads with fewer invalid bytes than UTF-8 and than the other
// candidate, the score breaking a tie between the two legacy ones.
inline constexpr std::size_t kShortestNote = 4;
// The evidence of a long page is its first lines of that kind, up to this many bytes.
inline constexpr std::size_t kEvidenceBytes = 64 * 1024;

class PageEvidence {
  public:
    void Add(std::string_view line);
    // The page's encoding: ShiftJis(), EucJp() or Utf8().
    PageCodec& Choice() const;
    // True when some line is neither ASCII nor UTF-8.
    bool HasLegacyLines() const { return legacyLines_ > 0; }
    // True when some line is valid UTF-8 and not plain ASCII.
    bool HasUtf8Lines() const { return utf8Lines_ > 0; }

    struct Reading {
        std::size_t invalid = 0;     // bytes shown as marks for being invalid
        std::size_t characters = 0;  // characters beyond ASCII
        long score = 0;              // the likelihood score, in points
        std::size_t kana = 0;        // hiragana and katakana, full-width or half
        std::size_t kanji = 0;
        std::size_t hiragana = 0;
        // Half-width katakana in well-formed runs, and the points they add to the score where
        // they count as katakana (see Score).
        std::size_t wellFormed = 0;
        long wellFormedPoints = 0;
        // EUC-JP only: the log-likelihood of its pairs in Japanese text, and in the text of
        // each language whose encoding reads the same bytes (see PageLikelihood.h).
        long likelihood[4] = {};  // by pagelikelihood::Language
        // eucJp: the pairs must also be likelier Japanese than Chinese or Korean, whose
        // encodings read EUC-JP's bytes as characters too.
        long Score(bool eucJp) const;
        bool Japanese(bool eucJp) const;
        bool LikelierJapanese() const;
    };
    const Reading& ShiftJisReading() const { return readings_[0]; }
    const Reading& EucJpReading() const { return readings_[1]; }
    std::size_t Utf8Invalid() const { return utf8Invalid_; }

  private:
    Reading readings_[2];
    std::size_t utf8Invalid_ = 0;
    std::size_t legacyLines_ = 0;
    std::size_t utf8Lines_ = 0;
    std::size_t legacyBytes_ = 0;
    std::uint16_t pairCarried_ = 0;  // EUC-JP's pair of the character that ended the line before
};

// True when the line is valid UTF-8 and not plain ASCII: it reads as UTF-8 in a page that is
// in no legacy encoding.
bool IsUtf8Line(std::string_view line);
// In a page of a legacy encoding, true when the line reads as UTF-8 there: it is valid UTF-8,
// not plain ASCII, and its UTF-8 reading scores at least nothing, or at least as much as its
// reading in the page's encoding (CP932 or EUC-JP; in any other, every valid UTF-8 line). Typed
// Japanese in UTF-8 reads as UTF-8 in any page; a row of EUC-JP kanji that UTF-8 would read as
// letters of two bytes (認 C7 A7 as ǧ) reads as EUC-JP. Reading and the Save's check agree by
// this one rule.
bool ReadsAsUtf8(std::string_view line, PageCodec& page);

// A day file as it was read, and the rules of its Saves.
//
// Reading: a file that starts with a UTF-16 byte-order mark (FF FE or FE FF) is UTF-16 text,
// cut into lines at its own CR (U+000D), an LF (U+000A) right after it belonging to that line
// end; an odd last byte is no part of a line, and a Save writes it back at the very end. Every
// other file is cut by the byte rules of line files (at the byte 0D; a final run of 1A left out)
// and its encoding is PageEvidence's choice over all of its lines, whatever the system's code
// page. Where the evidence names no legacy encoding, a page whose lines beyond ASCII are all
// valid UTF-8 (and hold one) is UTF-8, and any other page is in the system's code page (so a
// new page, and a page of ASCII alone, is written in it) unless that reads with more invalid
// bytes than UTF-8.
//
// Saving writes each row as a line, in the page's encoding, ended by CR LF (in UTF-16 for a
// UTF-16 page, its byte-order mark first). In a page of a legacy encoding, a row that is an
// unchanged UTF-8 line (or one row of it, where the line was wrapped into several) is written
// in UTF-8 as it was. When the page's encoding cannot hold a row, or the file written would not
// read back as the same text by the reading rules, the whole page is written in UTF-8, each row
// as the text it says, so that nothing typed becomes "?" or comes back as another text.
class DayPage {
  public:
    using LineSink = std::function<void(std::u16string_view line)>;
    using RowSink = std::function<void(std::u16string_view row)>;
    // Calls its argument with each row in order; may be asked twice.
    using RowSource = std::function<void(const RowSink& row)>;
    using ByteSink = std::function<void(std::string_view bytes)>;

    // A page with nothing read yet, in the system's code page.
    explicit DayPage(PageCodec& system = PageCodec::System());

    // Reads the file's bytes (all of them, or all that could be read) and hands each line's
    // text to show, in order.
    void Read(std::string_view file, const LineSink& show);

    // The encoding typed text goes in.
    PageCodec& Codec() const { return *codec_; }
    bool ByteOrderMark() const { return codec_->IsUtf16(); }

    // The file's bytes for the rows, handed to write in pieces.
    void Write(const RowSource& rows, const ByteSink& write) const;

  private:
    class Utf8Rows;
    bool Legacy() const;
    // The encoding the reading rules give a page of that evidence on this system.
    PageCodec& EncodingOf(const PageEvidence& evidence) const;

    PageCodec* system_;
    PageCodec* codec_;
    // The UTF-8 lines of a legacy page, and its other lines that start as one of them does, in
    // page order: a Save finds a row's line at or after the line the row before was found at,
    // so that a legacy line with the text of a UTF-8 line keeps its own encoding.
    struct KnownLine {
        std::u16string text;
        bool utf8;
    };
    std::vector<KnownLine> known_;
    // Their indexes (ascending) by text, and by first units for the rows a long one was
    // wrapped into.
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> knownWhole_;
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> knownByStart_;
    std::string utf16Tail_;  // the odd last byte of a UTF-16 page
};
