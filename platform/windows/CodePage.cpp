#include "platform/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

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

namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

std::wstring Units(char32_t c) {
    if (c < 0x10000)
        return std::wstring(1, static_cast<wchar_t>(c));
    const char32_t v = c - 0x10000;
    return {static_cast<wchar_t>(0xD800 + (v >> 10)), static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
}

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Exactly one character from UTF-16 units: a unit, or a high and a low surrogate.
CodePageConverter::Reading OneCharacter(const wchar_t* units, int count, char32_t& c) {
    using Reading = CodePageConverter::Reading;
    if (count == 1 && !IsHighSurrogate(units[0]) && !IsLowSurrogate(units[0])) {
        c = units[0];
        return Reading::Char;
    }
    if (count == 2 && IsHighSurrogate(units[0]) && IsLowSurrogate(units[1])) {
        c = 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
        return Reading::Char;
    }
    return Reading::Invalid;
}

// UTF-16, which MultiByteToWideChar does not convert for programs: read here.
class Utf16Converter final : public CodePageConverter {
  public:
    explicit Utf16Converter(bool bigEndian) : bigEndian_(bigEndian) {}

    Reading ToChar(std::string_view bytes, char32_t& c) override {
        if (bytes.empty() || bytes.size() % 2 == 1)
            return bytes.size() < 4 ? Reading::Incomplete : Reading::Invalid;
        wchar_t units[2] = {};
        const int count = static_cast<int>(bytes.size() / 2);
        if (count > 2)
            return Reading::Invalid;
        for (int i = 0; i < count; ++i)
            units[i] = Unit(bytes.substr(static_cast<std::size_t>(i) * 2, 2));
        if (count == 1 && IsHighSurrogate(units[0]))
            return Reading::Incomplete;
        return OneCharacter(units, count, c);
    }

    bool FromChar(char32_t c, std::string& bytes) override {
        if (c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
            return false;
        bytes.clear();
        for (const wchar_t unit : Units(c)) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian_ ? high : low;
            bytes += bigEndian_ ? low : high;
        }
        return true;
    }

  private:
    wchar_t Unit(std::string_view two) const {
        const auto first = static_cast<unsigned char>(two[0]);
        const auto second = static_cast<unsigned char>(two[1]);
        return static_cast<wchar_t>(bigEndian_ ? (first << 8 | second) : (second << 8 | first));
    }

    bool bigEndian_;
};

// Every other code page through the system's own tables.
class SystemConverter final : public CodePageConverter {
  public:
    explicit SystemConverter(UINT codePage) : codePage_(codePage) { ::GetCPInfo(codePage, &info_); }

    Reading ToChar(std::string_view bytes, char32_t& c) override {
        if (bytes.empty())
            return Reading::Incomplete;
        if (codePage_ == kCodePageEucJp)
            return EucJpToChar(bytes, c);
        return SystemToChar(bytes, c);
    }

    bool FromChar(char32_t c, std::string& bytes) override {
        if (!SystemFromChar(c, bytes))
            return false;
        // The system's table writes a JIS X 0212 character as two bytes whose second is below
        // 0x80; EUC-JP writes it as 8F and both bytes with their high bit.
        if (codePage_ == kCodePageEucJp && bytes.size() == 2 && IsEucByte(bytes[0]) &&
            IsJis0212Trail(bytes[1]))
            bytes = std::string("\x8F") + bytes[0] + static_cast<char>(bytes[1] | 0x80);
        return true;
    }

  private:
    static bool IsEucByte(char byte) {
        return static_cast<unsigned char>(byte) >= 0xA1 && static_cast<unsigned char>(byte) <= 0xFE;
    }
    static bool IsJis0212Trail(char byte) {
        return static_cast<unsigned char>(byte) >= 0x21 && static_cast<unsigned char>(byte) <= 0x7E;
    }

    Reading EucJpToChar(std::string_view bytes, char32_t& c) {
        // The table's own two-byte form of JIS X 0212 is no EUC-JP.
        if (bytes.size() == 2 && IsEucByte(bytes[0]) && IsJis0212Trail(bytes[1]))
            return Reading::Invalid;
        if (static_cast<unsigned char>(bytes[0]) != 0x8F)
            return SystemToChar(bytes, c);
        if (bytes.size() == 1 || (bytes.size() == 2 && IsEucByte(bytes[1])))
            return Reading::Incomplete;
        if (bytes.size() != 3 || !IsEucByte(bytes[1]) || !IsEucByte(bytes[2]))
            return Reading::Invalid;
        // Where the system reads the three bytes itself, so be it; else through its table.
        if (SystemToChar(bytes, c) == Reading::Char)
            return Reading::Char;
        const char table[] = {bytes[1], static_cast<char>(bytes[2] & 0x7F)};
        return SystemToChar(std::string_view(table, 2), c);
    }

    Reading SystemToChar(std::string_view bytes, char32_t& c) {
        wchar_t units[8];
        const int count = ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), units, 8);
        if (count > 0)
            return OneCharacter(units, count, c);
        return StartsLongerCharacter(bytes) ? Reading::Incomplete : Reading::Invalid;
    }

    bool SystemFromChar(char32_t c, std::string& bytes) {
        if (c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
            return false;
        const std::wstring units = Units(c);
        char buffer[16];
        BOOL usedDefault = FALSE;
        // UTF-8 takes neither the flag nor the question; it has every character.
        const bool utf8 = codePage_ == CP_UTF8;
        const int length =
            ::WideCharToMultiByte(codePage_, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                  units.data(), static_cast<int>(units.size()), buffer,
                                  sizeof buffer, nullptr, utf8 ? nullptr : &usedDefault);
        if (length <= 0 || usedDefault)
            return false;
        // Only bytes that read back as the character itself: no look-alike.
        wchar_t back[8];
        const int count =
            ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, buffer, length, back, 8);
        if (count != static_cast<int>(units.size()) ||
            !std::equal(units.begin(), units.end(), back))
            return false;
        bytes.assign(buffer, static_cast<std::size_t>(length));
        return true;
    }

    // Whether the bytes begin a character that more bytes would complete.
    bool StartsLongerCharacter(std::string_view bytes) const {
        if (codePage_ == CP_UTF8) {
            const auto lead = static_cast<unsigned char>(bytes[0]);
            const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                                       : lead >= 0xE0 && lead <= 0xEF ? 3
                                       : lead >= 0xC2 && lead <= 0xDF ? 2
                                                                      : 0;
            if (bytes.size() >= length)
                return false;
            for (std::size_t i = 1; i < bytes.size(); ++i)
                if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
                    return false;
            return true;
        }
        // A double-byte code page: a lead byte alone.
        return bytes.size() == 1 && info_.MaxCharSize == 2 &&
               ::IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(bytes[0]));
    }

    UINT codePage_;
    CPINFO info_{};
};

}  // namespace

