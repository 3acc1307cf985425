#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Name of the system's code page: the locale's codeset (nl_langinfo(CODESET) after
// setlocale(LC_CTYPE, "")). The C/POSIX locale's ASCII counts as "UTF-8".
std::string CodePageName();

// True when a code page of that name is read and written as UTF-8: UTF-8 itself, plain ASCII
// (as Qt reads it too) and the empty name. Letter case does not matter.
bool IsUtf8CodePage(std::string_view name);

// The system's conversion between one code page and Unicode, a character at a time: which
// characters the page's bytes are, and which bytes the code page writes for a character. The
// page codec above builds its tables and its rules for marks and fallbacks on these two calls.
class CodePageConverter {
  public:
    enum class Reading { Char, Incomplete, Invalid };

    virtual ~CodePageConverter() = default;

    // Exactly one character from exactly these bytes, into c; Incomplete when they are the
    // start of a longer character, Invalid when they are none.
    virtual Reading ToChar(std::string_view bytes, char32_t& c) = 0;

    // The bytes the code page writes for c, into bytes (replaced); false when it has none.
    // Never a stand-in such as "?" or a best-fit look-alike.
    virtual bool FromChar(char32_t c, std::string& bytes) = 0;
};

// The code pages a day file may be in, numbered as Windows numbers them.
inline constexpr unsigned kCodePageShiftJis = 932;  // Shift-JIS as Japanese Windows writes it
inline constexpr unsigned kCodePageEucJp = 20932;

// A converter for a numbered code page; nullptr when the system has none for it.
std::unique_ptr<CodePageConverter> OpenCodePage(unsigned number);

// A converter for a code page by the system's own name for it (the name CodePageName gives);
// nullptr when the system does not know it.
std::unique_ptr<CodePageConverter> OpenNamedCodePage(const std::string& name);

}  // namespace platform
