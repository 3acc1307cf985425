// Measures the page rules on real text none of us wrote: the translated messages of the
// installed programs' catalogues (/usr/share/locale/<language>/LC_MESSAGES/*.mo), made into
// pages of one line to 1 MB in each encoding a page may be in, and in other CJK encodings.
// For each page: the encoding it is read in, whether an unchanged Save writes it back byte for
// byte, and whether a line typed at its top reads back as typed after a Save and a restart
// (once in the page's encoding, once with characters it cannot hold). Prints a Markdown table;
// exits 1 when a Japanese page is changed by an unchanged Save, a typed line is lost, or a page
// of another encoding is taken for a Japanese one.
//   encoding_corpus [LOCALE_FOLDER]   (default /usr/share/locale)
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forms/PageCodec.h"
#include "tests/support/PageFiles.h"

namespace {

using testsupport::Lines;
using testsupport::Save;

std::uint32_t Word(const std::string& file, std::size_t at, bool swapped) {
    if (at + 4 > file.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    return swapped ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                   : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// The translations of a UTF-8 catalogue, line by line (plural forms and lines apart).
std::vector<std::string> Translations(const std::string& path) {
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

// Every catalogue of the language, in the order the folder lists them by name.
std::vector<std::vector<std::string>> Catalogues(const std::string& locales,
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
    std::vector<std::vector<std::string>> catalogues;
    for (const std::string& name : names) {
        std::vector<std::string> lines = Translations(folder + "/" + name);
        if (!lines.empty())
            catalogues.push_back(std::move(lines));
    }
    return catalogues;
}

std::size_t BeyondAscii(std::u16string_view text) {
    std::size_t count = 0;
    for (const char16_t u : text)
        count += u >= 0x80 && !(u >= 0xDC00 && u <= 0xDFFF);
    return count;
}

struct Encoding {
    const char* name;      // as the table shows it
    const char* language;  // the catalogues' folder
    std::string expected;  // the codec it must be read in; empty: any but a Japanese one
    std::unique_ptr<PageCodec> own;
    PageCodec* codec = nullptr;
    std::string bom;
};

struct Tally {
    int pages = 0, recognised = 0, mistaken = 0, changed = 0, lost = 0;
};

void Measure(Encoding& encoding, const std::vector<std::u16string>& lines, Tally& tally) {
    std::string file = encoding.bom;
    for (const std::u16string& line : lines) {
        file += encoding.codec->Encode(line);
        file += encoding.codec->Encode(u"\r\n");
    }
    ++tally.pages;
    DayPage page(PageCodec::Utf8());
    const std::vector<std::u16string> shown = Lines(page, file);
    const std::string& name = page.Codec().Name();
    if (encoding.expected.empty()) {
        tally.mistaken += name == "CP932" || name == "EUC-JP";
    } else
        tally.recognised += name == encoding.expected;
    if (Save(page, shown) != file)
        ++tally.changed;
    for (const std::u16string& typed :
         {std::u16string(u"すこし寒い。雨のち晴れ"), std::u16string(u"¥100、£5 と \U0001F44D")}) {
        std::vector<std::u16string> rows = shown;
        rows.insert(rows.begin(), typed);
        DayPage again(PageCodec::Utf8());
        if (Lines(again, Save(page, rows)) != rows) {
            ++tally.lost;
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string locales = argc > 1 ? argv[1] : "/usr/share/locale";
    Encoding encodings[] = {
        {"UTF-8", "ja", "UTF-8", nullptr, &PageCodec::Utf8(), ""},
        {"CP932", "ja", "CP932", nullptr, &PageCodec::ShiftJis(), ""},
        {"EUC-JP", "ja", "EUC-JP", nullptr, &PageCodec::EucJp(), ""},
        {"UTF-16LE", "ja", "UTF-16LE", nullptr, &PageCodec::Utf16(false), "\xFF\xFE"},
        {"UTF-16BE", "ja", "UTF-16BE", nullptr, &PageCodec::Utf16(true), "\xFE\xFF"},
        {"SHIFT_JISX0213", "ja", "CP932", std::make_unique<PageCodec>("SHIFT_JISX0213"), nullptr,
         ""},
        {"EUC-JISX0213", "ja", "EUC-JP", std::make_unique<PageCodec>("EUC-JISX0213"), nullptr, ""},
        {"GBK", "zh_CN", "", std::make_unique<PageCodec>("GBK"), nullptr, ""},
        {"GB18030", "zh_CN", "", std::make_unique<PageCodec>("GB18030"), nullptr, ""},
        {"BIG5", "zh_TW", "", std::make_unique<PageCodec>("BIG5"), nullptr, ""},
        {"EUC-KR", "ko", "", std::make_unique<PageCodec>("EUC-KR"), nullptr, ""},
    };
    const char* const kSizes[] = {
        "1 to 3 beyond ASCII", "1 line, 4-10", "1 line, 11 or more", "10 lines",
        "100 lines",           "about 100 KB", "about 1 MB"};
    std::map<std::string, std::vector<std::vector<std::u16string>>> catalogues;
    bool failed = false;
    std::printf(
        "| encoding | page | pages | recognised | taken for Japanese | changed by an "
        "unchanged Save | typed line lost |\n|---|---|---|---|---|---|---|\n");
    for (Encoding& encoding : encodings) {
        if (encoding.own) {
            if (!encoding.own->IsKnown()) {
                std::printf("| %s | SKIP: the system has no converter for it | | | | | |\n",
                            encoding.name);
                continue;
            }
            encoding.codec = encoding.own.get();
        }
        auto& texts = catalogues[encoding.language];
        if (texts.empty())
            for (const auto& catalogue : Catalogues(locales, encoding.language)) {
                texts.emplace_back();
                for (const std::string& line : catalogue)
                    texts.back().push_back(PageCodec::Utf8().Decode(line));
            }
        if (texts.empty()) {
            std::printf("| %s | SKIP: no catalogues in %s/%s | | | | | |\n", encoding.name,
                        locales.c_str(), encoding.language);
            continue;
        }
        // The lines the encoding holds, catalogue by catalogue.
        std::vector<std::vector<std::u16string>> held;
        for (const auto& catalogue : texts) {
            held.emplace_back();
            for (const std::u16string& line : catalogue)
                if (encoding.codec->Holds(line) &&
                    encoding.codec->Decode(encoding.codec->Encode(line)) == line)
                    held.back().push_back(line);
        }
        Tally tallies[7];
        std::vector<std::u16string> all;
        for (const auto& catalogue : held) {
            for (const std::u16string& line : catalogue) {
                const std::size_t beyond = BeyondAscii(line);
                if (beyond > 0)
                    Measure(encoding, {line}, tallies[beyond <= 3 ? 0 : beyond <= 10 ? 1 : 2]);
            }
            // Pages of fewer than four characters beyond ASCII count as such.
            for (const auto& [bucket, count] : {std::pair{3, 10u}, std::pair{4, 100u}}) {
                for (std::size_t at = 0; at + count <= catalogue.size(); at += count) {
                    const std::vector<std::u16string> page(
                        catalogue.begin() + std::ptrdiff_t(at),
                        catalogue.begin() + std::ptrdiff_t(at + count));
                    std::size_t beyond = 0;
                    for (const std::u16string& line : page)
                        beyond += BeyondAscii(line);
                    Measure(encoding, page, tallies[beyond < kShortestNote ? 0 : bucket]);
                }
            }
            all.insert(all.end(), catalogue.begin(), catalogue.end());
        }
        for (const auto& [bucket, size] : {std::pair{5, 100u * 1024}, std::pair{6, 1024u * 1024}}) {
            std::vector<std::u16string> page;
            std::size_t bytes = 0;
            for (const std::u16string& line : all) {
                page.push_back(line);
                bytes += encoding.codec->Encode(line).size() + 2;
                if (bytes >= size) {
                    Measure(encoding, page, tallies[bucket]);
                    page.clear();
                    bytes = 0;
                }
            }
        }
        for (int i = 0; i < 7; ++i) {
            const Tally& t = tallies[i];
            if (t.pages == 0)
                continue;
            char recognised[32] = "–";
            if (!encoding.expected.empty())
                std::snprintf(recognised, sizeof recognised, "%d (%.1f%%)", t.recognised,
                              100.0 * t.recognised / t.pages);
            std::printf("| %s | %s | %d | %s | %d | %d | %d |\n", encoding.name, kSizes[i], t.pages,
                        recognised, t.mistaken, t.changed, t.lost);
            failed = failed || t.mistaken > 0 || t.changed > 0 || t.lost > 0;
        }
    }
    return failed ? 1 : 0;
}
