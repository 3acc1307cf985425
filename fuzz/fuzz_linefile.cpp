// The line reader against the line rules written out plainly: on a real file through
// ReadLines and ReadFirstLine, and on sources that hand the bytes over in pieces, through
// buffers of 7 bytes and of 64 KiB; then the round-trip promise of WriteLines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/LineFile.h"
#include "storage/LineReader.h"
#include "tests/support/LineRules.h"
#include "tests/support/PieceSource.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::ModelLines;
using testsupport::ModelWritten;
using testsupport::PieceSource;
using testsupport::ReadAllLines;

[[noreturn]] void Diverged(const char* what) {
    std::fprintf(stderr, "divergence from the line rules: %s\n", what);
    std::abort();
}

const std::string& ScratchFile() {
    static const std::string path = [] {
        // Memory-backed where there is one: every input is written and replaced on disk.
        std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        static std::string scratch = folder + "/tavro-fuzz-XXXXXX";
        if (mkdtemp(scratch.data()) == nullptr)
            std::abort();
        std::atexit([] {
            unlink((scratch + "/page.txt").c_str());
            rmdir(scratch.c_str());
        });
        return scratch + "/page.txt";
    }();
    return path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    close(fd);
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte tells how many of the last bytes give the piece sizes.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view sizes;
    if (!input.empty()) {
        const std::size_t count = std::min<std::size_t>(input[0] & 0x0F, input.size() - 1);
        sizes = input.substr(input.size() - count);
        input = input.substr(1, input.size() - 1 - count);
    }
    const Lines expected = ModelLines(input);
    const std::string first = expected.empty() ? std::string() : expected.front();

    for (const std::size_t bufferSize : {std::size_t(7), LineReader::kBufferSize}) {
        PieceSource all(input, sizes);
        if (ReadAllLines(all, bufferSize) != expected)
            Diverged("LineReader over pieces");
        PieceSource once(input, sizes);
        LineReader reader(once, bufferSize);
        if (reader.NextLine() != first)
            Diverged("first line over pieces");
    }

    const std::string& path = ScratchFile();
    WriteBytes(path, input);
    Lines read;
    ReadLines(path, [&](std::string_view line) { read.emplace_back(line); });
    if (read != expected)
        Diverged("ReadLines");
    if (ReadFirstLine(path) != first)
        Diverged("ReadFirstLine");

    // Writing back what was read gives the lines, each with CR LF, and reads back the same.
    WriteLines(path, read);
    if (ReadBytes(path) != ModelWritten(expected))
        Diverged("WriteLines");
    Lines again;
    ReadLines(path, [&](std::string_view line) { again.emplace_back(line); });
    if (again != expected)
        Diverged("reading a written page");
    return 0;
}
