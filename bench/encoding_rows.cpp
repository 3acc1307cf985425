// Measures where the text area breaks the corpus's pages into rows (bench/EncodingCorpus.h):
// each page is read as the program reads it into the real text area (TMemo with its own
// layout, the form's font, at the program's width and at a narrow one where most lines wrap),
// and saved unchanged as the program saves it. Knowing each page's true encoding, it checks
// that the file written is the original bytes with CR LF added only inside lines, and counts
// the rows, the CR LF added and those that fall inside a character of the true encoding (for
// pages shown as marks too), and the rows of undecodable text wider than the area (cut off at
// its edge). Prints a
// Markdown table; exits 1 when a page is changed otherwise, a CR LF falls inside a character,
// or a row is wider than the area.
//   encoding_rows [LOCALE_FOLDER]   (default /usr/share/locale; offscreen without a display)
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "EncodingCorpus.h"
#include "forms/PageCodec.h"
#include "toolkit/FormLook.h"
#include "toolkit/PageCodec.h"
#include "toolkit/TMemo.h"

namespace {

using corpus::Encoding;

// The widths measured: the program's text area, and one of about eight kanji.
constexpr int kWidths[] = {480, 120};

struct Tally {
    int pages = 0;
    long rows = 0;
    long breaks = 0;  // CR LF added inside lines
    long inside = 0;  // of those, inside a character
    long wider = 0;   // rows wider than the area
    int changed = 0;  // pages written otherwise than with CR LF added inside lines
};

// Where the characters of the line end in the encoding's bytes, from the line's start.
std::vector<std::size_t> CharacterEnds(PageCodec& codec, std::u16string_view line) {
    std::vector<std::size_t> ends{0};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < line.size();) {
        const bool pair = line[i] >= 0xD800 && line[i] <= 0xDBFF && i + 1 < line.size();
        const std::size_t length = pair ? 2 : 1;
        bytes += codec.Encode(line.substr(i, length)).size();
        ends.push_back(bytes);
        i += length;
    }
    return ends;
}

// Compares the saved file with the page's file: the same bytes, but for CR LF (in the
// encoding) added inside lines. Returns false when it is otherwise.
bool CountBreaks(const Encoding& encoding, const std::vector<std::u16string>& lines,
                 const std::string& saved, Tally& tally) {
    const std::string crlf = encoding.codec->Encode(u"\r\n");
    if (saved.compare(0, encoding.bom.size(), encoding.bom) != 0)
        return false;
    std::size_t at = encoding.bom.size();
    for (const std::u16string& text : lines) {
        const std::string line = encoding.codec->Encode(text);
        std::vector<std::size_t> ends;
        for (std::size_t k = 0;;) {
            const bool breakHere = saved.compare(at, crlf.size(), crlf) == 0 &&
                                   line.compare(k, crlf.size(), crlf) != 0;
            if (k == line.size()) {
                if (!breakHere)
                    return false;
                at += crlf.size();
                break;
            }
            if (breakHere) {
                if (k == 0)
                    return false;  // an empty row that the file does not have
                ++tally.breaks;
                if (ends.empty())
                    ends = CharacterEnds(*encoding.codec, text);
                tally.inside += !std::binary_search(ends.begin(), ends.end(), k);
                at += crlf.size();
                continue;
            }
            if (at >= saved.size() || saved[at] != line[k])
                return false;
            ++at;
            ++k;
        }
    }
    return at == saved.size();
}

// The rows with undecodable text (a mark) that are laid out wider than the area, by more than
// the pixel that Qt's own rows may reach past it (runs of spaces aside, which Qt lets hang out).
long WiderRows(TMemo* memo) {
    const QTextDocument* text = memo->document();
    const qreal width = memo->viewport()->width() - 2 * text->documentMargin();
    long wider = 0;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* rows = block.layout();
        for (int i = 0; rows != nullptr && i < rows->lineCount(); ++i) {
            const QTextLine row = rows->lineAt(i);
            if (row.naturalTextWidth() <= width + 1)
                continue;
            const QString shown = block.text().mid(row.textStart(), row.textLength());
            wider += std::any_of(shown.begin(), shown.end(),
                                 [](QChar c) { return IsMark(c.unicode()); });
        }
    }
    return wider;
}

