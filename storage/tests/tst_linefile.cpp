/*
 * Holds the reading and writing of line files to exact bytes, on disk through the file functions
 * and in memory through LineReader. A CR or CR LF ends a line, a lone LF does not, a run of 0x1A
 * is dropped when nothing follows it, and writing puts CR LF after each line. The same rules are
 * tried on small texts, then with terminators and runs lying across buffer edges, then on each
 * short text of a small alphabet against ModelLines. The failure tests compare the raised code and
 * check that old content, folder entries and, in several places, the count of open descriptors are
 * unchanged.
 */
#include "storage/LineFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/LineReader.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LineRules.h"
#include "tests/support/PieceSource.h"
#include "tests/support/TestSupport.h"

using testsupport::Attempt;
using testsupport::ChildReport;
using testsupport::Entries;
using testsupport::ExpectedMessage;
using testsupport::ModelLines;
using testsupport::PieceSource;
using testsupport::Printable;
using testsupport::ReadAllLines;
using testsupport::ReadBytes;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

// Line count, and each line's size and ends: enough to see where a long line went wrong.
std::string Describe(const Lines& lines) {
    std::string out = std::to_string(lines.size()) + " lines:";
    for (const std::string& line : lines) {
        out += " [" + std::to_string(line.size()) + " bytes \"" + Printable(line.substr(0, 12));
        if (line.size() > 24)
            out += "...";
        // The tail starts at byte 12 at the earliest, so it does not repeat the head: a line of 20
        // bytes shows 0 to 11 and 12 to 19, one of 30 shows 0 to 11, dots, and 18 to 29.
        if (line.size() > 12)
            out += Printable(line.substr(std::max<std::size_t>(12, line.size() - 12)));
        out += "\"]";
    }
    return out;
}

