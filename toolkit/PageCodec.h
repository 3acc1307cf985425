#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

#include "forms/PageCodec.h"

// The page codec's text as Qt strings: the same UTF-16 units, marks included.

inline std::u16string_view Units(QStringView text) {
    return {text.utf16(), std::size_t(text.size())};
}

// Unit for unit: QString::fromUtf16 (and fromStdU16String) would drop a leading U+FEFF and
// take a leading U+FFFE as an order to swap the bytes of the rest.
inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// A line's bytes in the system's code page to the text shown in the text area, and back.
QString LineToText(std::string_view bytes);
std::string TextToLine(QStringView text);

// The other strings the system gives in its code page (folder names, mount points, labels) as
// text, decoded the same way.
QString FromBytes(std::string_view bytes);
