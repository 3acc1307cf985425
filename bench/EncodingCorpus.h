#pragma once

// Pages of real text none of us wrote, for the benchmarks of the page rules: the translated
// messages of the installed programs' catalogues (/usr/share/locale/<language>/LC_MESSAGES/*.mo),
// made into pages of one line to 1 MB in each encoding a page may be in, and in other CJK
// encodings.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/PageCodec.h"

namespace corpus {

inline std::uint32_t Word(const std::string& file, std::size_t at, bool swapped) {
    if (at + 4 > file.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    return swapped ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                   : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// The translations of a UTF-8 catalogue, line by line (plural forms and lines apart).
inline std::vector<std::string> Translations(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    const std::uint32_t magic = Word(file, 0, false);
    if (magic != 0x950412de && magic != 0xde120495)
        return lines;
    const bool swapped = magic == 0xde120495;
    const std::uint32_t count = Word(file, 8, swapped);
    const std::uint32_t originals = Word(file, 12, swapped);
    const std::uint32_t translations = Word(file, 16, swapped);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t originalLength = Word(file, originals + 8 * i, swapped);
        const std::uint32_t length = Word(file, translations + 8 * i, swapped);
        const std::uint32_t offset = Word(file, translations + 8 * i + 4, swapped);
        if (std::size_t(offset) + length > file.size())
            break;
        const std::string text = file.substr(offset, length);
        if (originalLength == 0) {  // the header
            if (text.find("charset=UTF-8") == std::string::npos &&
                text.find("charset=utf-8") == std::string::npos)
                return {};
            continue;
        }
        std::string line;
        for (const char c : text + '\n') {
            if (c == '\n' || c == '\0') {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
    }
    return lines;
}

// Every catalogue of the language, in the order the folder lists them by name, as text.
inline std::vector<std::vector<std::u16string>> Catalogues(const std::string& locales,
                                                           const std::string& language) {
    const std::string folder = locales + "/" + language + "/LC_MESSAGES";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.substr(name.size() - 3) == ".mo")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::u16string>> catalogues;
    for (const std::string& name : names) {
        const std::vector<std::string> lines = Translations(folder + "/" + name);
        if (lines.empty())
            continue;
        catalogues.emplace_back();
        for (const std::string& line : lines)
            catalogues.back().push_back(PageCodec::Utf8().Decode(line));
    }
    return catalogues;
}

inline std::size_t BeyondAscii(std::u16string_view text) {
    std::size_t count = 0;
    for (const char16_t u : text)
        count += u >= 0x80 && !(u >= 0xDC00 && u <= 0xDFFF);
    return count;
}

struct Encoding {
    const char* name;      // as the tables show it
    const char* language;  // the catalogues' folder
    std::string expected;  // the codec it must be read in; empty: any but a Japanese one
    std::unique_ptr<PageCodec> own;
    PageCodec* codec = nullptr;  // null when own is, or the system has no converter for it
    std::string bom;
    bool halfWidth = false;  // the language's text with its katakana made half-width
};

// The text with its full-width katakana made half-width, as Shift-JIS era text has them: a voiced
// one as its base and ﾞ or ﾟ; ヮ, ヰ, ヱ, ヵ and ヶ, which have no half-width form, stay.
inline std::u16string HalfWidth(std::u16string_view text) {
    // ァ (U+30A1) to ヴ (U+30F4): the half-width base (0: none), then 1 for ﾞ, 2 for ﾟ.
    static const char16_t kBases[] =
        u"ｧｱｨｲｩｳｪｴｫｵｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁｯﾂﾂﾃﾃﾄﾄﾅﾆﾇﾈﾉﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛ\0ﾜ\0\0ｦﾝｳ";
    static const char kMarks[] =
        "000000000001010101010101010101010100101010"
        "000001201201201201200000000000000000000001";
    static_assert(sizeof kBases / sizeof kBases[0] == 0x30F4 - 0x30A1 + 2);
    static_assert(sizeof kMarks == 0x30F4 - 0x30A1 + 2);
    std::u16string half;
    for (const char16_t u : text) {
        if (u == u'ー') {
            half += u'ｰ';
        } else if (u == u'・') {
            half += u'･';
        } else if (u >= 0x30A1 && u <= 0x30F4 && kBases[u - 0x30A1] != 0) {
            half += kBases[u - 0x30A1];
            if (kMarks[u - 0x30A1] != '0')
                half += kMarks[u - 0x30A1] == '1' ? u'ﾞ' : u'ﾟ';
        } else {
            half += u;
        }
    }
    return half;
}

// Of the catalogues, the lines that hold katakana, with their katakana made half-width.
inline std::vector<std::vector<std::u16string>> HalfWidth(
    const std::vector<std::vector<std::u16string>>& catalogues) {
    std::vector<std::vector<std::u16string>> half;
    for (const auto& catalogue : catalogues) {
        half.emplace_back();
        for (const std::u16string& line : catalogue) {
            std::u16string made = HalfWidth(line);
            if (made != line)
                half.back().push_back(std::move(made));
        }
        if (half.back().empty())
            half.pop_back();
    }
    return half;
}

using Texts = std::vector<std::vector<std::u16string>>;

// The texts a language's pages are made of, read once (and once more made half-width) and kept
// in `read`.
inline const Texts& TextsOf(std::map<std::string, Texts>& read, const std::string& locales,
                            const std::string& language, bool halfWidth) {
    Texts& texts = read[language + (halfWidth ? "/half" : "")];  // a map keeps it in place
    if (texts.empty())
        texts = halfWidth ? HalfWidth(TextsOf(read, locales, language, false))
                          : Catalogues(locales, language);
    return texts;
}

// The encodings measured, each with its codec where the system has a converter for it.
inline std::vector<Encoding> Encodings() {
    std::vector<Encoding> encodings;
    const auto add = [&](const char* name, const char* language, std::string expected,
                         PageCodec* codec, std::string bom, bool halfWidth = false) {
        Encoding encoding{name,           language, std::move(expected), nullptr, codec,
                          std::move(bom), halfWidth};
        if (codec == nullptr) {
            encoding.own = std::make_unique<PageCodec>(name);
            encoding.codec = encoding.own->IsKnown() ? encoding.own.get() : nullptr;
        }
        encodings.push_back(std::move(encoding));
    };
    add("UTF-8", "ja", "UTF-8", &PageCodec::Utf8(), "");
    add("CP932", "ja", "CP932", &PageCodec::ShiftJis(), "");
    add("EUC-JP", "ja", "EUC-JP", &PageCodec::EucJp(), "");
    add("UTF-16LE", "ja", "UTF-16LE", &PageCodec::Utf16(false), "\xFF\xFE");
    add("UTF-16BE", "ja", "UTF-16BE", &PageCodec::Utf16(true), "\xFE\xFF");
    add("SHIFT_JISX0213", "ja", "CP932", nullptr, "");
    add("EUC-JISX0213", "ja", "EUC-JP", nullptr, "");
    add("GBK", "zh_CN", "", nullptr, "");
    add("GB18030", "zh_CN", "", nullptr, "");
    add("BIG5", "zh_TW", "", nullptr, "");
    add("EUC-KR", "ko", "", nullptr, "");
    add("CP932 half-width", "ja", "CP932", &PageCodec::ShiftJis(), "", true);
    add("EUC-JP half-width", "ja", "EUC-JP", &PageCodec::EucJp(), "", true);
    return encodings;
}

// The sizes of pages, the index ForEachPage hands out.
inline constexpr int kSizes = 7;
inline const char* const kSizeNames[kSizes] = {
    "1 to 3 beyond ASCII", "1 line, 4-10", "1 line, 11 or more", "10 lines",
    "100 lines",           "about 100 KB", "about 1 MB"};

// The file of a page of these lines, each ended by CR LF.
inline std::string PageFile(const Encoding& encoding, const std::vector<std::u16string>& lines) {
    std::string file = encoding.bom;
    for (const std::u16string& line : lines) {
        file += encoding.codec->Encode(line);
        file += encoding.codec->Encode(u"\r\n");
    }
    return file;
}

// Calls page(size, lines) for every page of the catalogues' lines that the encoding holds:
// each line with characters beyond ASCII alone, pages of 10 and 100 lines of one catalogue,
// and pages of about 100 KB and 1 MB of them all.
inline void ForEachPage(
    const Encoding& encoding, const std::vector<std::vector<std::u16string>>& catalogues,
    const std::function<void(int size, const std::vector<std::u16string>& lines)>& page) {
    std::vector<std::vector<std::u16string>> held;
    for (const auto& catalogue : catalogues) {
        held.emplace_back();
        for (const std::u16string& line : catalogue)
            if (encoding.codec->Holds(line) &&
                encoding.codec->Decode(encoding.codec->Encode(line)) == line)
                held.back().push_back(line);
    }
    std::vector<std::u16string> all;
    for (const auto& catalogue : held) {
        for (const std::u16string& line : catalogue) {
            const std::size_t beyond = BeyondAscii(line);
            if (beyond > 0)
                page(beyond <= 3 ? 0 : beyond <= 10 ? 1 : 2, {line});
        }
        // Pages of fewer than four characters beyond ASCII count as such.
        for (const auto& [size, count] : {std::pair{3, 10u}, std::pair{4, 100u}}) {
            for (std::size_t at = 0; at + count <= catalogue.size(); at += count) {
                const std::vector<std::u16string> lines(
                    catalogue.begin() + std::ptrdiff_t(at),
                    catalogue.begin() + std::ptrdiff_t(at + count));
                std::size_t beyond = 0;
                for (const std::u16string& line : lines)
                    beyond += BeyondAscii(line);
                page(beyond < kShortestNote ? 0 : size, lines);
            }
        }
        all.insert(all.end(), catalogue.begin(), catalogue.end());
    }
    for (const auto& [size, bytes] : {std::pair{5, 100u * 1024}, std::pair{6, 1024u * 1024}}) {
        std::vector<std::u16string> lines;
        std::size_t made = 0;
        for (const std::u16string& line : all) {
            lines.push_back(line);
            made += encoding.codec->Encode(line).size() + 2;
            if (made >= bytes) {
                page(size, lines);
                lines.clear();
                made = 0;
            }
        }
    }
}

}  // namespace corpus