std::unique_ptr<CodePageConverter> OpenCodePage(unsigned number) {
    if (number == kUtf16Le || number == kUtf16Be)
        return std::make_unique<Utf16Converter>(number == kUtf16Be);
    if (!::IsValidCodePage(number))
        return nullptr;
    return std::make_unique<SystemConverter>(number);
}

// "CP932", "932", "EUC-JP" (20932), "UTF-16LE", "UTF-16BE", the Chinese and Korean ones, and
// the names IsUtf8CodePage takes.
// No name stands for the POSIX "SHIFT_JIS" (JIS X 0201 in its single bytes: 5C is the yen
// sign), which Windows has no code page for.
std::unique_ptr<CodePageConverter> OpenNamedCodePage(const std::string& name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (IsUtf8CodePage(upper))
        return OpenCodePage(CP_UTF8);
    const struct {
        std::string_view name;
        unsigned number;
    } kNames[] = {
        {"EUC-JP", kCodePageEucJp},
        {"UTF-16LE", kUtf16Le},
        {"UTF-16BE", kUtf16Be},
        // The code pages of Chinese and Korean Windows, by the names their pages go by.
        {"GB2312", 936},
        {"GBK", 936},
        {"BIG5", 950},
        {"EUC-KR", 949},
    };
    for (const auto& known : kNames)
        if (upper == known.name)
            return OpenCodePage(known.number);
    std::string_view digits = upper;
    if (digits.starts_with("CP"))
        digits.remove_prefix(2);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return nullptr;
    return OpenCodePage(number);
}

}  // namespace platform
