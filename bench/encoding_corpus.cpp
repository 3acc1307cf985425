// Measures the page rules on real text none of us wrote: the translated messages of the
// installed programs' catalogues (/usr/share/locale/<language>/LC_MESSAGES/*.mo), made into
// pages of one line to 1 MB in each encoding a page may be in, and in other CJK encodings.
// For each page: the encoding it is read in, whether an unchanged Save writes it back byte for
// byte, and whether a line typed at its top reads back as typed after a Save and a restart
// (once in the page's encoding, once with characters it cannot hold). Prints a Markdown table;
// exits 1 when a page is changed by an unchanged Save, a typed line is lost, a page of another
// encoding is shown as other text than it holds (taken for a Japanese one whose reading differs;
// bytes that spell the very same text in both, such as GBK's %s、%s、, are counted but are no
// mistake: no rule can tell them from the Japanese note they also are), or fewer than 99% of the
// Japanese pages of four characters beyond ASCII or more are recognised (but for the rows of
// Japanese with half-width katakana, which show how many are).
//   encoding_corpus [LOCALE_FOLDER]   (default /usr/share/locale)
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EncodingCorpus.h"
#include "forms/PageCodec.h"
#include "tests/support/PageFiles.h"

namespace {

using corpus::Encoding;
using testsupport::Lines;
using testsupport::Save;

struct Tally {
    int pages = 0, recognised = 0, mistaken = 0, changed = 0, lost = 0;
    int mistakenSame = 0;  // taken for Japanese, but shown as the very text it is
};

void Measure(Encoding& encoding, const std::vector<std::u16string>& lines, Tally& tally) {
    const std::string file = corpus::PageFile(encoding, lines);
    ++tally.pages;
    DayPage page(PageCodec::Utf8());
    const std::vector<std::u16string> shown = Lines(page, file);
    const std::string& name = page.Codec().Name();
    if (encoding.expected.empty()) {
        const bool japanese = name == "CP932" || name == "EUC-JP";
        tally.mistaken += japanese;
        tally.mistakenSame += japanese && shown == lines;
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
    std::map<std::string, std::vector<std::vector<std::u16string>>> catalogues;
    bool failed = false;
    std::printf(
        "| encoding | page | pages | recognised | taken for Japanese | changed by an "
        "unchanged Save | typed line lost |\n|---|---|---|---|---|---|---|\n");
    for (Encoding& encoding : corpus::Encodings()) {
        if (encoding.codec == nullptr) {
            std::printf("| %s | SKIP: the system has no converter for it | | | | | |\n",
                        encoding.name);
            continue;
        }
        const auto& texts =
            corpus::TextsOf(catalogues, locales, encoding.language, encoding.halfWidth);
        if (texts.empty()) {
            std::printf("| %s | SKIP: no catalogues in %s/%s | | | | | |\n", encoding.name,
                        locales.c_str(), encoding.language);
            continue;
        }
        Tally tallies[corpus::kSizes];
        corpus::ForEachPage(encoding, texts,
                            [&](int size, const std::vector<std::u16string>& lines) {
                                Measure(encoding, lines, tallies[size]);
                            });
        for (int i = 0; i < corpus::kSizes; ++i) {
            const Tally& t = tallies[i];
            if (t.pages == 0)
                continue;
            char recognised[32] = "–";
            if (!encoding.expected.empty())
                std::snprintf(recognised, sizeof recognised, "%d (%.1f%%)", t.recognised,
                              100.0 * t.recognised / t.pages);
            char mistaken[48];
            std::snprintf(mistaken, sizeof mistaken,
                          t.mistakenSame > 0 ? "%d (%d read the same)" : "%d", t.mistaken,
                          t.mistakenSame);
            std::printf("| %s | %s | %d | %s | %s | %d | %d |\n", encoding.name,
                        corpus::kSizeNames[i], t.pages, recognised, mistaken, t.changed, t.lost);
            failed = failed || t.mistaken > t.mistakenSame || t.changed > 0 || t.lost > 0 ||
                     (!encoding.expected.empty() && !encoding.halfWidth && i > 0 &&
                      t.recognised * 100 < t.pages * 99);
        }
    }
    return failed ? 1 : 0;
}
