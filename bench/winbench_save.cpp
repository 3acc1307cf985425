// A Save of the Windows build (JournalStore's SaveDayFile over the Windows file system) beside
// the bare system calls that write the same bytes durably: WriteFile of the whole page into a
// temporary, FlushFileBuffers, MoveFileExW over the page, written through.
//   winbench_save.exe [ROUNDS]   (under wine: cmake/wine-run.sh PREFIX ja_JP.UTF-8
//   winbench_save.exe)
// Prints the median of each, per page size, and their ratio; the rounds alternate the two.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WinClock.h"
#include "platform/windows/Wide.h"
#include "storage/JournalStore.h"

using platform::windows::AnsiFromWide;
using platform::windows::WideFromAnsi;

namespace {

using winbench::Median;
using winbench::Now;

// A page of Shift-JIS lines of about the size asked for.
std::vector<std::string> Page(std::size_t bytes) {
    const std::string line =
        "\x8d\xa1\x93\xfa\x82\xcd\x90\xb0\x82\xea\x81\x42 the day's note 0123456789";
    std::vector<std::string> lines;
    for (std::size_t size = 0; size < bytes; size += line.size() + 2)
        lines.push_back(line);
    return lines;
}

void Fail(const char* what) {
    std::fprintf(stderr, "winbench_save: %s failed with error %lu\n", what, ::GetLastError());
    std::exit(1);
}

// What a Save needs of the system at the least: the new bytes durable under a temporary name,
// then put in the page's place, written through.
void BareSave(const std::wstring& page, const std::wstring& temporary, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail("CreateFileW");
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        Fail("WriteFile");
    if (!::FlushFileBuffers(file))
        Fail("FlushFileBuffers");
    ::CloseHandle(file);
    if (!::MoveFileExW(temporary.c_str(), page.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail("MoveFileExW");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::string folder =
        AnsiFromWide(temp) + "tavro-bench-" + std::to_string(::GetCurrentProcessId());
    if (!::CreateDirectoryW(WideFromAnsi(folder).c_str(), nullptr))
        Fail("CreateDirectoryW");
    const std::string page = folder + "\\270104.txt";
    const std::string barePage = folder + "\\bare.txt";
    std::printf("%-10s %14s %14s %8s\n", "page", "Save", "bare", "ratio");
    for (const std::size_t size : {1024u, 100u * 1024u, 1024u * 1024u, 10u * 1024u * 1024u}) {
        const std::vector<std::string> lines = Page(size);
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + "\r\n";
        SaveDayFile(page, lines);  // both pages exist before the first round
        BareSave(WideFromAnsi(barePage), WideFromAnsi(folder + "\\bare.tmp"), bytes);
        std::vector<double> saves;
        std::vector<double> bares;
        for (int round = 0; round < rounds; ++round) {
            double start = Now();
            SaveDayFile(page, lines);
            saves.push_back(Now() - start);
            start = Now();
            BareSave(WideFromAnsi(barePage), WideFromAnsi(folder + "\\bare.tmp"), bytes);
            bares.push_back(Now() - start);
        }
        const double save = Median(saves) * 1000;
        const double bare = Median(bares) * 1000;
        std::printf("%7zu KB %11.3f ms %11.3f ms %7.2fx\n", bytes.size() / 1024, save, bare,
                    save / bare);
    }
    ::DeleteFileW(WideFromAnsi(page).c_str());
    ::DeleteFileW(WideFromAnsi(barePage).c_str());
    ::RemoveDirectoryW(WideFromAnsi(folder).c_str());
    return 0;
}