// Each line is copied into a string of its own during the callback, so the list does not depend on
// how long the views stay valid.
Lines ReadAll(const std::string& path) {
    Lines lines;
    ReadLines(path, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// One text and the lines it must give. The first of them is also what ReadFirstLine must answer.
struct ReadCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

// Takes the literal's length from the compiler, so NUL bytes count: "a\0b\r\n\0"_b has six bytes,
// while a string made from the bare pointer would stop after "a".
std::string operator""_b(const char* text, std::size_t size) {
    return std::string(text, size);
}

// Literals are broken after \x1A where a letter such as "b" follows, because a hex escape takes in
// all hex digits after it and "\x1Ab" would be one escape. In "a\r\r\nb" the first CR ends "a" and
// the CR LF after it ends an empty line, so a CR joins with an LF directly behind it and with
// nothing else.
const std::vector<ReadCase>& ReadCases() {
    static const std::vector<ReadCase> cases = {
        {"empty file", "", {}},
        {"only 0x1A", "\x1A"_b, {}},
        {"only a run of 0x1A", "\x1A\x1A\x1A"_b, {}},
        {"begins with 0x1A",
         "\x1A"
         "a\r\nb\r\n"_b,
         {"\x1A"
          "a"_b,
          "b"}},
        {"line without terminator", "a"_b, {"a"}},
        {"CR LF between", "a\r\nb"_b, {"a", "b"}},
        {"final CR LF gives no extra line", "a\r\nb\r\n"_b, {"a", "b"}},
        {"two final CR LF give an empty last line", "a\r\nb\r\n\r\n"_b, {"a", "b", ""}},
        {"CR LF alone", "\r\n"_b, {""}},
        {"CR alone", "\r"_b, {""}},
        {"lone CR ends a line", "a\rb"_b, {"a", "b"}},
        {"CR then CR LF", "a\r\r\nb"_b, {"a", "", "b"}},
        {"CR LF then CR", "a\r\n\rb"_b, {"a", "", "b"}},
        {"trailing lone CR", "x\r\n\r"_b, {"x", ""}},
        {"lone LF stays in the line", "a\nb\r\n"_b, {"a\nb"}},
        {"LF-only file is one line", "a\nb\nc\n"_b, {"a\nb\nc\n"}},
        {"LF after CR LF begins a line", "a\r\n\nb"_b, {"a", "\nb"}},
        // A 0x1A ends the text only when nothing but 0x1A follows it.
        {"0x1A in the middle",
         "a\x1A"
         "b\r\n"_b,
         {"a\x1A"
          "b"_b}},
        {"run of 0x1A in the middle",
         "a\x1A\x1A\x1A"
         "b"_b,
         {"a\x1A\x1A\x1A"
          "b"_b}},
        {"0x1A before CR", "a\x1A\r\n"_b, {"a\x1A"_b}},
        {"0x1A before LF at the end", "a\x1A\n"_b, {"a\x1A\n"_b}},
        {"0x1A after CR",
         "a\r\x1A"
         "b\r\n"_b,
         {"a",
          "\x1A"
          "b"_b}},
        {"0x1A between CR and LF", "a\r\x1A\n"_b, {"a", "\x1A\n"_b}},
        {"0x1A line", "a\r\n\x1A\r\n"_b, {"a", "\x1A"_b}},
        {"final 0x1A after a line", "a\r\nb\x1A"_b, {"a", "b"}},
        {"final run after CR LF", "a\r\n\x1A\x1A\x1A"_b, {"a"}},
        {"final run after CR", "a\r\x1A\x1A"_b, {"a"}},
        {"final run after a text run",
         "a\x1A"
         "b\x1A\x1A"_b,
         {"a\x1A"
          "b"_b}},
        {"NUL is an ordinary byte", "a\0b\r\n\0"_b, {"a\0b"_b, "\0"_b}},
        {"high bytes", "\x95\x5C\xFF\r\n\x80"_b, {"\x95\x5C\xFF"_b, "\x80"_b}},
    };
    return cases;
}

class LineFileTest : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(LineFileTest, ReadingRules) {
    const std::string path = dir_ / "page.txt";
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(std::string(c.name) + ": \"" + Printable(c.bytes) + "\"");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(Printable(ReadAll(path)), Printable(c.lines));
        // A file without lines and a file whose first line is empty both give the empty string
        // here; ReadAll tells them apart.
        EXPECT_EQ(Printable(ReadFirstLine(path)), Printable(c.lines.empty() ? "" : c.lines[0]));
    }
}

// A terminator or a run of 0x1A on either side of any likely buffer edge is still seen as such.
TEST_F(LineFileTest, TerminatorsAcrossBufferEdges) {
    const std::string path = dir_ / "page.txt";
    // Powers of two, as buffer sizes usually are, so the test does not depend on the size in use.
    for (const std::size_t edge : {128u, 512u, 4096u, 8192u, 16384u, 65536u, 131072u, 1048576u}) {
        // Four lengths slide the bytes after the line across the edge. With edge 128 and 127 bytes
        // of text, the CR is the last byte of the buffer and its LF the first of the next one.
        for (std::size_t length = edge - 2; length <= edge + 1; ++length) {
            SCOPED_TRACE("line of " + std::to_string(length) + " bytes");
            const std::string line(length, 'x');
            // The runs of edge bytes fill a whole buffer, so the reader cannot know whether to
            // drop them until it has read on: at the end of the file they go, but with a "z"
            // behind them each byte must come back.
            const struct {
                std::string bytes;
                Lines lines;
            } cases[] = {
                {line + "\r\nb", {line, "b"}},
                {line + "\r\x1A"
                        "c\r\n",
                 {line,
                  "\x1A"
                  "c"}},
                {line + "\x1A"
                        "c\r\n",
                 {line + "\x1A"
                         "c"}},
                {line + "\x1A\x1A\x1A", {line}},
                {line + "\r\n\x1A\x1A\x1A", {line}},
                {line + "\x1A\x1A\x1A\r\n", {line + "\x1A\x1A\x1A"}},
                {line + "\x1A\x1A\x1A"
                        "z",
                 {line + "\x1A\x1A\x1A"
                         "z"}},
                {line + std::string(edge, '\x1A'), {line}},
                {line + std::string(edge, '\x1A') + "z", {line + std::string(edge, '\x1A') + "z"}},
                {line + "\r\r\nd", {line, "", "d"}},
                {line + "\r", {line}},
                {line, {line}},
            };
            for (const auto& c : cases) {
                WriteBytes(path, c.bytes);
                const Lines lines = ReadAll(path);
                // Compared inside EXPECT_TRUE because EXPECT_EQ would print lines of up to
                // megabytes; Describe shows sizes and ends instead.
                EXPECT_TRUE(lines == c.lines)
                    << "read " << Describe(lines) << " from " << Describe({c.bytes});
            }
        }
    }
}

TEST_F(LineFileTest, LineOfSeveralMegabytesIsReadWhole) {
    std::string line;
    // Since 7 and 256 share no factor, i * 7 % 256 goes through all byte values before it repeats.
    // CR is left out because it would split the line; LF and 0x1A stay in and must not end it.
    for (std::size_t i = 0; line.size() < 6u * 1024 * 1024; ++i) {
        const char byte = static_cast<char>(i * 7 % 256);
        if (byte != '\r')
            line += byte;
    }
    const std::string path = dir_ / "long.txt";
    WriteBytes(path, "first\r\n" + line + "\r\nlast");
    const Lines lines = ReadAll(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_TRUE(lines[1] == line) << "read " << Describe(lines);
    EXPECT_EQ(lines[2], "last");
    EXPECT_EQ(ReadFirstLine(path), "first");
}

TEST_F(LineFileTest, WrittenForm) {
    // Lines are written as they are, without a check. One that holds a CR gives "a\rb\r\n" and
    // would be read back as two. A line of just 0x1A is followed by CR LF, which keeps it from
    // being dropped as a final run. No lines give an empty file, one empty line gives a lone CR
    // LF.
    struct Case {
        Lines lines;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"", ""}, "\r\n\r\n"},
        {{"a", "b"}, "a\r\nb\r\n"},
        {{"a\rb", "c\nd"}, "a\rb\r\nc\nd\r\n"},
        {{"\x1A"}, "\x1A\r\n"},
        {{"\x95\x5C", "\0"_b}, "\x95\x5C\r\n\0\r\n"_b},
    };
    const std::string path = dir_ / "page.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.lines));
        WriteLines(path, c.lines);
        EXPECT_EQ(Printable(ReadBytes(path)), Printable(c.bytes));
    }
}