void Measure(const Encoding& encoding, const std::vector<std::u16string>& lines, TMemo* memo,
             Tally& tally) {
    const std::string file = corpus::PageFile(encoding, lines);
    ++tally.pages;
    memo->clear();
    DayPage page(PageCodec::Utf8());
    {
        TMemo::AppendBatch batch(memo);
        batch.Expect(qsizetype(file.size()));
        page.Read(file, [memo](std::u16string_view line) { memo->AppendLine(ToQString(line)); });
    }
    std::string saved;
    page.Write(
        [memo](const DayPage::RowSink& row) {
            memo->ForEachLine([&row](QStringView text) { row(Units(text)); });
        },
        [&saved](std::string_view bytes) { saved += bytes; });
    const long breaks = tally.breaks;
    if (!CountBreaks(encoding, lines, saved, tally))
        ++tally.changed;
    tally.rows += long(lines.size()) + tally.breaks - breaks;
    tally.wider += WiderRows(memo);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const std::string locales = argc > 1 ? argv[1] : "/usr/share/locale";

    struct Area {
        QWidget top;
        TMemo* memo;
    };
    std::vector<std::unique_ptr<Area>> areas;
    for (const int width : kWidths) {
        auto area = std::make_unique<Area>();
        area->memo = new TMemo(TMemo::ScrollBars::None, &area->top);
        area->memo->Place(QRect(0, 0, width, 300));
        area->top.setFont(FormFont());
        area->top.resize(Scaled(QSize(width + 5, 366)));
        area->top.show();
        areas.push_back(std::move(area));
    }
    QApplication::processEvents();

    std::printf("| encoding | page | pages");
    for (const int width : kWidths)
        std::printf(
            " | rows at %d px | CR LF added | inside a character | wider than the area | "
            "changed otherwise",
            width);
    std::printf(" |\n|---|---|---");
    for (std::size_t i = 0; i < std::size(kWidths); ++i)
        std::printf("|---|---|---|---|---");
    std::printf("|\n");

    std::map<std::string, std::vector<std::vector<std::u16string>>> catalogues;
    bool failed = false;
    for (Encoding& encoding : corpus::Encodings()) {
        if (encoding.codec == nullptr) {
            std::printf("| %s | SKIP: the system has no converter for it |\n", encoding.name);
            continue;
        }
        const auto& texts =
            corpus::TextsOf(catalogues, locales, encoding.language, encoding.halfWidth);
        if (texts.empty()) {
            std::printf("| %s | SKIP: no catalogues in %s/%s |\n", encoding.name, locales.c_str(),
                        encoding.language);
            continue;
        }
        Tally tallies[corpus::kSizes][std::size(kWidths)];
        corpus::ForEachPage(encoding, texts,
                            [&](int size, const std::vector<std::u16string>& lines) {
                                for (std::size_t w = 0; w < std::size(kWidths); ++w)
                                    Measure(encoding, lines, areas[w]->memo, tallies[size][w]);
                            });
        for (int i = 0; i < corpus::kSizes; ++i) {
            if (tallies[i][0].pages == 0)
                continue;
            std::printf("| %s | %s | %d", encoding.name, corpus::kSizeNames[i],
                        tallies[i][0].pages);
            for (const Tally& t : tallies[i]) {
                std::printf(" | %ld | %ld | %ld | %ld | %d", t.rows, t.breaks, t.inside, t.wider,
                            t.changed);
                failed = failed || t.inside > 0 || t.wider > 0 || t.changed > 0;
            }
            std::printf(" |\n");
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
