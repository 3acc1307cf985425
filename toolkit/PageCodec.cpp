/*
 * Adapts the forms codec to Qt strings; FromBytes decodes exactly as LineToText does.
 */
#include "toolkit/PageCodec.h"

QString LineToText(std::string_view bytes) {
    return ToQString(DecodeSystemBytes(bytes));
}

std::string TextToLine(QStringView text) {
    return EncodeSystemText(Units(text));
}

QString FromBytes(std::string_view bytes) {
    return ToQString(DecodeSystemBytes(bytes));
}