TEST_F(LineFileTest, WriteReplacesLongerContentWhole) {
    const std::string path = dir_ / "page.txt";
    // Over 100000 old bytes against three new ones: a write that did not cut the file to its new
    // length would leave old text behind "a".
    WriteBytes(path, std::string(100000, 'o') + "\r\n");
    WriteLines(path, {"a"});
    EXPECT_EQ(ReadBytes(path), "a\r\n");

    // The odd 17 bytes keep the line from being a whole number of even-sized buffers, so that the
    // last piece is a partly filled one.
    const std::string big(3 * 1024 * 1024 + 17, 'z');
    WriteLines(path, {big, "end"});
    EXPECT_TRUE(ReadBytes(path) == big + "\r\nend\r\n");
}

// Lines handed over one at a time: past the buffer's size the file is being written already,
// so a source that fails part way must still leave the old page whole.
TEST_F(LineFileTest, LinesFromASourceThatFailsLeaveTheOldFile) {
    const std::string path = dir_ / "page.txt";
    const std::string old = "old page\r\n";
    WriteBytes(path, old);
    // With its CR LF each line takes 1002 bytes, so about a million bytes have been handed over
    // when the source throws.
    const std::string line(1000, 'x');
    EXPECT_THROW(WriteLinesFrom(path,
                                [&](const LineConsumer& write) {
                                    for (int i = 0; i < 1000; ++i)
                                        write(line);
                                    throw IoFailure(0, "stopped");
                                }),
                 IoFailure);
    EXPECT_EQ(ReadBytes(path), old);
    // An exact set of names: the unfinished write may leave no other file in the folder.
    EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>({"page.txt"}));

    // The path still takes a good write after the failed one, with lines of different lengths from
    // the same source.
    WriteLinesFrom(path, [&](const LineConsumer& write) {
        write("a");
        write(line);
    });
    EXPECT_TRUE(ReadBytes(path) == "a\r\n" + line + "\r\n");
}

