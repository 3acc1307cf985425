// One Save through the real file system, for tests that watch or fail its system calls from
// outside (strace): writes the lines given to PATH, or with --replay finishes the rewrites in
// place that were cut short. Prints "saved" or "failed CODE".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/IoFailure.h"
#include "storage/LineFile.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_once PATH LINE... | save_once --replay\n");
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--replay") {
        platform::ReplayRewrites();
        std::printf("replayed\n");
        return 0;
    }
    try {
        WriteLines(first, std::vector<std::string>(argv + 2, argv + argc));
        std::printf("saved\n");
    } catch (const IoFailure& failure) {
        std::printf("failed %d\n", failure.Code());
    }
    return 0;
}
