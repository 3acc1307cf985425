/*
 * Finds the code page of the user's locale and converts single characters between a code page and
 * UTF-32 through iconv. OpenCodePage maps a number to an iconv name and leaves the opening to
 * OpenNamedCodePage, which returns a converter owning one descriptor for each direction, or null.
 * A descriptor carries shift state from call to call, so each conversion first resets the one it
 * uses, and two threads must not use one converter at once.
 */
#include "platform/CodePage.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace platform {
namespace {

std::string ReadCodePage() {
    // The user's locale as the environment names it, without touching the process's own.
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return "UTF-8";
    std::string name = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    // Plain ASCII (the C and POSIX locales) is read as UTF-8, as Qt does.
    return IsUtf8CodePage(name) ? "UTF-8" : name;
}

}  // namespace

// The locale is read once, at the first call; later changes to the environment go unnoticed.
std::string CodePageName() {
    static const std::string name = ReadCodePage();
    return name;
}

bool IsUtf8CodePage(std::string_view name) {
    std::string upper(name);
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F may have.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 6> kUtf8{"",      "UTF-8",   "UTF8", "ANSI_X3.4-1968",
                                                    "ASCII", "US-ASCII"};
    return std::find(kUtf8.begin(), kUtf8.end(), upper) != kUtf8.end();
}

}  // namespace platform

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

class IconvConverter final : public CodePageConverter {
  public:
    IconvConverter(iconv_t toUnicode, iconv_t fromUnicode)
        : toUnicode_(toUnicode), fromUnicode_(fromUnicode) {}
    ~IconvConverter() override {
        ::iconv_close(toUnicode_);
        ::iconv_close(fromUnicode_);
    }

    // Succeeds only when bytes holds exactly one whole character; c is left alone otherwise. In
    // CP932, 82 A0 comes out as 42 30 00 00 and is joined to U+3042, 82 alone is Incomplete, and
    // "AB" produces eight bytes and so is Invalid.
    Reading ToChar(std::string_view bytes, char32_t& c) override {
        ::iconv(toUnicode_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        unsigned char buffer[16];
        char* out = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t result = ::iconv(toUnicode_, &in, &inLeft, &out, &outLeft);
        const size_t produced = sizeof buffer - outLeft;
        // EINVAL means that the input ends inside a character. If output was already produced, a
        // whole character came before the fragment, and the next test makes that Invalid.
        if (result == size_t(-1) && errno == EINVAL && produced == 0)
            return Reading::Incomplete;
        if (result == size_t(-1) || inLeft != 0 || produced != 4)
            return Reading::Invalid;
        c = char32_t(buffer[0]) | char32_t(buffer[1]) << 8 | char32_t(buffer[2]) << 16 |
            char32_t(buffer[3]) << 24;
        return Reading::Char;
    }

    // Leaves bytes untouched when it returns false, as when the code page has no such character.
    bool FromChar(char32_t c, std::string& bytes) override {
        ::iconv(fromUnicode_, nullptr, nullptr, nullptr, nullptr);
        // Low byte first, to match UTF-32LE whatever the machine's own byte order.
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16),
                               static_cast<unsigned char>(c >> 24)};
        char* inPointer = reinterpret_cast<char*>(in);
        size_t inLeft = sizeof in;
        char buffer[32];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // The second call returns a stateful code page to its initial shift state.
        if (::iconv(fromUnicode_, &inPointer, &inLeft, &out, &outLeft) == size_t(-1) ||
            ::iconv(fromUnicode_, nullptr, nullptr, &out, &outLeft) == size_t(-1) || out == buffer)
            return false;
        bytes.assign(buffer, out);
        return true;
    }

  private:
    iconv_t toUnicode_;
    iconv_t fromUnicode_;
};

}  // namespace

std::unique_ptr<CodePageConverter> OpenNamedCodePage(const std::string& name) {
    const iconv_t none = reinterpret_cast<iconv_t>(-1);
    // The name spells out the byte order because plain UTF-32 can make iconv write a byte order
    // mark, which would upset ToChar's four-byte test.
    const iconv_t toUnicode = ::iconv_open("UTF-32LE", name.c_str());
    if (toUnicode == none)
        return nullptr;
    const iconv_t fromUnicode = ::iconv_open(name.c_str(), "UTF-32LE");
    // No converter owns the first descriptor yet, so it has to be closed here.
    if (fromUnicode == none) {
        ::iconv_close(toUnicode);
        return nullptr;
    }
    return std::make_unique<IconvConverter>(toUnicode, fromUnicode);
}

std::unique_ptr<CodePageConverter> OpenCodePage(unsigned number) {
    switch (number) {
        case kCodePageShiftJis:
            return OpenNamedCodePage("CP932");
        case kCodePageEucJp:
            return OpenNamedCodePage("EUC-JP");
        case 65001:
            return OpenNamedCodePage("UTF-8");
        case 1200:
            return OpenNamedCodePage("UTF-16LE");
        case 1201:
            return OpenNamedCodePage("UTF-16BE");
        default:
            return nullptr;
    }
}

}  // namespace platform
