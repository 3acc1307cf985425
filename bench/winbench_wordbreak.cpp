// Memo1's word-break procedure, called as the EDIT control wraps a paragraph: for each row,
// WB_LEFT with the text from the row's start to the paragraph's end, the row ending at the
// chance found (or where it is full). A paragraph of marks with no ASCII (EUC-JP prose read as
// UTF-8: one stretch of undecodable text) beside the same marks with a space every 16
// characters, which no stretch crosses.
//   winbench_wordbreak.exe [ROUNDS]   (under wine: cmake/wine-run.sh PREFIX ja_JP.UTF-8
//   winbench_wordbreak.exe)
// Prints the median of each per paragraph length, and their ratio; the rounds alternate them.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Memo.h"
#include "WinClock.h"

namespace {

using winbench::Median;
using winbench::Now;

std::wstring Paragraph(size_t length, bool spaced) {
    static const unsigned char kBytes[] = {0xBA, 0xA3, 0xC6, 0xFC, 0xA4, 0xCF, 0xB1,
                                           0xAB, 0xA4, 0xC7, 0xA4, 0xB9, 0xA1, 0xA3};
    std::wstring text;
    for (size_t i = 0; text.size() < length; ++i) {
        if (spaced && i % 16 == 15)
            text += L' ';
        else
            text += static_cast<wchar_t>(0xDC00 + kBytes[i % sizeof kBytes]);
    }
    return text;
}

// Rows of kWidth units at most, as the control makes them; returns their count.
constexpr int kWidth = 38;
int Wrap(std::wstring& text) {
    int rows = 0;
    for (size_t start = 0; start < text.size(); ++rows) {
        const int rest = static_cast<int>(text.size() - start);
        if (rest <= kWidth)
            return rows + 1;
        const int chance = TiedWordBreak(text.data() + start, kWidth, rest, WB_LEFT);
        start += static_cast<size_t>(chance > 0 ? chance : kWidth);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%10s %8s %12s %12s %8s\n", "units", "rows", "marks ms", "spaced ms", "ratio");
    for (const size_t length : {4096u, 16384u, 65536u}) {
        std::wstring marks = Paragraph(length, false);
        std::wstring spaced = Paragraph(length, true);
        std::vector<double> tied, reference;
        int rows = 0;
        for (int round = 0; round < rounds; ++round) {
            double start = Now();
            rows = Wrap(marks);
            tied.push_back(Now() - start);
            start = Now();
            Wrap(spaced);
            reference.push_back(Now() - start);
        }
        std::printf("%10zu %8d %12.2f %12.2f %8.1f\n", length, rows, 1e3 * Median(tied),
                    1e3 * Median(reference), Median(tied) / Median(reference));
    }
    return 0;
}
