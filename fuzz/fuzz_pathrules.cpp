// FolderPart and JoinFolder against the path rules written out plainly, under the POSIX rules
// and under the Windows rules with and without Shift-JIS.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Divergence.h"
#include "storage/PathRules.h"

namespace {

struct Model {
    bool windows = false;
    bool shiftJis = false;

    // Which bytes are separators, walking the path from its start one character at a time:
    // a Shift-JIS lead byte takes the byte after it along.
    std::vector<bool> Separators(std::string_view path) const {
        std::vector<bool> separator(path.size(), false);
        for (std::size_t i = 0; i < path.size(); ++i) {
            const auto byte = static_cast<unsigned char>(path[i]);
            if (shiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC))) {
                ++i;
                continue;
            }
            separator[i] = windows ? (byte == '\\' || byte == ':') : byte == '/';
        }
        return separator;
    }

    char Joiner() const { return windows ? '\\' : '/'; }

    std::string FolderPart(std::string_view path) const {
        const std::vector<bool> separator = Separators(path);
        std::size_t last = path.size();
        for (std::size_t i = 0; i < path.size(); ++i)
            if (separator[i])
                last = i;
        if (last == path.size())
            return {};
        // A colon stays; a backslash or slash stays only when it is the root's own: first in
        // the path, or right after another separator.
        const bool keep = path[last] != Joiner() || last == 0 || separator[last - 1];
        return std::string(path.substr(0, keep ? last + 1 : last));
    }

    std::string JoinFolder(std::string_view folder, std::string_view name) const {
        // Only the joining separator itself ends a folder: a colon does not ("C:" gives
        // "C:\name"), nor a backslash that is the second byte of a Shift-JIS character.
        const std::vector<bool> separator = Separators(folder);
        std::string path(folder);
        if (folder.empty() || folder.back() != Joiner() || !separator.back())
            path += Joiner();
        return path + std::string(name);
    }
};

[[noreturn]] void Diverged(const char* what, std::string_view path) {
    fuzz::Diverged("the path rules", what, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int kind = data[0] % 3;
    const PathRules rules = kind == 0 ? PathRules::Posix() : PathRules::Windows(kind == 2);
    const Model model{kind != 0, kind == 2};
    const std::string_view path(reinterpret_cast<const char*>(data + 2), size - 2);

    if (FolderPart(path, rules) != model.FolderPart(path))
        Diverged("FolderPart", path);
    const std::size_t split = data[1] % (path.size() + 1);
    const std::string_view folder = path.substr(0, split);
    const std::string_view name = path.substr(split);
    if (JoinFolder(folder, name, rules) != model.JoinFolder(folder, name))
        Diverged("JoinFolder", path);
    return 0;
}