TEST_F(LineFileTest, EveryByteButCrSurvivesWriteThenRead) {
    std::string every;
    // CR is the one byte that cannot survive, since reading takes it for the end of a line. The
    // reversed copy gives each byte the opposite neighbours.
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\r')
            every += static_cast<char>(byte);
    std::string reversed(every.rbegin(), every.rend());
    // A line that begins with LF is stored right behind the CR LF of the line before it. The
    // reader must take a single LF into that terminator and leave the next one in the text.
    Lines lines = {every, reversed, "\n", "", "\0"_b, "\n\n"};
    // 255 lines of one byte each, among them a lone LF and a lone 0x1A.
    for (const char byte : every)
        lines.emplace_back(1, byte);
    // An empty last line makes the file end in two CR LF, and the second must still count as a
    // line.
    lines.emplace_back("");

    const std::string path = dir_ / "bytes.txt";
    WriteLines(path, lines);
    EXPECT_EQ(Printable(ReadAll(path)), Printable(lines));
}

TEST_F(LineFileTest, ReadingThenWritingGivesTheSameBytes) {
    const std::string path = dir_ / "page.txt";
    // The round trip gives equal bytes just for texts like this one, which end in CR LF and have
    // no lone CR: a missing last terminator would be added and a lone CR would become CR LF.
    const std::string bytes = "first\r\n\x95\x5C\r\n\r\nlast \n with LF\r\n"_b;
    WriteBytes(path, bytes);
    WriteLines(path, ReadAll(path));
    EXPECT_EQ(Printable(ReadBytes(path)), Printable(bytes));

    // A binary page of 1 MiB with 0x1A bytes and runs of them all through it; only its CRs
    // are made CR LF, which a Save would write for them anyway.
    std::string binary;
    // A fixed seed makes the same page on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    std::uint32_t state = 12345;
    while (binary.size() < 1024 * 1024) {
        state = state * 1103515245 + 12345;
        // Taken from bits 16 to 23, because the low bits of such a generator repeat after a short
        // cycle.
        const char byte = static_cast<char>(state >> 16);
        // About one step in 97 puts in a run of 0 to 4999 bytes.
        if (state % 97 == 0)
            binary.append(state % 5000, '\x1A');
        binary += byte;
        if (byte == '\r')
            binary += '\n';
    }
    // Closes the last line, and keeps a run that happens to come last from being dropped as the
    // end of the text.
    binary += "\r\n";
    // Checks the test data itself: with few 0x1A bytes in it the comparison below would prove
    // little.
    ASSERT_GT(std::count(binary.begin(), binary.end(), '\x1A'), 10000);
    WriteBytes(path, binary);
    WriteLines(path, ReadAll(path));
    const std::string saved = ReadBytes(path);
    EXPECT_EQ(saved.size(), binary.size());
    EXPECT_TRUE(saved == binary)
        << "the first difference is at byte "
        << std::mismatch(saved.begin(), saved.end(), binary.begin(), binary.end()).first -
               saved.begin();
}

