#include "platform/Clock.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

LocalDateTime FromSystemTime(const SYSTEMTIME& time) {
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace

LocalDateTime LocalNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return FromSystemTime(now);
}

LocalDateTime LocalTimeAt(long long unixSeconds) {
    // FILETIME counts 100 ns from 1601-01-01 UTC.
    constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<ULONGLONG>(unixSeconds + kSecondsFrom1601To1970) * 10000000ULL;
    const FILETIME moment{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    ::FileTimeToSystemTime(&moment, &utc);
    // With the zone's summer-time rules; wine has no SystemTimeToTzSpecificLocalTimeEx, which
    // would take the rules of that year from the registry.
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return FromSystemTime(local);
}

std::u16string ShortDate(const LocalDateTime& moment) {
    // The user's short date format as it stands at the first call, kept for the run.
    static const std::wstring format = [] {
        wchar_t picture[128] = {};
        if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 128) == 0)
            return std::wstring();
        return std::wstring(picture);
    }();
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(moment.year);
    date.wMonth = static_cast<WORD>(moment.month);
    date.wDay = static_cast<WORD>(moment.day);
    // The weekday, for formats that name it: the system works it out from the date.
    FILETIME asFileTime{};
    if (::SystemTimeToFileTime(&date, &asFileTime))
        ::FileTimeToSystemTime(&asFileTime, &date);
    const wchar_t* picture = format.empty() ? nullptr : format.c_str();
    const DWORD flags = picture == nullptr ? DATE_SHORTDATE : 0;
    wchar_t text[256] = {};
    const int length = ::GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, picture, text, 256);
    if (length <= 1)
        return {};
    return std::u16string(text, text + length - 1);
}

}  // namespace platform
