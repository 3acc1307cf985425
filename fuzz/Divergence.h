#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// Ends the run where the code and its model part, naming the rules, what parted and the bytes
// it parted on (libFuzzer keeps the input as an artifact).
[[noreturn]] inline void Diverged(const char* rules, const char* what, std::string_view bytes) {
    std::fprintf(stderr, "divergence from %s: %s on", rules, what);
    for (const unsigned char byte : bytes)
        std::fprintf(stderr, " %02X", byte);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace fuzz