// Every text of up to seven bytes made of a, CR, LF and 0x1A, through buffers and pieces of
// every small size: the buffer edges fall at every place in every text.
TEST(LineReaderTest, EveryShortTextAtEveryBufferEdge) {
    const char alphabet[] = {'a', '\r', '\n', '\x1A'};
    std::vector<std::string> texts = {""};
    // Each round extends the texts of the previous length, which lie from begin to end, by each of
    // the four bytes. Eight lengths from 0 to 7 give 1 + 4 + 16 + ... + 16384 = 21845 texts.
    for (std::size_t begin = 0, length = 0; length < 7; ++length) {
        // Fixed before the inner loop appends, or that loop would also extend the texts it is
        // adding and not come to an end.
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
            for (const char byte : alphabet)
                texts.push_back(texts[i] + byte);
        begin = end;
    }
    for (const std::string& text : texts) {
        const Lines expected = ModelLines(text);
        // A buffer of one byte parts each CR from its LF, and the large one takes a whole text at
        // once. Piece size varies separately, so short reads into a larger buffer are covered too.
        for (const std::size_t bufferSize : {1u, 2u, 3u, 5u, 64u * 1024}) {
            for (const std::size_t piece : {1u, 2u, 3u, 64u * 1024}) {
                SCOPED_TRACE("\"" + Printable(text) + "\" buffer " + std::to_string(bufferSize) +
                             " piece " + std::to_string(piece));
                PieceSource all(text, piece);
                ASSERT_EQ(Printable(ReadAllLines(all, bufferSize)), Printable(expected));
                // A new source and reader, because the first source has been read to its end. This
                // also tries NextLine as the very first call.
                PieceSource first(text, piece);
                LineReader reader(first, bufferSize);
                ASSERT_EQ(Printable(std::string(reader.NextLine())),
                          Printable(expected.empty() ? "" : expected[0]));
            }
        }
    }
}

// A run of 0x1A is counted, not kept: a quarter of a gigabyte of them at the end costs no memory,
// and a long run followed by text comes out whole, across many pieces.
TEST(LineReaderTest, LongRunsOf1A) {
    // Hands out head, run and tail in turn, without mixing two of them in one Read. The run is
    // made in the caller's buffer as it is asked for, so the source holds no memory for it that
    // would spoil the measurement.
    class RunSource final : public ByteSource {
      public:
        RunSource(std::string head, std::size_t run, std::string tail)
            : head_(std::move(head)), run_(run), tail_(std::move(tail)) {}
        std::size_t Read(char* buffer, std::size_t capacity) override {
            if (!head_.empty())
                return Take(head_, buffer, capacity);
            if (run_ > 0) {
                const std::size_t count = std::min(run_, capacity);
                std::memset(buffer, 0x1A, count);
                run_ -= count;
                return count;
            }
            // Once the tail is used up this copies nothing and returns 0, which tells the reader
            // that the text has ended.
            return Take(tail_, buffer, capacity);
        }

      private:
        static std::size_t Take(std::string& bytes, char* buffer, std::size_t capacity) {
            const std::size_t count = std::min(capacity, bytes.size());
            std::memcpy(buffer, bytes.data(), count);
            // What was handed over is removed, so the next call goes on behind it however small
            // the buffer is.
            bytes.erase(0, count);
            return count;
        }
        std::string head_;
        std::size_t run_;
        std::string tail_;
    };

    // ru_maxrss is the highest memory use of the process so far, in kilobytes on Linux. It does
    // not fall again, so the difference between two readings shows how far the loop pushed it up.
    rusage before{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
    // The run follows a CR LF, a lone CR, open text and nothing at all. It is dropped each time,
    // so the expected lines are those of the head alone, and none for the empty head.
    for (const char* head : {"a\r\n", "a\r", "a", ""}) {
        SCOPED_TRACE(Printable(head));
        // 1 << 28 is 268435456 bytes, four times the 64 MiB of growth allowed below.
        RunSource source(head, std::size_t(1) << 28, "");
        EXPECT_EQ(ReadAllLines(source, LineReader::kBufferSize), ModelLines(head));
        RunSource first(head, std::size_t(1) << 28, "");
        LineReader reader(first);
        EXPECT_EQ(reader.NextLine(), ModelLines(head).empty() ? "" : ModelLines(head)[0]);
    }
    rusage after{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &after), 0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";

    // The extra 5 bytes make the run end inside a buffer of the default size, not at its edge.
    const std::size_t run = 3 * LineReader::kBufferSize + 5;
    for (const std::size_t bufferSize : {std::size_t(7), LineReader::kBufferSize}) {
        // Two runs in one text: the long one has "c" behind it and must come back whole, the two
        // bytes at the end must go.
        RunSource source("a\r\nb", run, "c\r\n\x1A\x1A");
        const Lines lines = ReadAllLines(source, bufferSize);
        EXPECT_TRUE(lines == Lines({"a", "b" + std::string(run, '\x1A') + "c"}))
            << "read " << Describe(lines);
    }
}

// Existing here means a file that can be opened for reading. A link counts as its target, so a
// dangling one gives false, as do a folder and a file whose mode forbids reading.
TEST_F(LineFileTest, LineFileExists) {
    WriteBytes(dir_ / "empty.txt", "");
    WriteBytes(dir_ / "page.txt", "a\r\n");
    WriteBytes(dir_ / "unreadable.txt", "a\r\n");
    ASSERT_EQ(::chmod((dir_ / "unreadable.txt").c_str(), 0000), 0);
    ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("page.txt", (dir_ / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("missing.txt", (dir_ / "dangling.txt").c_str()), 0);

    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"empty.txt", true},    {"page.txt", true},           {"link.txt", true},
        {"missing.txt", false}, {"nofolder/page.txt", false}, {"page.txt/x", false},
        {"folder", false},      {"unreadable.txt", false},    {"dangling.txt", false},
    };
    testsupport::WithoutPermissionOverride asAnyUser;
    // Counted before the loop and compared after each call, since a probe that opens the file must
    // also close it.
    const int descriptors = testsupport::OpenDescriptorCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineFileExists(dir_ / c.name), c.exists);
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
    }
}

