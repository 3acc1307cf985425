// The page codec and the page rules against their promises: any line of bytes, in any encoding
// a page may be in, decoded and encoded again, comes back byte for byte, and its text holds
// nothing that would break its row; UTF-8 is decoded and encoded as a plain reading of its rules
// says; whatever the page, an unchanged Save writes what a plain model of the line rules says;
// a line typed into any page reads back as typed after a Save and a restart; and the likelihoods
// the detector weighs for EUC-JP are the sums a plain walk over the pairs gives, a page of it
// being EUC-JP only where Japanese is the likeliest reading.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Divergence.h"
#include "forms/PageCodec.h"
#include "forms/PageLikelihood.h"
#include "tests/support/PageFiles.h"

namespace {

using testsupport::DayFileCodecs;
using testsupport::Lines;
using testsupport::ModelUtf8Encode;
using testsupport::Save;

[[noreturn]] void Diverged(const char* what, std::string_view bytes) {
    fuzz::Diverged("the codec's promises", what, bytes);
}

bool BreaksARow(char32_t c) {
    return c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

void AppendUtf16(char32_t c, std::u16string& text) {
    if (c >= 0x10000) {
        text += char16_t(0xD800 + ((c - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        text += char16_t(c);
    }
}

// UTF-8 as its rules read: the shortest form of a scalar value up to U+10FFFF, no surrogates.
// A character that would break a row is shown byte by byte; any other byte that starts no
// valid character is shown by itself, and reading goes on at the next byte.
std::u16string ModelUtf8Decode(std::string_view bytes) {
    std::u16string text;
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
            text += char16_t(kMarkBase + lead);
            ++i;
            continue;
        }
        if (BreaksARow(c)) {
            for (std::size_t k = 0; k < length; ++k)
                text += char16_t(kMarkBase + static_cast<unsigned char>(bytes[i + k]));
        } else {
            AppendUtf16(c, text);
        }
        i += length;
    }
    return text;
}

// What an unchanged Save of the file writes, by a plain reading of the line rules: byte pages
// cut at CR (an LF after it belonging to it), a final run of 1A left out; UTF-16 pages after
// their byte-order mark cut at the unit CR (an LF unit after it belonging to it); each line then
// ended by CR LF in the page's units.
std::string ModelUnchangedSave(std::string_view file) {
    const bool utf16 = file.size() >= 2 && ((file[0] == '\xFF' && file[1] == '\xFE') ||
                                            (file[0] == '\xFE' && file[1] == '\xFF'));
    if (utf16) {
        const bool big = file[0] == '\xFE';
        const std::string cr = big ? std::string("\0\r", 2) : std::string("\r\0", 2);
        const std::string lf = big ? std::string("\0\n", 2) : std::string("\n\0", 2);
        std::string out(file.substr(0, 2));
        std::string line;
        std::size_t i = 2;
        bool any = false;
        // An odd last byte is kept at the end, after every line.
        const std::string tail =
            file.size() % 2 != 0 ? std::string(file.substr(file.size() - 1)) : "";
        file.remove_suffix(tail.size());
        while (i < file.size()) {
            if (i + 1 < file.size() && file.substr(i, 2) == cr) {
                out += line + cr + lf;
                line.clear();
                any = false;
                i += 2;
                if (i + 1 < file.size() && file.substr(i, 2) == lf)
                    i += 2;
                continue;
            }
            const std::size_t n = i + 1 < file.size() ? 2 : 1;
            line += file.substr(i, n);
            any = true;
            i += n;
        }
        if (any)
            out += line + cr + lf;
        return out + tail;
    }
    std::size_t end = file.size();
    while (end > 0 && file[end - 1] == '\x1A')
        --end;
    std::string out;
    std::size_t start = 0;
    while (start < end) {
        std::size_t cr = file.find('\r', start);
        if (cr == std::string_view::npos || cr >= end)
            cr = end;
        out += std::string(file.substr(start, cr - start)) + "\r\n";
        start = cr + 1;
        if (cr < end && start < end && file[start] == '\n')
            ++start;
    }
    return out;
}

// The likelihoods of a line's EUC-JP pairs (each read as one character) in each language, the
// Japanese one raised for each two kanji in a row that spell a word, each Chinese one for each
// two characters in a row, one a kanji at least, that spell a Chinese word; each word once. A run
// of three or more half-width katakana (8E A6 to 8E DF) that is well formed (ﾞ after ｳ or ｶ to ﾄ
// or ﾊ to ﾎ, ﾟ after ﾊ to ﾎ, a small kana or ｰ after another half-width kana) lowers the Chinese
// and Korean ones by 2 nats a character.
std::vector<long> ModelLikelihoods(std::string_view line) {
    std::vector<long> sums(pagelikelihood::kLanguages, 0);
    PageCodec& euc = PageCodec::EucJp();
    std::u16string run;  // the half-width katakana just before, as text
    const auto endRun = [&] {
        bool wellFormed = run.size() >= 3;
        for (std::size_t k = 0; k < run.size(); ++k) {
            const char16_t before = k > 0 ? run[k - 1] : 0;
            if (run[k] == u'ﾞ')
                wellFormed = wellFormed &&
                             std::u16string_view(u"ｳｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ").find(before) !=
                                 std::u16string_view::npos &&
                             before != 0;
            else if (run[k] == u'ﾟ')
                wellFormed =
                    wellFormed &&
                    std::u16string_view(u"ﾊﾋﾌﾍﾎ").find(before) != std::u16string_view::npos &&
                    before != 0;
            else if (run[k] >= u'ｧ' && run[k] <= u'ｰ')
                wellFormed = wellFormed && k > 0;
        }
        if (wellFormed)
            for (const auto l : {pagelikelihood::kSimplifiedChinese,
                                 pagelikelihood::kTraditionalChinese, pagelikelihood::kKorean})
                sums[l] -= 8 * long(run.size());
        run.clear();
    };
    std::string_view before;                      // the pair before, when it was one character
    std::set<std::pair<int, std::string>> words;  // by language, the words that counted
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        std::size_t length = 1;
        if (lead == 0x8E)
            length = 2;
        else if (lead == 0x8F)
            length = 3;
        else if (lead >= 0xA1 && lead <= 0xFE)
            length = 2;
        const std::string_view bytes = line.substr(i, length);
        const bool kana = lead == 0x8E && bytes.size() == 2 && euc.Reads(bytes) &&
                          static_cast<unsigned char>(bytes[1]) >= 0xA6 &&
                          static_cast<unsigned char>(bytes[1]) <= 0xDF;
        if (kana)
            run += euc.Decode(bytes);
        else
            endRun();
        if (lead < 0x80 || bytes.size() < length || !euc.Reads(bytes)) {
            // Bytes from a lead that are no character are passed over together when each after
            // the lead is a second byte (A1-FE), else only the first.
            const auto second = [&](std::size_t at) {
                return static_cast<unsigned char>(bytes[at]) >= 0xA1 &&
                       static_cast<unsigned char>(bytes[at]) <= 0xFE;
            };
            std::size_t passed = 1;
            if (lead >= 0x80 && bytes.size() == length && length >= 2 && second(1) &&
                (length == 2 || second(2)))
                passed = length;
            before = {};
            i += passed;
            continue;
        }
        const std::u16string text = euc.Decode(bytes);
        const bool one = length == 2 && lead != 0x8E && text.size() == 1 && !IsMark(text[0]);
        if (one) {
            const auto trail = static_cast<unsigned char>(bytes[1]);
            for (int l = 0; l < pagelikelihood::kLanguages; ++l)
                sums[l] += pagelikelihood::Pair(pagelikelihood::Language(l), lead, trail);
            const auto kanji = [](unsigned char l) { return l >= 0xB0 && l <= 0xF4; };
            if (!before.empty()) {
                const auto lead1 = static_cast<unsigned char>(before[0]);
                const auto trail1 = static_cast<unsigned char>(before[1]);
                const std::string word = std::string(before) + std::string(bytes);
                if (kanji(lead) && kanji(lead1) &&
                    pagelikelihood::Joined(lead1, trail1, lead, trail) &&
                    words.insert({pagelikelihood::kJapanese, word}).second)
                    sums[pagelikelihood::kJapanese] += pagelikelihood::kJoinedKanji;
                for (const auto l :
                     {pagelikelihood::kSimplifiedChinese, pagelikelihood::kTraditionalChinese})
                    if ((kanji(lead) || kanji(lead1)) &&
                        pagelikelihood::ChineseJoined(l, lead1, trail1, lead, trail) &&
                        words.insert({l, word}).second)
                        sums[l] += pagelikelihood::kJoinedHanzi;
            }
        }
        before = one ? bytes : std::string_view();
        i += length;
    }
    endRun();
    return sums;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int mode = data[0] >> 5;
    const auto codecs = DayFileCodecs();
    PageCodec& codec = *codecs[(data[0] & 0x1F) % codecs.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (mode == 0) {  // a line in one encoding
        const std::u16string text = codec.Decode(bytes);
        if (codec.Encode(text) != bytes)
            Diverged("round trip", bytes);
        for (const char16_t u : text)
            if (BreaksARow(u))
                Diverged("a row break in the text", bytes);
        if (codec.IsUtf8() && text != ModelUtf8Decode(bytes))
            Diverged("UTF-8 decoding", bytes);
        return 0;
    }
    if (mode == 1) {  // the rest as UTF-16 units typed into the text area
        std::u16string text;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
        const std::string saved = codec.Encode(text);
        if (codec.IsUtf8() && saved != ModelUtf8Encode(text))
            Diverged("UTF-8 encoding", bytes);
        if (codec.Encode(codec.Decode(saved)) != saved)
            Diverged("saving a loaded line again", bytes);
        if (codec.Holds(text) && !codec.IsUtf16()) {
            // A held text without marks or row breaks reads back as itself.
            bool marks = false;
            for (const char16_t u : text)
                marks = marks || IsMark(u) || (u >= 0xD800 && u <= 0xDFFF) || BreaksARow(u);
            if (!marks && codec.Decode(saved) != text)
                Diverged("a held text read back", bytes);
        }
        return 0;
    }
    if (mode == 2 && PageCodec::EucJp().IsKnown()) {  // the rest as one line of evidence too
        PageEvidence evidence;
        evidence.Add(bytes);
        const std::vector<long> model = ModelLikelihoods(bytes);
        const PageEvidence::Reading& euc = evidence.EucJpReading();
        if (evidence.HasLegacyLines() && !std::equal(model.begin(), model.end(), euc.likelihood))
            Diverged("the likelihoods of the EUC-JP pairs", bytes);
        using namespace pagelikelihood;
        if (&evidence.Choice() == &PageCodec::EucJp() &&
            (model[kJapanese] <= model[kSimplifiedChinese] ||
             model[kJapanese] <= model[kTraditionalChinese]))
            Diverged("an EUC-JP page likelier Chinese", bytes);
    }
    // A whole page: read, saved unchanged, and saved with a typed line; then read again.
    DayPage page(PageCodec::Utf8());
    const std::vector<std::u16string> lines = Lines(page, bytes);
    if (Save(page, lines) != ModelUnchangedSave(bytes))
        Diverged("an unchanged Save", bytes);
    if (mode < 4 || lines.empty())
        return 0;
    // The first line's text as typed: scalar values without marks or row breaks.
    std::u16string typed;
    for (std::size_t i = 0; i < lines[0].size(); ++i) {
        const char16_t u = lines[0][i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < lines[0].size() && lines[0][i + 1] >= 0xDC00 &&
            lines[0][i + 1] <= 0xDFFF) {
            typed += u;
            typed += lines[0][++i];
        } else if (!(u >= 0xD800 && u <= 0xDFFF) && !BreaksARow(u) && u != u'\n') {
            typed += u;
        }
    }
    std::vector<std::u16string> rows = lines;
    rows.insert(rows.begin() + (data[0] & 1 ? 0 : std::ptrdiff_t(rows.size())), typed);
    const std::string saved = Save(page, rows);
    DayPage again(PageCodec::Utf8());
    const std::vector<std::u16string> back = Lines(again, saved);
    const std::size_t at = data[0] & 1 ? 0 : rows.size() - 1;
    if (back.size() != rows.size() || back[at] != typed)
        Diverged("a typed line after a Save and a restart", bytes);
    return 0;
}
