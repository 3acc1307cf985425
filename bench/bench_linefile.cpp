// ReadLines against the least any reader must do with the same file: read its bytes and find
// each CR with memchr. WriteLines of a page, with its fsync and rename, for scale.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/LineFile.h"

namespace {

// Measures the line reader and writer on files made for the run. Each input is built the first
// time a benchmark asks for its path and kept in a static, so later calls, and the other benchmark
// of its pair, reuse the same bytes. The reading benchmarks share two timed loops that differ only
// in how they find lines. All files sit in one temporary folder, which is removed when the program
// ends normally.
class BenchFolder {
  public:
    BenchFolder() {
        // A writable array, since mkdtemp puts the real name over the X's; the path is therefore
        // copied only after the call.
        char pattern[] = "/tmp/tavro-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

const BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

constexpr std::size_t kFileSize = 32u * 1024 * 1024;

// The stream is a temporary, so it is flushed and closed before the function returns and a reader
// finds the bytes in the file. Binary mode keeps CR LF as given.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Many short lines: about 40 bytes each, CR LF ended.
const std::string& ShortLinesFile() {
    static const std::string path = [] {
        std::string bytes;
        // The loop stops at the first line that reaches the limit, so the text can run past it by
        // less than one line, 36 bytes with a six-digit number; the spare 64 avoid a reallocation.
        bytes.reserve(kFileSize + 64);
        for (int i = 0; bytes.size() < kFileSize; ++i)
            bytes += "journal line " + std::to_string(i) + " with some text\r\n";
        const std::string file = Folder() / "short.txt";
        Write(file, bytes);
        return file;
    }();
    return path;
}

// One line of several megabytes.
const std::string& LongLineFile() {
    static const std::string path = [] {
        // 8 MiB fills 128 blocks of the plain scan's 64 KiB buffer with no CR in them.
        std::string bytes(8u * 1024 * 1024, 'x');
        bytes += "\r\n";
        const std::string file = Folder() / "long.txt";
        Write(file, bytes);
        return file;
    }();
    return path;
}

std::size_t FileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

void ReadLinesOf(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::size_t lines = 0;
        std::size_t bytes = 0;
        ReadLines(path, [&](std::string_view line) {
            ++lines;
            bytes += line.size();
        });
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    // The size is looked up after the timed loop, and multiplied by the iterations to give a
    // throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

// The plain scan: open, read in large blocks, memchr for each CR, close.
void MemchrScanOf(benchmark::State& state, const std::string& path) {
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t lines = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            const char* at = buffer.data();
            const char* end = at + n;
            // A CR is a single byte, so none can straddle two blocks and nothing is carried over.
            // After a CR in the last place, the length is 0 and memchr returns null.
            while (const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(end - at))) {
                ++lines;
                at = static_cast<const char*>(cr) + 1;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

void BM_ReadLines_ShortLines(benchmark::State& state) {
    // The path is evaluated before the timed loop starts, so building the file is not counted.
    ReadLinesOf(state, ShortLinesFile());
}
void BM_MemchrScan_ShortLines(benchmark::State& state) {
    MemchrScanOf(state, ShortLinesFile());
}
void BM_ReadLines_LongLine(benchmark::State& state) {
    ReadLinesOf(state, LongLineFile());
}
void BM_MemchrScan_LongLine(benchmark::State& state) {
    MemchrScanOf(state, LongLineFile());
}

// A day's page: 40 lines of 60 bytes, replaced whole each time.
void BM_WriteLines_Page(benchmark::State& state) {
    std::vector<std::string> page;
    for (int i = 0; i < 40; ++i)
        page.push_back(std::string(56, 'a' + i % 26) + std::to_string(1000 + i));
    const std::string path = Folder() / "page.txt";
    for (auto _ : state)
        WriteLines(path, page);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_ReadLines_ShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan_ShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLines_LongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan_LongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLines_Page)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
