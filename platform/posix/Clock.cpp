/*
 * Turns Unix seconds into local calendar fields and writes a date in the short form of the user's
 * locale. LocalNow feeds the current second to LocalTimeAt. ShortDate passes such fields through
 * the C library's formatter, then hands the bytes to Decoded, which makes UTF-16 of them by the
 * same locale's codeset.
 */
#include "platform/Clock.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>

#include <ctime>

#include "platform/posix/LinuxFolders.h"

namespace platform {

LocalDateTime LocalNow() {
    return LocalTimeAt(static_cast<long long>(std::time(nullptr)));
}

LocalDateTime LocalTimeAt(long long unixSeconds) {
    const auto moment = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    ::localtime_r(&moment, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

namespace {

// The user's date settings, as they stand at the first call. A locale the system does not
// have installed gives the C locale's, as setlocale would.
locale_t UserTimeLocale() {
    // LC_CTYPE is loaded beside LC_TIME because the codeset that ShortDate asks for belongs to it.
    // The object lives as long as the process, so callers must not free it.
    static const locale_t user = [] {
        const std::string name = UserLocaleName("LC_TIME");
        locale_t found = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
        return found != nullptr ? found : ::newlocale(LC_ALL_MASK, "C", nullptr);
    }();
    return user;
}

// When ICU cannot open the codeset or convert the bytes, each byte is widened by itself, which
// keeps ASCII digits and separators readable.
std::u16string Decoded(const std::string& bytes, const char* codeset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(codeset, &status);
    if (U_FAILURE(status))
        return std::u16string(bytes.begin(), bytes.end());
    std::u16string text(bytes.size() * 2 + 1, u'\0');
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::u16string(bytes.begin(), bytes.end());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::u16string ShortDate(const LocalDateTime& moment) {
    const locale_t user = UserTimeLocale();
    std::tm date{};
    date.tm_year = moment.year - 1900;
    date.tm_mon = moment.month - 1;
    date.tm_mday = moment.day;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    // The weekday, for formats that name it.
    std::tm normalized = date;
    const std::time_t time = ::timegm(&normalized);
    // Noon can never be second -1 (23:59:59 on 31 December 1969), so -1 means failure here and the
    // weekday stays 0. 1 March 2024 gives 5, Friday.
    if (time != static_cast<std::time_t>(-1))
        date.tm_wday = normalized.tm_wday;
    char buffer[256];
    const std::size_t length = ::strftime_l(buffer, sizeof buffer, "%x", &date, user);
    return Decoded(std::string(buffer, length), ::nl_langinfo_l(CODESET, user));
}

}  // namespace platform
