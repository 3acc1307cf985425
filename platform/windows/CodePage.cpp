#include "platform/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace platform {

// The ANSI code page, as Windows names code pages: "CP932" on Japanese Windows, "UTF-8" where
// the system has been set to UTF-8 (65001).
std::string CodePageName() {
    const UINT codePage = ::GetACP();
    if (codePage == CP_UTF8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

bool IsUtf8CodePage(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 7> kUtf8{"",      "UTF-8",    "UTF8",   "CP65001",
                                                    "65001", "US-ASCII", "CP20127"};
    return std::find(kUtf8.begin(), kUtf8.end(), upper) != kUtf8.end();
}

}  // namespace platform

namespace platform {
namespace {

// The system's own conversion of a code page, one character at a time: no best-fit stand-ins,
// and invalid bytes refused rather than replaced.
class WindowsConverter final : public CodePageConverter {
  public:
    explicit WindowsConverter(UINT codePage) : codePage_(codePage) {}

    Reading ToChar(std::string_view bytes, char32_t& c) override {
        if (Convert(bytes, c))
            return Reading::Char;
        // Bytes that start a longer character: some byte after them makes one, or a longer
        // start still (EUC-JP's three-byte characters).
        if (bytes.size() < kLongest) {
            std::string longer(bytes);
            longer.push_back('\0');
            for (int next = 0; next < 256; ++next) {
                longer.back() = static_cast<char>(next);
                char32_t ignored = 0;
                if (Convert(longer, ignored) || (longer.size() < kLongest && StartsLonger(longer)))
                    return Reading::Incomplete;
            }
        }
        return Reading::Invalid;
    }

    bool FromChar(char32_t c, std::string& bytes) override {
        wchar_t units[2];
        int count = 1;
        if (c >= 0x10000) {
            units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            count = 2;
        } else {
            units[0] = static_cast<wchar_t>(c);
        }
        char buffer[16];
        BOOL usedDefault = FALSE;
        const int written = ::WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, units, count,
                                                  buffer, sizeof buffer, nullptr, &usedDefault);
        if (written <= 0 || usedDefault)
            return false;
        bytes.assign(buffer, static_cast<std::size_t>(written));
        return true;
    }

  private:
    static constexpr std::size_t kLongest = 3;

    // Exactly one character from exactly these bytes.
    bool Convert(std::string_view bytes, char32_t& c) const {
        wchar_t units[4];
        const int count = ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), units, 4);
        if (count == 1 && !(units[0] >= 0xD800 && units[0] <= 0xDFFF)) {
            c = units[0];
            return true;
        }
        if (count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
            units[1] <= 0xDFFF) {
            c = 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
            return true;
        }
        return false;
    }

    bool StartsLonger(const std::string& bytes) const {
        std::string longer = bytes + '\0';
        for (int next = 0; next < 256; ++next) {
            longer.back() = static_cast<char>(next);
            char32_t ignored = 0;
            if (Convert(longer, ignored))
                return true;
        }
        return false;
    }

    UINT codePage_;
};

}  // namespace

std::unique_ptr<CodePageConverter> OpenCodePage(unsigned number) {
    // UTF-8 and UTF-16 the page codec converts itself; the system's converters for them take
    // other flags.
    if (number == CP_UTF8 || number == 1200 || number == 1201 || !::IsValidCodePage(number))
        return nullptr;
    return std::make_unique<WindowsConverter>(number);
}

std::unique_ptr<CodePageConverter> OpenNamedCodePage(const std::string& name) {
    // The names CodePageName gives: "CP" and the number.
    if (name.size() < 3 || (name[0] != 'C' && name[0] != 'c') || (name[1] != 'P' && name[1] != 'p'))
        return nullptr;
    unsigned number = 0;
    for (std::size_t i = 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 100000)
            return nullptr;
        number = number * 10 + unsigned(name[i] - '0');
    }
    return OpenCodePage(number);
}

}  // namespace platform