TEST_F(LineFileTest, LinesReachTheConsumerWhileTheFileIsRead) {
    // A first line and far more after it than any read buffer holds.
    const std::string path = dir_ / "big.txt";
    // Grows to 16 MiB in lines of 26 bytes, four times the offset allowed below.
    std::string bytes = "first\r\n";
    while (bytes.size() < 16u * 1024 * 1024)
        bytes += "another line of the page\r\n";
    WriteBytes(path, bytes);

    // A type unrelated to IoFailure, so that EXPECT_THROW sees the consumer's exception itself and
    // not one raised by the reader.
    struct Stop {};
    const int descriptors = testsupport::OpenDescriptorCount();
    Lines seen;
    // Keeps -1 if no descriptor of this process leads to the file during the callback.
    long long offsetAtFirstLine = -1;
    EXPECT_THROW(ReadLines(path,
                           [&](std::string_view line) {
                               seen.emplace_back(line);
                               // Where the reader's descriptor stands while it hands over line 1.
                               for (int fd = 0; fd < 1024; ++fd) {
                                   char target[4096];
                                   const std::string link = "/proc/self/fd/" + std::to_string(fd);
                                   // readlink adds no NUL at the end, so the target's length is
                                   // taken from its result.
                                   const ssize_t n = ::readlink(link.c_str(), target, 4095);
                                   if (n <= 0 || std::string(target, n) != path)
                                       continue;
                                   // On Linux the fdinfo entry begins with "pos:" and the
                                   // descriptor's file offset, which tells how much has been read
                                   // up to now.
                                   FILE* info = std::fopen(
                                       ("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), "r");
                                   if (info != nullptr) {
                                       if (std::fscanf(info, "pos: %lld", &offsetAtFirstLine) != 1)
                                           offsetAtFirstLine = -2;
                                       std::fclose(info);
                                   }
                               }
                               // Leaves at the first line, so the descriptors are looked through
                               // once and seen holds a single line.
                               throw Stop{};
                           }),
                 Stop);
    EXPECT_EQ(seen, Lines{"first"});
    ASSERT_NE(offsetAtFirstLine, -1)
        << "the file was not open while its first line was handed over";
    EXPECT_LT(offsetAtFirstLine, 4 * 1024 * 1024)
        << "the whole file was read before the first line was handed over";

    // The consumer's failure closed the file.
    EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
    // The count alone would miss a file left open if another descriptor had been closed meanwhile,
    // so the targets are checked by name too.
    for (const std::string& target : testsupport::OpenDescriptorTargets())
        EXPECT_NE(target, path);
    WriteLines(path, {"replaced"});
    EXPECT_EQ(ReadAll(path), Lines{"replaced"});
    ASSERT_EQ(::unlink(path.c_str()), 0);
}

TEST_F(LineFileTest, ConsumerFailureEndsTheReadAtThatLine) {
    const std::string path = dir_ / "page.txt";
    WriteBytes(path, "one\r\ntwo\r\nthree\r\nfour\r\n");
    const int descriptors = testsupport::OpenDescriptorCount();
    Lines seen;
    const auto outcome = Attempt([&] {
        ReadLines(path, [&](std::string_view line) {
            seen.emplace_back(line);
            // Thrown after the second line has been stored, so a reader that carried on would add
            // "three" to the list.
            if (seen.size() == 2)
                throw IoFailure(77);
        });
    });
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.code, 77) << "the consumer's own failure must come out unchanged";
    EXPECT_EQ(seen, (Lines{"one", "two"}));
    EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
}

// Each failing call, the code it must raise, and that it changed nothing on disk.
TEST_F(LineFileTest, FailureCodesAndTexts) {
    WriteBytes(dir_ / "page.txt", "old\r\n");
    WriteBytes(dir_ / "unreadable.txt", "old\r\n");
    ASSERT_EQ(::chmod((dir_ / "unreadable.txt").c_str(), 0200), 0);
    ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "locked").c_str(), 0755), 0);
    // A writable page there is rewritten in place; a read-only one is refused.
    WriteBytes(dir_ / "locked/page.txt", "old\r\n");
    ASSERT_EQ(::chmod((dir_ / "locked/page.txt").c_str(), 0444), 0);
    // Set last, because a folder of mode 0555 would not let an ordinary user create the page
    // inside it.
    ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
    // None of these modes lets the owner write. The octal mode is part of the name, so 0444 makes
    // mode0444.txt, which the table below refers to.
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        char name[32];
        std::snprintf(name, sizeof name, "mode%04o.txt", static_cast<unsigned>(mode));
        WriteBytes(dir_ / name, "old\r\n");
        ASSERT_EQ(::chmod((dir_ / name).c_str(), mode), 0);
    }
    // A link to itself cannot be resolved, and opening it fails with ELOOP.
    ASSERT_EQ(::symlink("loop.txt", (dir_ / "loop.txt").c_str()), 0);
    // Longer than the 255 bytes that the usual Linux file systems allow in one name.
    const std::string tooLong(300, 'n');

    enum Op { Read, First, Write };
    // A missing file is 2 and a missing folder 3, although Linux reports ENOENT for both; a plain
    // file in the place of a folder is 3 as well. Refused access and a folder in the place of the
    // file are 5. The last two kinds come out as the Linux error numbers themselves: 36 is
    // ENAMETOOLONG and 40 is ELOOP.
    const struct {
        Op op;
        std::string name;
        int code;
    } cases[] = {
        {Read, "missing.txt", 2},
        {First, "missing.txt", 2},
        {Read, "nofolder/page.txt", 3},
        {First, "nofolder/page.txt", 3},
        {Write, "nofolder/page.txt", 3},
        {Read, "page.txt/page.txt", 3},
        {Write, "page.txt/page.txt", 3},
        {Read, "folder", 5},
        {First, "folder", 5},
        {Write, "folder", 5},
        {Read, "unreadable.txt", 5},
        {First, "unreadable.txt", 5},
        {Write, "mode0444.txt", 5},
        {Write, "mode0400.txt", 5},
        {Write, "mode0555.txt", 5},
        {Write, "mode0000.txt", 5},
        {Write, "locked/page.txt", 5},
        {Write, "locked/new.txt", 5},
        {Read, tooLong, 36},
        {Write, tooLong, 36},
        {Read, "loop.txt", 40},
        {Write, "loop.txt", 40},
    };
    testsupport::WithoutPermissionOverride asAnyUser;
    const int descriptors = testsupport::OpenDescriptorCount();
    for (const auto& c : cases) {
        const char* opName = c.op == Read    ? "ReadLines"
                             : c.op == First ? "ReadFirstLine"
                                             : "WriteLines";
        // Cut to 40 bytes so that the name of 300 does not fill the trace.
        SCOPED_TRACE(std::string(opName) + " " + c.name.substr(0, 40));
        const std::string path = dir_ / c.name;
        // Both listings are taken anew for each case, so a stray file is blamed on the call that
        // made it.
        const auto entriesBefore = Entries(dir_.Path());
        const auto lockedBefore = Entries(dir_ / "locked");
        const auto outcome = Attempt([&] {
            if (c.op == Read)
                ReadAll(path);
            if (c.op == First)
                ReadFirstLine(path);
            if (c.op == Write)
                WriteLines(path, {"new"});
        });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, ExpectedMessage(c.code));
        EXPECT_EQ(Entries(dir_.Path()), entriesBefore);
        EXPECT_EQ(Entries(dir_ / "locked"), lockedBefore);
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors);
    }
    // The modes are opened up first, as mode0000.txt could not be read otherwise. A refused write
    // must have left the old bytes, not an emptied file.
    for (const char* name : {"page.txt", "mode0444.txt", "mode0400.txt", "mode0555.txt",
                             "mode0000.txt", "locked/page.txt"}) {
        ::chmod((dir_ / name).c_str(), 0644);
        EXPECT_EQ(ReadBytes(dir_ / name), "old\r\n") << name;
    }
    EXPECT_TRUE(Entries(dir_ / "folder").empty());
}

TEST_F(LineFileTest, PathsLongerThan259BytesWork) {
    std::string folder = dir_.Path();
    // Each step adds 51 bytes and makes one level, because mkdir creates just the last folder of a
    // path. The single names stay short, so the total length alone is being tried.
    while (folder.size() < 600) {
        folder += "/" + std::string(50, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::string path = folder + "/page.txt";
    WriteLines(path, {"deep"});
    EXPECT_TRUE(LineFileExists(path));
    EXPECT_EQ(ReadAll(path), Lines{"deep"});
}

// Too many open files can only be shown in a process whose limit is lowered: a child with no
// descriptor left reports what each call did through a pipe.
TEST_F(LineFileTest, TooManyOpenFilesIsCode4) {
    const std::string path = dir_ / "page.txt";
    WriteBytes(path, "old\r\n");

    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"ReadLines", [&] { ReadAll(path); }},
        {"ReadFirstLine", [&] { ReadFirstLine(path); }},
        {"WriteLines existing", [&] { WriteLines(path, {"new"}); }},
        {"WriteLines new", [&] { WriteLines(dir_ / "new.txt", {"new"}); }},
        {"LineFileExists",
         [&] {
             // This function answers false where the others throw. The answer is turned into a
             // failure with code -1 so that it fits the same report.
             if (!LineFileExists(path))
                 throw IoFailure(-1, "LineFileExists answered false");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildReport child = RunInChild([&] {
            // open gives the lowest free number, and closing it frees that number again. With the
            // limit set to it, descriptors already open go on working, but a new one would need a
            // number at or above the limit and fails with EMFILE.
            const int lowest = ::open("/dev/null", O_RDONLY);  // the lowest free number
            ::close(lowest);
            const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return std::string("no limit");
            const auto outcome = Attempt(c.call);
            // Code and text go back as one string parted by a line feed, the form that the parent
            // compares below.
            return outcome.failed ? std::to_string(outcome.code) + "\n" + outcome.message
                                  : std::string("succeeded");
        });
        ASSERT_TRUE(child.finished) << "the child crashed";
        const std::string& report = child.output;
        // With no descriptor to open the file the answer is false, although the file is there.
        if (std::string(c.name) == "LineFileExists")
            EXPECT_EQ(report, "-1\nLineFileExists answered false");
        else
            EXPECT_EQ(report, "4\n" + ExpectedMessage(4));
    }
    // The child worked on the same disk, so its effects would show here: the old page must be
    // whole, with neither new.txt nor a helper file beside it.
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"page.txt"});
}

}  // namespace
